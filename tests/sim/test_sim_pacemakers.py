"""Self-test of the simulator's several pacemakers: one under the wand at a
time, each keeping everything it holds while it is away; the interface's
state staying as the wand moves; none under the wand; and, over the
pseudo-terminal, placing with the port open and pulled and the "under" of
every frame received."""

import copy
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
from test_sim_temporary import start_payload  # noqa: E402
from test_wand_sim import addressed, block_write, read_request  # noqa: E402

H = bytes.fromhex
IDENTIFY = [39, 2, 3]
# wand bookkeeping rather than state of either side
BOOKKEEPING = {"handlers", "pacemaker", "placed", "pacemakers"}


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


def identity_answer(tc, serial):
    return ws.hexs(bytes([4, 4, 2, tc, serial >> 8, serial & 0xFF]))


def wire_of(logical):
    """Wire bytes of a logical frame given as hex without its CRC."""
    body = H(logical)
    return ws.wire_frame(body[0], body[2:])


def record_of(wand, serial):
    return wand.find_pacemaker(serial)


def held(record):
    """Everything a pacemaker holds, as a copy to compare later."""
    return copy.deepcopy(vars(record))


def interface_held(wand):
    return {name: copy.deepcopy(getattr(wand, name)) for name in wand.interface_fields - BOOKKEEPING}


def busy_pacemaker(wand):
    """Changes what the pacemaker under the wand holds, in every extension."""
    answers(wand, 2, IDENTIFY)
    data = bytes(range(1, 25))
    assert answers(wand, 4, addressed(wand.telemetry_code, wand.serial) + block_write(data)) == ["04 01 04"]
    assert answers(wand, 25, start_payload(wand, 204, 0xA4)) == ["03 02 19 CC"]
    wand.marker_on = True
    wand.control_stat_set({"counters": [9] * 9, "shape": "long"})
    wand.control_set_implant_block({"block": 216, "hex": "41" * 17})
    wand.control_impedance({"V": 99})
    wand.control_set_clock({"at": "2025-01-02 03:04:05"})
    wand.control_thr_config({"sense_after": 3})
    wand.control_temp_first_reply({"kind": "accepted"})


class PlaceTest(unittest.TestCase):
    def test_back_under_the_wand_with_everything_it_held(self):
        wand = ws.Wand(model=28, serial=23807)
        busy_pacemaker(wand)
        first = held(wand.placed)

        self.assertTrue(wand.place(11, 777))
        # a new pacemaker starts as that model does at power-on, whatever the first holds
        fresh = ws.Wand(model=11, serial=777).placed
        self.assertEqual({k: v for k, v in vars(wand.placed).items() if k != "clock_since"},
                         {k: v for k, v in vars(fresh).items() if k != "clock_since"})
        self.assertEqual((wand.telemetry_code, wand.identified), (9, False))
        self.assertEqual(wand.image, ws.default_image(11))
        # nothing is shared between the two
        other = record_of(wand, 23807)
        for name, value in vars(wand.placed).items():
            if isinstance(value, (list, dict, bytearray, set)):
                self.assertIsNot(value, vars(other)[name], name)
        busy_pacemaker(wand)
        second = held(wand.placed)

        self.assertFalse(wand.place(28, 23807))
        self.assertEqual(held(wand.placed), first)
        self.assertFalse(wand.place(11, 777))
        self.assertEqual(held(wand.placed), second)
        self.assertEqual([(p["model"], p["serial"]) for p in wand.state()["pacemakers"]],
                         [(28, 23807), (11, 777)])

    def test_the_pacemaker_put_back_answers_as_itself(self):
        wand = ws.Wand(model=28, serial=23807)
        answers(wand, 2, IDENTIFY)
        data = bytes(range(40, 64))
        answers(wand, 4, addressed(28, 23807) + block_write(data))
        wand.place(11, 777)
        self.assertEqual(answers(wand, 1, read_request(9)), ["05 02 01 4F"])  # 777 not identified
        self.assertEqual(answers(wand, 2, IDENTIFY), [identity_answer(9, 777)])
        wand.place(28, 23807)
        # still identified: its read answers at once, with what was written
        answer, = answers(wand, 1, read_request(28))
        self.assertEqual(answer, ws.hexs(bytes([4, 29, 1, 28, 0x5C, 0xFF]) + data + bytes([143])))
        self.assertEqual(answers(wand, 2, IDENTIFY), [identity_answer(28, 23807)])

    def test_the_interface_stays_as_the_wand_moves(self):
        wand = ws.Wand(model=28, serial=23807)
        wand.gain, wand.battery = 0, 100
        wand.add_fault({"kind": "refuse", "code": 1, "reason": 100})
        wand.control_stat_fault({"page": 7, "reason": 100})
        answers(wand, 0xF5, b"ABC")
        wand.interface_restarted()
        before = interface_held(wand)
        for place in ({"model": 11, "serial": 777}, {"none": True}, {"model": 28, "serial": 23807}):
            with self.subTest(place=place):
                wand.place_command(place)
                self.assertEqual(interface_held(wand), before)

    def test_every_attribute_is_declared_pacemaker_or_interface_state(self):
        wand = ws.Wand(model=28)
        self.assertEqual(set(vars(wand)) - {"pacemaker_fields", "interface_fields"},
                         set(wand.interface_fields))
        self.assertEqual(set(vars(wand.placed)), set(wand.pacemaker_fields))
        with self.assertRaises(AttributeError):
            wand.forgotten = 1

        class SetUpMissing:
            PACEMAKER_STATE = ("left_out",)

        class DeclaredTwice:
            PACEMAKER_STATE = ("gain",)

        for mixin in (SetUpMissing, DeclaredTwice):
            with self.subTest(mixin=mixin.__name__):
                with self.assertRaises(TypeError):
                    type("W", (mixin, ws.Wand), {})(28)

    def test_place_checks_what_it_is_given(self):
        wand = ws.Wand(model=28, serial=23807)
        for msg in ({"model": 99, "serial": 1}, {"model": 11, "serial": 70000}, {"serial": 777}):
            with self.subTest(msg=msg):
                with self.assertRaises(ValueError):
                    wand.place_command(msg)
        self.assertEqual(wand.under_wand(), {"model": 28, "serial": 23807})
        answer, _ = wand.place_command({"model": 11})  # the model's own serial
        self.assertEqual(answer["under_wand"], {"model": 11, "serial": 3000})
        # two models with one serial: a command must name the model too
        wand.place(28, 3000)
        with self.assertRaises(ValueError):
            wand.pacemaker_named({"serial": 3000})
        self.assertEqual(wand.pacemaker_named({"serial": 3000, "model": 11}).model, 11)


