"""Self-test of the wand simulator: its frames against known wire bytes, its
answers to the command catalogue, its faults, and a round trip over its
pseudo-terminal and control channel."""

import contextlib
import io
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

H = bytes.fromhex

# (logical frame, wire bytes) of frames whose bytes are fixed.
KNOWN_FRAMES = [
    ("02 03 27 02 03", "02 03 27 02 03 04 9B FF"),        # identification
    ("06 03 0C 00 00", "06 03 0C 00 00 34 32 FF"),        # stop
    ("12 01 0B", "12 01 0B C5 63 FF"),                    # stop confirmation
    ("0D 01 1C", "0D 01 1C 41 6E FF"),                    # interface battery
    ("0E 01 0B", "0E 01 0B C7 55 FF"),                    # interface version
    ("14 02 2C F1", "14 02 2C F1 43 87 FF"),              # ECG gain up
    ("15 02 2C F2", "15 02 2C F2 94 C1 FF"),              # ECG gain down
    ("06 03 0D 10 00", "06 03 0D 10 00 77 06 FF"),        # end of a threshold test
    ("F7 01 01", "F7 01 01 4E 89 FF"),                    # printer job end
    ("F5 03 41 42 43", "F5 03 41 42 43 45 AF FF"),        # printer text "ABC"
    ("F5 01 FF", "F5 01 5C FF 5C FF E9 FF"),              # 0xFF in payload and CRC
    ("F5 01 5C", "F5 01 5C 5C 76 6C FF"),                 # 0x5C in the payload
    ("0D 01 0E", "0D 01 0E 32 5C 5C FF"),                 # 0x5C in the CRC
    ("06 00", "06 00 A9 B7 FF"),                          # no payload
    ("07 01 35", "07 01 35 CB 1C FF"),                    # marker frame, markers off
    ("04 02 0D 7F", "04 02 0D 7F 75 D9 FF"),              # battery reply
    ("04 03 0A 5C 01", "04 03 0A 5C 5C 01 E4 9F FF"),     # reply with an escape
]


def frames_of(chunks):
    """Unstuffed frames in the output chunks of one answer."""
    d = ws.Deframer()
    out = []
    for _, data in chunks:
        out += [body for _, body in d.feed(data)]
    return out


class Pacemaker:
    """A Wand driven frame by frame, answers returned as logical frames without CRC."""

    def __init__(self, model=25, **kw):
        self.wand = ws.Wand(model=model, **kw)

    def send(self, ftype, payload=b""):
        self.info, self.chunks = self.wand.receive(ftype, bytes(payload), True)
        frames = frames_of(self.chunks)
        for body in frames:
            ok = ws.parse_frame(body)[2]
            assert ok, "simulator sent a frame with a bad CRC: %s" % ws.hexs(body)
        return [ws.hexs(b[:-2]) for b in frames]

    def send_wire(self, wire_hex):
        (raw, body), = ws.Deframer().feed(H(wire_hex))
        ftype, payload, ok, _ = ws.parse_frame(body)
        assert ok
        return self.send(ftype, payload)


def addressed(tc, serial):
    return [39, 3, 3, 5, 3, tc, serial >> 8, serial & 0xFF]


def block_write(data, check=17):
    n = len(data)
    return [1, 1, 1, 0xF4, 99, 1, n, 1, 0xF4] + list(data) + \
        [3, n, 4, check, n, 1, 1, 1, 0xF4, 54, 3, 1, 5, 1, 6]


# Read request's block and count by telemetry code, as the program asks.
READ_BLOCK = {14: (0x9C, 9), 6: (0x9C, 12), 7: (0x9C, 12), 8: (0x9C, 12), 9: (0x9C, 12),
              26: (0x9C, 12), 46: (0x9C, 14), 12: (0x1C, 16), 24: (0x1C, 16),
              13: (0x1C, 14), 25: (0x1C, 14), 27: (0x1C, 14), 29: (0x1C, 14), 30: (0x1C, 14),
              16: (0x1C, 25), 19: (0x1C, 25), 21: (0x1C, 25), 28: (0x1C, 25)}


def read_request(tc):
    block, count = READ_BLOCK[tc]
    return [39, 2, 3, 5, 1, tc, 1, 1, 1, 0xF4, block, 2, count]


class FrameTest(unittest.TestCase):
    def test_crc_check_value(self):
        self.assertEqual(ws.crc16(b"123456789"), 0x29B1)
        self.assertEqual(ws.close_frame(0x31, b"\x32")[-2:],
                         bytes([ws.crc16(b"\x31\x01\x32") & 0xFF, ws.crc16(b"\x31\x01\x32") >> 8]))

    def test_known_frames_closed_stuffed_and_read_back(self):
        for logical, wire in KNOWN_FRAMES:
            with self.subTest(frame=logical):
                body = H(logical)
                self.assertEqual(ws.hexs(ws.wire_frame(body[0], body[2:])), wire)
                (raw, unstuffed), = ws.Deframer().feed(H(wire))
                self.assertEqual(ws.hexs(raw), wire)
                ftype, payload, ok, _ = ws.parse_frame(unstuffed)
                self.assertEqual((ftype, payload, ok), (body[0], body[2:], True))
                for pos in (-2, -1):  # either CRC byte damaged
                    damaged = bytearray(unstuffed)
                    damaged[pos] ^= 0x01
                    self.assertFalse(ws.parse_frame(bytes(damaged))[2])

    def test_deframer_joins_reads_and_separates_frames(self):
        wire = b"".join(H(w) for _, w in KNOWN_FRAMES)
        whole = ws.Deframer().feed(wire)
        d = ws.Deframer()
        byte_by_byte = []
        for b in wire:  # an escape and its byte can arrive in different reads
            byte_by_byte += d.feed(bytes([b]))
        self.assertEqual(len(whole), len(KNOWN_FRAMES))
        self.assertEqual(whole, byte_by_byte)

    def test_length_that_does_not_match_is_not_a_frame(self):
        self.assertFalse(ws.parse_frame(H("06 04 0C 00 00 34 32"))[2])
        self.assertFalse(ws.parse_frame(H("06 03"))[2])


