"""Self-test of the simulator's threshold extension: first steps, stops and
steps, the end, the values in force, faults, events and the test's marker
stream, driven frame by frame."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402

TC, SERIAL = 0x21, 0x012C   # telemetry code and serial the frames address
HEADER = [39, 3, 3, 5, 3, TC, SERIAL >> 8, SERIAL & 0xFF]


def frames_of(chunks):
    d = ws.Deframer()
    out = []
    for _, data in chunks:
        out += [body for _, body in d.feed(data)]
    return out


def with_mark(frame_payload):
    """Appends the last byte: the frame position of the last 40, less one."""
    mark = max(i for i, b in enumerate(frame_payload) if b == 40) + 2
    return frame_payload + [mark - 1]


def first_step(family, data, chamber=54):
    n = len(data)
    p = HEADER + [1, 1, 1, 0xF4, 90 if family == "SR" else 116, 1, n, 1, 0xF4] + list(data) + [3, n, 4, 17, n]
    if family == "N":
        return with_mark(p + [16, chamber, 3, 1, 5, 1, 6, 40, 16, 139, 2, 1, 6])
    p += [1, 1, 1, 0xF4, 54, 3, 1, 5, 1, 6]
    p += {"S": [16, 139, 3, 1, 5, 1, 6, 40, 16, 139, 3, 1, 5, 1, 6, 6],
          "DR": [40, 16, 139, 3, 1, 5, 1, 6, 6],
          "SR": [16, 91, 2, 1, 40, 16, 91, 2, 1, 6]}[family]
    return with_mark(p)


def step(family, register, value, check=None):
    sums = {45: 211, 23: 233, 26: 230}
    if check is None:
        check = (sums[register] - value) & 0xFF
    if family == "SR":
        return with_mark([13, 16, register, 2, 1, 1, 1, 1, 0xF4, value, 40, 16, 91, 2, 1, 6])
    tail = [3, 1, 5, 1, 6, 40, 16, 139, 2, 1, 6] if family == "N" else \
        [3, 1, 5, 1, 6, 40, 16, 139, 3, 1, 5, 1, 6, 6]
    return with_mark([16, register, 1, 1, 1, 0xF4, value, 1, 1, 1, 0xF4, check] + tail)


class Pacemaker:
    def __init__(self, model, identified=True):
        self.wand = ws.Wand(model=model, telemetry_code=TC, serial=SERIAL)
        self.wand.identified = identified

    def send(self, ftype, payload):
        self.info, self.chunks = self.wand.receive(ftype, bytes(payload), True)
        out = []
        for body in frames_of(self.chunks):
            ftype_, pl, ok, _ = ws.parse_frame(body)
            out.append((ftype_, ws.hexs(pl), ok))
        return out

    def state(self):
        return self.wand.state()


ACCEPT_STEP = [(4, "1B", True)]
ACCEPT_STOP = [(4, "06", True)]


class ThresholdSteps(unittest.TestCase):
    def test_first_step_runs_the_temporary_program_until_the_end(self):
        for model, family in ((12, "DR"), (28, "N"), (25, "SR"), (2, "S"), (9, "S"), (11, "S")):
            pm = Pacemaker(model)
            image = pm.state()["image"]
            count = {12: 15, 28: 24, 25: 11, 2: 7, 9: 12, 11: 10}[model]
            data = bytes(range(0x10, 0x10 + count))
            self.assertEqual(pm.send(27, first_step(family, data)), ACCEPT_STEP, model)
            s = pm.state()
            self.assertTrue(s["thr_active"])
            self.assertEqual(s["thr_in_force"][:3 * count - 1], ws.hexs(data))
            self.assertEqual(s["image"], image)  # the programmed values stay as they were
            self.assertEqual(pm.send(6, [13, 16, 0]), ACCEPT_STOP)
            s = pm.state()
            self.assertFalse(s["thr_active"])
            self.assertEqual(s["thr_in_force"], s["image"])
            self.assertEqual(s["thr_frames"][-1], {"kind": "end", "was_active": True})

    def test_steps_need_a_stop_before_them_and_a_sound_check_byte(self):
        pm = Pacemaker(12)
        pm.send(27, first_step("DR", bytes(15)))
        refused = pm.send(27, step("DR", 45, 0x8C))
        self.assertEqual(refused, [(5, "1B 45", True)])  # no stop before it
        self.assertEqual(pm.send(6, [12, 0, 0]), ACCEPT_STOP)
        self.assertEqual(pm.send(27, step("DR", 45, 0x8C, check=0x48)), [(5, "1B 45", True)])
        self.assertEqual(pm.send(27, step("DR", 45, 0x8C)), ACCEPT_STEP)
        self.assertEqual(pm.state()["thr_registers"], {"45": 0x8C})
        # Each step needs its own stop.
        self.assertEqual(pm.send(27, step("DR", 45, 0x8B)), [(5, "1B 45", True)])
        kinds = [f["kind"] for f in pm.state()["thr_frames"]]
        self.assertEqual(kinds, ["first", "stop", "step"])

    def test_newer_and_rate_responsive_layouts(self):
        pm = Pacemaker(21)
        pm.send(27, first_step("N", bytes(24), chamber=53))
        self.assertEqual(pm.wand.thr_chamber, "A")
        pm.send(6, [12, 0, 0])
        self.assertEqual(pm.send(27, step("N", 26, 0x8F)), ACCEPT_STEP)
        sr = Pacemaker(25)
        sr.send(27, first_step("SR", bytes(11)))
        sr.send(6, [12, 0, 0])
        self.assertEqual(sr.send(27, step("SR", 23, 0x05)), ACCEPT_STEP)
        self.assertEqual(sr.state()["thr_registers"], {"23": 5})
        # A frame of the wrong family is refused as a bad request.
        self.assertEqual(sr.send(27, first_step("DR", bytes(15)))[0][:2], (5, "1B 45"))

    def test_a_pacemaker_not_identified_refuses_the_first_step(self):
        pm = Pacemaker(12, identified=False)
        self.assertEqual(pm.send(27, first_step("DR", bytes(15))), [(5, "1B 4F", True)])
        self.assertFalse(pm.state()["thr_active"])

    def test_the_end_frame_is_accepted_also_without_a_test(self):
        pm = Pacemaker(28)
        self.assertEqual(pm.send(6, [13, 16, 0]), ACCEPT_STOP)
        self.assertEqual(pm.state()["thr_frames"], [{"kind": "end", "was_active": False}])
        # The base stop stays the base's.
        self.assertEqual(pm.send(6, [12, 0, 0]), ACCEPT_STOP)

    def test_dual_family_writes_are_noted_and_stored(self):
        pm = Pacemaker(5)
        data = bytes(range(0x20, 0x2B))
        p = HEADER + [1, 1, 1, 0xF4, 99, 1, 11, 1, 0xF4] + list(data) + [3, 11, 4, 17, 11, 1, 1, 1, 0xF4,
                                                                          54, 3, 1, 5, 1, 6]
        self.assertEqual(pm.send(4, p), [(4, "04", True)])
        s = pm.state()
        self.assertEqual(s["image"][:32], ws.hexs(data))
        self.assertEqual(s["thr_in_force"], s["image"])
        self.assertEqual(s["thr_frames"][-1]["kind"], "write")


class ThresholdFaultsAndEvents(unittest.TestCase):
    def test_generic_faults_apply(self):
        pm = Pacemaker(12)
        pm.wand.add_fault({"kind": "refuse", "code": 27, "reason": 78, "times": 1})
        self.assertEqual(pm.send(27, first_step("DR", bytes(15))), [(5, "1B 4E", True)])
        self.assertFalse(pm.state()["thr_active"])
        pm.wand.add_fault({"kind": "corrupt_crc", "code": 27, "times": 1})
        reply = pm.send(27, first_step("DR", bytes(15)))
        self.assertFalse(reply[0][2])
        self.assertTrue(pm.state()["thr_active"])  # taken, though its answer is damaged
        pm.wand.silent = True
        self.assertEqual(pm.send(6, [13, 16, 0]), [])
        self.assertTrue(pm.state()["thr_active"])

    def test_communication_lost_on_request(self):
        pm = Pacemaker(28)
        pm.wand.control_thr_config({"comm_lost_after": 2})
        self.assertEqual(pm.send(27, first_step("N", bytes(24))), ACCEPT_STEP)
        pm.send(6, [12, 0, 0])
        out = pm.send(27, step("N", 45, 0x85))
        self.assertEqual(out, ACCEPT_STEP + [(8, "28 1B", True)])
        self.assertEqual(pm.chunks[-1][0], 0.02)  # the interface's report follows the reply


class ThresholdStream(unittest.TestCase):
    def events(self, wand, frames):
        """(stamp, code, length) of each marker event in the next frames."""
        found = []
        for k in range(frames):
            bodies = [b for _, b in ws.Deframer().feed(wand.stream_frame(k))]
            self.assertEqual(bodies[0][:2], bytes([6, 0x22]))
            marker = bodies[1]
            if marker[1] == 7:
                self.assertEqual(marker[2], 0x51)
                found.append((k, marker[3], marker[6]))
            else:
                self.assertIn(marker[1], (1, 2))  # markers off, or a frame without an event
        return found

    def test_test_markers_paced_then_sensed(self):
        pm = Pacemaker(25)
        pm.wand.rate = 60
        pm.wand.control_thr_config({"sense_after": 1})
        self.assertEqual(self.events(pm.wand, 3), [])  # markers off, no test: none
        pm.send(27, first_step("SR", bytes(11)))
        paced = self.events(pm.wand, 40)
        self.assertTrue(paced)
        self.assertTrue(all(code == 0x10 for _, _, code in paced))
        gaps = {(b[1] - a[1]) & 0xFF for a, b in zip(paced, paced[1:])}
        self.assertEqual(gaps, {(2000) & 0xFF})  # 1000 ms in half-millisecond units
        pm.send(6, [12, 0, 0])
        pm.send(27, step("SR", 26, 3))
        sensed = self.events(pm.wand, 40)
        self.assertTrue(all(code == 0x20 for _, _, code in sensed))
        pm.send(6, [13, 16, 0])
        self.assertEqual(self.events(pm.wand, 20), [])


if __name__ == "__main__":
    unittest.main()