class NoneUnderTheWandTest(unittest.TestCase):
    def setUp(self):
        self.wand = ws.Wand(model=28, serial=23807)
        answer, changed = self.wand.place_command({"none": True})
        self.assertEqual((answer["under_wand"], changed), (None, True))

    def test_pacemaker_requests_unanswered_interface_commands_answered(self):
        wand = self.wand
        for code in sorted(wand.handlers):
            if not wand.is_interface_command(code):
                with self.subTest(code=code):
                    info, out = wand.receive(code, bytes(IDENTIFY), True)
                    self.assertEqual((out, info["note"]), ([], "no pacemaker under the wand"))
        cases = [  # code, payload, answers
            (6, "0C 00 00", ["04 01 06"]),
            (6, "0D 10 00", ["04 01 06"]),
            (18, "0B", ["04 01 12"]),
            (13, "1C", ["04 02 0D 9F"]),
            (14, "0B", ["04 05 0E 02 05 04 D2"]),
            (21, "2C F2", ["04 02 15 01"]),
            (20, "2C F1", ["04 02 14 02"]),
            (0xF5, "41", ["F5 01 F5"]),
            (0xF7, "01", []),
        ]
        for code, payload, expected in cases:
            with self.subTest(code=code, payload=payload):
                self.assertEqual(answers(wand, code, H(payload)), expected)
        self.assertEqual(wand.printer_jobs, [[{"text": "A"}]])

    def test_a_fault_waits_for_a_pacemaker_that_hears_the_request(self):
        wand = self.wand
        wand.add_fault({"kind": "refuse", "code": 2, "reason": 100, "times": 1})
        self.assertEqual(answers(wand, 2, IDENTIFY), [])
        wand.place(11, 777)
        self.assertEqual(answers(wand, 2, IDENTIFY), ["05 02 02 64"])
        self.assertEqual(answers(wand, 2, IDENTIFY), [identity_answer(9, 777)])

    def test_stream_is_a_flat_line_without_markers_and_state_names_nobody(self):
        for k in range(12):
            ecg, marker = [body for _, body in ws.Deframer().feed(self.wand.line_frame(k))]
            self.assertEqual(set(ecg[2:35]), {128})
            self.assertTrue(ws.parse_frame(ecg)[2])
            self.assertEqual(ws.hexs(marker), "07 01 35 CB 1C")
        state = self.wand.state()
        self.assertEqual((state["under_wand"], state["model"], state["serial"], state["image"]),
                         (None, None, None, None))
        self.assertEqual(state["pacemakers"],
                         [{"model": 28, "serial": 23807, "identified": False, "temp_active": False}])
        with self.assertRaises(ws.NoPacemaker):
            self.wand.control_temp({})


