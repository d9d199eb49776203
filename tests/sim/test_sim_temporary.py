"""Self-test of the simulator's temporary programming: the start and its first
replies, status frames in place of the ECG stream, the family's end frame and
its acknowledgement, refusals, and a run over the pseudo-terminal."""

import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402
import sim_ext_temporary as ws_temp  # noqa: E402

H = bytes.fromhex
END_WIRE = "1A 03 0C 00 00 45 BD FF"
END_DUAL_WIRE = "1D 03 0C 00 00 91 DA FF"


def frames_in(data):
    """Logical frames (without CRC) in wire bytes, every CRC checked."""
    out = []
    for _, body in ws.Deframer().feed(data):
        assert ws.parse_frame(body)[2], "bad CRC from the simulator"
        out.append(ws.hexs(body[:-2]))
    return out


def answers(wand, ftype, payload):
    _, chunks = wand.receive(ftype, bytes(payload), True)
    return frames_in(b"".join(data for _, data in chunks))


def start_payload(wand, rate, chamber=0xA5):
    return [39, 3, 3, 5, 3, wand.telemetry_code, wand.serial >> 8, wand.serial & 0xFF,
            1, 2, 1, 0xF4, chamber, rate, 3, 1, 5, 1, rate, 1, 1, 1, 0xF4] + \
        [54, 3, 1, 5, 1, 6, 16] * 2 + [54, 3, 1, 5, 1, 6, 13, 6, 36]


def identified(model):
    wand = ws.Wand(model=model)
    wand.identified = True
    return wand


class TemporaryTest(unittest.TestCase):
    def test_start_status_stream_end_and_ended_status(self):
        wand = identified(21)
        self.assertEqual(answers(wand, 25, start_payload(wand, 204, 0xA4)), ["03 02 19 CC"])
        self.assertEqual(wand.temp_summary()["chamber"], "atrium")
        # while active: status frames, no ECG frames
        for k in range(3):
            self.assertEqual(frames_in(wand.stream_frame(k)), ["03 02 19 CC"])
        self.assertEqual(answers(wand, 26, [12, 0, 0]), ["04 01 1A"])
        self.assertFalse(wand.temp_active)
        self.assertEqual(frames_in(wand.stream_frame(3)), ["05 03 19 00 24"])
        self.assertTrue(frames_in(wand.stream_frame(4))[0].startswith("06 22"))
        self.assertEqual(wand.state()["temp"]["end_codes"], [26])

    def test_end_frame_of_the_family(self):
        for model, code, other in ((6, 29, 26), (10, 29, 26), (12, 26, 29), (25, 26, 29), (2, 26, 29)):
            with self.subTest(model=model):
                wand = identified(model)
                answers(wand, 25, start_payload(wand, 48))
                self.assertEqual(answers(wand, other, [12, 0, 0]), ["05 02 %02X 45" % other])
                self.assertTrue(wand.temp_active)
                self.assertEqual(answers(wand, code, [12, 0, 0]), ["04 01 %02X" % code])
                self.assertFalse(wand.temp_active)
        # the end frames as the program sends them
        (_, body), = ws.Deframer().feed(H(END_WIRE))
        self.assertEqual(ws.parse_frame(body)[:3], (26, bytes([12, 0, 0]), True))
        (_, body), = ws.Deframer().feed(H(END_DUAL_WIRE))
        self.assertEqual(ws.parse_frame(body)[:3], (29, bytes([12, 0, 0]), True))

    def test_first_replies(self):
        cases = [
            ("accepted", ["04 01 19", "03 02 19 30"], True),
            ("error", ["05 03 19 45 00"], False),
            ("normal_end", ["05 03 19 00 24"], False),
            ("unrelayed", [], True),
        ]
        for kind, replies, active in cases:
            with self.subTest(kind=kind):
                wand = identified(12)
                wand.control_temp_first_reply({"kind": kind})
                self.assertEqual(answers(wand, 25, start_payload(wand, 48)), replies)
                self.assertEqual(wand.temp_active, active)
        with self.assertRaises(ValueError):
            identified(12).control_temp_first_reply({"kind": "maybe"})
        # Unrelayed: the program runs, and the stream goes on as ECG.
        wand = identified(12)
        wand.control_temp_first_reply({"kind": "unrelayed"})
        answers(wand, 25, start_payload(wand, 48))
        self.assertTrue(wand.temp_active)
        self.assertFalse(any(f.startswith("03 02 19") for f in frames_in(wand.stream_frame(0))))

    def test_refusals(self):
        wand = ws.Wand(model=28)
        self.assertEqual(answers(wand, 25, start_payload(wand, 204)), ["05 02 19 4F"])
        wand.identified = True
        broken = start_payload(wand, 204)
        broken[18] = 205  # the rate code twice, differently
        self.assertEqual(answers(wand, 25, broken), ["05 02 19 45"])
        self.assertEqual(answers(wand, 25, start_payload(wand, 204, 0xA6)), ["05 02 19 45"])
        self.assertEqual(answers(wand, 26, [12, 0, 1]), ["05 02 1A 45"])
        self.assertFalse(wand.temp_active)
        wand.add_fault({"kind": "refuse", "code": 25, "reason": 0x45, "times": 1})
        self.assertEqual(answers(wand, 25, start_payload(wand, 204)), ["05 02 19 45"])

    def test_pacemaker_ends_by_itself(self):
        wand = identified(28)
        answers(wand, 25, start_payload(wand, 204))
        wand.control_temp_end_by_pacemaker({"reason": 0x45, "normal": False})
        self.assertEqual(frames_in(wand.stream_frame(0)), ["05 03 19 45 00"])
        self.assertTrue(frames_in(wand.stream_frame(1))[0].startswith("06 22"))


