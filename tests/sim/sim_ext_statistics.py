"""Statistics of the simulated pacemaker: the older families' counters read in
the dual-chamber, long or short single-chamber shape (cmd_read_stat, 7), the
newer family's thirteen statistics pages (also cmd_read_stat), and the reset
of both (cmd_reset_stat, 8).

Control commands:
    {"cmd": "stat_set", "counters": [c1, ..., c9]}     older counters
    {"cmd": "stat_set", "shape": "dual"}               answer in this shape whatever
        was asked ("dual", "long", "short", "unknown": a sound frame of no shape;
        null: the shape that was asked)
    {"cmd": "stat_set", "page": 3, "hex": "03 18 64 96 A0"}   a page's bytes
        (missing bytes 0; one page at a time, or "pages": {"0": "...", ...})
    {"cmd": "stat_fault", "page": 7, "reason": 100, "times": 1}   refuse one page
    {"cmd": "stat_fault", "page": 7, "ignore": true}              leave a page unanswered
    {"cmd": "stat_clear_faults"}
The state adds stat_counters, stat_shape, stat_pages, stat_resets and
stat_page_reads (the pages asked for, in order). Refusals of every page, bad
CRC and silence come from the generic faults (code 7 or 8).

Python 3 standard library only.
"""

from sim_common import *  # noqa: F401,F403

READ_STAT = 7
RESET_STAT = 8
HEADER = (39, 3, 3, 5, 3)

# Older families: the dual-chamber block read, and the three single-chamber
# segments (a, b, c, count) of each shape.
DUAL_READ = (0xC9, 2, 0x1B)
SEGMENT_OPEN = (1, 4, 1, 0xF4, 0x35)
LONG_SEGMENTS = ((0x00, 0x10, 0xF0, 0x11), (0x11, 0x10, 0xDF, 0x11), (0x22, 0x11, 0xCD, 0x12))
SHORT_SEGMENTS = ((0x00, 0x0B, 0xF5, 0x0C), (0x0C, 0x0B, 0xE9, 0x0C), (0x18, 0x0B, 0xDD, 0x0C))
RESET_SCRIPT = (1, 1, 1, 0xF4, 0x55, 7, 0, 0x0A)

# Newer family: page -> (memory block, bytes).
PAGES = {
    0: (201, 40), 1: (202, 40), 2: (205, 16), 3: (204, 30), 4: (206, 36), 5: (207, 24),
    6: (203, 15), 7: (208, 36), 8: (211, 24), 9: (212, 36), 10: (213, 24), 11: (214, 36),
    12: (215, 24),
}
PAGE_OF_BLOCK = {block: page for page, (block, _) in PAGES.items()}

DEFAULT_COUNTERS = [258, 9, 10, 8, 5, 6, 7, 11, 12]


def be(value, width):
    return bytes((value >> (8 * (width - 1 - i))) & 0xFF for i in range(width))


def le(value, width):
    return bytes((value >> (8 * i)) & 0xFF for i in range(width))


def default_pages():
    """Contents a freshly interrogated pacemaker shows: a little of everything."""
    pages = {page: bytearray(size) for page, (_, size) in PAGES.items()}
    rate = [[120, 300, 80, 10, 2], [40, 25, 5, 1, 0], [150, 220, 60, 4, 1], [30, 20, 3, 1, 0]]
    for page, rows in ((0, rate[:2]), (1, rate[2:])):
        pages[page][:] = b"".join(be(v, 4) for row in rows for v in row)
    pages[2][:] = b"".join(be(v, 4) for v in (10, 20, 30, 40))
    lead = [(1, 24, 130, 150, 160), (2, 24, 131, 150, 158), (3, 24, 100, 170, 0)]
    pages[3][:15] = bytes(b for entry in lead for b in entry)
    pages[4][0], pages[4][12], pages[4][24] = 31, 12, 23      # AT start 31/12/23
    pages[5][0], pages[5][12] = 23, 50                        # 23:50
    pages[7][0], pages[7][12], pages[7][24] = 1, 1, 24        # end 01/01/24
    pages[8][0], pages[8][12] = 0, 10                         # 00:10
    pages[9][0], pages[9][12], pages[9][24] = 5, 3, 24        # AF start 05/03/24
    pages[10][0], pages[10][12] = 10, 7
    pages[11][0], pages[11][12], pages[11][24] = 5, 3, 24
    pages[12][0], pages[12][12] = 11, 37
    pages[6][:] = be(3, 2) + be(1, 4) + be(7, 3) + be(2, 3) + be(1, 3)
    return pages


