"""Self-test of the simulator's line to the program: a wand that takes no
bytes for a while (the program's writes wait on its side, the stream goes
on, and what waited reaches the wand once it takes bytes again), a device
that takes the program's bytes and holds them (a flush of the program's
output drops them), a wand that stops reading its line (the terminal keeps
up to 4,095 bytes through a flush, cut within a write), and a wand pulled at a chosen frame of a type after
others of it have passed, over the pseudo-terminal."""

import os
import sys
import termios
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402
from test_sim_pacemakers import SimProcess  # noqa: E402

H = bytes.fromhex
GAIN_DOWN = H("15 02 2C F2 94 C1 FF")
GAIN_DOWN_ACCEPTED = ws.wire_frame(4, H("15 01"))


class LineTest(unittest.TestCase):
    def setUp(self):
        self.sim = SimProcess()
        self.sim.read_until(b"\x06\x22", 1.0)

    def tearDown(self):
        self.sim.close()

    def gain_downs_received(self):
        return [f for f in self.sim.ask({"cmd": "received"})["frames"] if f["type"] == 21]

    def wait_until(self, done, seconds):
        end = time.monotonic() + seconds
        while not done() and time.monotonic() < end:
            time.sleep(0.02)
        return done()

    def test_a_stalled_wand_takes_nothing_while_its_stream_goes_on(self):
        sim = self.sim
        self.assertTrue(sim.ask({"cmd": "stall", "on": True, "seconds": 0.8})["stalled"])
        self.assertTrue(sim.ask({"cmd": "state"})["stalled"])
        # the line takes nothing: the write waits on the program's side
        with self.assertRaises(BlockingIOError):
            os.write(sim.fd, GAIN_DOWN)
        stream = sim.read_for(0.4)
        self.assertIn(b"\x06\x22", stream)
        self.assertEqual(self.gain_downs_received(), [])
        # once the time is over the wand takes bytes again, and answers them
        self.assertTrue(self.wait_until(lambda: not sim.ask({"cmd": "state"})["stalled"], 2.0))
        os.write(sim.fd, GAIN_DOWN)
        self.assertIn(GAIN_DOWN_ACCEPTED, sim.read_until(GAIN_DOWN_ACCEPTED, 1.0))
        self.assertEqual(len(self.gain_downs_received()), 1)

    def test_a_stall_is_taken_back_by_its_off(self):
        sim = self.sim
        sim.ask({"cmd": "stall", "on": True})
        with self.assertRaises(BlockingIOError):
            os.write(sim.fd, GAIN_DOWN)
        self.assertFalse(sim.ask({"cmd": "stall", "on": False})["stalled"])
        os.write(sim.fd, GAIN_DOWN)
        self.assertIn(GAIN_DOWN_ACCEPTED, sim.read_until(GAIN_DOWN_ACCEPTED, 1.0))

    def test_a_holding_device_keeps_the_bytes_until_it_lets_go_and_drops_them_on_a_flush(self):
        sim = self.sim
        for flushed in (True, False):
            with self.subTest(flushed=flushed):
                self.assertTrue(sim.ask({"cmd": "hold", "on": True})["holding"])
                # the write goes through: the device takes it, the wand gets nothing
                self.assertEqual(os.write(sim.fd, GAIN_DOWN), len(GAIN_DOWN))
                self.assertTrue(self.wait_until(lambda: sim.ask({"cmd": "state"})["held"] == len(GAIN_DOWN), 1.0))
                self.assertNotIn(GAIN_DOWN_ACCEPTED, sim.read_for(0.3))
                if flushed:
                    termios.tcflush(sim.fd, termios.TCOFLUSH)
                    self.assertTrue(self.wait_until(lambda: sim.ask({"cmd": "state"})["held"] == 0, 1.0))
                self.assertFalse(sim.ask({"cmd": "hold", "on": False})["holding"])
                if flushed:
                    self.assertNotIn(GAIN_DOWN_ACCEPTED, sim.read_for(0.4))
                    self.assertEqual(self.gain_downs_received(), [])
                else:
                    self.assertIn(GAIN_DOWN_ACCEPTED, sim.read_until(GAIN_DOWN_ACCEPTED, 1.0))
                    self.assertEqual(len(self.gain_downs_received()), 1)
        # once it has let go the line is as ever
        os.write(sim.fd, GAIN_DOWN)
        self.assertTrue(self.wait_until(lambda: len(self.gain_downs_received()) == 2, 1.0))

    def test_a_wand_that_stops_reading_finds_what_the_terminal_kept_through_a_flush(self):
        sim = self.sim
        for waiting, kept in ((4090, GAIN_DOWN[:5]), (3900, GAIN_DOWN)):
            with self.subTest(waiting=waiting):
                before = len(self.gain_downs_received())
                answer = sim.ask({"cmd": "stop_reading", "on": True, "waiting": waiting})
                self.assertFalse(answer["reading"])
                self.assertEqual(os.write(sim.fd, GAIN_DOWN), len(GAIN_DOWN))
                self.assertTrue(self.wait_until(
                    lambda: sim.ask({"cmd": "state"})["waiting"] == min(4095, waiting + len(GAIN_DOWN)), 1.0))
                termios.tcflush(sim.fd, termios.TCOFLUSH)
                self.assertTrue(sim.ask({"cmd": "stop_reading", "on": False})["reading"])
                self.assertTrue(self.wait_until(lambda: sim.ask({"cmd": "state"})["waiting"] == 0, 1.0))
                # the end bytes that waited are thrown away unseen; what the
                # terminal kept of the write is read on with the next bytes
                os.write(sim.fd, GAIN_DOWN)
                last = ws.hexs(kept + GAIN_DOWN if kept != GAIN_DOWN else GAIN_DOWN)
                self.assertTrue(self.wait_until(
                    lambda: [f["wire"] for f in sim.ask({"cmd": "received", "since": 0})["frames"][-1:]] == [last],
                    1.0))
                frames = sim.ask({"cmd": "received", "since": 0})["frames"]
                wires = [f["wire"] for f in frames[-2:]]
                if kept == GAIN_DOWN:
                    self.assertEqual(wires, [ws.hexs(GAIN_DOWN), ws.hexs(GAIN_DOWN)])
                    self.assertEqual(len(self.gain_downs_received()), before + 2)
                else:
                    self.assertEqual(wires[-1], ws.hexs(kept + GAIN_DOWN))
                    self.assertEqual(len([f for f in self.gain_downs_received() if f["crc_ok"]]),
                                     len([f for f in frames[:-1] if f["type"] == 21 and f["crc_ok"]]))

    def test_pulled_at_a_frame_after_others_of_its_type_passed(self):
        sim = self.sim
        self.assertEqual(sim.ask({"cmd": "pull_on", "type": 21, "skip": 1}),
                         {"pull_on": 21, "skip": 1, "ok": True})
        os.write(sim.fd, GAIN_DOWN)
        self.assertIn(GAIN_DOWN_ACCEPTED, sim.read_until(GAIN_DOWN_ACCEPTED, 1.0))
        self.assertFalse(sim.ask({"cmd": "state"})["pulled"])
        os.write(sim.fd, GAIN_DOWN)
        self.assertTrue(self.wait_until(lambda: sim.ask({"cmd": "state"})["pulled"], 2.0))
        frames = self.gain_downs_received()
        self.assertEqual(len(frames), 2)
        self.assertEqual(frames[1]["note"], "pulled on arrival")


if __name__ == "__main__":
    unittest.main()
