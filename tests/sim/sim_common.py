"""What the wand simulator and its extensions share: frames and their CRC, the
pacemaker range with its power-on images, command codes, request layouts and
the decorator that marks a method as the handler of a command code.

Python 3 standard library only.
"""

# ---------------------------------------------------------------------------
# Frames: CRC-16 (polynomial 0x1021, start 0xFFFF, no reflection, no final
# XOR) over type, length and payload, stored low byte first; on the wire every
# 0x5C or 0xFF is preceded by 0x5C and a bare 0xFF ends the frame.

ESC = 0x5C
END = 0xFF


def crc16(data):
    """CRC-16 of the bytes, computed bit by bit."""
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def close_frame(ftype, payload):
    """The logical frame: type, length, payload, CRC low, CRC high."""
    body = bytes([ftype & 0xFF, len(payload)]) + bytes(payload)
    crc = crc16(body)
    return body + bytes([crc & 0xFF, crc >> 8])


def stuff(logical):
    """The wire form of a logical frame, end byte included."""
    out = bytearray()
    for b in logical:
        if b in (ESC, END):
            out.append(ESC)
        out.append(b)
    out.append(END)
    return bytes(out)


def wire_frame(ftype, payload):
    return stuff(close_frame(ftype, payload))


class Deframer:
    """Cuts the bytes a program sends into frames: unstuffs up to each bare 0xFF."""

    MAX_FRAME = 1024  # longer runs without an end byte are reported and dropped

    def __init__(self):
        self.raw = bytearray()
        self.body = bytearray()
        self.escaped = False

    def feed(self, data):
        """Returns a list of (raw wire bytes, unstuffed bytes) for every finished frame."""
        frames = []
        for b in data:
            self.raw.append(b)
            if self.escaped:
                self.body.append(b)
                self.escaped = False
            elif b == ESC:
                self.escaped = True
            elif b == END:
                frames.append((bytes(self.raw), bytes(self.body)))
                self.raw.clear()
                self.body.clear()
            else:
                self.body.append(b)
            if len(self.raw) > self.MAX_FRAME:
                frames.append((bytes(self.raw), bytes(self.body)))
                self.raw.clear()
                self.body.clear()
                self.escaped = False
        return frames


def parse_frame(body):
    """Splits unstuffed bytes into (type, payload, crc_ok, note)."""
    if len(body) < 4:
        return (body[0] if body else None), b"", False, "too short"
    n = body[1]
    if len(body) != n + 4:
        return body[0], bytes(body[2:-2]), False, "length %d does not match %d bytes" % (n, len(body))
    crc = crc16(body[:n + 2])
    ok = body[n + 2] == (crc & 0xFF) and body[n + 3] == (crc >> 8)
    return body[0], bytes(body[2:n + 2]), ok, "" if ok else "bad CRC"


def hexs(data):
    return " ".join("%02X" % b for b in data)


def unhex(text):
    return bytes.fromhex(text.replace(",", " "))


# ---------------------------------------------------------------------------
# The pacemaker range: model code -> (telemetry code, family, serial it
# reports by default). The serials lie in the ranges that pick each model.

MODELS = {
    2: (14, "S", 5000), 3: (14, "S", 25000), 4: (14, "S", 35000), 9: (46, "S", 12000),
    11: (9, "S", 3000),
    5: (6, "D", 42500), 6: (26, "D", 1234), 7: (7, "D", 2345), 8: (8, "D", 3456),
    10: (6, "D", 41500),
    12: (12, "DR", 1212), 24: (24, "DR", 2424),
    13: (13, "SR", 1313), 25: (25, "SR", 3389), 27: (27, "SR", 2727), 29: (29, "SR", 2929),
    30: (30, "SR", 3030),
    16: (16, "N", 1616), 19: (19, "N", 1919), 21: (21, "N", 2121), 28: (28, "N", 2828),
}

IMAGE_FIRST = 19   # image element of the first parameter byte
IMAGE_SIZE = 25    # parameter bytes 19 to 43

