"""Temporary programming: cmd_temp_start (25) puts the pacemaker into a
temporary program at a rate code and chamber. The program runs in the
pacemaker: it goes on while the pacemaker is away from the wand and while the
wand is pulled, and ends only on an end frame the pacemaker receives (or
temp_end_by_pacemaker).

While the pacemaker under the wand runs one, the interface sends a status
frame 03 02 19 <rate> in place of every ECG frame with its marker frame (no
ECG stream), or, told so ("temp_stream"), the ECG frame as usual with the
status in place of its marker frame. Those statuses are relayed by an interface that has carried a
start since it was last plugged in: one plugged in again after a pull has
started afresh and streams the ECG while the program goes on. A pacemaker
away from the wand reaches the line with nothing; put back under the wand
(without a pull meanwhile) its statuses are relayed again.

The family's end frame (cmd_temp_end 26, or cmd_temp_end_dual 29 for the
older dual-chamber family; payload 0C 00 00; it carries no address) goes to
whichever pacemaker is under the wand, which acknowledges it 04 01 1A /
04 01 1D whether or not it runs a program; the other family's end frame is
refused 05 02 <code> 45. After the acknowledgement one ended status
05 03 19 00 24 takes the place of the next ECG frame and the stream resumes
(lost if the wand is moved first). A start to a pacemaker that is not
identified is refused 05 02 19 4F.

Pacemaker state (it goes with its pacemaker when another is placed):
temp_active, temp_rate, temp_chamber, temp_starts, temp_end_codes,
temp_first_reply, temp_ack_keeps_running and the ended status still to
send. Interface state: temp_relay, temp_stream, the frames' shapes
(temp_shapes) and the armed temp_begin_on.

A program left running is still running, and still relayed, when the
program under test closes the port (or is killed) and opens it again: only a
pull and plug starts the interface afresh.

Control commands (each on the pacemaker under the wand, or with "serial"
(and "model" where two share a serial) on that pacemaker wherever it is):
    {"cmd": "temp"}                                  the temporary program's state:
        {"active", "relayed", "rate_code", "chamber", "starts", "end_codes",
         "first_reply", "model", "serial", "under_wand"}
    {"cmd": "temp", "serial": 23807}                 the same of that pacemaker
    {"cmd": "temp_first_reply", "kind": "active"}    the start's first reply: "active"
        (03 19, default), "accepted" (04 19 first, then 03 19), "error" (05 03 19 45 00:
        ended with an error), "normal_end" (05 03 19 00 24), "unrelayed" (the program
        runs, but neither the start's reply nor any status comes back), "late" (as
        "active", but the pacemaker begins the program only as its reply goes out: with
        a "late" fault on the start, that late, its statuses from then on)
    {"cmd": "temp_stream", "kind": "status"}     how the interface streams a running program:
        "status" (default: the status in place of the ECG frame and its marker frame) or
        "ecg_status" (the ECG frame, then the status in place of the marker frame)
    {"cmd": "temp_begin", "rate_code": 48, "serial": 23807}
        the pacemaker runs a temporary program (ventricle) as if it had taken a start
        at that rate code (default 48) from a program the test does not run; its
        statuses are relayed while it is under the wand; answers as "temp"
    {"cmd": "temp_begin_on", "type": 11, "rate_code": 48, "skip": 0, "serial": 23807}
        the pacemaker that takes the next frame of that type (after "skip" such frames;
        the one under the wand as it arrives, or, given "serial", only that one) answers
        it as usual and begins a temporary program as "temp_begin" does the moment its
        reply goes out (with no reply, right after the frame): while it is relayed its
        statuses take the stream slots from then on, the first one right behind the
        reply in the same write. Used up when it fires; {"cmd": "temp_begin_on",
        "off": true} takes it back. Answers {"temp_begin_on": {"type", "rate_code",
        "skip", "serial"}} (null: nothing armed), which "state" shows too
    {"cmd": "temp_end_by_pacemaker", "reason": 0, "normal": true, "serial": 23807}
        the pacemaker ends the program itself: 05 03 19 <reason> <24 when normal, else 00>
        takes the place of the next stream frame if it is under the wand (away from
        the wand the program just ends); answers the temporary state as "temp"
    {"cmd": "temp_shape", "active": "n1", "ended": "n4", "end_ack": "n2"}
        the shapes the interface gives the frames of a temporary program (each
        left out stays as it was; answers the shapes): the active status
        "n1" (03 01 19), "n2" (03 02 19 <rate>, default) or "n3" (03 03 19
        <rate> 00: a byte after the rate); the ended status "n3" (05 03 19
        <reason> <mark>, default) or "n4" (05 04 19 <reason> <mark> 00); the end's
        acknowledgement "n1" (04 01 <code>, default) or "n2" (04 02 <code> 00)
    {"cmd": "temp_ack_keeps_running", "times": 1, "serial": 23807}
        the pacemaker acknowledges that many end frames and goes on with its
        program all the same: no ended status, its active statuses go on
The "pacemakers" list of the "state" command gives each pacemaker's temp_active.

Python 3 standard library only.
"""

