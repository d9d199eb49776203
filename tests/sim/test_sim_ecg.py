"""Self-test of the simulator's ECG extension: marker telemetry per family
with the generic faults, and ECG printouts on the thermal printer."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402
from test_wand_sim import Pacemaker, addressed, frames_of  # noqa: E402

H = bytes.fromhex

LONG_3 = [1, 1, 1, 0xF4, 60, 7, 0, 10, 40, 8, 3, 9, 1, 0x89, 6, 0x11]
LONG_4 = LONG_3[:10] + [4] + LONG_3[11:]
SHORT = [40, 16, 60, 2, 1, 6, 9]


def on_request(model, script):
    tc, _, serial = ws.MODELS[model]
    return addressed(tc, serial) + script


def identified(model):
    pm = Pacemaker(model)
    pm.wand.identified = True
    return pm


class MarkerTest(unittest.TestCase):
    def test_each_family_takes_its_own_script_only(self):
        scripts = {"S": LONG_3, "D": LONG_3, "DR": LONG_4, "N": LONG_4, "SR": SHORT}
        for model, (tc, family, serial) in sorted(ws.MODELS.items()):
            with self.subTest(model=model):
                pm = identified(model)
                for other in {tuple(s) for s in scripts.values()} - {tuple(scripts[family])}:
                    self.assertEqual(pm.send(17, on_request(model, list(other))), ["05 02 11 45"])
                    self.assertIn("not the %s family's" % family, pm.info["note"])
                self.assertFalse(pm.wand.marker_on)
                self.assertEqual(pm.send(17, on_request(model, scripts[family])), ["04 01 11"])
                self.assertTrue(pm.wand.marker_on)
                self.assertEqual(pm.send_wire("18 03 0C 00 00 C6 F9 FF"), ["04 01 18"])
                self.assertFalse(pm.wand.marker_on)
                self.assertEqual(pm.wand.state()["marker_ons"], 1)
                self.assertEqual(pm.wand.state()["marker_offs"], 1)

    def test_not_identified_other_pacemaker_and_bad_requests(self):
        pm = Pacemaker(12)
        self.assertEqual(pm.send(17, on_request(12, LONG_4)), ["05 02 11 4F"])
        pm.wand.identified = True
        other = addressed(12, 999) + LONG_4
        self.assertEqual(pm.send(17, other), ["05 02 11 4F"])
        self.assertEqual(pm.send(17, [39, 3, 3] + LONG_4), ["05 02 11 45"])
        self.assertEqual(pm.send(24, [12, 0, 1]), ["05 02 18 45"])
        self.assertEqual(pm.wand.state()["marker_ons"], 0)

    def test_marker_off_event_follows_the_reply(self):
        pm = identified(28)
        pm.wand.marker_off_event = True
        self.assertEqual(pm.send(24, [12, 0, 0]), ["04 01 18", "08 02 28 11"])

    def test_generic_faults_on_marker_requests(self):
        request = on_request(25, SHORT)
        pm = identified(25)
        pm.wand.add_fault({"kind": "refuse", "code": 17, "reason": 100, "times": 1})
        self.assertEqual(pm.send(17, request), ["05 02 11 64"])
        self.assertFalse(pm.wand.marker_on)

        pm = identified(25)
        pm.wand.add_fault({"kind": "corrupt_crc", "code": 17, "times": 1})
        _, out = pm.wand.receive(17, bytes(request), True)
        (body,) = frames_of(out)
        self.assertEqual(ws.hexs(body[:-2]), "04 01 11")
        self.assertFalse(ws.parse_frame(body)[2])

        pm = identified(25)
        pm.wand.add_fault({"kind": "ignore", "code": 24, "times": 1})
        pm.wand.marker_on = True
        self.assertEqual(pm.send(24, [12, 0, 0]), [])
        self.assertTrue(pm.wand.marker_on)  # not heard: still on
        self.assertEqual(pm.send(24, [12, 0, 0]), ["04 01 18"])

        pm = identified(25)
        pm.wand.silent = True
        self.assertEqual(pm.send(17, request), [])
        self.assertFalse(pm.wand.marker_on)


def stripe(k):
    return bytes((k * 7 + i) & 0xFF for i in range(166))


class PrintoutTest(unittest.TestCase):
    def send_stripe(self, pm, k):
        data = stripe(k)
        answers = []
        at = 0
        for size in (45, 45, 45, 31):
            answers.append(pm.send(0xF6, data[at:at + size]))
            at += size
        return answers

    def test_stripes_acknowledged_printed_and_closed_by_the_end_frame(self):
        pm = Pacemaker(12)
        for k in range(100):
            self.assertEqual(self.send_stripe(pm, k), [["F6 01 F6"]] * 4)
        prints = pm.wand.control_graphic_prints({})
        self.assertEqual(prints["jobs"], [])
        self.assertEqual(prints["current"]["frames"], 400)
        self.assertEqual(pm.send_wire("F7 01 01 4E 89 FF"), [])  # no answer to the end frame
        prints = pm.wand.control_graphic_prints({})
        (job,) = prints["jobs"]
        self.assertEqual(job["frames"], 400)
        self.assertTrue(job["whole_stripes"])
        self.assertEqual(len(job["stripes"]), 100)
        self.assertEqual(job["stripes"][37], ws.hexs(stripe(37)))
        self.assertEqual(prints["current"]["frames"], 0)

    def test_withheld_acknowledgement(self):
        pm = Pacemaker(12)
        pm.wand.add_fault({"kind": "ignore", "code": 0xF6, "times": 1})
        answers = self.send_stripe(pm, 0)
        self.assertEqual(answers, [[], ["F6 01 F6"], ["F6 01 F6"], ["F6 01 F6"]])
        self.assertEqual(pm.info["note"], "")
        pm.send_wire("F7 01 01 4E 89 FF")
        (job,) = pm.wand.control_graphic_prints({})["jobs"]
        self.assertEqual(job["frame_sizes"], [45, 45, 31])  # the unanswered frame was not printed
        self.assertFalse(job["whole_stripes"])

    def test_control_command_through_the_server(self):
        wand = ws.Wand(model=21)
        server = ws.Server(wand, out=open(os.devnull, "w"))
        try:
            wand.receive(0xF6, stripe(1)[:45], True)
            answer = server.command(None, {"cmd": "graphic_prints"})
            self.assertEqual(answer["current"]["frame_sizes"], [45])
            self.assertEqual(server.command(None, {"cmd": "state"})["marker_ons"], 0)
        finally:
            server.out.close()
            server.close()


if __name__ == "__main__":
    unittest.main()
