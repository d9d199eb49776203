"""Marker telemetry and ECG printouts of the simulated wand.

Marker telemetry is switched on by cmd_marker_on (17), whose script after the
addressed header differs by family, and off by cmd_marker_off (24). A request
with another family's script is not understood (refused with reason 69); one
for a pacemaker that has not been identified is refused with reason 79. The
generic faults (refuse, corrupt_crc, ignore, silent ...) apply as to every
command.

Graphic frames (0xF6) are acknowledged and kept by the base simulator, and the
end frame (0xF7) closes a print job; the control command "graphic_prints"
puts each job's graphic frames back together into the 166-byte stripes of an
ECG printout. Withholding an acknowledgement is the generic fault
{"kind": "ignore", "code": 246}: the frame is neither answered nor printed.

Python 3 standard library only.
"""

from sim_common import BadRequest, handles, hexs, unhex, wire_frame

# Marker scripts after the addressed header (39 3 3 5 3, code, serial).
SHORT_MARKER_SCRIPT = (40, 16, 60, 2, 1, 6, 9)
LONG_MARKER_HEAD = (1, 1, 1, 0xF4, 60, 7, 0, 10, 40, 8)
LONG_MARKER_TAIL = (9, 1, 0x89, 6, 0x11)
MARKER_OFF = (12, 0, 0)

# One ECG printout stripe: 166 bytes in four graphic frames.
STRIPE_FRAMES = (45, 45, 45, 31)
STRIPE_BYTES = sum(STRIPE_FRAMES)


def marker_script(family):
    """The script this family's pacemaker takes after the addressed header."""
    if family == "SR":
        return SHORT_MARKER_SCRIPT
    variant = 4 if family in ("DR", "N") else 3
    return LONG_MARKER_HEAD + (variant,) + LONG_MARKER_TAIL


def graphic_printout(job):
    """The graphic frames of one print job as an ECG printout."""
    sizes = [len(unhex(item["graphic"])) for item in job if "graphic" in item]
    data = b"".join(unhex(item["graphic"]) for item in job if "graphic" in item)
    whole = len(sizes) % len(STRIPE_FRAMES) == 0 and all(
        size == STRIPE_FRAMES[i % len(STRIPE_FRAMES)] for i, size in enumerate(sizes))
    stripes = [hexs(data[k:k + STRIPE_BYTES]) for k in range(0, len(data), STRIPE_BYTES)]
    return {"frames": len(sizes), "frame_sizes": sizes, "stripes": stripes,
            "whole_stripes": whole}


class EcgExtension:
    PACEMAKER_STATE = ("marker_ons", "marker_offs")

    def setup_pacemaker(self):
        self.marker_ons = 0
        self.marker_offs = 0

    @handles(17)
    def cmd_marker_on(self, p):
        refusal = self.addressed(p)
        expected = marker_script(self.family)
        if tuple(p[8:]) != expected:
            raise BadRequest("marker script %s is not the %s family's %s"
                             % (hexs(p[8:]), self.family, hexs(expected)))
        if refusal:
            return self.refuse(17, refusal)
        self.marker_on = True
        self.marker_ons += 1
        return self.accept(17)

    @handles(24)
    def cmd_marker_off(self, p):
        if tuple(p) != MARKER_OFF:
            raise BadRequest("not the marker-off request")
        self.marker_on = False
        self.marker_offs += 1
        events = [wire_frame(8, bytes([0x28, 0x11]))] if self.marker_off_event else []
        return self.accept(24), events

    def extension_state(self):
        return {"marker_ons": self.marker_ons, "marker_offs": self.marker_offs}

    def control_graphic_prints(self, msg):
        """{"cmd": "graphic_prints"}: the ECG printouts of the finished jobs and of the open one."""
        return {"jobs": [graphic_printout(job) for job in self.printer_jobs],
                "current": graphic_printout(self.printer_current)}


EXTENSION = EcgExtension
