"""Self-test of the simulator's implant-data blocks: written blocks read back
equal, other blocks stay the base's, refusals and the control commands."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402

H = bytes.fromhex
PATIENT = H("41 4E 4E 41 00 00 00 00 00 00 2D 05 0B 18 09 0C 0E")


def answers(wand, ftype, payload):
    _, chunks = wand.receive(ftype, bytes(payload), True)
    d = ws.Deframer()
    frames = []
    for _, data in chunks:
        for _, body in d.feed(data):
            assert ws.parse_frame(body)[2], "bad CRC from the simulator"
            frames.append(ws.hexs(body[:-2]))
    return frames


def addressed(wand):
    return [39, 3, 3, 5, 3, wand.telemetry_code, wand.serial >> 8, wand.serial & 0xFF]


def read_block(wand, block):
    return addressed(wand) + [1, 1, 1, 0xF4, block, 2, 17]


def write_block(wand, block, data, check=17):
    n = len(data)
    return addressed(wand) + [1, 1, 1, 0xF4, block, 1, n, 1, 0xF4] + list(data) + \
        [3, n, 4, check, n, 1, 1, 1, 0xF4, 54, 3, 1, 5, 1, 6]


class ImplantDataTest(unittest.TestCase):
    def test_written_blocks_read_back_equal(self):
        wand = ws.Wand(model=21)
        wand.identified = True
        self.assertEqual(answers(wand, 1, read_block(wand, 216)), ["04 12 01 " + ws.hexs(bytes(17))])
        doctor = bytes(range(1, 18))
        hospital = b"Hospital\x00\x00" + bytes([25, 1, 244, 2, 88, 3, 232])
        for block, data in ((219, PATIENT), (220, doctor), (221, hospital)):
            self.assertEqual(answers(wand, 4, write_block(wand, block, data)), ["04 01 04"])
        for block, data in ((216, PATIENT), (217, doctor), (218, hospital)):
            self.assertEqual(answers(wand, 1, read_block(wand, block)), ["04 12 01 " + ws.hexs(data)])
        self.assertEqual(wand.control_implant_blocks({})["writes"], [219, 220, 221])
        # the parameter image is not touched
        self.assertEqual(wand.image, ws.default_image(21))

    def test_other_blocks_stay_the_bases(self):
        wand = ws.Wand(model=28)
        wand.identified = True
        # programming's write of block 99 and the interrogation's read
        image = bytes(range(24))
        self.assertEqual(answers(wand, 4, write_block(wand, 99, image)), ["04 01 04"])
        self.assertEqual(bytes(wand.image[:24]), image)
        read = answers(wand, 1, [39, 2, 3, 5, 1, 28, 1, 1, 1, 0xF4, 0x1C, 2, 25])
        self.assertTrue(read[0].startswith("04 1D 01 1C 0B 0C"))
        self.assertEqual(wand.implant_writes, [])

    def test_refusals_and_requests_it_does_not_understand(self):
        wand = ws.Wand(model=28)
        cases = [  # identified, code, payload, answer
            (False, 1, read_block(wand, 217), "05 02 01 4F"),
            (False, 4, write_block(wand, 220, PATIENT), "05 02 04 4F"),
            (True, 1, read_block(wand, 217)[:-1] + [16], "05 02 01 45"),
            (True, 4, write_block(wand, 220, PATIENT[:16]), "05 02 04 45"),
            (True, 4, write_block(wand, 220, PATIENT, check=15), "05 02 04 45"),
        ]
        for identified, code, payload, answer in cases:
            with self.subTest(payload=ws.hexs(bytes(payload))):
                wand.identified = identified
                self.assertEqual(answers(wand, code, payload), [answer])
        self.assertEqual(wand.implant_writes, [])
        older = ws.Wand(model=12)
        older.identified = True
        self.assertEqual(answers(older, 1, read_block(older, 216)), ["05 02 01 45"])

    def test_faults_apply(self):
        wand = ws.Wand(model=21)
        wand.identified = True
        wand.add_fault({"kind": "refuse", "code": 4, "reason": 69, "times": 1})
        self.assertEqual(answers(wand, 4, write_block(wand, 220, PATIENT)), ["05 02 04 45"])
        self.assertEqual(answers(wand, 4, write_block(wand, 220, PATIENT)), ["04 01 04"])
        self.assertEqual(wand.implant_writes, [220])

    def test_control_commands(self):
        wand = ws.Wand(model=19)
        got = wand.control_set_implant_block({"block": 218, "hex": ws.hexs(PATIENT)})
        self.assertEqual(got["blocks"]["218"], ws.hexs(PATIENT))
        self.assertEqual(wand.state()["implant_blocks"]["218"], ws.hexs(PATIENT))
        with self.assertRaises(ValueError):
            wand.control_set_implant_block({"block": 219, "hex": ws.hexs(PATIENT)})


if __name__ == "__main__":
    unittest.main()