class InterfaceTest(unittest.TestCase):
    def test_interface_commands(self):
        pm = Pacemaker()
        cases = [  # request wire bytes, answers
            ("06 03 0C 00 00 34 32 FF", ["04 01 06"]),
            ("12 01 0B C5 63 FF", ["04 01 12"]),
            ("0D 01 1C 41 6E FF", ["04 02 0D 9F"]),
            ("0E 01 0B C7 55 FF", ["04 05 0E 02 05 04 D2"]),
            ("15 02 2C F2 94 C1 FF", ["04 02 15 01"]),
            ("15 02 2C F2 94 C1 FF", ["04 02 15 00"]),
            ("15 02 2C F2 94 C1 FF", ["04 02 15 00"]),   # gain stays at its lowest
            ("14 02 2C F1 43 87 FF", ["04 02 14 01"]),
            ("14 02 2C F1 43 87 FF", ["04 02 14 02"]),
            ("14 02 2C F1 43 87 FF", ["04 02 14 02"]),   # and at its highest
            ("06 03 0D 10 00 77 06 FF", ["04 01 06"]),     # end of a threshold test
            ("06 03 0C 00 01 15 22 FF", ["05 02 06 45"]),  # stop with other bytes: not understood
        ]
        for wire, answers in cases:
            with self.subTest(request=wire):
                self.assertEqual(pm.send_wire(wire), answers)

    def test_printer_acknowledges_text_and_pictures_and_keeps_jobs(self):
        pm = Pacemaker()
        self.assertEqual(pm.send_wire("F5 03 41 42 43 45 AF FF"), ["F5 01 F5"])
        self.assertEqual(pm.send(0xF5, b"x\\y"), ["F5 01 F5"])
        self.assertEqual(pm.send(0xF6, b"\x01\x02"), ["F6 01 F6"])
        self.assertEqual(pm.send_wire("F7 01 01 4E 89 FF"), [])
        self.assertEqual(pm.wand.printer_jobs,
                         [[{"text": "ABC"}, {"text": "x\\y"}, {"graphic": "01 02"}]])
        self.assertEqual(pm.wand.printer_current, [])


