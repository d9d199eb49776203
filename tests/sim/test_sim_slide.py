"""Self-test of the wand sliding from one pacemaker to another at a chosen
frame (before or after its reply, with and without a gap in the stream), and
of a pacemaker that begins its temporary program as a reply goes out: who
took each frame, what was answered, and the stream around it, over the
pseudo-terminal."""

import os
import select
import sys
import time
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402
from test_sim_pacemakers import IDENTIFY, SimProcess, identity_answer  # noqa: E402
from test_sim_temporary import start_payload  # noqa: E402
from test_sim_threshold import first_step, step  # noqa: E402
from test_wand_sim import addressed, read_request  # noqa: E402

H = bytes.fromhex
HOME_MODEL, OTHER_MODEL = 28, 11      # telemetry codes 28 and 9
STOP = H("0C 00 00")
END = H("0C 00 00")
RESET_TAIL = [1, 1, 1, 0xF4, 151, 3, 1, 5, 1, 151, 1, 1, 1, 0xF4, 151, 3, 1, 5, 1, 6]


def labels(data):
    """The frames the interface sent, one label each: "ecg" for an ECG frame
    (its marker frame left out), "status XX" for an active status at rate code
    XX, else the logical frame without its CRC. A frame cut by the start of
    the read is left out."""
    out = []
    for _, body in ws.Deframer().feed(data):
        ftype, payload, ok, _ = ws.parse_frame(body)
        if not ok or ftype == 7:
            continue
        if ftype == 6 and len(payload) == 34:
            out.append("ecg")
        elif ftype == 3 and len(payload) == 2 and payload[0] == 25:
            out.append("status %02X" % payload[1])
        else:
            out.append(ws.hexs(body[:-2]))
    return out


def runs(items):
    """Consecutive equal labels as one."""
    return [x for i, x in enumerate(items) if i == 0 or items[i - 1] != x]


def step_frames(serial):
    """A first step of a threshold test addressed to the pacemaker (model 28),
    and an amplitude step to follow a stop."""
    first = first_step("N", bytes(range(1, 25)))
    first[5:8] = [HOME_MODEL, serial >> 8, serial & 0xFF]
    return first, step("N", 45, 0x93)


class SimFixture(unittest.TestCase):
    """The simulator with pacemaker 23807 (model 28) under the wand, and steps to drive it."""

    def setUp(self):
        self.sim = SimProcess("--model", str(HOME_MODEL), "--serial", "23807")

    def tearDown(self):
        self.sim.close()

    def place(self, model, serial):
        self.assertTrue(self.sim.ask({"cmd": "place", "model": model, "serial": serial})["ok"])

    def last_seq(self):
        return self.sim.ask({"cmd": "received", "since": 1 << 30})["last_seq"]

    def take(self, ftype, payload, wire=None):
        """Sends a frame (or raw wire bytes) and returns its record once taken."""
        since = self.last_seq()
        os.write(self.sim.fd, wire if wire is not None else ws.wire_frame(ftype, bytes(payload)))
        got = self.sim.ask({"cmd": "wait_received", "since": since, "timeout": 2})
        self.assertTrue(got["ok"])
        return got["frames"][0]

    def identify(self, serial, tc=HOME_MODEL):
        self.take(2, IDENTIFY)
        reply = ws.wire_frame(4, H(identity_answer(tc, serial))[2:])
        self.assertIn(reply, self.sim.read_until(reply, 1.0))

    def start_program(self, serial, rate=0xCC):
        self.take(25, start_payload(types.SimpleNamespace(telemetry_code=HOME_MODEL, serial=serial), rate))
        status = bytes([3, 2, 25, rate])
        self.assertIn(status, self.sim.read_until(status, 1.0))

    def drain(self):
        while select.select([self.sim.fd], [], [], 0)[0]:
            os.read(self.sim.fd, 4096)

    def until(self, cmd, check, seconds=1.0):
        """Asks until the answer passes the check; returns the last answer."""
        end = time.monotonic() + seconds
        while True:
            got = self.sim.ask(cmd)
            if check(got) or time.monotonic() > end:
                return got
            time.sleep(0.01)

    def temp(self, serial):
        return self.sim.ask({"cmd": "temp", "serial": serial})

    def other_runs_home_identified(self, home, other):
        """`other` (model 11) runs a program at rate code 30 away from the
        wand; `home` (model 28) is under it, identified."""
        self.place(OTHER_MODEL, other)
        self.place(HOME_MODEL, home)
        self.sim.ask({"cmd": "temp_begin", "serial": other, "rate_code": 0x30})
        self.identify(home)

    def arm_slide(self, **fields):
        got = self.sim.ask(dict({"cmd": "slide_on"}, **fields))
        self.assertTrue(got["ok"], got)
        return got["slide_on"]


