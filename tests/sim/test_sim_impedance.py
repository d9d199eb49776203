"""Self-test of the simulator's impedance extension: the request layouts it
takes per model, the readings it answers with, its control command, and the
generic faults on command 100 (frame by frame and over the pseudo-terminal)."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402

H = bytes.fromhex

# Scripts after the addressed header and 01 01 01 F4.
RATE_RESPONSIVE = "AA 03 01 05 01 06 01 01 01 F4 36 0D 10 8A 0D 10 8A 0D 10 53 02 02"
OLDER_DUAL = "AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 02"
OLDER_SINGLE = "AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 01"
A, V, LV = "8A 0D 10 8A 0D 10", "89 0D 10 89 0D 10", "88 0D 10 88 0D 10"


def request(model, script):
    tc, _, serial = ws.MODELS[model]
    return bytes([39, 3, 3, 5, 3, tc, serial >> 8, serial & 0xFF, 1, 1, 1, 0xF4]) + H(script)


def answers(wand, payload, crc_ok=True):
    """The logical frames (without CRC) the wand answers with, and whether each CRC is right."""
    _, out = wand.receive(100, payload, crc_ok)
    d = ws.Deframer()
    frames = []
    for _, chunk in out:
        for _, body in d.feed(chunk):
            _, _, ok, _ = ws.parse_frame(body)
            frames.append((ws.hexs(body[:-2]), ok))
    return frames


def identified(model):
    wand = ws.Wand(model=model)
    wand.identified = True
    return wand


class ImpedanceRequestTest(unittest.TestCase):
    def test_each_layout_answered_with_the_channels_it_asks_for(self):
        cases = [  # model, script, answer
            (21, A + " " + V + " 53 02 02", "04 03 64 8C 96"),
            (28, A + " " + V + " " + LV + " 53 02 03", "04 04 64 8C 96 9B"),
            (21, A + " 53 02 01", "04 02 64 8C"),
            (21, V + " " + LV + " 53 02 02", "04 03 64 96 9B"),
            (19, V + " 53 02 01", "04 02 64 96"),
            (16, V + " 53 02 01", "04 02 64 96"),
            (12, OLDER_DUAL, "04 03 64 96 C8"),
            (24, OLDER_DUAL, "04 03 64 96 C8"),
            (6, OLDER_DUAL, "04 03 64 D2 D7"),
            (5, OLDER_DUAL, "04 03 64 28 32"),
            (25, RATE_RESPONSIVE, "04 03 64 64 00"),
            (13, RATE_RESPONSIVE, "04 03 64 64 00"),
            (2, OLDER_SINGLE, "04 02 64 B4"),
            (11, OLDER_SINGLE, "04 02 64 96"),
        ]
        for model, script, answer in cases:
            with self.subTest(model=model, script=script):
                wand = identified(model)
                self.assertEqual(answers(wand, request(model, script)), [(answer, True)])

    def test_other_layouts_are_refused_as_bad_requests(self):
        cases = [
            (21, A + " " + V + " 53 02 01"),          # count does not match the groups
            (21, "8A 0D 10 89 0D 10 53 02 02"),        # groups not sent twice
            (21, V + " " + A + " 53 02 02"),          # out of order
            (21, V + " " + V + " 53 02 02"),          # repeated
            (21, "53 02 00"),                         # no group
            (19, A + " 53 02 01"),                    # atrial group to a single-chamber model
            (12, OLDER_SINGLE),
            (2, OLDER_DUAL),
            (25, OLDER_DUAL),
            (12, OLDER_DUAL + " 00"),
        ]
        for model, script in cases:
            with self.subTest(model=model, script=script):
                wand = identified(model)
                self.assertEqual(answers(wand, request(model, script)), [("05 02 64 45", True)])
                self.assertEqual(wand.state()["impedance"]["requests"], [])
        wand = identified(12)
        self.assertEqual(answers(wand, request(12, OLDER_DUAL)[:8] + H(OLDER_DUAL)),
                         [("05 02 64 45", True)])  # without the step opening

    def test_pacemaker_not_identified_refuses(self):
        wand = ws.Wand(model=21)
        self.assertEqual(answers(wand, request(21, A + " " + V + " 53 02 02")), [("05 02 64 4F", True)])
        wand.identified = True
        other = bytearray(request(21, A + " " + V + " 53 02 02"))
        other[7] ^= 1  # another serial
        self.assertEqual(answers(wand, bytes(other)), [("05 02 64 4F", True)])

    def test_control_sets_readings_and_exact_replies(self):
        wand = identified(21)
        state = wand.control_impedance({"A": 0, "V": 76, "LV": 255})
        self.assertEqual(state["impedance"]["readings"], {"A": 0, "V": 76, "LV": 255})
        ddd_biv = request(21, A + " " + V + " " + LV + " 53 02 03")
        self.assertEqual(answers(wand, ddd_biv), [("04 04 64 00 4C FF", True)])
        wand.control_impedance({"readings": [1, 2, 3, 4]})
        self.assertEqual(answers(wand, ddd_biv), [("04 05 64 01 02 03 04", True)])
        wand.control_impedance({"readings": None})
        self.assertEqual(answers(wand, ddd_biv), [("04 04 64 00 4C FF", True)])
        self.assertEqual(wand.state()["impedance"]["requests"], [["A", "V", "LV"]] * 3)
        for bad in ({"V": 256}, {"readings": [300]}, {"A": -1}):
            with self.assertRaises(ValueError):
                wand.control_impedance(bad)

    def test_generic_faults_apply(self):
        wand = identified(12)
        req = request(12, OLDER_DUAL)
        wand.add_fault({"kind": "refuse", "code": 100, "reason": 100, "times": 1})
        self.assertEqual(answers(wand, req), [("05 02 64 64", True)])
        wand.add_fault({"kind": "corrupt_crc", "code": 100, "times": 1})
        self.assertEqual(answers(wand, req), [("04 03 64 96 C8", False)])
        wand.add_fault({"kind": "ignore", "code": 100, "times": 1})
        self.assertEqual(answers(wand, req), [])
        wand.silent = True
        self.assertEqual(answers(wand, req), [])
        wand.silent = False
        self.assertEqual(answers(wand, req), [("04 03 64 96 C8", True)])


class ImpedanceControlChannelTest(unittest.TestCase):
    """The control command through the simulator process."""

    def test_control_command_reaches_the_extension(self):
        with tempfile.TemporaryDirectory() as folder:
            link = os.path.join(folder, "wand")
            proc = subprocess.Popen([sys.executable, os.path.join(HERE, "wand_sim.py"), "--link", link,
                                     "--model", "28"], stdout=subprocess.PIPE, text=True)
            try:
                port = None
                for line in proc.stdout:
                    if line.startswith("CONTROL"):
                        port = int(line.split()[1])
                    if line.startswith("READY"):
                        break
                with socket.create_connection(("127.0.0.1", port), timeout=5) as sock:
                    control = sock.makefile("rw")

                    def ask(obj):
                        control.write(json.dumps(obj) + "\n")
                        control.flush()
                        return json.loads(control.readline())

                    got = ask({"cmd": "impedance", "V": 99})
                    self.assertTrue(got["ok"])
                    self.assertEqual(got["impedance"]["readings"]["V"], 99)
                    self.assertEqual(ask({"cmd": "state"})["impedance"]["readings"],
                                     {"A": 140, "V": 99, "LV": 155})
                    self.assertFalse(ask({"cmd": "impedance", "V": 999})["ok"])
                    ask({"cmd": "quit"})
                    control.close()
                deadline = time.monotonic() + 5
                while proc.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.02)
            finally:
                if proc.poll() is None:
                    proc.kill()
                proc.wait()
                proc.stdout.close()


if __name__ == "__main__":
    unittest.main()