def running(model=28, serial=23807, rate=204):
    """A wand over an identified pacemaker that runs a temporary program."""
    wand = ws.Wand(model=model, serial=serial)
    answers(wand, 2, [39, 2, 3])
    assert answers(wand, 25, start_payload(wand, rate)) == ["03 02 19 %02X" % rate]
    return wand


def slot(wand, k=0):
    """The frames of one stream slot: "status", "ended", "ecg" or "flat"."""
    frames = frames_in(wand.line_frame(k))
    if frames[0].startswith("03 02 19"):
        return "status"
    if frames[0].startswith("05 03 19"):
        return "ended " + frames[0][9:]
    if set(frames[0].split()[2:35]) == {"80"}:
        return "flat"
    return "ecg"


def temp_of(wand, serial):
    with wand.acting_on(wand.pacemaker_named({"serial": serial})):
        return wand.temp_summary()


class TemporaryAcrossPacemakersTest(unittest.TestCase):
    """The program runs in its pacemaker, wherever the wand is."""

    def test_program_runs_on_away_from_the_wand_and_its_statuses_come_back_with_it(self):
        wand = running()
        self.assertEqual(slot(wand), "status")
        steps = [  # place, slot, the program's summary (active, relayed, under the wand)
            ({"model": 11, "serial": 777}, "ecg", (True, False, False)),
            ({"none": True}, "flat", (True, False, False)),
            ({"model": 28, "serial": 4242}, "ecg", (True, False, False)),
            ({"model": 28, "serial": 23807}, "status", (True, True, True)),
        ]
        for place, stream, summary in steps:
            with self.subTest(place=place):
                wand.place_command(place)
                self.assertEqual([slot(wand, k) for k in range(3)], [stream] * 3)
                got = temp_of(wand, 23807)
                self.assertEqual((got["active"], got["relayed"], got["under_wand"]), summary)
        self.assertEqual([(p["serial"], p["temp_active"]) for p in wand.state()["pacemakers"]],
                         [(23807, True), (777, False), (4242, False)])
        self.assertEqual(wand.state()["temp"]["rate_code"], 204)

    def test_end_frame_goes_to_whoever_is_under_the_wand(self):
        cases = [  # model, serial under the wand, end frame, its answer
            (11, 777, 26, "04 01 1A"),
            (28, 4242, 26, "04 01 1A"),
            (6, 1234, 26, "05 02 1A 45"),   # the older dual-chamber family takes 29 only
            (6, 1234, 29, "04 01 1D"),
        ]
        for model, serial, code, answer in cases:
            with self.subTest(model=model, code=code):
                wand = running()
                wand.place(model, serial)
                self.assertEqual(answers(wand, code, [12, 0, 0]), [answer])
                self.assertEqual(temp_of(wand, 23807)["end_codes"], [])
                self.assertTrue(temp_of(wand, 23807)["active"])
                self.assertEqual(wand.temp_summary()["end_codes"], [code] if answer[:2] == "04" else [])
                self.assertEqual(slot(wand), "ecg")  # nobody's ended status
                wand.place(28, 23807)
                self.assertEqual(slot(wand), "status")
                self.assertEqual(answers(wand, 26, [12, 0, 0]), ["04 01 1A"])
                self.assertEqual([slot(wand, k) for k in range(2)], ["ended 00 24", "ecg"])

    def test_identify_and_read_answer_the_placed_pacemaker_during_its_program(self):
        wand = running()
        read = [39, 2, 3, 5, 1, 28, 1, 1, 1, 0xF4, 0x1C, 2, 25]
        for _ in range(2):
            self.assertEqual(answers(wand, 2, [39, 2, 3]), ["04 04 02 1C 5C FF"])
            self.assertEqual(answers(wand, 1, read)[0][:17], "04 1D 01 1C 5C FF")
            self.assertEqual(slot(wand), "status")
            wand.place(11, 777)
            self.assertEqual(answers(wand, 2, [39, 2, 3]), ["04 04 02 09 03 09"])
            self.assertEqual(answers(wand, 1, read), ["05 02 01 4F"])  # 777 is no model 28
            wand.place(28, 23807)
        self.assertTrue(wand.temp_summary()["active"])

    def test_pacemaker_ends_by_itself_or_acknowledges_an_end_then_the_wand_moves(self):
        wand = running()
        wand.place(11, 777)
        with wand.acting_on(wand.pacemaker_named({"serial": 23807})):
            wand.control_temp_end_by_pacemaker({"reason": 0})
        self.assertFalse(temp_of(wand, 23807)["active"])
        wand.place(28, 23807)
        self.assertEqual(slot(wand), "ecg")  # its ended status went nowhere

        wand = running()
        self.assertEqual(answers(wand, 26, [12, 0, 0]), ["04 01 1A"])
        wand.place(11, 777)  # before the next slot
        wand.place(28, 23807)
        self.assertEqual(slot(wand), "ecg")

    def test_ignored_end_frame_leaves_the_program_running_and_its_statuses_going(self):
        wand = running()
        wand.add_fault({"kind": "ignore", "code": 26, "times": 2})
        info, out = wand.receive(26, bytes([12, 0, 0]), True)
        self.assertEqual((out, info["reply"], info["note"]), ([], None, "fault: ignored"))
        self.assertEqual([slot(wand, k) for k in range(3)], ["status"] * 3)
        self.assertTrue(wand.temp_summary()["active"])
        self.assertEqual(wand.temp_summary()["end_codes"], [])
        # the fault is the interface's: it stays as the wand moves
        wand.place(11, 777)
        wand.place(28, 23807)
        self.assertEqual(answers(wand, 26, [12, 0, 0]), [])
        self.assertEqual(slot(wand), "status")
        self.assertEqual(answers(wand, 26, [12, 0, 0]), ["04 01 1A"])
        self.assertEqual(slot(wand), "ended 00 24")