class SimProcess:
    """The simulator as a process, its port opened like the program does."""

    def __init__(self, *args):
        self.dir = tempfile.TemporaryDirectory()
        self.link = os.path.join(self.dir.name, "wand")
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "wand_sim.py"),
                                      "--link", self.link] + list(args),
                                     stdout=subprocess.PIPE, text=True)
        port = None
        for line in self.proc.stdout:
            if line.startswith("CONTROL"):
                port = int(line.split()[1])
            if line.startswith("READY"):
                break
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.control = self.sock.makefile("rw")
        self.fd = None
        self.open_port()

    def open_port(self):
        if self.fd is not None:
            os.close(self.fd)
        self.fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def close(self):
        if self.fd is not None:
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

    def read_until(self, wanted, seconds):
        """Reads until the bytes came or the deadline passed."""
        data = b""
        end = time.monotonic() + seconds
        while time.monotonic() < end and wanted not in data:
            r, _, _ = select.select([self.fd], [], [], max(0.0, end - time.monotonic()))
            if r:
                data += os.read(self.fd, 4096)
        return data

    def send(self, ftype, payload):
        os.write(self.fd, ws.wire_frame(ftype, bytes(payload)))


class PlacePtyTest(unittest.TestCase):
    def setUp(self):
        self.sim = SimProcess("--model", "28", "--serial", "23807")

    def tearDown(self):
        self.sim.close()

    def test_received_frames_say_which_pacemaker_was_under_the_wand(self):
        sim = self.sim
        sim.read_until(b"\x06\x22", 0.5)
        steps = [  # place, identity answer expected (None: no reply)
            ({"model": 28, "serial": 23807}, identity_answer(28, 23807)),
            ({"model": 11, "serial": 777}, identity_answer(9, 777)),
            ({"none": True}, None),
            ({"model": 28, "serial": 23807}, identity_answer(28, 23807)),
        ]
        for place, expected in steps:
            with self.subTest(place=place):
                placed = sim.ask(dict(place, cmd="place"))
                self.assertTrue(placed["ok"])
                sim.send(2, IDENTIFY)
                if expected is None:
                    # the interface answers its own command behind the unanswered request
                    sim.send(21, H("2C F2"))
                    data = sim.read_until(ws.wire_frame(4, H("15 01")), 1.0)
                    self.assertIn(ws.wire_frame(4, H("15 01")), data)
                    # a pacemaker's reply would come within 40 ms; the stream goes on
                    data += sim.read_for(0.3)
                    self.assertIn(b"\x06\x22", data)
                    self.assertNotIn(b"\x04\x04\x02", data)
                else:
                    reply = wire_of(expected)
                    self.assertIn(reply, sim.read_until(reply, 1.0))
        frames = [f for f in sim.ask({"cmd": "received"})["frames"] if f["type"] == 2]
        self.assertEqual([f["under"] for f in frames], [23807, 777, None, 23807])
        self.assertEqual([f["note"] for f in frames][2], "no pacemaker under the wand")
        state = sim.ask({"cmd": "state"})
        self.assertEqual(state["under_wand"], {"model": 28, "serial": 23807})
        self.assertEqual([(p["model"], p["serial"], p["identified"]) for p in state["pacemakers"]],
                         [(28, 23807, True), (11, 777, True)])

    def test_place_with_the_port_pulled_leaves_the_port_as_it_is(self):
        sim = self.sim
        sim.ask({"cmd": "pull"})
        placed = sim.ask({"cmd": "place", "model": 11, "serial": 777})
        self.assertEqual((placed["ok"], placed["created"]), (True, True))
        state = sim.ask({"cmd": "state"})
        self.assertEqual((state["pulled"], state["under_wand"]), (True, {"model": 11, "serial": 777}))
        self.assertFalse(os.path.lexists(sim.link))
        sim.ask({"cmd": "plug"})
        sim.open_port()
        sim.send(2, IDENTIFY)
        reply = wire_of(identity_answer(9, 777))
        self.assertIn(reply, sim.read_until(reply, 1.0))
        self.assertEqual(sim.ask({"cmd": "received"})["frames"][-1]["under"], 777)
        # placed with the port open, the port stays open
        self.assertTrue(sim.ask({"cmd": "place", "model": 28, "serial": 23807})["ok"])
        self.assertIn(b"\x06\x22", sim.read_until(b"\x06\x22", 0.5))
        self.assertTrue(sim.ask({"cmd": "state"})["connected"])

    def test_a_reply_not_sent_yet_goes_away_with_its_pacemaker(self):
        sim = self.sim
        sim.read_until(b"\x06\x22", 0.5)
        sim.ask({"cmd": "fault", "kind": "late", "code": 2, "delay_ms": 400, "times": 1})
        sim.ask({"cmd": "fault", "kind": "late", "code": 18, "delay_ms": 400, "times": 1})
        sim.send(2, IDENTIFY)
        sim.send(18, H("0B"))  # the interface's own reply is not the pacemaker's
        sim.ask({"cmd": "wait_received", "type": 18, "timeout": 2})
        sim.ask({"cmd": "place", "model": 11, "serial": 777})
        data = sim.read_for(0.8)
        self.assertIn(ws.wire_frame(4, H("12")), data)
        self.assertNotIn(b"\x04\x04\x02", data)