# Power-on parameter bytes from element 19 on, per model code.
_SR_BYTES = [0x5A, 0xD0, 0x40, 0x01, 0x08, 0x01, 0x0E, 0x2C, 0x2C, 0x0A, 0x04, 0x90, 0x00]
_N_BYTES = [0x7C, 0x44, 0xF4, 0x74, 0x50, 0x62, 0x54, 0x14, 0x11, 0x0F, 0x08, 0x47, 0x14, 0x63,
            0x0A, 0x16, 0x06, 0x00, 0xA8, 0x07, 0x25, 0x4B, 0x42, 0x14]
_DR_BYTES = [0x7C, 0x44, 0x50, 0xD0, 0x50, 0x62, 0x54, 0x94, 0xC9, 0x0F, 0x08, 0x47, 0x14,
             0x63, 0x00]
DEFAULT_BYTES = {
    11: [0x5B, 0x0F, 0x10, 0x00, 0xB0, 0x28, 0x42, 45, 4, 15],
    2: [0x58, 0x0F, 0xD0, 0x00, 0xB0, 0x28, 0x42],
    3: [0x58, 0x0F, 0xD0, 0x00, 0xB0, 0x28, 0x42],
    4: [0x58, 0x0C, 0x10, 0x0B, 0xB0, 0x28, 0x42],
    9: [0x58, 0x0F, 0xD0, 0x00, 0xB0, 0x28, 0x42, 0x32, 0xC3, 0x32, 0xB4, 0x1E],
    5: [0x65, 0x55, 0x49, 0xBB, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x00],
    7: [0x65, 0x55, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x00],
    8: [0x65, 0x55, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x00],
    6: [0x65, 0x65, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x30],
    10: [0x65, 0x55, 0x49, 0xDD, 0xF6, 0x21, 0x36, 0x9F, 0x20, 0x20, 0x00],
    12: _DR_BYTES, 24: _DR_BYTES,
    13: _SR_BYTES, 25: _SR_BYTES, 27: _SR_BYTES, 29: _SR_BYTES, 30: _SR_BYTES,
    28: _N_BYTES, 21: _N_BYTES, 19: [0x54] + _N_BYTES[1:], 16: [0x54] + _N_BYTES[1:],
}
# Battery byte (image element, value) of a healthy battery, about 2.8 V; the
# single-chamber rate-responsive images already carry theirs (element 30).
BATTERY_BYTE = {
    2: (26, 52), 3: (26, 52), 4: (26, 52), 9: (31, 52), 11: (29, 52),
    5: (30, 128), 10: (30, 128), 6: (30, 52), 7: (30, 52), 8: (30, 52),
    12: (34, 143), 24: (34, 143),
    16: (43, 143), 19: (43, 143), 21: (43, 143), 28: (43, 143),
}


def default_image(model):
    """The 25 parameter bytes (elements 19 to 43) a pacemaker of the model holds after a reset."""
    image = bytearray(IMAGE_SIZE)
    for i, b in enumerate(DEFAULT_BYTES.get(model, [])):
        image[i] = b
    if model in BATTERY_BYTE:
        element, value = BATTERY_BYTE[model]
        image[element - IMAGE_FIRST] = value
    return image


# Marker event codes by family: (atrial paced, atrial sensed, ventricular paced,
# ventricular sensed); None where the family reports one chamber only.
MARKER_CODES = {
    "S": (None, None, 0x04, 0x02),
    "SR": (None, None, 0x10, 0x20),
    "D": (0x03, 0x01, 0x04, 0x02),
    "DR": (0x03, 0x01, 0x04, 0x02),
    "N2": (0x03, 0x01, 0x04, 0x02),   # dual-chamber models of the newer family
    "N1": (None, None, 0x04, 0x02),   # single-chamber models of the newer family
}


def marker_family(model, family):
    if family == "N":
        return "N2" if model in (21, 28) else "N1"
    return family


# ---------------------------------------------------------------------------
# Commands.