class TemporaryStreamKindsTest(unittest.TestCase):
    """How the interface streams a running program, and a program begun by another run."""

    def test_status_in_place_of_the_pair_or_of_the_marker_frame(self):
        wand = running(rate=204)
        cases = [  # stream kind, frames of one slot
            ("status", ["03 02 19 CC"]),
            ("ecg_status", ["06 22", "03 02 19 CC"]),
        ]
        for kind, frames in cases:
            with self.subTest(kind=kind):
                wand.control_temp_stream({"kind": kind})
                got = frames_in(wand.line_frame(1))
                self.assertEqual([f if f.startswith("03") else f[:5] for f in got], frames)
        with self.assertRaises(ValueError):
            wand.control_temp_stream({"kind": "ecg"})
        answers(wand, 26, [12, 0, 0])
        self.assertEqual(slot(wand, 2), "ended 00 24")
        self.assertEqual(slot(wand, 3), "ecg")

    def test_a_program_begun_elsewhere_runs_and_is_relayed_until_its_end(self):
        wand = ws.Wand(model=28, serial=23807)
        self.assertEqual(slot(wand), "ecg")
        got = wand.control_temp_begin({"rate_code": 48})
        self.assertEqual((got["active"], got["relayed"], got["rate_code"], got["starts"]), (True, True, 48, 0))
        self.assertEqual(frames_in(wand.line_frame(0)), ["03 02 19 30"])
        # identified while it runs, then ended by the family's end frame
        self.assertEqual(answers(wand, 2, [39, 2, 3])[0][:8], "04 04 02")
        self.assertEqual(answers(wand, 26, [12, 0, 0]), ["04 01 1A"])
        self.assertFalse(wand.temp_active)


