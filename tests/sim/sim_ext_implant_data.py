"""Patient and implant data kept in the pacemaker (newer family): three blocks
of 17 bytes (patient, doctor, hospital), read with cmd_read (1) as blocks 216
to 218 and written with cmd_write (4) as blocks 219 to 221. A block written
reads back the same. Reads and writes of other blocks are the base's.

Control commands:
    {"cmd": "implant_blocks"}                          the three blocks and the writes so far
    {"cmd": "set_implant_block", "block": 216, "hex": "41 4E ..."}

Python 3 standard library only.
"""

from sim_common import BadRequest, NotMine, STEP_OPEN, handles, hexs, parse_block_write, unhex

IMPLANT_READ_BLOCKS = (216, 217, 218)
IMPLANT_WRITE_BLOCKS = (219, 220, 221)
WRITE_TO_READ = 3  # a block written as 219 is read as 216
IMPLANT_BLOCK_BYTES = 17
ADDRESSED_HEADER = (39, 3, 3, 5, 3)
HEADER_BYTES = 8
WRITE_CHECK_CODE = 17


class ImplantDataExtension:
    PACEMAKER_STATE = ("implant_blocks", "implant_writes")

    def setup_pacemaker(self):
        self.implant_blocks = {b: bytes(IMPLANT_BLOCK_BYTES) for b in IMPLANT_READ_BLOCKS}
        self.implant_writes = []

    @staticmethod
    def implant_block_of(p, blocks):
        """The block an addressed request names, or NotMine when it is no implant-data block."""
        if len(p) < HEADER_BYTES + 7 or tuple(p[:5]) != ADDRESSED_HEADER or \
                tuple(p[HEADER_BYTES:HEADER_BYTES + 4]) != STEP_OPEN:
            raise NotMine()
        block = p[HEADER_BYTES + 4]
        if block not in blocks:
            raise NotMine()
        return block

    @handles(1)
    def implant_read(self, p):
        block = self.implant_block_of(p, IMPLANT_READ_BLOCKS)
        if self.family != "N":
            raise BadRequest("this pacemaker keeps no implant data")
        if len(p) != 15 or tuple(p[13:15]) != (2, IMPLANT_BLOCK_BYTES):
            raise BadRequest("not a read of %d bytes" % IMPLANT_BLOCK_BYTES)
        refusal = self.addressed(p)
        if refusal:
            return self.refuse(1, refusal)
        return self.accept(1, self.implant_blocks[block])

    @handles(4)
    def implant_write(self, p):
        self.implant_block_of(p, IMPLANT_WRITE_BLOCKS)
        if self.family != "N":
            raise BadRequest("this pacemaker keeps no implant data")
        refusal = self.addressed(p)
        block, data, end = parse_block_write(p, HEADER_BYTES, WRITE_CHECK_CODE)
        if end != len(p) or len(data) != IMPLANT_BLOCK_BYTES:
            raise BadRequest("not a write of %d bytes" % IMPLANT_BLOCK_BYTES)
        if refusal:
            return self.refuse(4, refusal)
        self.implant_blocks[block - WRITE_TO_READ] = bytes(data)
        self.implant_writes.append(block)
        return self.accept(4)

    def extension_state(self):
        return {"implant_blocks": {str(b): hexs(d) for b, d in sorted(self.implant_blocks.items())}}

    def control_implant_blocks(self, msg):
        return {"blocks": {str(b): hexs(d) for b, d in sorted(self.implant_blocks.items())},
                "writes": list(self.implant_writes)}

    def control_set_implant_block(self, msg):
        block = int(msg["block"])
        data = unhex(msg["hex"])
        if block not in IMPLANT_READ_BLOCKS or len(data) != IMPLANT_BLOCK_BYTES:
            raise ValueError("block 216, 217 or 218 with %d bytes" % IMPLANT_BLOCK_BYTES)
        self.implant_blocks[block] = data
        return self.control_implant_blocks(msg)


EXTENSION = ImplantDataExtension
