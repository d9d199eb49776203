"""Self-test of the statistics extension of the wand simulator: the older
families' reply shapes with the counters in their byte order, the newer
family's pages with configurable contents and per-page faults, the reset,
and the generic faults on the statistics codes."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim as ws  # noqa: E402
from sim_ext_statistics import PAGES  # noqa: E402

H = bytes.fromhex


def frames_of(chunks):
    d = ws.Deframer()
    out = []
    for _, data in chunks:
        out += [body for _, body in d.feed(data)]
    return out


class Pacemaker:
    """A Wand of a model, identified, driven frame by frame; answers as
    logical frames (CRC checked and cut off)."""

    def __init__(self, model):
        self.wand = ws.Wand(model=model)
        self.wand.identified = True
        tc, _, serial = ws.MODELS[model]
        self.header = [39, 3, 3, 5, 3, tc, serial >> 8, serial & 0xFF]

    def send(self, ftype, payload):
        self.info, chunks = self.wand.receive(ftype, bytes(payload), True)
        out = []
        for body in frames_of(chunks):
            self.crc_ok = ws.parse_frame(body)[2]
            out.append(body[:-2] if self.crc_ok else body)
        return out

    def segments(self, segments):
        p = []
        for i, (a, b, c, n) in enumerate(segments):
            if i:
                p.append(0x0D)
            p += self.header + [1, 4, 1, 0xF4, 0x35, a, b, c, 2, n]
        return p

    def read_dual(self):
        return self.send(7, self.header + [1, 1, 1, 0xF4, 0xC9, 2, 0x1B])

    def read_long(self):
        return self.send(7, self.segments(((0, 0x10, 0xF0, 0x11), (0x11, 0x10, 0xDF, 0x11),
                                           (0x22, 0x11, 0xCD, 0x12))))

    def read_short(self):
        return self.send(7, self.segments(((0, 0x0B, 0xF5, 0x0C), (0x0C, 0x0B, 0xE9, 0x0C),
                                           (0x18, 0x0B, 0xDD, 0x0C))))

    def read_page(self, page):
        block, size = PAGES[page]
        return self.send(7, self.header + [1, 1, 1, 0xF4, block, 2, size])

    def reset(self):
        return self.send(8, self.header + [1, 1, 1, 0xF4, 0x55, 7, 0, 0x0A])


COUNTERS = [258, 9, 10, 8, 67305985, 6, 7, 123456789, 5]


def le(data):
    return int.from_bytes(bytes(data), "little")


def be(data):
    return int.from_bytes(bytes(data), "big")


class OlderFamiliesTest(unittest.TestCase):
    def test_dual_shape_big_endian(self):
        for model in (12, 24):
            pm = Pacemaker(model)
            pm.wand.control_stat_set({"counters": COUNTERS})
            (f,) = pm.read_dual()
            self.assertEqual(f[:3], bytes([4, 28, 7]))
            d = f[3:]
            self.assertEqual(be(d[0:4]), 258)
            self.assertEqual(be(d[4:8]), 67305985)
            self.assertEqual(be(d[20:23]), 9)
            self.assertEqual(be(d[23:27]), 10)
            if model == 24:
                self.assertEqual((be(d[16:18]), be(d[18:20])), (5, 8))
            else:
                self.assertEqual(be(d[16:20]), 8)

    def test_single_shapes_little_endian_in_three_frames(self):
        pm = Pacemaker(25)
        pm.wand.control_stat_set({"counters": COUNTERS})
        frames = pm.read_long()
        self.assertEqual([f[:3] for f in frames], [bytes([3, 18, 7]), bytes([3, 18, 7]), bytes([4, 19, 7])])
        d = b"".join(f[3:] for f in frames)
        self.assertEqual(sum(le(d[4 * i:4 * i + 4]) for i in range(5)), 258)
        self.assertEqual([le(d[20 + 4 * i:24 + 4 * i]) for i in range(8)], COUNTERS[1:])

        pm = Pacemaker(3)
        pm.wand.control_stat_set({"counters": COUNTERS})
        frames = pm.read_short()
        self.assertEqual([f[:3] for f in frames], [bytes([3, 13, 7])] * 2 + [bytes([4, 13, 7])])
        d = b"".join(f[3:] for f in frames)
        self.assertEqual((le(d[0:5]), le(d[5:8])), (258, 9))
        self.assertEqual([le(d[8 + 4 * i:12 + 4 * i]) for i in range(7)], COUNTERS[2:])

    def test_forced_shapes_and_unknown(self):
        pm = Pacemaker(12)
        pm.wand.control_stat_set({"shape": "short"})
        self.assertEqual(len(pm.read_dual()), 3)
        pm.wand.control_stat_set({"shape": "unknown"})
        self.assertEqual(pm.read_dual(), [H("04 05 07 01 02 03 04")])
        pm.wand.control_stat_set({"shape": None})
        self.assertEqual(pm.read_dual()[0][:3], bytes([4, 28, 7]))

    def test_not_identified_and_wrong_requests(self):
        pm = Pacemaker(12)
        pm.wand.identified = False
        self.assertEqual(pm.read_dual(), [H("05 02 07 4F")])
        self.assertEqual(pm.reset(), [H("05 02 08 4F")])
        pm.wand.identified = True
        self.assertEqual(len(pm.read_short()), 3)  # answered in the shape asked for
        self.assertEqual(pm.send(7, pm.header + [1, 1, 1, 0xF4, 0xC9, 2, 0x20]), [H("05 02 07 45")])

    def test_reset_clears_the_counters(self):
        pm = Pacemaker(3)
        self.assertEqual(pm.reset(), [H("04 01 08")])
        self.assertEqual(pm.wand.state()["stat_resets"], 1)
        d = b"".join(f[3:] for f in pm.read_short())
        self.assertEqual(d, bytes(36))

    def test_generic_faults_apply(self):
        pm = Pacemaker(12)
        pm.wand.add_fault({"kind": "refuse", "code": 7, "reason": 100, "times": 1})
        self.assertEqual(pm.read_dual(), [H("05 02 07 64")])
        pm.wand.add_fault({"kind": "corrupt_crc", "code": 7, "times": 1})
        pm.read_dual()
        self.assertFalse(pm.crc_ok)
        pm.wand.add_fault({"kind": "ignore", "code": 8, "times": 1})
        self.assertEqual(pm.reset(), [])
        pm.wand.silent = True
        self.assertEqual(pm.read_dual(), [])


class NewerFamilyTest(unittest.TestCase):
    def test_every_page_with_its_size(self):
        pm = Pacemaker(28)
        for page, (block, size) in sorted(PAGES.items()):
            (f,) = pm.read_page(page)
            self.assertEqual(f[:3], bytes([4, size + 1, 7]), page)
        self.assertEqual(pm.wand.state()["stat_page_reads"], list(range(13)))

    def test_configured_contents(self):
        pm = Pacemaker(21)
        pm.wand.control_stat_set({"page": 3, "hex": "00 00 00 00 00 03 18 64 96 A0"})
        pm.wand.control_stat_set({"pages": {"6": "01 02 00 00 00 05 00 00 07 00 01 00 FF FF FF"}})
        self.assertEqual(pm.read_page(3)[0][3:13], H("00 00 00 00 00 03 18 64 96 A0"))
        self.assertEqual(pm.read_page(3)[0][13:], bytes(20))
        self.assertEqual(pm.read_page(6)[0][3:], H("01 02 00 00 00 05 00 00 07 00 01 00 FF FF FF"))
        with self.assertRaises(ValueError):
            pm.wand.control_stat_set({"page": 2, "hex": "00" * 17})

    def test_faults_limited_to_a_page(self):
        pm = Pacemaker(28)
        pm.wand.control_stat_fault({"page": 7, "reason": 100, "times": 1})
        pm.wand.control_stat_fault({"page": 12, "ignore": True})
        self.assertEqual(pm.read_page(4)[0][:3], bytes([4, 37, 7]))
        self.assertEqual(pm.read_page(7), [H("05 02 07 64")])
        self.assertEqual(pm.read_page(7)[0][:3], bytes([4, 37, 7]))
        self.assertEqual(pm.read_page(12), [])
        self.assertEqual(pm.read_page(12), [])
        pm.wand.control_stat_clear_faults({})
        self.assertEqual(len(pm.read_page(12)), 1)

    def test_reset_clears_the_pages(self):
        pm = Pacemaker(19)
        self.assertNotEqual(pm.read_page(0)[0][3:], bytes(40))
        self.assertEqual(pm.reset(), [H("04 01 08")])
        self.assertEqual(pm.read_page(0)[0][3:], bytes(40))

    def test_a_block_that_is_no_page(self):
        pm = Pacemaker(28)
        self.assertEqual(pm.send(7, pm.header + [1, 1, 1, 0xF4, 209, 2, 6]), [H("05 02 07 45")])


if __name__ == "__main__":
    unittest.main()