class TemporaryShapesTest(unittest.TestCase):
    """Each shape the interface may give the frames of a temporary program, by its switch."""

    def test_each_shape_in_the_start_reply_the_stream_the_acknowledgement_and_the_ended_status(self):
        cases = [  # switch, the start's reply, a stream slot, the end's answer, the ended status
            ({}, "03 02 19 CC", "03 02 19 CC", "04 01 1A", "05 03 19 00 24"),
            ({"active": "n1"}, "03 01 19", "03 01 19", "04 01 1A", "05 03 19 00 24"),
            ({"active": "n3"}, "03 03 19 CC 00", "03 03 19 CC 00", "04 01 1A", "05 03 19 00 24"),
            ({"ended": "n4"}, "03 02 19 CC", "03 02 19 CC", "04 01 1A", "05 04 19 00 24 00"),
            ({"end_ack": "n2"}, "03 02 19 CC", "03 02 19 CC", "04 02 1A 00", "05 03 19 00 24"),
        ]
        for switch, reply, status, ack, ended in cases:
            with self.subTest(switch=switch):
                wand = identified(28)
                self.assertEqual(wand.control_temp_shape(switch)["shapes"], dict(ws_temp.DEFAULT_SHAPES, **switch))
                self.assertEqual(answers(wand, 25, start_payload(wand, 204)), [reply])
                self.assertEqual(frames_in(wand.stream_frame(0)), [status])
                self.assertEqual(answers(wand, 26, [12, 0, 0]), [ack])
                self.assertEqual(frames_in(wand.stream_frame(1)), [ended])
        # The shapes are the interface's: they stay as the wand moves, and
        # reach the accepted start's status and the pacemaker's own end.
        wand = identified(28)
        wand.control_temp_shape({"active": "n1", "ended": "n4"})
        own = wand.serial
        wand.place(11, 777)
        wand.place(28, own)
        wand.control_temp_first_reply({"kind": "accepted"})
        self.assertEqual(answers(wand, 25, start_payload(wand, 204)), ["04 01 19", "03 01 19"])
        wand.control_temp_end_by_pacemaker({"reason": 0x45, "normal": False})
        self.assertEqual(frames_in(wand.stream_frame(0)), ["05 04 19 45 00 00"])
        for bad in ({"active": "n4"}, {"ended": "n1"}, {"end_ack": "n3"}):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                wand.control_temp_shape(bad)

    def test_acknowledged_end_the_program_goes_on_with(self):
        wand = running(rate=204)
        self.assertEqual(wand.control_temp_ack_keeps_running({"times": 1})["ack_keeps_running"], 1)
        self.assertEqual(answers(wand, 26, [12, 0, 0]), ["04 01 1A"])
        self.assertTrue(wand.temp_active)
        self.assertEqual([slot(wand, k) for k in range(3)], ["status"] * 3)
        # the next end frame ends it
        self.assertEqual(answers(wand, 26, [12, 0, 0]), ["04 01 1A"])
        self.assertFalse(wand.temp_active)
        self.assertEqual([slot(wand, k) for k in range(3, 5)], ["ended 00 24", "ecg"])
        self.assertEqual(wand.temp_summary()["end_codes"], [26, 26])


