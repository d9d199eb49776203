"""Self-test: the base simulator's thermal printer takes a printed report as
the program sends it (twenty text frames, the empty frame, a frame of the
largest size, a group ending in LF CR, then the end frame): it acknowledges
each text frame, keeps every line exactly, and closes the job on the end
frame; a frame it is told to ignore gets no acknowledgement and is not kept."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402

H = bytes.fromhex


def send(wand, ftype, payload=b""):
    """The logical frames (without CRC) the wand answers with."""
    _, chunks = wand.receive(ftype, bytes(payload), True)
    d = ws.Deframer()
    frames = []
    for _, data in chunks:
        for _, body in d.feed(data):
            assert ws.parse_frame(body)[2], "bad CRC in the simulator's answer"
            frames.append(ws.hexs(body[:-2]))
    return frames


def send_wire(wand, wire_hex):
    (_, body), = ws.Deframer().feed(H(wire_hex))
    ftype, payload, ok, _ = ws.parse_frame(body)
    assert ok
    return send(wand, ftype, payload)


GROUPS = [
    "Amsel Quvantor Ltd\n",
    "P Name-Ann\n",
    "Dr.-Dr. Okafor\n",
    "Hospital-\nSt. Mary\n",
    "Model-Halvor-DR\n",
    "SrNo- 512\nLead-" + "L" * 120 + "\n",
    "Imp DT-12/04/21\nProg DT-05/03/24\n",
    "AIMP-NA\nVIMP-650\n",
    "TH IMPl-0.8\nTH NOW-1.0\nMode-DDDR\nBAT-1.23 \n",
    "Rate-60 BPM\nPPOL-A Uni  V Uni\n",
    "S POL-S Uni\nA Amp-5.0 V\nA PW-0.4 ms\n",
    "A Sens-.6 mV\nA Ref-250 ms\nHYST-OFF\n",
    "V Amp-5.0 V\nV PW-0.4 ms\nV Sens-1.5 mV\n",
    "",
    "",
    "BLNK-68ms\nUR Behav-Wenkebk\n",
    "S AVI-125 ms\nARC-Enabled\nR Rate-120bpm\n",
    "Slope-2\nUp Time-30S\nDown Time-5min\n",
    "AT ENA-Disabled\nATRT---bpm\nATCNT E---\n",
    "ATCNT EX---\nPOL SW-OFF\n\r",
]


class ReportPrintoutTest(unittest.TestCase):
    def test_every_group_is_acknowledged_and_kept_until_the_end_frame(self):
        wand = ws.Wand(model=12)
        for text in GROUPS:
            with self.subTest(group=text[:12]):
                self.assertEqual(send(wand, 0xF5, text.encode("latin-1")), ["F5 01 F5"])
        self.assertEqual(len(wand.printer_current), 20)
        self.assertEqual(wand.printer_jobs, [])
        self.assertEqual(send_wire(wand, "F7 01 01 4E 89 FF"), [])
        self.assertEqual(wand.printer_jobs, [[{"text": t} for t in GROUPS]])
        self.assertEqual(wand.printer_current, [])

    def test_empty_and_largest_frames(self):
        wand = ws.Wand(model=12)
        self.assertEqual(send_wire(wand, "F5 00 3B F1 FF"), ["F5 01 F5"])
        largest = bytes(range(0x20, 0x20 + 95)) + b"\xe9" * 52  # 147 characters, Latin-1 included
        self.assertEqual(send(wand, 0xF5, largest), ["F5 01 F5"])
        self.assertEqual(wand.printer_current, [{"text": ""}, {"text": largest.decode("latin-1")}])

    def test_an_ignored_frame_is_neither_acknowledged_nor_kept(self):
        wand = ws.Wand(model=12)
        wand.add_fault({"kind": "ignore", "code": 0xF5, "times": 1})
        self.assertEqual(send(wand, 0xF5, b"P Name-Ann\n"), [])
        self.assertEqual(send(wand, 0xF5, b"Dr.-X\n"), ["F5 01 F5"])
        self.assertEqual(wand.printer_current, [{"text": "Dr.-X\n"}])

    def test_a_refusal_fault_does_not_apply_to_the_printer(self):
        wand = ws.Wand(model=12)
        wand.add_fault({"kind": "refuse", "reason": 100})
        self.assertEqual(send(wand, 0xF5, b"x\n"), ["F5 01 F5"])


if __name__ == "__main__":
    unittest.main()