from sim_common import BadRequest, close_frame, handles, stuff, wire_frame

TEMP_START = 25
TEMP_END = 26
TEMP_END_DUAL = 29
END_PAYLOAD = (12, 0, 0)
CHAMBER_ATRIUM = 0xA4
CHAMBER_VENTRICLE = 0xA5
NORMAL_END_MARK = 36    # '$'
ERROR_REASON = 0x45
START_PAYLOAD_BYTES = 46
START_SCRIPT_TAIL = (54, 3, 1, 5, 1, 6, 16) * 2 + (54, 3, 1, 5, 1, 6, 13, 6, 36)
FIRST_REPLIES = ("active", "accepted", "error", "normal_end", "unrelayed", "late")
STREAM_KINDS = ("status", "ecg_status")
DEFAULT_BEGIN_RATE = 48
# The shapes of the frames of a temporary program the interface may send: the
# length byte counts the payload, the echo included, and what follows the
# bytes the program reads is the interface's.
ACTIVE_SHAPES = ("n1", "n2", "n3")
ENDED_SHAPES = ("n3", "n4")
ACK_SHAPES = ("n1", "n2")
DEFAULT_SHAPES = {"active": "n2", "ended": "n3", "end_ack": "n1"}


class TemporaryExtension:
    PACEMAKER_STATE = ("temp_active", "temp_rate", "temp_chamber", "temp_starts", "temp_end_codes",
                       "temp_first_reply", "temp_ended_frame", "temp_ack_keeps_running")
    INTERFACE_STATE = ("temp_relay", "temp_stream", "temp_shapes", "temp_begin_armed")

    def setup_pacemaker(self):
        self.temp_active = False
        self.temp_rate = None
        self.temp_chamber = None
        self.temp_starts = 0
        self.temp_end_codes = []
        self.temp_first_reply = "active"
        self.temp_ended_frame = None  # wire bytes sent in place of the next stream frame
        self.temp_ack_keeps_running = 0  # end frames acknowledged without ending the program

    def setup_extension(self):
        # the interface relays the program's statuses in place of the ECG; one
        # plugged in again has started afresh and streams the ECG, while the
        # pacemaker goes on with its program until it gets the end frame
        self.temp_relay = True
        self.temp_stream = "status"
        self.temp_shapes = dict(DEFAULT_SHAPES)
        self.temp_begin_armed = None  # temp_begin_on: the frame that begins a program, and how

    def pacemaker_leaves(self):
        # its ended status, not sent yet, never reaches this interface
        self.temp_ended_frame = None

    # -- the frames' shapes ----------------------------------------------------

    def active_payload(self):
        shape = self.temp_shapes["active"]
        if shape == "n1":
            return bytes([TEMP_START])
        if shape == "n3":
            return bytes([TEMP_START, self.temp_rate, 0])
        return bytes([TEMP_START, self.temp_rate])

    def ended_payload(self, reason, mark):
        extra = b"\x00" if self.temp_shapes["ended"] == "n4" else b""
        return bytes([TEMP_START, reason, mark]) + extra

    def end_ack(self, code):
        return self.accept(code, b"\x00" if self.temp_shapes["end_ack"] == "n2" else b"")

    def temp_status(self):
        return close_frame(3, self.active_payload())

    @handles(TEMP_START)
    def temp_start(self, p):
        refusal = self.addressed(p)
        if len(p) != START_PAYLOAD_BYTES or tuple(p[8:12]) != (1, 2, 1, 0xF4) or \
                p[12] not in (CHAMBER_ATRIUM, CHAMBER_VENTRICLE) or tuple(p[14:18]) != (3, 1, 5, 1) or \
                p[18] != p[13] or tuple(p[19:23]) != (1, 1, 1, 0xF4) or tuple(p[23:]) != START_SCRIPT_TAIL:
            raise BadRequest("not a temporary-programming start")
        if refusal:
            return self.refuse(TEMP_START, refusal)
        self.temp_starts += 1
        self.temp_relay = True
        self.temp_rate = p[13]
        self.temp_chamber = "atrium" if p[12] == CHAMBER_ATRIUM else "ventricle"
        kind = self.temp_first_reply
        if kind == "error":
            return close_frame(5, self.ended_payload(ERROR_REASON, 0))
        if kind == "normal_end":
            return close_frame(5, self.ended_payload(0, NORMAL_END_MARK))
        if kind == "late":
            # begun by the pacemaker that took the start, as its reply goes out
            record = self.pacemaker

            def begin():
                with self.acting_on(record):
                    self.temp_active = True
                return b""
            self.reply_actions.append(begin)
            return self.temp_status()
        self.temp_active = True
        if kind == "unrelayed":
            # The pacemaker runs the program; nothing of it comes back.
            self.temp_relay = False
            return None
        if kind == "accepted":
            return self.accept(TEMP_START), [stuff(self.temp_status())]
        return self.temp_status()

    def temp_end_reply(self, code, p):
        if tuple(p) != END_PAYLOAD:
            raise BadRequest("not an end of temporary programming")
        expected = TEMP_END_DUAL if self.family == "D" else TEMP_END
        if code != expected:
            raise BadRequest("end frame %d is not this family's (%d)" % (code, expected))
        self.temp_end_codes.append(code)
        if self.temp_active and self.temp_ack_keeps_running > 0:
            # Acknowledged, and the program goes on: its statuses too.
            self.temp_ack_keeps_running -= 1
            return self.end_ack(code)
        if self.temp_active:
            self.temp_active = False
            self.temp_ended_frame = wire_frame(5, self.ended_payload(0, NORMAL_END_MARK))
        return self.end_ack(code)

    @handles(TEMP_END)
    def temp_end(self, p):
        return self.temp_end_reply(TEMP_END, p)

    @handles(TEMP_END_DUAL)
    def temp_end_dual(self, p):
        return self.temp_end_reply(TEMP_END_DUAL, p)

    def stream_frame(self, k):
        if self.temp_ended_frame is not None:
            frame, self.temp_ended_frame = self.temp_ended_frame, None
            return frame
        if self.temp_active and self.temp_relay:
            status = stuff(self.temp_status())
            if self.temp_stream == "ecg_status":
                return self.stream_ecg_frame(k) + status
            return status
        return super().stream_frame(k)

    def interface_restarted(self):
        self.temp_relay = False

    def temp_summary(self):
        under = self.acting_under_wand()
        return {"active": self.temp_active, "relayed": self.temp_active and self.temp_relay and under,
                "rate_code": self.temp_rate, "chamber": self.temp_chamber,
                "starts": self.temp_starts, "end_codes": list(self.temp_end_codes),
                "first_reply": self.temp_first_reply, "stream": self.temp_stream,
                "shapes": dict(self.temp_shapes), "ack_keeps_running": self.temp_ack_keeps_running,
                "model": self.model, "serial": self.serial, "under_wand": under}

    def pacemaker_summary(self):
        return {"temp_active": self.temp_active}

    def extension_state(self):
        return {"temp": self.temp_summary()}

    def control_temp(self, msg):
        return self.temp_summary()

    def control_temp_first_reply(self, msg):
        kind = msg.get("kind", "active")
        if kind not in FIRST_REPLIES:
            raise ValueError("first reply is one of %s" % ", ".join(FIRST_REPLIES))
        self.temp_first_reply = kind
        return self.temp_summary()

    def control_temp_stream(self, msg):
        kind = msg.get("kind", "status")
        if kind not in STREAM_KINDS:
            raise ValueError("stream kind is one of %s" % ", ".join(STREAM_KINDS))
        self.temp_stream = kind
        return self.temp_summary()

    def control_temp_begin(self, msg):
        self.temp_active = True
        self.temp_rate = int(msg.get("rate_code", DEFAULT_BEGIN_RATE)) & 0xFF
        self.temp_chamber = "ventricle"
        self.temp_ended_frame = None
        if self.acting_under_wand():
            self.temp_relay = True
        return self.temp_summary()

    def control_temp_begin_on(self, msg):
        if msg.get("off"):
            self.temp_begin_armed = None
        else:
            if msg.get("type") is None:
                raise ValueError("temp_begin_on needs the frame type")
            self.temp_begin_armed = {
                "type": int(msg["type"]), "rate_code": int(msg.get("rate_code", DEFAULT_BEGIN_RATE)) & 0xFF,
                "skip": max(0, int(msg.get("skip", 0))),
                # given a serial, only that pacemaker's frames count
                "pacemaker": self.pacemaker if "serial" in msg else None}
        return self.temp_begin_on_state()

    def interface_state(self):
        return self.temp_begin_on_state()

    def temp_begin_on_state(self):
        armed = self.temp_begin_armed
        if armed is None:
            return {"temp_begin_on": None}
        shown = {k: v for k, v in armed.items() if k != "pacemaker"}
        shown["serial"] = None if armed["pacemaker"] is None else vars(armed["pacemaker"])["serial"]
        return {"temp_begin_on": shown}

    def frame_taken(self, ftype):
        """The pacemaker under the wand took a frame: the armed temp_begin_on
        fires on it, or counts it as one to let pass."""
        armed = self.temp_begin_armed
        if armed is None or armed["type"] != ftype or armed["pacemaker"] not in (None, self.pacemaker):
            return None
        if armed["skip"] > 0:
            armed["skip"] -= 1
            return None
        self.temp_begin_armed = None
        taker = self.pacemaker

        def begin():
            with self.acting_on(taker):
                self.control_temp_begin({"rate_code": armed["rate_code"]})
                if self.acting_under_wand() and self.temp_relay:
                    return stuff(self.temp_status())
            return b""
        return begin

    def control_temp_end_by_pacemaker(self, msg):
        if self.temp_active:
            self.temp_active = False
            mark = NORMAL_END_MARK if msg.get("normal", True) else 0
            if self.acting_under_wand():
                self.temp_ended_frame = wire_frame(5, self.ended_payload(int(msg.get("reason", 0)) & 0xFF, mark))
        return self.temp_summary()

    def control_temp_shape(self, msg):
        choices = {"active": ACTIVE_SHAPES, "ended": ENDED_SHAPES, "end_ack": ACK_SHAPES}
        for frame, shapes in choices.items():
            if frame in msg and msg[frame] not in shapes:
                raise ValueError("%s shape is one of %s" % (frame, ", ".join(shapes)))
        for frame in choices:
            if frame in msg:
                self.temp_shapes[frame] = msg[frame]
        return self.temp_summary()

    def control_temp_ack_keeps_running(self, msg):
        self.temp_ack_keeps_running = max(0, int(msg.get("times", 1)))
        return self.temp_summary()


EXTENSION = TemporaryExtension