class TemporaryPtyTest(unittest.TestCase):
    """A whole run over the pseudo-terminal, as the program drives it."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.link = os.path.join(self.dir.name, "wand")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "wand_sim.py"), "--link", self.link, "--model", "12",
             "--identified"], stdout=subprocess.PIPE, text=True)
        port = None
        for line in self.proc.stdout:
            if line.startswith("CONTROL"):
                port = int(line.split()[1])
            if line.startswith("READY"):
                break
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.control = self.sock.makefile("rw")
        self.fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def tearDown(self):
        os.close(self.fd)
        try:
            if self.proc.poll() is None:
                self.ask({"cmd": "quit"})
                self.proc.wait(timeout=5)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            self.proc.stdout.close()
            self.control.close()
            self.sock.close()
            self.dir.cleanup()

    def ask(self, obj):
        self.control.write(json.dumps(obj) + "\n")
        self.control.flush()
        return json.loads(self.control.readline())

    def read_for(self, seconds):
        data = b""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            r, _, _ = select.select([self.fd], [], [], max(0.0, end - time.monotonic()))
            if r:
                data += os.read(self.fd, 4096)
        return data

    def test_run_with_lone_end_byte_and_pause(self):
        self.read_for(0.2)
        wand = ws.Wand(model=12)
        os.write(self.fd, ws.wire_frame(25, bytes(start_payload(wand, 204))))
        active = self.read_for(0.6)
        frames = frames_in(active[active.index(b"\x03\x02\x19"):])
        self.assertGreaterEqual(frames.count("03 02 19 CC"), 3)
        self.assertTrue(self.ask({"cmd": "temp"})["active"])
        tail = self.read_for(0.3)
        self.assertNotIn(b"\x06\x22", tail)  # no ECG while active

        os.write(self.fd, b"\xFF")  # the lone end byte, then the end frame
        os.write(self.fd, H(END_WIRE))
        after = self.read_for(0.6)
        self.assertIn(H("04 01 1A"), after)
        self.assertIn(b"\x05\x03\x19\x00\x24", after)
        self.assertIn(b"\x06\x22", after)  # the ECG stream is back
        received = self.ask({"cmd": "received"})["frames"]
        kinds = [(f["type"], f["wire"]) for f in received]
        lone = kinds.index((None, "FF"))
        self.assertEqual(kinds[lone + 1], (26, END_WIRE))
        self.assertLessEqual(received[lone]["time"], received[lone + 1]["time"])
        self.assertFalse(self.ask({"cmd": "state"})["temp"]["active"])

    def test_program_runs_on_across_a_pulled_wand_until_its_end(self):
        self.read_for(0.2)
        wand = ws.Wand(model=12)
        os.write(self.fd, ws.wire_frame(25, bytes(start_payload(wand, 204))))
        active = self.read_for(0.4)
        self.assertIn(b"\x03\x02\x19\xCC", active)
        self.ask({"cmd": "pull"})
        self.assertEqual(os.read(self.fd, 4096), b"")  # hung up
        time.sleep(0.3)
        self.assertTrue(self.ask({"cmd": "temp"})["active"])
        self.ask({"cmd": "plug"})
        os.close(self.fd)
        self.fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        # the interface started afresh and streams the ECG; the pacemaker
        # still runs the program
        back = self.read_for(0.5)
        self.assertIn(b"\x06\x22", back)
        self.assertNotIn(b"\x03\x02\x19\xCC", back)
        self.assertTrue(self.ask({"cmd": "temp"})["active"])
        os.write(self.fd, b"\xFF")
        os.write(self.fd, H(END_WIRE))
        after = self.read_for(0.6)
        self.assertIn(H("04 01 1A"), after)
        self.assertIn(b"\x05\x03\x19\x00\x24", after)
        self.assertFalse(self.ask({"cmd": "temp"})["active"])

    def test_program_runs_on_and_is_relayed_across_a_port_closed_and_opened_again(self):
        # the program under test killed and started again: the port closes
        # and opens, the interface goes on relaying the running program
        self.read_for(0.2)
        wand = ws.Wand(model=12)
        os.write(self.fd, ws.wire_frame(25, bytes(start_payload(wand, 204))))
        self.assertIn(b"\x03\x02\x19\xCC", self.read_for(0.4))
        os.close(self.fd)
        time.sleep(0.3)
        self.fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        again = self.read_for(0.5)
        self.assertIn(b"\x03\x02\x19\xCC", again)
        self.assertNotIn(b"\x06\x22", again)
        self.ask({"cmd": "temp_stream", "kind": "ecg_status"})
        both = self.read_for(0.5)
        self.assertIn(b"\x03\x02\x19\xCC", both)
        self.assertIn(b"\x06\x22", both)
        self.assertTrue(self.ask({"cmd": "temp"})["active"])

    def test_a_start_begun_late_with_its_reply(self):
        self.read_for(0.2)
        self.ask({"cmd": "temp_first_reply", "kind": "late"})
        self.ask({"cmd": "fault", "kind": "late", "code": 25, "delay_ms": 600, "times": 1})
        wand = ws.Wand(model=12)
        os.write(self.fd, ws.wire_frame(25, bytes(start_payload(wand, 204))))
        before = self.read_for(0.4)
        self.assertNotIn(b"\x03\x02\x19", before)
        self.assertIn(b"\x06\x22", before)  # the ECG goes on meanwhile
        self.assertFalse(self.ask({"cmd": "temp"})["active"])
        after = self.read_for(0.6)
        frames = frames_in(after[after.index(b"\x03\x02\x19"):])
        self.assertGreaterEqual(frames.count("03 02 19 CC"), 3)
        self.assertTrue(self.ask({"cmd": "temp"})["active"])

    def test_pulled_the_moment_a_chosen_frame_or_the_lone_byte_arrives(self):
        self.read_for(0.2)
        wand = ws.Wand(model=12)
        os.write(self.fd, ws.wire_frame(25, bytes(start_payload(wand, 204))))
        self.read_for(0.3)
        for pull_on, wire in ((None, b"\xFF"), (26, H(END_WIRE))):
            with self.subTest(pull_on=pull_on):
                self.assertEqual(self.ask({"cmd": "pull_on", "type": pull_on})["pull_on"], pull_on)
                os.write(self.fd, wire)
                deadline = time.monotonic() + 2
                while not self.ask({"cmd": "state"}).get("pulled") and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.assertTrue(self.ask({"cmd": "state"}).get("pulled"))
                # nothing was answered, and the program still runs
                self.assertTrue(self.ask({"cmd": "temp"})["active"])
                self.ask({"cmd": "plug"})
                os.close(self.fd)
                self.fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
                self.read_for(0.2)

    def test_noise_byte_behind_every_status_in_place_of_the_stream(self):
        self.read_for(0.2)
        wand = ws.Wand(model=12)
        os.write(self.fd, ws.wire_frame(25, bytes(start_payload(wand, 204))))
        self.read_for(0.3)
        self.ask({"cmd": "noise", "every_period": True, "byte": "A5"})
        self.read_for(0.12)
        bodies = [body for _, body in ws.Deframer().feed(self.read_for(0.6))][1:]
        self.assertGreaterEqual(len(bodies), 4)
        status = ws.close_frame(3, H("19 CC"))
        self.assertEqual(set(bodies), {b"\xA5" + status})


if __name__ == "__main__":
    unittest.main()
