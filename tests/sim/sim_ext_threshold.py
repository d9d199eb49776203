"""Threshold test on the simulated pacemaker.

The pacemaker takes a test's first-step frame (command 27 carrying the
parameter bytes as a temporary program), the short step frames that follow a
stop frame (one register and its value, with a check byte where the family
has one), and the end frame 06 03 0D 10 00, which brings its programmed values
back. The older dual-chamber family is stepped by ordinary writes of its
parameter block (command 4), which the base pacemaker stores; this extension
only notes them.

While a test runs the wand streams marker frames in the test's own format:
one event item "51 stamp 00 00 code" (length 7 with the two trailing bytes)
per beat, paced at the beat period or, once the pacemaker senses the heart's
own beats, sensed at a shorter interval.

Control commands:
    {"cmd": "thr_config", "sense_after": 2, "comm_lost_after": 1}
        sense_after: beats are sensed once this many step frames were taken
                     (null: never); comm_lost_after: "Communication Lost"
                     (08 02 28 1B) follows the reply to the n-th test frame
                     taken (null: never).
    {"cmd": "thr_clear"}   forgets the frames taken so far.
State ("state" command) adds:
    thr_active     the pacemaker runs a test's temporary values
    thr_in_force   parameter bytes in force: the temporary program over the
                   programmed image while a test runs, else the image itself
    thr_registers  register -> value byte of the steps taken since the first step
    thr_frames     every threshold frame taken: kind first/step/stop/end/write
"""

from sim_common import BadRequest, NotMine, STEP_OPEN, WRITE_CLOSE, Deframer, IMAGE_SIZE, hexs, handles, wire_frame

STEP_CODE = 27
STOP_PAYLOAD = (12, 0, 0)
END_PAYLOAD = (13, 16, 0)
REG_AMPLITUDE, REG_PULSE_WIDTH, REG_SENSITIVITY = 45, 23, 26
CHECK_SUMS = {REG_AMPLITUDE: 211, REG_PULSE_WIDTH: 233, REG_SENSITIVITY: 230}
SCRIPT_MARK = 40
COMM_LOST = bytes([0x28, 0x1B])
SENSED_PERIOD_SHARE = 0.8   # the heart's own beats come this much earlier than paced ones

# What follows the block write of a first-step frame, by family, up to the
# last byte (which repeats the position of the script mark, less one).
FIRST_STEP_SCRIPTS = {
    "S": (16, 139, 3, 1, 5, 1, 6, 40, 16, 139, 3, 1, 5, 1, 6, 6),
    "DR": (40, 16, 139, 3, 1, 5, 1, 6, 6),
    "SR": (16, 91, 2, 1, 40, 16, 91, 2, 1, 6),
}
NEWER_FIRST_STEP_TAIL = (3, 1, 5, 1, 6, 40, 16, 139, 2, 1, 6)
NEWER_CHAMBERS = {53: "A", 54: "V", 55: "LV", 1: "none"}

# Short step frames after the register's value (and check byte).
STEP_TAILS = {
    "S": (3, 1, 5, 1, 6, 40, 16, 139, 3, 1, 5, 1, 6, 6),
    "DR": (3, 1, 5, 1, 6, 40, 16, 139, 3, 1, 5, 1, 6, 6),
    "N": (3, 1, 5, 1, 6, 40, 16, 139, 2, 1, 6),
}
SR_STEP_TAIL = (40, 16, 91, 2, 1, 6)

# Coded marker events of the test, per family: (paced, sensed), and the
# newer dual-chamber models' atrial pair.
CODED_EVENTS = {"SR": (0x10, 0x20), "N": (64, 32)}
NEWER_ATRIAL_EVENTS = (48, 16)


def first_step_count(model, family):
    """Parameter bytes a first-step frame carries."""
    if family == "S":
        return {9: 12, 11: 10}.get(model, 7)
    return {"DR": 15, "SR": 11, "N": 24}[family]


def check_mark(payload):
    """The last byte must be the frame position of the last script mark, less one."""
    frame_index = max(i for i, b in enumerate(payload) if b == SCRIPT_MARK) + 2
    if payload[-1] != frame_index - 1:
        raise BadRequest("last byte %d does not follow the script mark at %d" % (payload[-1], frame_index))