class PacemakerTest(unittest.TestCase):
    def test_read_refused_until_identified_then_image_returned(self):
        for model, (tc, family, serial) in sorted(ws.MODELS.items()):
            with self.subTest(model=model):
                pm = Pacemaker(model)
                hi, lo = serial >> 8, serial & 0xFF
                self.assertEqual(pm.send(1, read_request(tc)), ["05 02 01 4F"])
                self.assertEqual(pm.send_wire("02 03 27 02 03 04 9B FF"),
                                 [ws.hexs(bytes([4, 4, 2, tc, hi, lo]))])
                count = READ_BLOCK[tc][1]
                image = ws.default_image(model)
                self.assertEqual(pm.send(1, read_request(tc)),
                                 [ws.hexs(bytes([4, 4 + count, 1, tc, hi, lo]) + image[:count])])
                # a read addressed to another telemetry code is still refused
                other = 25 if tc != 25 else 12
                self.assertEqual(pm.send(1, read_request(other)), ["05 02 01 4F"])

    def test_read_request_of_start_up_model_on_the_wire(self):
        pm = Pacemaker(25, serial=3389)
        pm.wand.identified = True
        answer = pm.send_wire(ws.hexs(ws.wire_frame(1, H("27 02 03 05 01 19 01 01 01 F4 1C 02 0E"))))
        self.assertEqual(answer, ["04 12 01 19 0D 3D 5A D0 40 01 08 01 0E 2C 2C 0A 04 90 00 00"])

    def test_default_images_and_battery_bytes(self):
        cases = [  # model, element, value
            (28, 19, 0x7C), (28, 42, 0x14), (28, 43, 143), (19, 19, 0x54), (16, 20, 0x44),
            (12, 33, 0x00), (12, 34, 143), (25, 30, 0x90), (25, 31, 0x00), (5, 30, 128),
            (6, 29, 0x30), (7, 30, 52), (2, 26, 52), (9, 30, 0x1E), (9, 31, 52), (11, 26, 45),
            (11, 29, 52),
        ]
        for model, element, value in cases:
            with self.subTest(model=model, element=element):
                self.assertEqual(ws.default_image(model)[element - 19], value)

    def test_write_updates_image_only_for_the_identified_pacemaker(self):
        data = bytes([0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77])
        cases = [  # identified, telemetry code, serial, payload tail, answer, image changed
            (False, 14, 5000, block_write(data), "05 02 04 4F", False),
            (True, 14, 4999, block_write(data), "05 02 04 4F", False),
            (True, 25, 5000, block_write(data), "05 02 04 4F", False),
            (True, 14, 5000, block_write(data, check=15), "05 02 04 45", False),
            (True, 14, 5000, block_write(data)[:-1], "05 02 04 45", False),
            (True, 14, 5000, block_write(data), "04 01 04", True),
        ]
        for identified, tc, serial, tail, answer, changed in cases:
            with self.subTest(identified=identified, tc=tc, serial=serial, n=len(tail)):
                pm = Pacemaker(2)
                pm.wand.identified = identified
                self.assertEqual(pm.send(4, addressed(tc, serial) + tail), [answer])
                expected = data + ws.default_image(2)[7:] if changed else ws.default_image(2)
                self.assertEqual(bytes(pm.wand.image), bytes(expected))
                if answer.endswith("45"):
                    self.assertIn("bad request", pm.info["note"])

    def test_write_then_read_returns_what_was_written(self):
        pm = Pacemaker(21)
        pm.wand.identified = True
        data = bytes(range(1, 25))
        self.assertEqual(pm.send(4, addressed(21, 2121) + block_write(data)), ["04 01 04"])
        answer = pm.send(1, read_request(21))[0]
        self.assertEqual(answer[3 * 6:], ws.hexs(data + bytes([143])))

    def test_urgent_programming(self):
        script = ws.URGENT_SCRIPT
        pm = Pacemaker(25)
        pm.wand.image[0] = 0x00
        self.assertEqual(pm.send(11, script), ["04 01 0B"])
        self.assertEqual(pm.wand.image, ws.default_image(25))

        pm = Pacemaker(12)
        data = bytes(range(15))
        self.assertEqual(pm.send(11, [39, 3, 3, 5, 1, 12] + block_write(data, check=15)),
                         ["04 01 0B"])
        self.assertEqual(bytes(pm.wand.image[:15]), data)
        self.assertEqual(pm.send(11, [39, 3, 3, 5, 1, 24] + block_write(data, check=15)),
                         ["05 02 0B 4F"])
        self.assertEqual(pm.send(11, [39, 3, 3, 5, 1, 12] + block_write(data, check=17)),
                         ["05 02 0B 45"])

        pm = Pacemaker(25, serial=1)
        pm.wand.urgent_event = True
        self.assertEqual(pm.send(11, script), ["04 01 0B", "08 02 4B 10"])

    def test_reset_check_and_reset(self):
        pm = Pacemaker(25)
        check = H("27 02 03 05 01 19 01 01 01 F4 1C 02 0E")
        reset = addressed(25, 3389) + [1, 1, 1, 0xF4, 151, 3, 1, 5, 1, 151, 1, 1, 1, 0xF4,
                                       151, 3, 1, 5, 1, 6]
        self.assertEqual(pm.send(10, check), ["04 01 0A"])
        self.assertEqual(pm.send(10, H("27 02 03 05 01 0C 01 01 01 F4 1C 02 0E")), ["05 02 0A 4F"])
        self.assertEqual(pm.send(9, reset), ["05 02 09 4F"])  # not identified yet
        pm.wand.check_needs_identity = True  # an interface that refuses the check as the read
        self.assertEqual(pm.send(10, check), ["05 02 0A 4F"])
        pm.wand.identified = True
        self.assertEqual(pm.send(10, check), ["04 01 0A"])
        pm.wand.image[:3] = b"\x01\x02\x03"
        pm.wand.marker_on = True
        self.assertEqual(pm.send(9, reset), ["04 01 09"])
        self.assertEqual(pm.wand.image, ws.default_image(25))
        self.assertFalse(pm.wand.marker_on)
        self.assertEqual(pm.send(9, reset[:-1]), ["05 02 09 45"])

    def test_marker_on_and_off(self):
        pm = Pacemaker(16)
        on = addressed(16, 1616) + [1, 1, 1, 0xF4, 60, 7, 0, 10, 40, 8, 4, 9, 1, 0x89, 6, 0x11]
        self.assertEqual(pm.send(17, on), ["05 02 11 4F"])
        pm.wand.identified = True
        self.assertEqual(pm.send(17, on), ["04 01 11"])
        self.assertTrue(pm.wand.marker_on)
        self.assertEqual(pm.send_wire(ws.hexs(ws.wire_frame(24, H("0C 00 00")))), ["04 01 18"])
        self.assertFalse(pm.wand.marker_on)
        pm.wand.marker_off_event = True
        self.assertEqual(pm.send(24, H("0C 00 00")), ["04 01 18", "08 02 28 11"])

        pm = Pacemaker(25)
        pm.wand.identified = True
        self.assertEqual(pm.send(17, addressed(25, 3389) + [40, 16, 60, 2, 1, 6, 9]), ["04 01 11"])

    def test_unknown_command_and_bad_frame_get_no_answer(self):
        pm = Pacemaker()
        self.assertEqual(pm.send(0x33, b"\x01"), [])
        self.assertEqual(pm.info["note"], "no handler")
        info, out = pm.wand.receive(6, H("0C 00 00"), False)
        self.assertEqual(out, [])
        self.assertFalse(info["handled"])


class CommandLineTest(unittest.TestCase):
    def test_a_model_code_outside_the_range_is_refused_with_the_codes_it_knows(self):
        err = io.StringIO()
        with self.assertRaises(SystemExit) as ended, contextlib.redirect_stderr(err):
            ws.main(["--model", "99"])
        self.assertEqual(ended.exception.code, 2)
        self.assertIn("invalid choice: 99", err.getvalue())
        self.assertIn("25", err.getvalue())


