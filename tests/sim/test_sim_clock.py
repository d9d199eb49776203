"""Self-test of the simulator's pacemaker clock: reads, sets, refusals and
the control commands."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402

H = bytes.fromhex


def answers(wand, ftype, payload):
    """The logical frames (without CRC) of the answer, every CRC checked."""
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


def read_clock(wand):
    return addressed(wand) + [1, 1, 1, 0xF4, 209, 2, 6]


def set_clock(wand, data):
    return addressed(wand) + [1, 1, 1, 0xF4, 210, 1, 6, 1, 0xF4] + list(data) + \
        [3, 6, 4, 17, 6, 1, 1, 1, 0xF4, 54, 3, 1, 5, 1, 6]


class ClockTest(unittest.TestCase):
    def test_read_set_and_read_back(self):
        wand = ws.Wand(model=28)
        wand.identified = True
        self.assertEqual(answers(wand, 98, read_clock(wand)), ["04 07 62 00 1E 0A 0F 03 18"])
        # the clock set by the program's worked example: 11/12/26 08:25:40
        self.assertEqual(answers(wand, 97, set_clock(wand, [40, 25, 8, 11, 12, 26])), ["04 01 61"])
        self.assertEqual(answers(wand, 98, read_clock(wand)), ["04 07 62 28 19 08 0B 0C 1A"])
        self.assertEqual(wand.control_clock({})["sets"], 1)
        self.assertEqual(wand.state()["clock"], "2026-12-11 08:25:40")

    def test_the_clock_runs(self):
        wand = ws.Wand(model=21)
        wand.clock_since -= 65  # a minute and five seconds ago
        seconds, rest = wand.control_clock({})["bytes"].split(" ", 1)
        self.assertEqual(rest, "1F 0A 0F 03 18")  # 10:31 on 15/03/24
        self.assertIn(seconds, ("05", "06"))

    def test_refusals_and_requests_it_does_not_understand(self):
        wand = ws.Wand(model=28)
        cases = [  # identified, code, payload, answer
            (False, 98, read_clock(wand), "05 02 62 4F"),
            (False, 97, set_clock(wand, [40, 25, 8, 11, 12, 26]), "05 02 61 4F"),
            (True, 98, read_clock(wand)[:-1] + [7], "05 02 62 45"),
            (True, 97, set_clock(wand, [40, 25, 8, 31, 2, 26]), "05 02 61 45"),   # 31 February
            (True, 97, set_clock(wand, [40, 25, 8, 11, 12, 100]), "05 02 61 45"),  # no year byte
        ]
        for identified, code, payload, answer in cases:
            with self.subTest(payload=ws.hexs(bytes(payload))):
                wand.identified = identified
                self.assertEqual(answers(wand, code, payload), [answer])
        self.assertEqual(wand.clock_sets, 0)
        # models outside the newer family keep no clock
        older = ws.Wand(model=12)
        older.identified = True
        self.assertEqual(answers(older, 98, read_clock(older)), ["05 02 62 45"])

    def test_faults_apply(self):
        wand = ws.Wand(model=28)
        wand.identified = True
        wand.add_fault({"kind": "refuse", "code": 97, "reason": 100, "times": 1})
        self.assertEqual(answers(wand, 97, set_clock(wand, [0, 0, 0, 1, 1, 25])), ["05 02 61 64"])
        wand.add_fault({"kind": "ignore", "code": 98})
        self.assertEqual(answers(wand, 98, read_clock(wand)), [])

    def test_control_sets_the_clock(self):
        wand = ws.Wand(model=16)
        got = wand.control_set_clock({"at": "2030-01-02 03:04:05"})
        self.assertEqual(got["bytes"], "05 04 03 02 01 1E")
        self.assertTrue(wand.control_clock({})["clock"].startswith("2030-01-02 03:04:0"))


if __name__ == "__main__":
    unittest.main()