STATUS = b"\x03\x02\x19\xCC"
END_WIRE = H("1A 03 0C 00 00 45 BD FF")


class TemporaryProgramPtyTest(unittest.TestCase):
    """A temporary program started over the port runs in its pacemaker while
    the wand is moved, pulled and plugged in again."""

    def setUp(self):
        self.sim = SimProcess("--model", "28", "--serial", "23807")
        sim = self.sim
        sim.send(2, IDENTIFY)
        sim.ask({"cmd": "wait_received", "type": 2, "timeout": 2})
        sim.send(25, start_payload(ws.Wand(model=28, serial=23807), 204))
        self.assertIn(STATUS, sim.read_until(STATUS, 1.0))

    def tearDown(self):
        self.sim.close()

    def end_frame(self):
        """The lone end byte and the end frame; returns the frame's record."""
        since = self.sim.ask({"cmd": "received", "since": 1 << 30})["last_seq"]
        os.write(self.sim.fd, b"\xFF")
        os.write(self.sim.fd, END_WIRE)
        got = self.sim.ask({"cmd": "wait_received", "type": 26, "since": since, "timeout": 2})
        self.assertTrue(got["ok"])
        return got["frames"][-1]

    def temp(self, serial):
        return self.sim.ask({"cmd": "temp", "serial": serial})

    def test_put_back_without_a_pull_its_statuses_are_relayed_again(self):
        sim = self.sim
        sim.ask({"cmd": "place", "model": 11, "serial": 777})
        sim.read_until(b"\x06\x22", 0.5)
        away = sim.read_for(0.4)
        self.assertIn(b"\x06\x22", away)
        self.assertNotIn(STATUS, away)
        self.assertEqual(self.temp(23807)["active"], True)
        sim.ask({"cmd": "place", "model": 28, "serial": 23807})
        self.assertIn(STATUS, sim.read_until(STATUS, 0.5))
        self.assertTrue(sim.ask({"cmd": "temp"})["relayed"])

    def test_program_runs_on_with_the_pacemaker_away_and_the_port_pulled(self):
        sim = self.sim
        sim.ask({"cmd": "pull"})
        sim.ask({"cmd": "place", "model": 11, "serial": 777})
        sim.ask({"cmd": "plug"})
        sim.open_port()
        # the end frame reaches the pacemaker under the wand, which acknowledges it
        record = self.end_frame()
        self.assertEqual((record["under"], record["reply"][:8]), (777, "04 01 1A"))
        self.assertEqual(self.temp(777)["end_codes"], [26])
        got = self.temp(23807)
        self.assertEqual((got["active"], got["end_codes"], got["under_wand"]), (True, [], False))

        sim.ask({"cmd": "pull"})
        self.assertTrue(sim.ask({"cmd": "place", "model": 28, "serial": 23807})["ok"])
        sim.ask({"cmd": "plug"})
        sim.open_port()
        # a fresh interface streams the ECG while the program goes on
        back = sim.read_for(0.4)
        self.assertIn(b"\x06\x22", back)
        self.assertNotIn(STATUS, back)
        self.assertTrue(self.temp(23807)["active"])
        record = self.end_frame()
        self.assertEqual((record["under"], record["reply"][:8]), (23807, "04 01 1A"))
        ended = b"\x05\x03\x19\x00\x24"
        self.assertIn(ended, sim.read_until(ended, 0.5))
        self.assertFalse(self.temp(23807)["active"])
        self.assertEqual(sim.ask({"cmd": "state"})["pacemakers"],
                         [{"model": 28, "serial": 23807, "identified": True, "temp_active": False},
                          {"model": 11, "serial": 777, "identified": False, "temp_active": False}])

    def test_ended_by_the_pacemaker_addressed_by_serial(self):
        sim = self.sim
        sim.ask({"cmd": "place", "model": 11, "serial": 777})
        self.assertFalse(sim.ask({"cmd": "temp_end_by_pacemaker", "serial": 4242})["ok"])
        got = sim.ask({"cmd": "temp_end_by_pacemaker", "serial": 23807})
        self.assertEqual((got["active"], got["serial"]), (False, 23807))
        sim.ask({"cmd": "place", "none": True})
        self.assertFalse(sim.ask({"cmd": "temp"})["ok"])  # nobody under the wand


if __name__ == "__main__":
    unittest.main()