class ExtensionTest(unittest.TestCase):
    def test_extension_handler_takes_its_own_requests_and_passes_the_rest_on(self):
        class BlockReader:
            PACEMAKER_STATE = ("block_reads",)

            def setup_pacemaker(self):
                self.block_reads = 0

            @ws.handles(1)
            def cmd_read_block_200(self, p):
                if len(p) < 13 or p[12] != 200:
                    raise ws.NotMine()
                self.block_reads += 1
                return self.accept(1, b"\x2A")

            def extension_state(self):
                return {"block_reads": self.block_reads}

        wand = type("W", (BlockReader, ws.Wand), {})(25)
        wand.identified = True
        _, out = wand.receive(1, H("27 03 03 05 03 19 0D 3D 01 01 01 F4 C8 02 01"), True)
        self.assertEqual(ws.parse_frame(unstuff_stream(out[0][1])[0])[1], H("01 2A"))
        self.assertEqual(wand.state()["block_reads"], 1)
        # the read of the parameter block is still the base handler's
        _, out = wand.receive(1, H("27 02 03 05 01 19 01 01 01 F4 63 02 19"), True)
        reply = ws.parse_frame(unstuff_stream(out[0][1])[0])
        self.assertEqual(reply[0], 4)
        self.assertEqual(len(reply[1]), 1 + 3 + 25)


def unstuff_stream(wire):
    return [body for _, body in ws.Deframer().feed(wire)]


