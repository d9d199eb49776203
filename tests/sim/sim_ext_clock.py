"""The pacemaker's real-time clock (newer family): cmd_read_clock (98) reads
memory block 209 and cmd_set_clock (97) writes block 210, six plain bytes
each: seconds, minutes, hours, day, month, year within the century.

The clock runs from CLOCK_START (or from the last time set) with the
simulator's own time. Control commands:
    {"cmd": "clock"}                                  the clock now, its bytes, how often it was set
    {"cmd": "set_clock", "at": "2024-03-15 10:30:00"} put the clock somewhere else

Python 3 standard library only.
"""

import datetime
import time

from sim_common import BadRequest, STEP_OPEN, handles, hexs, parse_block_write

CLOCK_READ_BLOCK = 209
CLOCK_WRITE_BLOCK = 210
CLOCK_BYTES = 6
WRITE_CHECK_CODE = 17
CLOCK_START = datetime.datetime(2024, 3, 15, 10, 30, 0)
CENTURY = 2000
CLOCK_FORMAT = "%Y-%m-%d %H:%M:%S"


class ClockExtension:
    PACEMAKER_STATE = ("clock_base", "clock_since", "clock_sets")

    def setup_pacemaker(self):
        self.clock_base = CLOCK_START
        self.clock_since = time.monotonic()
        self.clock_sets = 0

    def clock_now(self):
        return self.clock_base + datetime.timedelta(seconds=time.monotonic() - self.clock_since)

    def clock_bytes(self):
        t = self.clock_now()
        return bytes([t.second, t.minute, t.hour, t.day, t.month, t.year % 100])

    def keeps_clock(self):
        if self.family != "N":
            raise BadRequest("this pacemaker keeps no clock")

    @handles(98)
    def clock_read(self, p):
        self.keeps_clock()
        if len(p) != 15 or tuple(p[8:12]) != STEP_OPEN or tuple(p[12:15]) != (CLOCK_READ_BLOCK, 2, CLOCK_BYTES):
            raise BadRequest("not a read of the clock block")
        refusal = self.addressed(p)
        if refusal:
            return self.refuse(98, refusal)
        return self.accept(98, self.clock_bytes())

    @handles(97)
    def clock_set(self, p):
        self.keeps_clock()
        refusal = self.addressed(p)
        block, data, end = parse_block_write(p, 8, WRITE_CHECK_CODE)
        if end != len(p) or block != CLOCK_WRITE_BLOCK or len(data) != CLOCK_BYTES:
            raise BadRequest("not a write of the clock block")
        if refusal:
            return self.refuse(97, refusal)
        second, minute, hour, day, month, year = data
        if year > 99:
            raise BadRequest("year byte %d" % year)
        try:
            at = datetime.datetime(CENTURY + year, month, day, hour, minute, second)
        except ValueError as e:
            raise BadRequest("clock bytes %s: %s" % (hexs(data), e))
        self.clock_base = at
        self.clock_since = time.monotonic()
        self.clock_sets += 1
        return self.accept(97)

    def extension_state(self):
        return {"clock": self.clock_now().strftime(CLOCK_FORMAT)}

    def control_clock(self, msg):
        return {"clock": self.clock_now().strftime(CLOCK_FORMAT), "bytes": hexs(self.clock_bytes()),
                "sets": self.clock_sets}

    def control_set_clock(self, msg):
        self.clock_base = datetime.datetime.strptime(msg["at"], CLOCK_FORMAT)
        self.clock_since = time.monotonic()
        return self.control_clock(msg)


EXTENSION = ClockExtension