COMMAND_NAMES = {
    1: "cmd_read", 2: "cmd_identify", 4: "cmd_write", 6: "cmd_stop", 7: "cmd_read_stat",
    8: "cmd_reset_stat", 9: "cmd_reset", 10: "cmd_reset_check", 11: "cmd_urgent",
    13: "cmd_iface_battery", 14: "cmd_iface_version", 17: "cmd_marker_on",
    18: "cmd_stop_confirm", 20: "cmd_gain_up", 21: "cmd_gain_down", 24: "cmd_marker_off",
    25: "cmd_temp_start", 26: "cmd_temp_end", 27: "cmd_thr_step", 29: "cmd_temp_end_dual",
    97: "cmd_set_clock", 98: "cmd_read_clock", 100: "cmd_impedance", 101: "cmd_activity",
    0xF5: "cmd_prn_text", 0xF6: "cmd_prn_graph", 0xF7: "cmd_prn_end",
}

NOT_INTERROGATED = 79   # refusal reason: the pacemaker has not been identified
BAD_REQUEST = 69        # refusal reason this pacemaker gives a request it cannot parse

STEP_OPEN = (1, 1, 1, 0xF4)
WRITE_CLOSE = (1, 1, 1, 0xF4, 54, 3, 1, 5, 1, 6)
URGENT_SCRIPT = bytes([16, 75, 1, 1, 1, 0xF4, 76, 1, 1, 1, 0xF4, 54, 3, 1, 37, 67, 22, 5, 1, 6,
                       6, 27, 30, 1, 5, 1, 6, 19, 0, 0])

# Payloads of the event frames (type 8) the interface sends unasked.
EVENTS = {
    "interrogate": "06", "interrogate_alt": "0D", "program": "0C",
    "urgent_ok": "4B 10", "urgent_error": "4B 00",
    "marker_off": "28 11", "comm_lost": "28 1B",
}

FAULT_KINDS = ("refuse", "corrupt_crc", "ignore", "split", "garbage", "escape", "withhold", "in_progress",
               "trailing_event", "late")
# Reply shapes the protocol allows that the interface does not send by itself.
FAULT_KINDS += ("progress_before", "resize")

FRAME_PERIOD = 0.099           # one ECG frame and its marker frame
SAMPLES_PER_FRAME = 33
SAMPLE_MS = 3.0
STAMP_UNITS_PER_MS = 2         # the interface's time stamp counts half milliseconds
MARKERS_OFF_FRAME = bytes([0x35])
FLAT_LINE = 128                # ECG sample of the baseline between beats
PORT_LOOK_INTERVAL = 0.01      # how often to look whether a program has opened the port
# A stray byte for the noise on the line: neither a frame type the interface
# sends nor the escape or end byte, so it only shifts the frame behind it.
DEFAULT_NOISE_BYTE = 0xA5


class BadRequest(Exception):
    pass


def parse_block_write(payload, at, check_code):
    """Reads one write step starting at `at`; returns (block, data, end index)."""
    p = payload
    if tuple(p[at:at + 4]) != STEP_OPEN or len(p) < at + 9:
        raise BadRequest("write step does not open with 01 01 01 F4")
    block, op, count = p[at + 4], p[at + 5], p[at + 6]
    if op != 1 or tuple(p[at + 7:at + 9]) != (1, 0xF4):
        raise BadRequest("not a write step")
    data = bytes(p[at + 9:at + 9 + count])
    tail = p[at + 9 + count:at + 9 + count + 5]
    if len(data) != count or tuple(tail) != (3, count, 4, check_code, count):
        raise BadRequest("write step's closing group does not match its count")
    end = at + 14 + count
    if tuple(p[end:end + len(WRITE_CLOSE)]) != WRITE_CLOSE:
        raise BadRequest("write step does not end with the closing group")
    return block, data, end + len(WRITE_CLOSE)


class NotMine(Exception):
    """Raised by a handler when a request with its code is another handler's
    (several features share a command code, e.g. block reads and writes)."""


def handles(code, interface=False):
    """Marks a Wand method (or an extension's) as a handler of a command code;
    interface=True: the interface answers it itself, with or without a pacemaker
    under the wand."""
    def mark(fn):
        fn.command_code = code
        fn.interface_command = interface
        return fn
    return mark


class NoPacemaker(RuntimeError):
    """Pacemaker state was asked for while no pacemaker is under the wand."""