class StreamTest(unittest.TestCase):
    def test_ecg_and_marker_frame_layout_and_time_stamps(self):
        wand = ws.Wand(25)
        for k in range(0, 40):
            with self.subTest(frame=k):
                ecg, marker = unstuff_stream(wand.stream_frame(k))
                self.assertEqual(len(ecg), 38)  # 39 with the end byte
                self.assertEqual(ecg[:2], b"\x06\x22")
                self.assertTrue(ws.parse_frame(ecg)[2])
                self.assertEqual(ecg[35], (k + 1) * 198 % 256)
                self.assertEqual(ws.hexs(marker), "07 01 35 CB 1C")

    def test_waveform_beats_at_the_rate(self):
        wand = ws.Wand(12, rate=60)
        samples = []
        for k in range(0, 101):  # about ten seconds
            samples += unstuff_stream(wand.stream_frame(k))[0][2:35]
        peaks = [i for i in range(1, len(samples) - 1)
                 if samples[i] > 200 and samples[i] >= samples[i - 1] and samples[i] > samples[i + 1]]
        self.assertEqual(len(peaks), 10)
        # one beat a second; the heart's own beats conduct 20 ms later than paced ones
        for a, b in zip(peaks, peaks[1:]):
            self.assertLessEqual(abs((b - a) * ws.SAMPLE_MS - 1000), 25)
        self.assertEqual(sorted(samples)[len(samples) // 2], 128)  # a flat baseline between beats

    def test_marker_items_follow_the_rhythm(self):
        cases = [  # model, codes of the first four beats
            (12, [3, 4, 3, 4, 3, 4, 1, 2]),
            (28, [3, 4, 3, 4, 3, 4, 1, 2]),
            (19, [4, 4, 4, 2]),
            (2, [4, 4, 4, 2]),
            (25, [0x10, 0x10, 0x10, 0x20]),
        ]
        for model, codes in cases:
            with self.subTest(model=model):
                wand = ws.Wand(model, rate=60)
                wand.marker_on = True
                seen = []
                prev_stamp = 0
                for k in range(0, 40):  # four seconds: four beats
                    ecg, marker = unstuff_stream(wand.stream_frame(k))
                    self.assertTrue(ws.parse_frame(marker)[2])
                    m = marker[1]
                    items = marker[2:2 + m - 2]
                    self.assertEqual(len(items) % 3, 0)
                    for i in range(0, len(items), 3):
                        self.assertEqual(items[i], 0x51)
                        # each event's stamp lies inside its frame's window
                        self.assertLess((items[i + 1] - prev_stamp) % 256, 198)
                        seen.append(items[i + 2])
                    prev_stamp = ecg[35]
                self.assertEqual(seen, codes)

    def test_av_delay_between_atrial_and_ventricular_stamps(self):
        wand = ws.Wand(12, rate=60)
        wand.marker_on = True
        stamps = []
        for k in range(0, 10):
            marker = unstuff_stream(wand.stream_frame(k))[1]
            items = marker[2:2 + marker[1] - 2]
            stamps += [items[i + 1] for i in range(0, len(items), 3)]
        self.assertEqual((stamps[1] - stamps[0]) % 256, 300 % 256)  # 150 ms in half milliseconds


class FaultTest(unittest.TestCase):
    def test_faults(self):
        read_tc25 = read_request(25)
        cases = [  # fault, command, payload, first answer, answer after
            ({"kind": "refuse", "code": 1, "reason": 100, "times": 1}, 1, read_tc25,
             ["05 02 01 64"], None),
            ({"kind": "refuse", "code": 1, "reason": 78}, 1, read_tc25, ["05 02 01 4E"],
             ["05 02 01 4E"]),
            ({"kind": "refuse", "reason": 79, "times": 1}, 13, [0x1C], ["05 02 0D 4F"], None),
            ({"kind": "ignore", "code": 6, "times": 1}, 6, [12, 0, 0], [], ["04 01 06"]),
            ({"kind": "refuse", "code": 2, "reason": 100, "times": 1}, 6, [12, 0, 0],
             ["04 01 06"], ["04 01 06"]),  # another command is not touched
        ]
        for fault, code, payload, first, after in cases:
            with self.subTest(fault=fault):
                pm = Pacemaker(25)
                pm.wand.identified = True
                normal = Pacemaker(25)
                normal.wand.identified = True
                pm.wand.add_fault(dict(fault))
                self.assertEqual(pm.send(code, payload), first)
                self.assertEqual(pm.send(code, payload), after or normal.send(code, payload))

    def test_a_write_carried_out_without_its_acceptance(self):
        data = list(range(40, 40 + 24))
        write = addressed(21, 2121) + block_write(data)
        cases = [  # fault, answer; the write is stored either way
            ({"kind": "withhold", "code": 4}, []),
            ({"kind": "in_progress", "code": 4}, ["03 01 04"]),
        ]
        for fault, answer in cases:
            with self.subTest(fault=fault):
                pm = Pacemaker(21)
                pm.wand.identified = True
                pm.wand.add_fault(dict(fault, times=1))
                self.assertEqual(pm.send(4, write), answer)
                self.assertEqual(list(pm.wand.image[:len(data)]), data)
                self.assertEqual(pm.send(4, write), ["04 01 04"])

    def test_skip_lets_the_first_requests_pass(self):
        pm = Pacemaker(25)
        pm.wand.add_fault(ws.parse_fault_arg("refuse,code=1,reason=78,skip=1,times=1"))
        self.assertEqual(pm.send(1, read_request(25)), ["05 02 01 4F"])  # not identified yet
        self.assertEqual(pm.send(1, read_request(25)), ["05 02 01 4E"])
        self.assertEqual(pm.send(1, read_request(25)), ["05 02 01 4F"])

    def test_corrupted_crc(self):
        pm = Pacemaker(25)
        pm.wand.add_fault({"kind": "corrupt_crc", "code": 2, "times": 1})
        info, out = pm.wand.receive(2, H("27 02 03"), True)
        (body,) = frames_of(out)
        self.assertEqual(ws.hexs(body[:-2]), "04 04 02 19 0D 3D")
        self.assertFalse(ws.parse_frame(body)[2])
        self.assertIn("CRC", info["note"])
        self.assertEqual(pm.send(2, H("27 02 03")), ["04 04 02 19 0D 3D"])

    def test_split_and_garbage_keep_the_reply_intact(self):
        normal = ws.wire_frame(4, H("15 01"))
        pm = Pacemaker()
        pm.wand.add_fault(ws.parse_fault_arg("split,code=21,at=2,delay_ms=30"))
        _, out = pm.wand.receive(21, H("2C F2"), True)
        self.assertEqual([d for _, d in out], [normal[:2], normal[2:]])
        self.assertAlmostEqual(out[1][0], 0.030)

        pm = Pacemaker()
        pm.wand.add_fault({"kind": "garbage", "code": 21, "hex": "06 22 5C"})
        _, out = pm.wand.receive(21, H("2C F2"), True)
        self.assertEqual(out, [(0.005, H("06 22 5C")), (0.0, normal)])

        pm = Pacemaker()  # faults combine, each noted
        for fault_spec in ("garbage,code=21,hex=01", "split,code=0x15,at=1,delay_ms=10",
                     "corrupt_crc,code=21"):
            pm.wand.add_fault(ws.parse_fault_arg(fault_spec))
        info, out = pm.wand.receive(21, H("2C F2"), True)
        self.assertEqual([d for _, d in out][0], b"\x01")
        (body,) = frames_of(out[1:])
        self.assertFalse(ws.parse_frame(body)[2])
        self.assertEqual(info["note"],
                         "fault: CRC corrupted; fault: garbage before reply; fault: reply split")

    def test_trailing_event_goes_out_in_the_reply_s_own_write(self):
        normal = ws.wire_frame(4, H("15 01"))
        cases = [  # fault, event frame behind the reply
            ({"kind": "trailing_event", "code": 21, "name": "comm_lost", "times": 1},
             ws.wire_frame(8, H("28 1B"))),
            (ws.parse_fault_arg("trailing_event,code=21,payload=0C,times=1"), ws.wire_frame(8, H("0C"))),
        ]
        for fault, event in cases:
            with self.subTest(fault=fault):
                pm, plain = Pacemaker(), Pacemaker()
                pm.wand.add_fault(fault)
                info, out = pm.wand.receive(21, H("2C F2"), True)
                self.assertEqual(out, [(0.005, normal + event)])
                self.assertEqual(info["reply"], ws.hexs(normal))
                self.assertEqual(info["note"], "fault: event behind reply")
                plain.wand.receive(21, H("2C F2"), True)
                # once only: the next reply goes out alone
                self.assertEqual(pm.wand.receive(21, H("2C F2"), True)[1],
                                 plain.wand.receive(21, H("2C F2"), True)[1])

        pm = Pacemaker()  # behind a split reply it rides with the reply's last part
        pm.wand.add_fault(ws.parse_fault_arg("split,code=21,at=2,delay_ms=30"))
        pm.wand.add_fault({"kind": "trailing_event", "code": 21, "name": "program"})
        _, out = pm.wand.receive(21, H("2C F2"), True)
        self.assertEqual([d for _, d in out], [normal[:2], normal[2:] + ws.wire_frame(8, H("0C"))])

    def test_reply_shapes_the_protocol_allows(self):
        gain = ws.wire_frame(4, H("15 01"))
        cases = [  # fault, request, the reply's write
            ({"kind": "progress_before", "code": 21}, (21, "2C F2"), ws.wire_frame(3, H("15")) + gain),
            (ws.parse_fault_arg("progress_before,code=21,data=0A5C"), (21, "2C F2"),
             ws.wire_frame(3, H("15 0A 5C")) + gain),
            ({"kind": "progress_before", "code": 13}, (13, "1C"),
             ws.wire_frame(3, H("0D")) + ws.wire_frame(4, H("0D 9F"))),
            ({"kind": "resize", "code": 13, "add": "00"}, (13, "1C"), ws.wire_frame(4, H("0D 9F 00"))),
            (ws.parse_fault_arg("resize,code=14,add=0102"), (14, "0B"), ws.wire_frame(4, H("0E 02 05 04 D2 01 02"))),
            ({"kind": "resize", "code": 14, "drop": 1}, (14, "0B"), ws.wire_frame(4, H("0E 02 05 04"))),
            ({"kind": "resize", "code": 13, "drop": 5}, (13, "1C"), ws.wire_frame(4, H("0D"))),  # the echo stays
        ]
        for fault, (code, payload), write in cases:
            with self.subTest(fault=fault):
                pm, plain = Pacemaker(), Pacemaker()
                pm.wand.add_fault(dict(fault, times=1))
                info, out = pm.wand.receive(code, H(payload), True)
                self.assertEqual([d for _, d in out], [write])
                self.assertIn("fault:", info["note"])
                # once only: the next reply goes out as it always does
                plain.wand.receive(code, H(payload), True)
                self.assertEqual(pm.wand.receive(code, H(payload), True)[1], plain.wand.receive(code, H(payload), True)[1])

        pm = Pacemaker()  # ahead of a refusal too, and it rides with a split reply's first part
        pm.wand.add_fault(ws.parse_fault_arg("refuse,code=1,reason=78"))
        pm.wand.add_fault(ws.parse_fault_arg("split,code=1,at=2,delay_ms=30"))
        pm.wand.add_fault({"kind": "progress_before", "code": 1})
        _, out = pm.wand.receive(1, bytes(read_request(25)), True)
        refusal = ws.wire_frame(5, H("01 4E"))
        self.assertEqual([d for _, d in out], [ws.wire_frame(3, H("01")) + refusal[:2], refusal[2:]])

    def test_escaped_samples_in_the_stream(self):
        wand = ws.Wand(25)
        wand.add_fault({"kind": "escape", "frames": 1})
        wire = wand.stream_frame(3)
        self.assertIn(b"\x5c\x5c", wire)
        self.assertIn(b"\x5c\xff", wire)
        ecg = unstuff_stream(wire)[0]
        self.assertTrue(ws.parse_frame(ecg)[2])
        self.assertEqual((ecg[7], ecg[8], ecg[22]), (0x5C, 0xFF, 0x5C))
        self.assertNotEqual(unstuff_stream(wand.stream_frame(3))[0], ecg)  # one frame only

    def test_silent_answers_nothing(self):
        pm = Pacemaker()
        pm.wand.silent = True
        self.assertEqual(pm.send(6, [12, 0, 0]), [])
        self.assertEqual(pm.info["note"], "silent")

    def test_bad_fault_specs_are_rejected(self):
        wand = ws.Wand()
        for fault_spec in ({"kind": "explode"}, {"kind": "refuse", "code": 1}, {"kind": "trailing_event"},
                           {"kind": "trailing_event", "name": "explode"}):
            with self.subTest(fault_spec=fault_spec):
                with self.assertRaises(ValueError):
                    wand.add_fault(fault_spec)


class LateReplyTest(unittest.TestCase):
    def test_late_reply_waits_its_time_once_for_its_command_only(self):
        wand = ws.Wand(model=21)
        wand.add_fault(ws.parse_fault_arg("late,code=18,delay_ms=300,times=1"))
        info, out = wand.receive(14, bytes([0x0B]), True)  # another command keeps its delay
        self.assertLess(out[0][0], 0.1)
        info, out = wand.receive(18, bytes([0x0B]), True)
        self.assertEqual(len(out), 1)
        self.assertAlmostEqual(out[0][0], 0.3)
        self.assertEqual(info["note"], "fault: reply late")
        self.assertTrue(info["reply"].startswith("04 01 12"))
        info, out = wand.receive(18, bytes([0x0B]), True)  # once only
        self.assertAlmostEqual(out[0][0], wand.reply_delay)
        self.assertEqual(info["note"], "")


class PortCloseTest(unittest.TestCase):
    def test_frame_written_just_before_the_close_is_received(self):
        # The program writes its closing frame and closes the port before the
        # simulator's next turn: the hang-up must not swallow those bytes.
        server = ws.Server(ws.Wand(model=12), out=io.StringIO())
        try:
            for turn in range(2):
                fd = os.open(server.pty_name, os.O_RDWR | os.O_NOCTTY)
                server.tick(time.monotonic())
                self.assertTrue(server.connected)
                os.write(fd, H("06 03 0C 00 00 34 32 FF"))
                os.close(fd)
                server.tick(time.monotonic())
                self.assertFalse(server.connected)
                frames = [json.loads(text) for text in server.frames_since(0)]
                self.assertEqual([f["wire"] for f in frames], ["06 03 0C 00 00 34 32 FF"] * (turn + 1))
        finally:
            server.close()

    def test_a_part_of_a_frame_left_before_the_close_is_read_on_until_a_pull(self):
        # The wand stays plugged in while the program closes and opens its
        # port: the part it read goes with what comes next, as one frame that
        # fails its check. A pull starts its reading afresh.
        server = ws.Server(ws.Wand(model=12), out=io.StringIO())
        stop = "06 03 0C 00 00 34 32 FF"
        try:
            for pulled in (False, True):
                fd = os.open(server.pty_name, os.O_RDWR | os.O_NOCTTY)
                server.tick(time.monotonic())
                os.write(fd, H("04 05 01 02"))
                os.close(fd)
                server.tick(time.monotonic())
                self.assertFalse(server.connected)
                if pulled:
                    server.pull()
                    server.plug()
                since = server.seq
                fd = os.open(server.pty_name, os.O_RDWR | os.O_NOCTTY)
                server.tick(time.monotonic())
                os.write(fd, H(stop))
                server.tick(time.monotonic())
                os.close(fd)
                server.tick(time.monotonic())
                frames = [json.loads(text) for text in server.frames_since(since)]
                want = [(stop, True)] if pulled else [("04 05 01 02 " + stop, False)]
                self.assertEqual([(f["wire"], f["crc_ok"]) for f in frames], want)
        finally:
            server.close()


class PtyRoundTripTest(unittest.TestCase):
    """The simulator as a process: its port, its stream and its control channel."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.link = os.path.join(self.dir.name, "wand")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "wand_sim.py"), "--link", self.link,
             "--model", "12"], stdout=subprocess.PIPE, text=True)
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
        """(arrival time, bytes) of every read within the time."""
        end = time.monotonic() + seconds
        reads = []
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return reads
            r, _, _ = select.select([self.fd], [], [], left)
            if r:
                reads.append((time.monotonic(), os.read(self.fd, 4096)))

    def read_until(self, predicate, seconds):
        data = b""
        end = time.monotonic() + seconds
        while time.monotonic() < end and not predicate(data):
            r, _, _ = select.select([self.fd], [], [], end - time.monotonic())
            if r:
                data += os.read(self.fd, 4096)
        return data

    def test_stream_stop_and_record(self):
        opened = time.monotonic()
        data = self.read_until(lambda d: b"\x06\x22" in d, 0.5)
        self.assertIn(b"\x06\x22", data)
        self.assertLess(time.monotonic() - opened, 0.2)

        os.write(self.fd, H("06 03 0C 00 00 34 32 FF"))
        data = self.read_until(lambda d: H("04 01 06 AB 43 FF") in d, 1.0)
        self.assertIn(H("04 01 06 AB 43 FF"), data)
        os.write(self.fd, H("06 03 0C 00 00 34 33 FF"))  # damaged CRC
        got = self.ask({"cmd": "wait_received", "since": 1, "timeout": 2})
        self.assertTrue(got["ok"])
        first = self.ask({"cmd": "received"})["frames"]
        self.assertEqual([(f["type"], f["name"], f["payload"], f["crc_ok"], f["reply"]) for f in first],
                         [(6, "cmd_stop", "0C 00 00", True, "04 01 06 AB 43 FF"),
                          (6, "cmd_stop", "0C 00 00", False, None)])
        self.assertEqual(self.ask({"cmd": "wait_received", "type": 99, "timeout": 0.1})["error"],
                         "timeout")

    def test_split_reply_arrives_in_two_reads_without_stream_inside(self):
        self.read_for(0.15)
        self.ask({"cmd": "fault", "kind": "split", "code": 21, "at": 3, "delay_ms": 120})
        os.write(self.fd, H("15 02 2C F2 94 C1 FF"))
        reply = ws.wire_frame(4, H("15 01"))
        reads = self.read_for(0.6)
        data = b"".join(d for _, d in reads)
        at = data.index(reply[:3])
        self.assertEqual(data[at:at + len(reply)], reply)

        def arrival(index):
            for when, chunk in reads:
                if index < len(chunk):
                    return when
                index -= len(chunk)
        self.assertGreater(arrival(at + 3) - arrival(at + 2), 0.1)

    def test_late_reply_comes_behind_stream_frames(self):
        self.read_for(0.15)
        self.ask({"cmd": "fault", "kind": "late", "code": 18, "delay_ms": 350, "times": 1})
        reply = ws.close_frame(4, H("12"))
        sent = time.monotonic()
        os.write(self.fd, ws.wire_frame(18, H("0B")))
        reads = self.read_for(0.6)
        data = b"".join(d for _, d in reads)
        self.assertIn(reply, data)
        arrived = next(when for when, chunk in reads if reply[:3] in chunk)
        self.assertGreaterEqual(arrived - sent, 0.34)
        # the stream went on while the reply was held back
        self.assertGreaterEqual(data[:data.index(reply)].count(b"\x06\x22"), 3)
        self.assertIn("fault: reply late", self.ask({"cmd": "received"})["frames"][-1]["note"])

    def test_receive_stamps_show_the_pause_between_writes(self):
        self.read_for(0.15)
        before = time.monotonic()
        os.write(self.fd, b"\xFF")  # a lone end byte, then a frame after a pause
        time.sleep(0.3)
        os.write(self.fd, ws.wire_frame(18, H("0B")))
        pause = time.monotonic() - before
        self.read_until(lambda d: H("04 01 12") in d, 1.0)
        received = self.ask({"cmd": "received"})["frames"]
        self.assertEqual([(f["type"], f["wire"]) for f in received[-2:]],
                         [(None, "FF"), (18, "12 01 0B C5 63 FF")])
        stamped = received[-1]["time"] - received[-2]["time"]
        # stamped as the simulator read them: a little late on a busy machine
        self.assertGreaterEqual(stamped, 0.25)
        self.assertLessEqual(stamped, pause + 0.1)

    def test_silence_stops_the_stream_and_event_reaches_the_port(self):
        self.read_for(0.15)
        self.assertTrue(self.ask({"cmd": "silent", "on": True})["silent"])
        self.read_for(0.05)
        self.assertEqual(self.read_for(0.4), [])
        self.ask({"cmd": "silent", "on": False})
        self.ask({"cmd": "event", "name": "interrogate"})
        data = self.read_until(lambda d: H("08 01 06") in d, 0.5)
        self.assertIn(ws.wire_frame(8, H("06")), data)
        self.assertEqual(self.ask({"cmd": "printer"})["jobs"], [])
        self.assertFalse(self.ask({"cmd": "bogus"})["ok"])

    def test_reopened_port_starts_at_a_frame_without_old_bytes(self):
        for _ in range(3):
            self.read_for(0.25)
            os.close(self.fd)
            time.sleep(0.3)  # the wand keeps streaming meanwhile
            self.fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            data = self.read_until(lambda d: len(d) >= 45, 0.2)
            self.assertEqual(data[:2], b"\x06\x22")
            self.assertEqual(self.ask({"cmd": "state"})["connected"], True)

    def test_control_client_that_does_not_read_never_stalls_the_stream(self):
        port = self.sock.getpeername()[1]
        with socket.create_connection(("127.0.0.1", port), timeout=5) as lazy:
            lazy.sendall(b'{"cmd": "state"}\n' * 20000)  # megabytes of answers, never read
            self.read_for(0.3)
            reads = self.read_for(0.5)
            self.assertGreaterEqual(sum(d.count(b"\x06\x22") for _, d in reads), 4)
            self.assertTrue(self.ask({"cmd": "ping"})["ok"])

    def test_link_never_replaces_a_file(self):
        path = os.path.join(self.dir.name, "notes.txt")
        with open(path, "w") as f:
            f.write("keep")
        run = subprocess.run([sys.executable, os.path.join(HERE, "wand_sim.py"), "--link", path],
                             capture_output=True, text=True, timeout=10)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("not a symlink", run.stderr)
        with open(path) as f:
            self.assertEqual(f.read(), "keep")

    def test_pulled_wand_hangs_up_the_port_and_comes_back_under_the_link(self):
        self.read_until(lambda d: b"\x06\x22" in d, 0.5)
        for cycle in range(2):
            with self.subTest(cycle=cycle):
                self.assertTrue(self.ask({"cmd": "pull"})["pulled"])
                # the program's port hangs up: poll reports it, reads end, writes fail
                events = select.poll()
                events.register(self.fd, select.POLLIN)
                (_, ev), = events.poll(1000)
                self.assertTrue(ev & select.POLLHUP)
                self.assertEqual(os.read(self.fd, 4096), b"")
                with self.assertRaises(OSError):
                    os.write(self.fd, H("06 03 0C 00 00 34 32 FF"))
                self.assertFalse(os.path.lexists(self.link))  # the device name is gone
                state = self.ask({"cmd": "state"})
                self.assertEqual((state["pulled"], state["connected"]), (True, False))
                sent = state["frames_sent"]
                time.sleep(0.3)
                self.assertEqual(self.ask({"cmd": "state"})["frames_sent"], sent)  # nothing streamed
                with self.assertRaises(OSError):
                    os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

                plugged = self.ask({"cmd": "plug"})
                self.assertFalse(plugged["pulled"])
                self.assertEqual(os.readlink(self.link), plugged["pty"])
                os.close(self.fd)
                self.fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
                data = self.read_until(lambda d: len(d) >= 45, 0.5)
                self.assertEqual(data[:2], b"\x06\x22")
                os.write(self.fd, H("06 03 0C 00 00 34 32 FF"))  # answered on the new port
                self.assertIn(H("04 01 06 AB 43 FF"),
                              self.read_until(lambda d: H("04 01 06 AB 43 FF") in d, 1.0))
        # a second plug or pull in a row changes nothing; a pulled wand leaves no link behind
        self.assertEqual(self.ask({"cmd": "plug"})["pty"], os.readlink(self.link))
        self.ask({"cmd": "pull"})
        self.ask({"cmd": "pull"})
        self.ask({"cmd": "quit"})
        self.proc.wait(timeout=5)
        self.assertFalse(os.path.lexists(self.link))

    def test_noise_byte_behind_every_stream_slot_or_once(self):
        self.read_for(0.15)
        got = self.ask({"cmd": "noise", "every_period": True, "byte": "A5"})["noise"]
        self.assertEqual((got["every_period"], got["byte"]), (True, "A5"))
        self.read_for(0.12)  # from a slot boundary on
        bodies = [body for _, body in ws.Deframer().feed(b"".join(d for _, d in self.read_for(0.6)))][1:]
        slots = [b for b in bodies if b[:1] == b"\xA5" or b[:2] == b"\x06\x22"]
        self.assertGreaterEqual(len(slots), 4)
        for body in bodies:
            # every ECG frame comes behind a stray byte; every frame is sound behind it
            noise = body[:1] == b"\xA5"
            frame = body[1:] if noise else body
            self.assertTrue(ws.parse_frame(frame)[2], ws.hexs(body))
            self.assertEqual(noise, frame[0] == 6, ws.hexs(body))

        self.ask({"cmd": "noise", "every_period": False})
        self.read_for(0.15)
        self.assertEqual(self.ask({"cmd": "noise", "once": True})["noise"]["once_pending"], 1)
        bodies = [body for _, body in ws.Deframer().feed(b"".join(d for _, d in self.read_for(0.5)))]
        self.assertEqual(sum(1 for b in bodies if b[:1] == b"\xA5" and ws.parse_frame(b[1:])[2]), 1)
        self.assertEqual(sum(1 for b in bodies if not ws.parse_frame(b)[2]), 1)
        state = self.ask({"cmd": "state"})["noise"]
        self.assertEqual((state["every_period"], state["once_pending"]), (False, 0))
        for bad in ("A5A5", "", "zz"):
            self.assertFalse(self.ask({"cmd": "noise", "byte": bad})["ok"])

    def test_symlink_removed_at_quit(self):
        self.assertTrue(os.path.islink(self.link))
        self.ask({"cmd": "quit"})
        self.proc.wait(timeout=5)
        self.assertFalse(os.path.lexists(self.link))


if __name__ == "__main__":
    unittest.main()