class ThresholdExtension:
    PACEMAKER_STATE = ("thr_active", "thr_program", "thr_registers", "thr_frames", "thr_stopped",
                       "thr_steps_taken", "thr_taken", "thr_chamber", "thr_sense_after",
                       "thr_comm_lost_after", "thr_next_beat_ms")

    def setup_pacemaker(self):
        self.thr_active = False
        self.thr_program = None       # parameter bytes of the first step
        self.thr_registers = {}
        self.thr_frames = []
        self.thr_stopped = False      # a stop frame was taken while a test runs
        self.thr_steps_taken = 0      # short step frames taken since the first step
        self.thr_taken = 0            # test frames taken (first and short steps)
        self.thr_chamber = "V"
        self.thr_sense_after = None
        self.thr_comm_lost_after = None
        self.thr_next_beat_ms = None

    # -- frames ---------------------------------------------------------------

    def thr_reply(self, code):
        """The acceptance and the events that follow it."""
        self.thr_taken += 1
        reply = self.accept(code)
        events = []
        if self.thr_comm_lost_after is not None and self.thr_taken == self.thr_comm_lost_after:
            events.append(wire_frame(8, COMM_LOST))
        return (reply, events) if events else reply

    @handles(27)
    def cmd_thr_step(self, p):
        if len(p) >= 5 and tuple(p[:5]) == (39, 3, 3, 5, 3):
            return self.thr_first_step(p)
        return self.thr_short_step(p)

    def thr_first_step(self, p):
        refusal = self.addressed(p)
        count = first_step_count(self.model, self.family)
        if tuple(p[8:12]) != STEP_OPEN or len(p) < 17 + count + 5:
            raise BadRequest("first step does not open with its write step")
        block, op, n = p[12], p[13], p[14]
        if block != (90 if self.family == "SR" else 116) or op != 1 or tuple(p[15:17]) != (1, 0xF4):
            raise BadRequest("first step writes block %d" % block)
        if n != count:
            raise BadRequest("first step carries %d bytes, the model takes %d" % (n, count))
        data = bytes(p[17:17 + n])
        at = 17 + n
        if tuple(p[at:at + 5]) != (3, n, 4, 17, n):
            raise BadRequest("first step's closing group does not match its count")
        at += 5
        if self.family == "N":
            chamber = p[at + 1] if len(p) > at + 1 else None
            if p[at] != 16 or chamber not in NEWER_CHAMBERS or \
                    tuple(p[at + 2:-1]) != NEWER_FIRST_STEP_TAIL:
                raise BadRequest("not the newer family's first-step script")
            self.thr_chamber = NEWER_CHAMBERS[chamber]
        else:
            if tuple(p[at:at + len(WRITE_CLOSE)]) != WRITE_CLOSE:
                raise BadRequest("first step's write does not close")
            script = FIRST_STEP_SCRIPTS.get(self.family)
            if script is None or tuple(p[at + len(WRITE_CLOSE):-1]) != script:
                raise BadRequest("not the first-step script of family %s" % self.family)
        check_mark(p)
        if refusal:
            return self.refuse(STEP_CODE, refusal)
        self.thr_active = True
        self.thr_program = data
        self.thr_registers = {}
        self.thr_stopped = False
        self.thr_steps_taken = 0
        self.thr_frames.append({"kind": "first", "data": hexs(data)})
        return self.thr_reply(STEP_CODE)

    def thr_short_step(self, p):
        if self.family == "SR":
            if len(p) != 17 or tuple(p[:2]) != (13, 16) or tuple(p[3:9]) != (2, 1, 1, 1, 1, 0xF4) \
                    or tuple(p[10:-1]) != SR_STEP_TAIL:
                raise BadRequest("not a step frame of family SR")
            register, value, check = p[2], p[9], None
        else:
            tail = STEP_TAILS.get(self.family)
            if tail is None or len(p) != 12 + len(tail) + 1 or p[0] != 16 or \
                    tuple(p[2:6]) != STEP_OPEN or tuple(p[7:11]) != STEP_OPEN or tuple(p[12:-1]) != tail:
                raise BadRequest("not a step frame of family %s" % self.family)
            register, value, check = p[1], p[6], p[11]
        if register not in CHECK_SUMS:
            raise BadRequest("register %d" % register)
        if check is not None and (value + check) & 0xFF != CHECK_SUMS[register]:
            raise BadRequest("check byte %d does not complete value %d" % (check, value))
        check_mark(p)
        if not self.thr_active or not self.thr_stopped:
            raise BadRequest("a step frame without a running test and a stop before it")
        self.thr_stopped = False
        self.thr_registers[register] = value
        self.thr_steps_taken += 1
        self.thr_frames.append({"kind": "step", "register": register, "value": value})
        return self.thr_reply(STEP_CODE)

    @handles(6)
    def cmd_thr_stop_or_end(self, p):
        if tuple(p) == END_PAYLOAD:
            self.thr_frames.append({"kind": "end", "was_active": self.thr_active})
            self.thr_active = False
            self.thr_program = None
            self.thr_registers = {}
            self.thr_stopped = False
            self.thr_next_beat_ms = None
            return self.accept(6)
        if tuple(p) == STOP_PAYLOAD and self.thr_active:
            self.thr_stopped = True
            self.thr_frames.append({"kind": "stop"})
        raise NotMine()  # the stop itself is the base's

    @handles(4)
    def cmd_thr_write(self, p):
        # The older dual-chamber family steps by writing its parameter block.
        if self.family == "D":
            self.thr_frames.append({"kind": "write", "payload": hexs(p)})
        raise NotMine()

    # -- the stream -----------------------------------------------------------

    def thr_sensing(self):
        return self.thr_sense_after is not None and self.thr_steps_taken >= self.thr_sense_after

    def thr_event_code(self, sensed):
        if self.family == "N" and self.model in (21, 28) and self.thr_chamber == "A":
            return NEWER_ATRIAL_EVENTS[1 if sensed else 0]
        pair = CODED_EVENTS.get(self.family)
        return pair[1 if sensed else 0] if pair else 0

    def stream_frame(self, k):
        wire = super().stream_frame(k)
        if not self.thr_active:
            return wire
        ecg = Deframer().feed(wire)[0][0]
        t0 = k * 99.0
        t1 = t0 + 99.0
        period = 60000.0 / self.rate
        if self.thr_next_beat_ms is None or self.thr_next_beat_ms < t0 - period:
            self.thr_next_beat_ms = t0
        items = b""
        if self.thr_next_beat_ms < t1:
            sensed = self.thr_sensing()
            stamp = int(round(self.thr_next_beat_ms * 2)) & 0xFF
            items = bytes([0x51, stamp, 0, 0, self.thr_event_code(sensed)])
            self.thr_next_beat_ms += period * (SENSED_PERIOD_SHARE if sensed else 1.0)
        return ecg + wire_frame(7, items + b"\x00\x00")

    # -- control and state ----------------------------------------------------

    def control_thr_config(self, msg):
        for key in ("sense_after", "comm_lost_after"):
            if key in msg:
                setattr(self, "thr_" + key, None if msg[key] is None else int(msg[key]))
        return self.extension_state_threshold()

    def control_thr_clear(self, msg):
        self.thr_frames = []
        self.thr_taken = 0
        return {}

    def extension_state_threshold(self):
        in_force = bytearray(self.image)
        if self.thr_active and self.thr_program is not None:
            in_force[:len(self.thr_program)] = self.thr_program[:IMAGE_SIZE]
        return {
            "thr_active": self.thr_active,
            "thr_in_force": hexs(in_force),
            "thr_registers": {str(r): v for r, v in sorted(self.thr_registers.items())},
            "thr_frames": list(self.thr_frames),
            "thr_sense_after": self.thr_sense_after,
            "thr_comm_lost_after": self.thr_comm_lost_after,
        }

    def extension_state(self):
        return self.extension_state_threshold()


EXTENSION = ThresholdExtension
