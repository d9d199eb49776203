"""Wand simulator extension: the pacemaker's lead impedance measurement
(command 100, cmd_impedance).

The request is the addressed header, the step opening 01 01 01 F4 and a
script whose last byte is the number of readings asked for:
    single-chamber rate-responsive family   AA 03 01 05 01 06 01 01 01 F4 36 0D 10
                                            8A 0D 10 8A 0D 10 53 02 02
    older dual-chamber and DR families      AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 02
    older single-chamber family             AA 03 01 05 01 06 10 36 09 00 A3 10 53 02 01
    newer family                            one group per channel, each sent twice:
                                            8A 0D 10 (atrial), 89 0D 10 (ventricular),
                                            88 0D 10 (LV), in that order, then 53 02 and
                                            the number of groups
A request of another layout is refused with reason 69, one to a pacemaker
not identified with reason 79. The acceptance carries one raw reading (a
byte) per channel asked for, in the order asked: for the older families
atrium then ventricle (one reading: the ventricle), for the single-chamber
rate-responsive family the lead's reading and a 0.

Control command:
    {"cmd": "impedance", "A": 140, "V": 150, "LV": 155}   raw readings per channel
    {"cmd": "impedance", "readings": [1, 2, 3, 4]}         answer with exactly these
                                                           readings (null: per channel again)
Refusal, damaged CRC and silence come from the generic faults (code 100).

Python 3 standard library only.
"""

from sim_common import BadRequest, STEP_OPEN, handles

IMPEDANCE = 100

_OLDER_HEAD = (170, 3, 1, 5, 1, 6, 16, 54, 9, 0, 163, 16, 83, 2)
_RATE_RESPONSIVE_SCRIPT = (170, 3, 1, 5, 1, 6, 1, 1, 1, 0xF4, 54, 13, 16, 138, 13, 16, 138, 13, 16,
                           83, 2, 2)
_GROUP_TAIL = (13, 16)
_NEWER_CLOSE = (83, 2)
_GROUP_CHANNEL = {138: "A", 137: "V", 136: "LV"}
_NEWER_SINGLE_CHAMBER = (16, 19)

# Raw readings each model answers with until told otherwise; each lies inside
# the range its conversion reports as a number.
_FAMILY_READINGS = {
    "N": {"A": 140, "V": 150, "LV": 155},
    "DR": {"A": 150, "V": 200},
    "SR": {"V": 100},
    "S": {"V": 180},
}
_MODEL_READINGS = {
    5: {"A": 40, "V": 50}, 10: {"A": 40, "V": 50},
    6: {"A": 210, "V": 215}, 7: {"A": 100, "V": 100}, 8: {"A": 100, "V": 100},
    11: {"V": 150},
}


def default_readings(model, family):
    readings = {"A": 0, "V": 0, "LV": 0}
    readings.update(_FAMILY_READINGS.get(family, {}))
    readings.update(_MODEL_READINGS.get(model, {}))
    return readings


class ImpedanceExtension:
    PACEMAKER_STATE = ("impedance_readings", "impedance_override", "impedance_requests")

    def setup_pacemaker(self):
        self.impedance_readings = default_readings(self.model, self.family)
        self.impedance_override = None
        self.impedance_requests = []   # channels asked, per request, latest 50

    def impedance_channels(self, script):
        """The channels a request's script asks for (None: a filler reading of 0)."""
        s = tuple(script)
        if self.family == "SR":
            if s != _RATE_RESPONSIVE_SCRIPT:
                raise BadRequest("not the rate-responsive impedance script")
            return ["V", None]
        if self.family in ("D", "DR"):
            if s != _OLDER_HEAD + (2,):
                raise BadRequest("not the dual-chamber impedance script")
            return ["A", "V"]
        if self.family == "S":
            if s != _OLDER_HEAD + (1,):
                raise BadRequest("not the single-chamber impedance script")
            return ["V"]
        # newer family: groups sent twice, closing with the number of groups
        if len(s) < 3 or s[-3:-1] != _NEWER_CLOSE or (len(s) - 3) % 6 != 0:
            raise BadRequest("impedance script does not close with 53 02 n")
        channels = []
        codes = []
        for at in range(0, len(s) - 3, 6):
            group = s[at:at + 3]
            if s[at + 3:at + 6] != group or group[1:] != _GROUP_TAIL or group[0] not in _GROUP_CHANNEL:
                raise BadRequest("impedance group %s not sent twice" % (group,))
            codes.append(group[0])
            channels.append(_GROUP_CHANNEL[group[0]])
        if not codes or codes != sorted(set(codes), reverse=True):
            raise BadRequest("impedance groups out of order or repeated")
        if s[-1] != len(codes):
            raise BadRequest("asks for %d readings with %d groups" % (s[-1], len(codes)))
        if self.model in _NEWER_SINGLE_CHAMBER and "A" in channels:
            raise BadRequest("atrial channel asked of a single-chamber pacemaker")
        return channels

    @handles(IMPEDANCE)
    def cmd_impedance(self, p):
        refusal = self.addressed(p)
        if tuple(p[8:12]) != STEP_OPEN:
            raise BadRequest("impedance request without the step opening")
        channels = self.impedance_channels(p[12:])
        if refusal:
            return self.refuse(IMPEDANCE, refusal)
        self.impedance_requests = (self.impedance_requests + [[c for c in channels if c]])[-50:]
        if self.impedance_override is not None:
            readings = self.impedance_override
        else:
            readings = [self.impedance_readings[c] if c else 0 for c in channels]
        return self.accept(IMPEDANCE, bytes(readings))

    def control_impedance(self, msg):
        for channel in ("A", "V", "LV"):
            if channel in msg:
                value = int(msg[channel])
                if not 0 <= value <= 255:
                    raise ValueError("a reading is one byte")
                self.impedance_readings[channel] = value
        if "readings" in msg:
            if msg["readings"] is None:
                self.impedance_override = None
            else:
                values = [int(v) for v in msg["readings"]]
                if not all(0 <= v <= 255 for v in values) or len(values) > 90:
                    raise ValueError("readings are bytes, at most 90 of them")
                self.impedance_override = values
        return ImpedanceExtension.extension_state(self)

    def extension_state(self):
        return {"impedance": {"readings": dict(self.impedance_readings),
                              "override": self.impedance_override,
                              "requests": list(self.impedance_requests)}}


EXTENSION = ImpedanceExtension