class SlideTest(SimFixture):
    def test_the_frame_goes_to_the_new_pacemaker_before_the_reply_and_to_the_old_one_after(self):
        cases = [  # type, when, reply the record gives (its start; None: no reply)
            (1, "before_reply", "05 02 01 4F"),     # the other pacemaker is not identified
            (1, "after_reply", "04 1D 01 1C"),
            (26, "before_reply", "04 01 1A"),
            (26, "after_reply", "04 01 1A"),
            (27, "before_reply", "05 02 1B 45"),    # no test runs in the other one
            (27, "after_reply", "04 01 1B"),
            (None, "before_reply", None),           # the lone byte before an end
            (None, "after_reply", None),
        ]
        for i, (ftype, when, reply) in enumerate(cases):
            with self.subTest(type=ftype, when=when):
                home, other = 100 + i, 700 + i
                self.place(OTHER_MODEL, other)
                self.place(HOME_MODEL, home)
                self.identify(home)
                frame = {1: read_request(HOME_MODEL), 26: END, None: None}.get(ftype)
                if ftype == 26:
                    self.start_program(home)
                if ftype == 27:
                    first, frame = step_frames(home)
                    self.take(27, first)
                    self.take(6, STOP)
                armed = self.arm_slide(type=ftype, to={"model": OTHER_MODEL, "serial": other}, when=when)
                self.assertEqual(armed, {"type": ftype, "to": {"model": OTHER_MODEL, "serial": other},
                                         "when": when, "skip": 0, "gap_ms": 0})
                record = self.take(ftype, frame, wire=b"\xFF" if ftype is None else None)
                before = when == "before_reply"
                self.assertEqual(record["under"], other if before else home)
                if reply is None:
                    self.assertIsNone(record["reply"])
                else:
                    self.assertTrue(record["reply"].startswith(reply), record["reply"])
                state = self.until({"cmd": "state"}, lambda s: s["under_wand"]["serial"] == other)
                self.assertEqual((state["under_wand"]["serial"], state["slide_on"]), (other, None))
                if ftype == 26:  # only the pacemaker that took the end ended its program
                    self.assertEqual(self.temp(home)["active"], before)
                    self.assertEqual(self.temp(other if before else home)["end_codes"], [26])
                if ftype == 27:
                    self.place(HOME_MODEL, home)
                    self.assertEqual(self.sim.ask({"cmd": "state"})["thr_registers"],
                                     {} if before else {"45": 0x93})

    def test_statuses_of_both_programs_back_to_back_or_a_flat_stretch_between(self):
        refusal = "05 02 01 4F"
        read_reply = "04 1D 01 1C"
        cases = [  # when, gap_ms, frames sent (runs, the reply left out), the reply
            ("before_reply", 0, ["status CC", "status 30"], refusal),
            ("after_reply", 0, ["status CC", read_reply, "status 30"], read_reply),
            ("after_reply", 200, ["status CC", read_reply, "ecg", "status 30"], read_reply),
            # the read arrives with no pacemaker under the wand: nobody answers
            ("before_reply", 200, ["status CC", "ecg", "status 30"], None),
        ]
        for i, (when, gap, expected, reply) in enumerate(cases):
            with self.subTest(when=when, gap_ms=gap):
                home, other = 200 + i, 800 + i
                self.other_runs_home_identified(home, other)
                self.start_program(home)
                self.arm_slide(type=1, to={"model": OTHER_MODEL, "serial": other}, when=when, gap_ms=gap)
                # a reply that takes its time: stream slots go out between the read and its reply
                self.sim.ask({"cmd": "clear_faults"})
                self.sim.ask({"cmd": "fault", "kind": "late", "code": 1, "delay_ms": 250, "times": 1})
                self.drain()
                data = self.sim.read_for(0.12)
                os.write(self.sim.fd, ws.wire_frame(1, bytes(read_request(HOME_MODEL))))
                for wanted in (H(reply) if reply else b"", b"\x03\x02\x19\x30"):
                    data += self.sim.read_until(wanted, 1.5) if wanted not in data else b""
                data += self.sim.read_for(0.1)
                sent = labels(data)
                replies = [x for x in sent if x.startswith(("04", "05"))]
                self.assertEqual([r[:len(reply)] for r in replies], [reply] if reply else [])
                if when == "before_reply":
                    sent = [x for x in sent if x not in replies]
                else:
                    sent = [x[:len(read_reply)] if x in replies else x for x in sent]
                self.assertEqual(runs(sent), expected)
                self.assertEqual(self.sim.ask({"cmd": "state"})["under_wand"]["serial"], other)

    def test_the_new_pacemakers_slot_right_behind_the_reply_and_a_slide_back(self):
        sim = self.sim
        self.other_runs_home_identified(23807, 777)
        to_home = {"model": HOME_MODEL, "serial": 23807}
        armed = self.arm_slide(type=1, to={"model": OTHER_MODEL, "serial": 777}, when="after_reply",
                               slot_behind=True, then={"type": 2, "to": to_home})
        self.assertEqual(armed["then"], {"type": 2, "to": to_home, "when": "before_reply", "skip": 0,
                                         "gap_ms": 0})
        self.drain()
        os.write(sim.fd, ws.wire_frame(1, bytes(read_request(HOME_MODEL))))
        # 777's status right behind 23807's answer, in the same write: one read takes both
        chunk, end = b"", time.monotonic() + 2.0
        while b"\x04\x1d\x01" not in chunk and time.monotonic() < end:
            if select.select([sim.fd], [], [], 0.5)[0]:
                chunk = os.read(sim.fd, 4096)
        answer = next(raw for raw, _ in ws.Deframer().feed(chunk) if raw.startswith(b"\x04\x1d\x01"))
        self.assertIn(answer + ws.wire_frame(3, H("19 30")), chunk)
        # the slide back is armed, and fires at the next identification
        self.assertEqual(sim.ask({"cmd": "state"})["slide_on"]["to"], to_home)
        self.assertEqual(self.take(2, IDENTIFY)["under"], 23807)
        self.assertIsNone(sim.ask({"cmd": "state"})["slide_on"])
        for bad in ({"when": "after_reply", "gap_ms": 50, "slot_behind": True},
                    {"when": "before_reply", "gap_ms": 50, "slot_behind": True},
                    {"when": "before_reply", "own_slot_behind": True}, {"then": {"to": "none"}}):
            with self.subTest(bad=bad):
                self.assertFalse(sim.ask(dict({"cmd": "slide_on", "type": 1, "to": "none"}, **bad))["ok"])

    def test_slots_right_behind_the_reply_in_one_write(self):
        sim = self.sim

        def one_write(start):
            """The write that begins with the frame `start`."""
            chunk, end = b"", time.monotonic() + 2.0
            while start not in chunk and time.monotonic() < end:
                if select.select([sim.fd], [], [], 0.5)[0]:
                    chunk = os.read(sim.fd, 4096)
            return chunk[chunk.index(start):] if start in chunk else b""

        # before_reply: 777 takes the identification and answers it at once,
        # its own status right behind its answer
        self.other_runs_home_identified(23807, 777)
        self.arm_slide(type=2, to={"model": OTHER_MODEL, "serial": 777}, at_once=True, slot_behind=True)
        self.drain()
        os.write(sim.fd, ws.wire_frame(2, IDENTIFY))
        answer = ws.wire_frame(4, H(identity_answer(9, 777))[2:])
        self.assertTrue(one_write(answer).startswith(answer + ws.wire_frame(3, H("19 30"))))
        # after_reply: 23807 acknowledges its end at once, its ended status
        # and then 777's first status right behind, all in one write
        self.place(HOME_MODEL, 23807)
        self.start_program(23807)
        self.arm_slide(type=26, to={"model": OTHER_MODEL, "serial": 777}, when="after_reply",
                       own_slot_behind=True, slot_behind=True, at_once=True)
        self.drain()
        os.write(sim.fd, ws.wire_frame(26, END))
        ack = ws.wire_frame(4, H("1A"))
        ended = ws.wire_frame(5, H("19 00 24"))
        got = one_write(ack)
        self.assertTrue(got.startswith(ack + ended + ws.wire_frame(3, H("19 30"))), labels(got))
        self.assertFalse(self.temp(23807)["active"])

    def test_a_slot_before_the_reply_or_the_reply_at_once(self):
        refusal = "05 02 19 4F"  # 777 is not identified
        cases = [  # when, option, a late reply, the first frame after the start, its reply
            ("before_reply", "slot_first", False, "status 30", refusal),
            ("before_reply", "at_once", True, refusal, refusal),
            ("after_reply", "slot_first", False, "status CC", "status CC"),
            ("after_reply", "at_once", True, "status CC", "status CC"),
        ]
        for i, (when, option, late, first, reply) in enumerate(cases):
            with self.subTest(when=when, option=option):
                home, other = 300 + i, 900 + i
                self.other_runs_home_identified(home, other)
                self.arm_slide(type=25, to={"model": OTHER_MODEL, "serial": other}, when=when,
                               **{option: True})
                self.sim.ask({"cmd": "clear_faults"})
                if late:  # stream slots would go out between the start and its reply
                    self.sim.ask({"cmd": "fault", "kind": "late", "code": 25, "delay_ms": 250, "times": 1})
                self.drain()
                payload = start_payload(types.SimpleNamespace(telemetry_code=HOME_MODEL, serial=home), 0xCC)
                os.write(self.sim.fd, ws.wire_frame(25, bytes(payload)))
                data = self.sim.read_until(H(reply) if when == "before_reply" else b"\x03\x02\x19\xCC", 1.0)
                data += self.sim.read_until(b"\x03\x02\x19\x30", 1.0)
                sent = labels(data)
                while sent and sent[0] == "ecg":  # 23807's, before the start arrived
                    sent.pop(0)
                # up to the reply: the refusal, or the last of 23807's statuses before 777's
                end = sent.index(reply) + 1 if when == "before_reply" else sent.index("status 30")
                sent = sent[:end]
                self.assertEqual((sent[0], sent[-1]), (first, reply), sent)
                if option == "slot_first":  # the taker's slot, then its reply
                    self.assertGreaterEqual(len(sent), 2, sent)
                else:                       # nothing between the frame and its reply
                    self.assertEqual(len(sent), 1, sent)
        self.assertFalse(self.sim.ask({"cmd": "slide_on", "type": 1, "to": "none", "slot_first": True,
                                       "gap_ms": 50})["ok"])

    def test_place_with_a_gap_is_over_none_until_the_pacemaker_arrives(self):
        got = self.sim.ask({"cmd": "place", "model": OTHER_MODEL, "serial": 777, "gap_ms": 200})
        self.assertEqual((got["under_wand"], got["created"]), (None, True))
        self.assertEqual((got["arriving"]["model"], got["arriving"]["serial"]), (OTHER_MODEL, 777))
        self.assertLessEqual(got["arriving"]["in_ms"], 200)
        state = self.until({"cmd": "state"}, lambda s: s["under_wand"] is not None)
        self.assertEqual((state["under_wand"], state["arriving"]),
                         ({"model": OTHER_MODEL, "serial": 777}, None))
        # a place meanwhile takes the arrival back
        self.sim.ask({"cmd": "place", "model": HOME_MODEL, "serial": 23807, "gap_ms": 200})
        self.place(OTHER_MODEL, 778)
        time.sleep(0.25)
        self.assertEqual(self.sim.ask({"cmd": "state"})["under_wand"]["serial"], 778)

    def test_skip_off_and_what_is_refused(self):
        sim = self.sim
        self.place(OTHER_MODEL, 777)
        self.place(HOME_MODEL, 23807)
        self.arm_slide(type=2, to="none", skip=1)
        self.assertEqual(self.take(2, IDENTIFY)["under"], 23807)
        self.assertEqual(self.take(2, IDENTIFY)["under"], None)
        self.assertIsNone(sim.ask({"cmd": "state"})["slide_on"])
        self.place(HOME_MODEL, 23807)
        self.arm_slide(type=2, to={"model": OTHER_MODEL, "serial": 777})
        self.assertIsNone(self.arm_slide(off=True))
        self.assertEqual(self.take(2, IDENTIFY)["under"], 23807)
        for bad in ({"to": {"model": 11}}, {"type": 2, "to": {"model": 99}}, {"type": 2, "to": 777},
                    {"type": 2, "to": "none", "when": "during"}):
            with self.subTest(bad=bad):
                self.assertFalse(sim.ask(dict({"cmd": "slide_on"}, **bad))["ok"])
        self.assertEqual(sim.ask({"cmd": "state"})["under_wand"]["serial"], 23807)