class StatisticsMixin:
    PACEMAKER_STATE = ("stat_counters", "stat_shape", "stat_pages", "stat_resets", "stat_page_reads")
    # page faults are the test's, like the generic faults: they stay when the wand moves
    INTERFACE_STATE = ("stat_page_faults",)

    def setup_pacemaker(self):
        self.stat_counters = list(DEFAULT_COUNTERS)
        self.stat_shape = None
        self.stat_pages = default_pages()
        self.stat_resets = 0
        self.stat_page_reads = []

    def setup_extension(self):
        self.stat_page_faults = []

    def extension_state(self):
        return {
            "stat_counters": self.stat_counters, "stat_shape": self.stat_shape,
            "stat_pages": {str(p): hexs(b) for p, b in sorted(self.stat_pages.items())},
            "stat_resets": self.stat_resets, "stat_page_reads": self.stat_page_reads,
        }

    def interface_state(self):
        return {"stat_page_faults": self.stat_page_faults}

    # -- requests -------------------------------------------------------------

    def stat_request_shape(self, p):
        """'dual', 'long', 'short' or ('page', n) for a statistics request."""
        if len(p) == 15 and tuple(p[8:12]) == (1, 1, 1, 0xF4) and p[13] == 2:
            if self.family == "N":
                page = PAGE_OF_BLOCK.get(p[12])
                if page is None or p[14] != PAGES[page][1]:
                    raise BadRequest("no statistics page at block %d with %d bytes" % (p[12], p[14]))
                return ("page", page)
            if tuple(p[12:15]) != DUAL_READ:
                raise BadRequest("not the dual-chamber statistics read")
            return "dual"
        if len(p) == 56:
            for name, segments in (("long", LONG_SEGMENTS), ("short", SHORT_SEGMENTS)):
                expected = []
                for i, (a, b, c, count) in enumerate(segments):
                    if i:
                        expected.append(0x0D)
                    expected += list(p[:8]) + list(SEGMENT_OPEN) + [a, b, c, 2, count]
                if list(p) == expected:
                    return name
        raise BadRequest("not a statistics read of %d bytes" % len(p))

    def stat_frames(self, shape):
        """The logical frames of an older-family reply of a shape."""
        c = [max(0, int(v)) for v in self.stat_counters]
        if shape == "dual":
            if self.model == 24:
                mid = be(c[8], 2) + be(c[3], 2)
            else:
                mid = be(c[3], 4)
            data = be(c[0], 4) + be(c[4], 4) + be(c[5], 4) + be(c[6], 4) + mid + be(c[1], 3) + be(c[2], 4)
            return [close_frame(4, bytes([READ_STAT]) + data)]
        if shape == "long":
            share = c[0] // 5
            terms = [c[0] - 4 * share] + [share] * 4
            data = b"".join(le(t, 4) for t in terms) + b"".join(le(v, 4) for v in c[1:])
            cuts = ((0, 17, 3), (17, 34, 3), (34, 52, 4))
        elif shape == "short":
            data = le(c[0], 5) + le(c[1], 3) + b"".join(le(v, 4) for v in c[2:])
            cuts = ((0, 12, 3), (12, 24, 3), (24, 36, 4))
        else:
            return [close_frame(4, bytes([READ_STAT, 1, 2, 3, 4]))]
        return [close_frame(status, bytes([READ_STAT]) + data[a:b]) for a, b, status in cuts]

    def take_page_fault(self, page):
        for f in self.stat_page_faults:
            if f["page"] == page:
                if f.get("times") is not None:
                    f["times"] -= 1
                    if f["times"] <= 0:
                        self.stat_page_faults.remove(f)
                return f
        return None

    # -- handlers ---------------------------------------------------------------

    @handles(READ_STAT)
    def cmd_read_stat(self, p):
        refusal = self.addressed(p)
        shape = self.stat_request_shape(p)
        if refusal:
            return self.refuse(READ_STAT, refusal)
        if isinstance(shape, tuple):
            page = shape[1]
            self.stat_page_reads.append(page)
            fault = self.take_page_fault(page)
            if fault and fault.get("ignore"):
                return None
            if fault:
                return self.refuse(READ_STAT, int(fault["reason"]))
            return self.accept(READ_STAT, bytes(self.stat_pages[page]))
        frames = self.stat_frames(self.stat_shape or shape)
        # the later frames follow as the interface's own output
        return frames[0], [stuff(f) for f in frames[1:]]

    @handles(RESET_STAT)
    def cmd_reset_stat(self, p):
        refusal = self.addressed(p)
        if tuple(p[8:]) != RESET_SCRIPT:
            raise BadRequest("not the statistics reset")
        if refusal:
            return self.refuse(RESET_STAT, refusal)
        self.stat_counters = [0] * 9
        self.stat_pages = {page: bytearray(size) for page, (_, size) in PAGES.items()}
        self.stat_resets += 1
        return self.accept(RESET_STAT)

    # -- control ------------------------------------------------------------------

    def control_stat_set(self, msg):
        if "counters" in msg:
            counters = [int(v) for v in msg["counters"]]
            if len(counters) != 9:
                raise ValueError("nine counters are needed")
            self.stat_counters = counters
        if "shape" in msg:
            if msg["shape"] not in (None, "dual", "long", "short", "unknown"):
                raise ValueError("unknown shape %r" % msg["shape"])
            self.stat_shape = msg["shape"]
        pages = dict(msg.get("pages", {}))
        if "page" in msg:
            pages[msg["page"]] = msg.get("hex", "")
        for page, text in pages.items():
            page = int(page)
            if page not in PAGES:
                raise ValueError("no page %d" % page)
            data = unhex(text)
            size = PAGES[page][1]
            if len(data) > size:
                raise ValueError("page %d holds %d bytes" % (page, size))
            self.stat_pages[page] = bytearray(data + bytes(size - len(data)))
        return StatisticsMixin.extension_state(self)

    def control_stat_fault(self, msg):
        page = int(msg["page"])
        if page not in PAGES:
            raise ValueError("no page %d" % page)
        if not msg.get("ignore") and "reason" not in msg:
            raise ValueError("a page fault needs a reason or ignore")
        fault = {"page": page}
        if msg.get("ignore"):
            fault["ignore"] = True
        else:
            fault["reason"] = int(msg["reason"])
        if msg.get("times") is not None:
            fault["times"] = int(msg["times"])
        self.stat_page_faults.append(fault)
        return {"stat_page_faults": self.stat_page_faults}

    def control_stat_clear_faults(self, msg):
        self.stat_page_faults = []
        return {}


EXTENSION = StatisticsMixin