class BeginAsTheReplyGoesOutTest(SimFixture):
    def test_the_reply_then_the_statuses(self):
        sim = self.sim
        self.identify(23807)
        cases = [  # type, payload, reply
            (9, addressed(HOME_MODEL, 23807) + RESET_TAIL, "04 01 09"),
            (11, list(ws.URGENT_SCRIPT), "04 01 0B"),
        ]
        for ftype, payload, reply in cases:
            with self.subTest(type=ftype):
                got = sim.ask({"cmd": "temp_begin_on", "type": ftype, "rate_code": 0x30})
                self.assertEqual(got["temp_begin_on"], {"type": ftype, "rate_code": 0x30, "skip": 0,
                                                        "serial": None})
                # stream slots go out between the frame and its reply
                sim.ask({"cmd": "fault", "kind": "late", "code": ftype, "delay_ms": 250, "times": 1})
                self.drain()
                data = sim.read_for(0.12)
                os.write(sim.fd, ws.wire_frame(ftype, bytes(payload)))
                data += sim.read_until(b"\x03\x02\x19\x30", 1.0)
                data += sim.read_for(0.2)
                sent = labels(data)
                # the first status right behind the reply, none before it
                self.assertEqual(runs(sent), ["ecg", reply, "status 30"])
                self.assertIn(ws.wire_frame(4, H(reply)[2:]) + ws.wire_frame(3, H("19 30")), data)
                self.assertGreaterEqual(sent.count("status 30"), 2)
                temp = sim.ask({"cmd": "temp"})
                self.assertEqual((temp["active"], temp["relayed"], temp["rate_code"]), (True, True, 0x30))
                self.assertIsNone(sim.ask({"cmd": "state"})["temp_begin_on"])
                sim.ask({"cmd": "temp_end_by_pacemaker"})
                self.assertIn(b"\x06\x22", sim.read_until(b"\x06\x22", 1.0))

    def test_skip_serial_and_off(self):
        sim = self.sim
        self.place(OTHER_MODEL, 777)
        self.place(HOME_MODEL, 23807)
        sim.ask({"cmd": "temp_begin_on", "type": 2, "skip": 1, "serial": 777})
        self.identify(23807)          # another pacemaker's frame: not counted
        self.place(OTHER_MODEL, 777)
        self.identify(777, tc=9)      # let pass
        self.assertFalse(sim.ask({"cmd": "temp", "serial": 777})["active"])
        self.assertEqual(sim.ask({"cmd": "state"})["temp_begin_on"]["skip"], 0)
        self.identify(777, tc=9)
        got = self.until({"cmd": "temp", "serial": 777}, lambda t: t["active"])
        self.assertEqual((got["active"], got["relayed"]), (True, True))
        self.assertFalse(sim.ask({"cmd": "temp", "serial": 23807})["active"])

        self.place(HOME_MODEL, 23807)
        sim.ask({"cmd": "temp_begin_on", "type": 2})
        self.assertIsNone(sim.ask({"cmd": "temp_begin_on", "off": True})["temp_begin_on"])
        self.identify(23807)
        self.assertFalse(sim.ask({"cmd": "temp"})["active"])


if __name__ == "__main__":
    unittest.main()
