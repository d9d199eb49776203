#!/usr/bin/env python3
"""Wand simulator: a programming interface and the pacemakers it is put over, on a pseudo-terminal.

Usage:
    tests/sim/wand_sim.py [--link PATH] [--control-port PORT] [--model CODE]
                          [--telemetry-code N] [--serial N] [--rate BPM]
                          [--fault FAULT ...]        (--help lists the rest)

It opens a pseudo-terminal and prints its path ("PTY /dev/pts/N"), or makes
PATH a symlink to it; point the program at it with PACER_WAND_PORT=PATH. It
streams an ECG frame and a marker frame every 99 ms while a program has the
port open, answers the interface's own commands (stop, stop confirmation, ECG
gain, battery, version, thermal printer) and plays the pacemaker under the
wand: at start one of the chosen model code (default 25) with that model's
power-on parameter image. The "place" command puts another one under the
wand, or none; each pacemaker keeps what it holds (image, identification, a
running temporary program, statistics ...) while it is away, and a
temporary program goes on running in it. With none under the wand the
interface still answers its own commands and streams (a flat ECG line,
markers off); requests to a pacemaker get no reply at all.

A control channel listens on 127.0.0.1 ("CONTROL <port>" is printed): one JSON
object per line in, one JSON object per line out. Commands:
    {"cmd": "state"}                          identity, image, gain, markers ... of the
                                              interface and of the pacemaker under the wand
                                              (with none: its base fields null, the
                                              extensions' pacemaker keys left out), and
                                              "under_wand": {"model": 28, "serial": 23807}
                                              or null, "pacemakers": [{"model", "serial",
                                              "identified", "temp_active"}, ...] every
                                              pacemaker placed so far; "slide_on" and
                                              "arriving" as below
    {"cmd": "received", "since": 0}           frames the program sent, decoded
                                              (the latest 5000 are kept); each has "under":
                                              the serial of the pacemaker under the wand
                                              when it arrived, null with none
    {"cmd": "wait_received", "type": 6, "since": 0, "timeout": 2.0}
    {"cmd": "fault", "kind": "refuse", "code": 1, "reason": 100, "times": 1}
    {"cmd": "clear_faults"}
    {"cmd": "silent", "on": true}             the stream and every reply stop
    {"cmd": "event", "name": "interrogate"}   or "payload": "06"; names: interrogate,
        interrogate_alt, program, urgent_ok, urgent_error, marker_off, comm_lost
    {"cmd": "inject", "hex": "06 22 00"}      raw bytes into the stream
    {"cmd": "set", "identified": false, "image": "...", "battery": 159}
                                              (pacemaker fields: the one under the wand;
                                              "check_needs_identity": true, the interface's:
                                              the reset check is refused as not interrogated
                                              by a pacemaker not identified, as the read is)
    {"cmd": "place", "model": 11, "serial": 777}
                                              puts that pacemaker under the wand: the one
                                              placed before with everything it held, or a
                                              new one (the model's power-on image, its
                                              telemetry code, not identified; serial left
                                              out: the model's default); the one that goes
                                              away keeps its state and its program, and a
                                              reply it had not sent yet is lost. The port
                                              (open or pulled) is not touched. Answers
                                              {"under_wand": {...}, "created": true,
                                              "pacemakers": [...]} as in "state"
    {"cmd": "place", "none": true}            no pacemaker under the wand
    {"cmd": "place", "model": 11, "serial": 777, "gap_ms": 300}
                                              the wand leaves the pacemaker under it now and
                                              reaches that one 300 ms later; meanwhile it is
                                              over none (the answer's "under_wand" is null and
                                              "arriving" names the pacemaker, as "state" does
                                              until it is there). Any place or slide takes
                                              back an arrival still to come
    {"cmd": "printer"}                        text and pictures printed
    {"cmd": "pull"}                           the wand is unplugged: the pseudo-terminal
                                              closes (the program's open port hangs up),
                                              the --link symlink goes, nothing is sent, and
                                              whatever part of a frame the interface had read
                                              goes with it (while the wand stays plugged in,
                                              the program closing and opening the port again
                                              leaves its reading as it was)
    {"cmd": "pull_on", "type": 26}            the wand is pulled the moment the next frame of that
                                              type arrives (before any reply); "type": null for
                                              a lone byte with no frame (the 0xFF before a
                                              temporary end); "skip": n lets n such frames pass
                                              first; {"cmd": "pull_on", "off": true} takes it back
    {"cmd": "stall", "on": true, "seconds": 7}
                                              the wand takes no bytes from the program (its line's
                                              output suspended, as flow control holds it): what the
                                              program writes waits on its side of the line, and
                                              the stream to it goes on; after "seconds" (left out:
                                              until {"cmd": "stall", "on": false}) the wand takes
                                              bytes again, and whatever still waits reaches it.
                                              "state" shows "stalled"
    {"cmd": "hold", "on": true, "seconds": 4}
                                              the wand stops reading its line while its device
                                              (the pseudo-terminal) takes the program's bytes and
                                              holds them, as a USB bridge holds what it cannot put
                                              on the line: the program's writes go through, nothing
                                              of them reaches the wand, and a flush of the program's
                                              output (tcflush TCOFLUSH) drops what the device holds;
                                              after "seconds" (left out: until {"cmd": "hold",
                                              "on": false}) whatever it still holds reaches the wand.
                                              "state" shows "holding" and "held" (bytes held)
    {"cmd": "stop_reading", "on": true, "waiting": 4086}
                                              the wand stops reading its line: the program's
                                              bytes wait in the pseudo-terminal, whose other side
                                              keeps up to 4,095 of them through a flush of the
                                              program's output (tcflush TCOFLUSH) and drops only
                                              the rest, cut within a write as it comes; "waiting":
                                              that many end bytes (FF) are put on the line first,
                                              as bytes the wand has yet to read (they fill that
                                              much of the terminal's room; the wand throws them
                                              away unseen). The stream to the program goes on.
                                              {"cmd": "stop_reading", "on": false}: the wand reads
                                              again, whatever waits. "state" shows "reading" and
                                              "waiting" (bytes waiting on the line)
    {"cmd": "slide_on", "type": 1, "to": {"model": 11, "serial": 777},
     "when": "before_reply", "skip": 0, "gap_ms": 0}
                                              the wand slides over another pacemaker (as
                                              "place" puts it there; "to": "none" for none)
                                              the moment the next frame of that type arrives,
                                              after "skip" such frames have passed ("type":
                                              null: the lone byte with no frame, as for
                                              pull_on). "before_reply" (default): before the
                                              frame reaches any pacemaker, so the new one takes
                                              it and answers it as it would (a request
                                              addressed to another pacemaker refused as ever),
                                              and the frame's "under" is the new one;
                                              "after_reply": the pacemaker under the wand takes
                                              the frame, its reply goes out (all of it, in the
                                              same writes) and the slide follows right behind,
                                              the frame's "under" the old one; with no reply,
                                              right after the frame. "gap_ms": 0 (default) the
                                              next stream slot is already the new pacemaker's;
                                              g > 0: the wand is over none for g ms first (a
                                              frame that arrives meanwhile, one slid before
                                              included, finds no pacemaker). Used up when it
                                              fires; {"cmd": "slide_on", "off": true} takes it
                                              back. "slot_behind": true (no gap): the new
                                              pacemaker's stream slot goes right behind the
                                              reply (before_reply: its own reply), in the same
                                              write; "own_slot_behind": true (after_reply, no
                                              gap): the stream slot of the pacemaker that took
                                              the frame goes right behind its reply first, in
                                              the same write (its ended status, when one is
                                              due), and the slide follows. "slot_first": true:
                                              a stream slot of the pacemaker that took the frame
                                              (the new one before_reply, the old one after) goes
                                              out as it takes it, before its reply. "at_once":
                                              true: the reply goes out as the frame is taken,
                                              with no delay, so no stream slot comes between
                                              them. "then": a slide_on
                                              of its own, armed the moment this one fires (the
                                              wand slides on, or back). Answers {"slide_on":
                                              {"type", "to", "when", "skip", "gap_ms"}} (null:
                                              nothing armed), which "state" shows too
    {"cmd": "plug"}                           plugged in again: a new pseudo-terminal, the
                                              --link symlink made to point at it; the
                                              interface starts afresh (it streams the ECG),
                                              what the pacemaker holds and runs stays as it
                                              was (a temporary program runs until its end)
    {"cmd": "noise", "every_period": true, "byte": "A5"}
                                              one stray byte on the line behind every stream
                                              frame slot (false: no more); "once": true adds
                                              one behind the next slot only
    {"cmd": "quit"}
Extensions (sim_ext_*.py beside this file) add commands, state and control
commands of their own; see load_extensions. Their control commands act on the
pacemaker under the wand, or, given "serial" (and "model" where two placed
pacemakers share a serial), on that pacemaker wherever it is, e.g.
{"cmd": "temp", "serial": 23807}; one naming no pacemaker with none under the
wand is answered {"ok": false, "error": "no pacemaker under the wand ..."}.
Faults, silence, noise and the stream are the interface's: a place keeps them.
Fault kinds: refuse (reason), corrupt_crc, ignore, split (at, delay_ms),
garbage (hex or count, sent before the reply), escape (frames: ECG frames
carrying 0x5C and 0xFF samples), withhold (the request is carried out, its
reply never sent), in_progress (the request is carried out, the reply is
"03 01 <code>": still in progress), trailing_event (name or payload as for the
"event" command: that event frame goes out right behind the reply, in the same
write), late (delay_ms: the reply goes out that long after the request instead
of the pacemaker's usual delay; the stream goes on meanwhile), progress_before
(a frame still in progress, "03 01 <code>" or with "data": hex "03 n <code>
<data>", goes out just ahead of the reply, in the same write), resize (the
reply keeps its status and echo in another length: "add": hex bytes after its
data, "drop": that many of its last data bytes left out). "code" names the command code a fault
applies to (left out: every command); "times" how often (left out: always);
"skip" lets that many matching requests pass before the fault applies.
On the command line the same faults read --fault refuse,code=1,reason=100.

Python 3 standard library only.
"""

import argparse
import collections
import contextlib
import fcntl
import json
import math
import os
import select
import signal
import socket
import struct
import sys
import termios
import time
import tty

from sim_common import *  # noqa: F401,F403 - frames, models and request layouts


class PacemakerRecord:
    """Everything one pacemaker holds: the fields that BaseWand.PACEMAKER_STATE
    and the extensions' PACEMAKER_STATE name. It stays as it is while the
    pacemaker is away from the wand."""

    def __repr__(self):
        return "PacemakerRecord(model=%r, serial=%r)" % (vars(self).get("model"), vars(self).get("serial"))


class BaseWand:
    """The interface and the pacemakers it meets, without any I/O.

    `receive(type, payload, crc_ok)` answers one frame from the program and
    returns what to record about it and the output it causes; `line_frame(k)`
    gives the wire bytes the interface sends in the k-th stream slot, which is
    `stream_frame(k)` (an ECG frame with its marker frame, or what an extension
    puts in their place) while a pacemaker is under the wand. Handlers are
    methods marked with @handles(code); features added by the sim_ext_*.py
    extensions bring their own (see load_extensions).

    Every attribute is either pacemaker state or interface state, declared in
    PACEMAKER_STATE or INTERFACE_STATE here and in each extension; setting one
    that is neither is an error. Pacemaker state lives in one PacemakerRecord
    per pacemaker and is read and written through the wand as plain attributes
    (self.image, self.temp_active ...): they reach the record of the pacemaker
    under the wand (`placed`), or the one `acting_on` names for a while. Putting
    another pacemaker under the wand (`place`) swaps the record, so all of it
    goes with its pacemaker and the interface state stays.
    """

    PACEMAKER_STATE = ("model", "family", "telemetry_code", "serial", "image", "identified",
                       "marker_on", "rate")
    INTERFACE_STATE = ("marker_off_event", "urgent_event", "check_needs_identity", "gain", "battery", "version",
                       "reply_delay", "new_pacemaker_rate", "silent", "faults", "printer_jobs",
                       "printer_current", "escape_frames", "handlers", "pacemaker", "placed",
                       "pacemakers", "reply_actions")

    def __init__(self, model=25, telemetry_code=None, serial=None, rate=70, reply_delay=0.04):
        pacemaker_fields = self.declared("PACEMAKER_STATE")
        interface_fields = self.declared("INTERFACE_STATE")
        if pacemaker_fields & interface_fields:
            raise TypeError("declared as both pacemaker and interface state: %s"
                            % ", ".join(sorted(pacemaker_fields & interface_fields)))
        object.__setattr__(self, "pacemaker_fields", pacemaker_fields)
        object.__setattr__(self, "interface_fields", interface_fields)
        self.pacemaker = None      # the record pacemaker state reads and writes
        self.placed = None         # the record of the pacemaker under the wand
        self.pacemakers = []       # every pacemaker met so far, in the order first placed
        self.marker_off_event = False
        self.urgent_event = False
        # the reset check, a type-only read as the interrogation's is, refused
        # as not interrogated by a pacemaker not identified (off: only another
        # telemetry code is refused)
        self.check_needs_identity = False
        self.gain = 2
        self.battery = 159
        self.version = (2, 5, 1234)
        self.new_pacemaker_rate = rate
        self.reply_delay = reply_delay
        self.silent = False
        self.faults = []
        self.printer_jobs = []
        self.printer_current = []
        self.escape_frames = 0
        self.reply_actions = []    # what happens as the reply to the frame just taken goes out
        # Handlers per command code, extensions' first: a handler that finds a
        # request is not its own raises NotMine and the next one is asked.
        self.handlers = {}
        seen = set()
        for cls in type(self).__mro__:
            for name, fn in vars(cls).items():
                code = getattr(fn, "command_code", None)
                if code is not None and name not in seen:
                    self.handlers.setdefault(code, []).append(getattr(self, name))
                seen.add(name)
        self.call_hooks("setup_extension")
        self.place(model, serial, telemetry_code=telemetry_code)

    # -- pacemaker and interface state ----------------------------------------

    @classmethod
    def declared(cls, key):
        """The names declared under `key` by this class and every extension."""
        names = set()
        for c in cls.__mro__:
            names.update(vars(c).get(key, ()))
        return frozenset(names)

    def call_hooks(self, name, *args):
        """Calls the method `name` of the base and of every extension that defines one, base first."""
        results = []
        for cls in reversed(type(self).__mro__):
            hook = vars(cls).get(name)
            if hook is not None:
                results.append(hook(self, *args))
        return results

    def __getattr__(self, name):
        # only reached for names that are not interface state or methods
        if name in self.__dict__.get("pacemaker_fields", ()):
            record = self.__dict__.get("pacemaker")
            if record is None:
                raise NoPacemaker("no pacemaker under the wand (%s is pacemaker state)" % name)
            try:
                return vars(record)[name]
            except KeyError:
                raise AttributeError("pacemaker state %s is not set up yet" % name) from None
        raise AttributeError(name)

    def __setattr__(self, name, value):
        if name in self.pacemaker_fields:
            if self.pacemaker is None:
                raise NoPacemaker("no pacemaker under the wand (%s is pacemaker state)" % name)
            setattr(self.pacemaker, name, value)
        elif name in self.interface_fields:
            object.__setattr__(self, name, value)
        else:
            raise AttributeError("%s is neither pacemaker nor interface state: declare it in "
                                 "PACEMAKER_STATE or INTERFACE_STATE" % name)

    @contextlib.contextmanager
    def acting_on(self, record):
        """Pacemaker state reads and writes `record` for a while (a pacemaker away
        from the wand, for a control command that names it)."""
        before = self.pacemaker
        self.pacemaker = record
        try:
            yield record
        finally:
            self.pacemaker = before

    def acting_under_wand(self):
        """True while the pacemaker acted on is the one under the wand."""
        return self.pacemaker is not None and self.pacemaker is self.placed

    def find_pacemaker(self, serial, model=None):
        """The pacemaker met before with this serial (and model code), or None."""
        found = [r for r in self.pacemakers
                 if r.serial == int(serial) and (model is None or r.model == int(model))]
        if len(found) > 1:
            raise ValueError("serial %d is held by models %s: name the model"
                             % (int(serial), ", ".join(str(r.model) for r in found)))
        return found[0] if found else None

    def pacemaker_named(self, msg):
        """The pacemaker a control command names by "serial" (and "model")."""
        record = self.find_pacemaker(msg["serial"], msg.get("model"))
        if record is None:
            raise ValueError("no pacemaker with serial %s has been placed" % msg["serial"])
        return record

    def place(self, model, serial=None, telemetry_code=None):
        """Puts the pacemaker of this model code and serial under the wand: the
        one met before with everything it holds, or a new one in that model's
        power-on state (not identified). Returns True when it is new."""
        model, serial = self.place_target(model, serial)
        tc, family, _ = MODELS[model]
        record = self.find_pacemaker(serial, model)
        if record is not None and record is self.placed:
            return False
        self.leave_wand()
        created = record is None
        if created:
            record = PacemakerRecord()
            self.pacemaker = record
            self.model = model
            self.family = family
            self.telemetry_code = tc if telemetry_code is None else int(telemetry_code)
            self.serial = serial
            self.image = default_image(model)
            self.identified = False
            self.marker_on = False
            self.rate = self.new_pacemaker_rate
            self.call_hooks("setup_pacemaker")
            missing = self.pacemaker_fields - set(vars(record))
            if missing:
                raise TypeError("pacemaker state not set up: %s" % ", ".join(sorted(missing)))
            self.pacemakers.append(record)
        self.placed = self.pacemaker = record
        return created

    @staticmethod
    def place_target(model, serial=None):
        """The model code and serial a place names (serial left out: the model's
        default), checked."""
        model = int(model)
        if model not in MODELS:
            raise ValueError("unknown model code %d" % model)
        serial = MODELS[model][2] if serial is None else int(serial)
        if not 0 <= serial <= 0xFFFF:
            raise ValueError("a serial is two bytes")
        return model, serial

    def leave_wand(self):
        """The pacemaker under the wand goes away from it (extensions' pacemaker_leaves hooks)."""
        if self.placed is None:
            return
        with self.acting_on(self.placed):
            self.call_hooks("pacemaker_leaves")
        self.placed = self.pacemaker = None

    def place_command(self, msg):
        """The control command "place"; returns (answer, whether the pacemaker under the wand changed)."""
        before = self.placed
        if msg.get("none"):
            self.leave_wand()
            created = False
        else:
            if "model" not in msg:
                raise ValueError("place needs a model code, or none")
            created = self.place(msg["model"], msg.get("serial"))
        return {"under_wand": self.under_wand(), "created": created,
                "pacemakers": self.pacemaker_list()}, self.placed is not before

    def under_wand(self):
        if self.placed is None:
            return None
        return {"model": self.placed.model, "serial": self.placed.serial}

    def pacemaker_list(self):
        """Every pacemaker met: model, serial, identified and what the extensions add
        (their pacemaker_summary hooks)."""
        out = []
        for record in self.pacemakers:
            with self.acting_on(record):
                entry = {"model": self.model, "serial": self.serial, "identified": self.identified}
                for extra in self.call_hooks("pacemaker_summary"):
                    entry.update(extra)
            out.append(entry)
        return out

    # -- replies ------------------------------------------------------------

    @staticmethod
    def accept(code, data=b""):
        return close_frame(4, bytes([code]) + bytes(data))

    @staticmethod
    def refuse(code, reason):
        return close_frame(5, bytes([code, reason]))

    def serial_bytes(self):
        return bytes([self.serial >> 8 & 0xFF, self.serial & 0xFF])

    def addressed(self, payload):
        """Checks the addressed header; returns a refusal or None."""
        if len(payload) < 8 or tuple(payload[:5]) != (39, 3, 3, 5, 3):
            raise BadRequest("no addressed request header")
        if not self.identified or payload[5] != self.telemetry_code or \
                bytes(payload[6:8]) != self.serial_bytes():
            return NOT_INTERROGATED
        return None

    # -- fault selection ----------------------------------------------------

    def take_fault(self, kind, code):
        for f in self.faults:
            if f["kind"] == kind and f.get("code") in (None, code):
                if f.get("skip", 0) > 0:
                    f["skip"] -= 1
                    return None
                if f.get("times") is not None:
                    f["times"] -= 1
                    if f["times"] <= 0:
                        self.faults.remove(f)
                return f
        return None

    # -- input --------------------------------------------------------------

    def receive(self, ftype, payload, crc_ok):
        """Answers one frame.

        Returns (record fields, output), the output a list of (seconds, bytes):
        the first pause counts from now, each later one from the chunk before.
        What the pacemaker that took the frame is to do as that reply goes out
        (extensions' frame_taken hooks) waits in reply_actions: see
        take_reply_actions.
        """
        taker = self.placed
        info, out = self.answer_frame(ftype, payload, crc_ok)
        if taker is not None and crc_ok and not self.silent:
            self.reply_actions += [a for a in self.call_hooks("frame_taken", ftype) if a is not None]
        return info, out

    def take_reply_actions(self):
        """What is to happen as the reply to the frames just taken goes out, in
        order: callables, each returning the wire bytes (if any) that go out
        right behind the reply in the same write. The list is emptied."""
        actions, self.reply_actions = self.reply_actions, []
        return actions

    def answer_frame(self, ftype, payload, crc_ok):
        """The answer to one frame as receive gives it, without what follows it."""
        info = {"handled": False, "reply": None, "note": ""}
        if self.silent:
            info["note"] = "silent"
            return info, []
        if not crc_ok:
            info["note"] = "ignored: bad frame"
            return info, []
        handlers = self.handlers.get(ftype)
        if not handlers:
            info["note"] = "no handler"
            return info, []
        if self.placed is None:
            # no pacemaker hears it: only the interface's own commands are answered
            handlers = [h for h in handlers if h.interface_command]
            if not handlers:
                info["note"] = "no pacemaker under the wand"
                return info, []
        info["handled"] = True
        if self.take_fault("ignore", ftype):
            info["note"] = "fault: ignored"
            return info, []
        notes = []
        refusal = self.take_fault("refuse", ftype) if ftype not in (0xF5, 0xF6, 0xF7) else None
        try:
            reply = self.refuse(ftype, refusal["reason"]) if refusal else self.dispatch(handlers, payload)
        except (BadRequest, IndexError) as e:
            notes.append("bad request: %s" % e)
            reply = self.refuse(ftype, BAD_REQUEST)
        if refusal:
            notes.append("fault: refused")
        if reply is not None and not refusal and self.take_fault("withhold", ftype):
            info["note"] = "; ".join(notes + ["fault: reply withheld"])
            return info, []
        if reply is not None and not refusal and self.take_fault("in_progress", ftype):
            reply = close_frame(3, bytes([ftype]))
            notes.append("fault: in progress")
        out = []
        if reply is not None:
            extra = []
            if isinstance(reply, tuple):
                reply, extra = reply
            reply = self.resized(ftype, reply, notes)
            out, wire = self.shape_reply(ftype, reply, notes)
            info["reply"] = hexs(wire)
            for ev in extra:
                out.append((0.02, ev))  # the interface's own report follows its reply
        info["note"] = "; ".join(notes)
        return info, out

    def is_interface_command(self, ftype):
        """True for a command the interface answers itself."""
        return any(h.interface_command for h in self.handlers.get(ftype, ()))

    @staticmethod
    def dispatch(handlers, payload):
        """The first handler that takes the request answers it."""
        for handler in handlers:
            try:
                return handler(payload)
            except NotMine:
                continue
        raise BadRequest("no handler takes this request")

    def shape_reply(self, ftype, reply, notes):
        """The reply as output chunks, with the faults that apply to it, and its wire bytes."""
        delay = self.reply_delay if ftype not in (13, 14, 20, 21, 0xF5, 0xF6) else 0.005
        if self.take_fault("corrupt_crc", ftype):
            reply = reply[:-2] + bytes([reply[-2] ^ 0x5A, reply[-1]])
            notes.append("fault: CRC corrupted")
        wire = stuff(reply)
        lead = self.progress_ahead(ftype, notes)
        out = []
        late = self.take_fault("late", ftype)
        if late:
            delay = float(late.get("delay_ms", 250)) / 1000.0
            notes.append("fault: reply late")
        garbage = self.take_fault("garbage", ftype)
        if garbage:
            junk = unhex(garbage["hex"]) if "hex" in garbage else \
                bytes((37 * i + 11) & 0xFF for i in range(int(garbage.get("count", 16))))
            out.append((delay, junk))
            delay = 0.0
            notes.append("fault: garbage before reply")
        split = self.take_fault("split", ftype)
        if split:
            at = max(1, min(int(split.get("at", len(wire) // 2)), len(wire) - 1))
            out.append((delay, lead + wire[:at]))
            out.append((float(split.get("delay_ms", 50)) / 1000.0, wire[at:]))
            notes.append("fault: reply split")
        else:
            out.append((delay, lead + wire))
        trailing = self.take_fault("trailing_event", ftype)
        if trailing:
            payload = unhex(EVENTS[trailing["name"]] if "name" in trailing else trailing["payload"])
            last_delay, last = out[-1]
            out[-1] = (last_delay, last + wire_frame(8, payload))
            notes.append("fault: event behind reply")
        return out, wire

    # -- reply shapes the protocol allows besides the interface's own ----------

    def progress_ahead(self, ftype, notes):
        """Wire bytes of a frame still in progress (status 3, the request's code as
        its echo, then the fault's "data" bytes) that goes out just ahead of the
        reply in the same write, when a progress_before fault applies; else none."""
        fault = self.take_fault("progress_before", ftype)
        if not fault:
            return b""
        notes.append("fault: in progress ahead of the reply")
        return wire_frame(3, bytes([ftype]) + unhex(str(fault.get("data", ""))))

    def resized(self, ftype, reply, notes):
        """The reply with its status and echo in another length when a resize fault
        applies: its last "drop" data bytes left out, then the "add" bytes (hex)
        put behind its data."""
        fault = self.take_fault("resize", ftype)
        if not fault:
            return reply
        payload = reply[2:-2]  # the echo and the data
        drop = int(fault.get("drop", 0))
        if drop > 0:
            payload = payload[:max(1, len(payload) - drop)]
        payload += unhex(str(fault.get("add", "")))
        notes.append("fault: reply resized")
        return close_frame(reply[0], payload)

    # -- handlers: one per command code ---------------------------------------
    # (marker telemetry, 17 and 24, is played by sim_ext_ecg.py)

    @handles(1)
    def cmd_read(self, p):
        if len(p) != 13 or tuple(p[:5]) != (39, 2, 3, 5, 1) or tuple(p[6:10]) != STEP_OPEN \
                or p[11] != 2:
            raise BadRequest("not a read of one block")
        if not self.identified or p[5] != self.telemetry_code:
            return self.refuse(1, NOT_INTERROGATED)
        count = min(p[12], 95)
        data = bytes(self.image[:count]) + bytes(max(0, count - IMAGE_SIZE))
        return self.accept(1, bytes([self.telemetry_code]) + self.serial_bytes() + data)

    @handles(2)
    def cmd_identify(self, p):
        if tuple(p) != (39, 2, 3):
            raise BadRequest("not the identification request")
        self.identified = True
        return self.accept(2, bytes([self.telemetry_code]) + self.serial_bytes())

    @handles(4)
    def cmd_write(self, p):
        refusal = self.addressed(p)
        block, data, end = parse_block_write(p, 8, 17)
        if end != len(p):
            raise BadRequest("bytes after the write step")
        if refusal:
            return self.refuse(4, refusal)
        if block != 99 or len(data) > IMAGE_SIZE:
            raise BadRequest("write of block %d with %d bytes" % (block, len(data)))
        self.image[:len(data)] = data
        return self.accept(4)

    @handles(6, interface=True)
    def cmd_stop(self, p):
        # the same code ends a threshold test's temporary program (13, 16, 0)
        if tuple(p) not in ((12, 0, 0), (13, 16, 0)):
            raise BadRequest("neither stop nor the end of a threshold test")
        return self.accept(6)

    @handles(9)
    def cmd_reset(self, p):
        refusal = self.addressed(p)
        if tuple(p[8:]) != (1, 1, 1, 0xF4, 151, 3, 1, 5, 1, 151, 1, 1, 1, 0xF4, 151, 3, 1, 5, 1, 6):
            raise BadRequest("not the reset script")
        if refusal:
            return self.refuse(9, refusal)
        self.image = default_image(self.model)
        self.marker_on = False
        return self.accept(9)

    @handles(10)
    def cmd_reset_check(self, p):
        if len(p) < 6 or tuple(p[:5]) != (39, 2, 3, 5, 1):
            raise BadRequest("no type-only request header")
        if p[5] != self.telemetry_code or (self.check_needs_identity and not self.identified):
            return self.refuse(10, NOT_INTERROGATED)
        return self.accept(10)

    @handles(11)
    def cmd_urgent(self, p):
        if bytes(p) == URGENT_SCRIPT:
            self.image = default_image(self.model)
        else:
            if len(p) < 6 or tuple(p[:5]) != (39, 3, 3, 5, 1):
                raise BadRequest("neither the urgent script nor a type-only write")
            block, data, end = parse_block_write(p, 6, 15)
            if end != len(p) or block != 99 or len(data) > IMAGE_SIZE:
                raise BadRequest("urgent write of block %d with %d bytes" % (block, len(data)))
            if p[5] != self.telemetry_code:
                return self.refuse(11, NOT_INTERROGATED)
            self.image[:len(data)] = data
        self.marker_on = False
        events = [wire_frame(8, bytes([0x4B, 0x10]))] if self.urgent_event else []
        return self.accept(11), events

    @handles(13, interface=True)
    def cmd_iface_battery(self, p):
        if tuple(p) != (0x1C,):
            raise BadRequest("not the battery request")
        return self.accept(13, bytes([self.battery]))

    @handles(14, interface=True)
    def cmd_iface_version(self, p):
        if tuple(p) != (0x0B,):
            raise BadRequest("not the version request")
        model, version, serial = self.version
        return self.accept(14, bytes([model, version, serial >> 8 & 0xFF, serial & 0xFF]))

    @handles(18, interface=True)
    def cmd_stop_confirm(self, p):
        if tuple(p) != (0x0B,):
            raise BadRequest("not the stop confirmation")
        return self.accept(18)

    @handles(20, interface=True)
    def cmd_gain_up(self, p):
        if tuple(p) != (0x2C, 0xF1):
            raise BadRequest("not the gain-up request")
        self.gain = min(2, self.gain + 1)
        return self.accept(20, bytes([self.gain]))

    @handles(21, interface=True)
    def cmd_gain_down(self, p):
        if tuple(p) != (0x2C, 0xF2):
            raise BadRequest("not the gain-down request")
        self.gain = max(0, self.gain - 1)
        return self.accept(21, bytes([self.gain]))

    @handles(0xF5, interface=True)
    def cmd_prn_text(self, p):
        self.printer_current.append({"text": bytes(p).decode("latin-1")})
        return close_frame(0xF5, bytes([0xF5]))

    @handles(0xF6, interface=True)
    def cmd_prn_graph(self, p):
        self.printer_current.append({"graphic": hexs(p)})
        return close_frame(0xF6, bytes([0xF6]))

    @handles(0xF7, interface=True)
    def cmd_prn_end(self, p):
        self.printer_jobs.append(self.printer_current)
        self.printer_current = []
        return None

    # -- the stream -----------------------------------------------------------

    def beat_events(self, beat):
        """Events of one beat: list of (ms from the beat's start, chamber, paced)."""
        fam = MARKER_CODES[marker_family(self.model, self.family)]
        paced = beat % 4 != 3  # every fourth beat is the heart's own
        av = 150 if paced else 170
        if fam[0] is None:
            return [(0.0, "V", paced)]
        return [(0.0, "A", paced), (float(av), "V", paced)]

    def beat_ms(self):
        return 60000.0 / self.rate

    def sample(self, t_ms):
        """ECG sample at time t_ms from the start of the stream."""
        period = self.beat_ms()
        beat = int(t_ms // period)
        value = 0.0
        for b in (beat - 1, beat):
            if b < 0:
                continue
            start = b * period
            for at, chamber, paced in self.beat_events(b):
                dt = t_ms - start - at
                if chamber == "A":
                    value += 10 * math.exp(-((dt - 50) / 25.0) ** 2)
                    if paced and 0 <= dt < SAMPLE_MS:
                        value += 30
                else:
                    if paced and 0 <= dt < SAMPLE_MS:
                        value += 45
                    width = 14.0 if paced else 9.0
                    value += -12 * math.exp(-((dt - 10) / 6.0) ** 2)
                    value += 70 * math.exp(-((dt - 30) / width) ** 2)
                    value += -25 * math.exp(-((dt - 55) / 8.0) ** 2)
                    value += 18 * math.exp(-((dt - 280) / 50.0) ** 2)
        scale = 0.5 + 0.5 * self.gain
        return max(8, min(247, int(round(FLAT_LINE + scale * value))))

    def frame_events(self, k):
        """Marker events inside frame k: list of (ms from stream start, code)."""
        fam = MARKER_CODES[marker_family(self.model, self.family)]
        t0, t1 = k * FRAME_PERIOD * 1000.0, (k + 1) * FRAME_PERIOD * 1000.0
        period = self.beat_ms()
        events = []
        for b in range(max(0, int(t0 // period) - 1), int(t1 // period) + 1):
            for at, chamber, paced in self.beat_events(b):
                t = b * period + at
                if t0 <= t < t1:
                    if chamber == "A":
                        code = fam[0] if paced else fam[1]
                    else:
                        code = fam[2] if paced else fam[3]
                    events.append((t, code))
        return sorted(events)

    def line_frame(self, k):
        """What the interface sends in the k-th stream slot: the stream of the
        pacemaker under the wand, or with none a flat ECG line with markers off."""
        if self.placed is None:
            return self.ecg_frame(k, [FLAT_LINE] * SAMPLES_PER_FRAME) + wire_frame(7, MARKERS_OFF_FRAME)
        return self.stream_frame(k)

    def ecg_frame(self, k, samples):
        """Wire bytes of the k-th ECG frame with these samples (and the escape fault)."""
        samples = list(samples)
        if self.escape_frames > 0:
            self.escape_frames -= 1
            samples[5], samples[6], samples[20] = ESC, END, ESC
        stamp = int(round((k + 1) * FRAME_PERIOD * 1000.0 * STAMP_UNITS_PER_MS)) & 0xFF
        return wire_frame(6, bytes(samples) + bytes([stamp]))

    def stream_frame(self, k):
        """Wire bytes of the k-th ECG frame and the marker frame that follows it."""
        return self.stream_ecg_frame(k) + self.marker_frame(k)

    def stream_ecg_frame(self, k):
        """Wire bytes of the k-th ECG frame of the pacemaker's stream."""
        t0 = k * FRAME_PERIOD * 1000.0
        return self.ecg_frame(k, [self.sample(t0 + i * SAMPLE_MS) for i in range(SAMPLES_PER_FRAME)])

    def marker_frame(self, k):
        """Wire bytes of the marker frame behind the k-th ECG frame."""
        if not self.marker_on:
            return wire_frame(7, MARKERS_OFF_FRAME)
        items = bytearray()
        for t, code in self.frame_events(k):
            items += bytes([0x51, int(round(t * STAMP_UNITS_PER_MS)) & 0xFF, code])
        return wire_frame(7, bytes(items) + b"\x00\x00")

    # -- control ----------------------------------------------------------------

    def add_fault(self, fault_spec):
        kind = fault_spec.get("kind")
        if kind not in FAULT_KINDS:
            raise ValueError("unknown fault kind %r" % kind)
        if kind == "refuse" and "reason" not in fault_spec:
            raise ValueError("a refusal needs a reason")
        if kind == "trailing_event" and fault_spec.get("name") not in EVENTS and "payload" not in fault_spec:
            raise ValueError("a trailing event needs a known name or a payload")
        if kind == "escape":
            self.escape_frames += int(fault_spec.get("frames", 1))
            return
        fault = {k: v for k, v in fault_spec.items() if k != "cmd"}
        for key in ("code", "times", "reason", "at", "skip"):
            if isinstance(fault.get(key), str):
                fault[key] = int(fault[key], 0)  # command line: 241 or 0xF1
            elif fault.get(key) is not None:
                fault[key] = int(fault[key])
        self.faults.append(fault)

    def state(self):
        """The interface's state and the pacemaker's under the wand (its fields null
        with none); extensions add theirs (interface_state, extension_state)."""
        s = {
            "gain": self.gain, "battery": self.battery, "silent": self.silent, "faults": self.faults,
            "under_wand": self.under_wand(), "pacemakers": self.pacemaker_list(),
        }
        for extra in self.call_hooks("interface_state"):
            s.update(extra)
        if self.placed is None:
            s.update({key: None for key in ("model", "family", "telemetry_code", "serial",
                                            "identified", "image", "marker_on", "rate")})
            return s
        with self.acting_on(self.placed):
            s.update({
                "model": self.model, "family": self.family, "telemetry_code": self.telemetry_code,
                "serial": self.serial, "identified": self.identified, "image": hexs(self.image),
                "marker_on": self.marker_on, "rate": self.rate,
            })
            for extra in self.call_hooks("extension_state"):
                s.update(extra)
        return s


def load_extensions(folder=os.path.dirname(os.path.abspath(__file__))):
    """The mixin classes of the extensions beside this file.

    Each sim_ext_*.py module plays one more feature of the interface or the
    pacemaker and names its mixin class EXTENSION. A mixin may define
    handlers (@handles(code)); PACEMAKER_STATE and INTERFACE_STATE, the names
    of the attributes it keeps (every one is one or the other, see BaseWand);
    setup_pacemaker(self) to set up its pacemaker state for each new pacemaker,
    and setup_extension(self) its interface state, once; pacemaker_leaves(self)
    for what a pacemaker drops as it goes away from the wand;
    extension_state(self) and interface_state(self) for what the control
    command "state" adds of the pacemaker under the wand and of the interface;
    pacemaker_summary(self) for what each entry of its "pacemakers" list adds;
    frame_taken(self, ftype), called as the pacemaker under the wand takes a
    frame from the program, after its handler, returning None or a callable
    to run as the reply goes out (see BaseWand.take_reply_actions); and
    control_<name>(self, msg) for control commands of its own, which act
    on the pacemaker under the wand or on the one the message names by
    "serial" (and "model").
    """
    import importlib
    if folder not in sys.path:
        sys.path.insert(0, folder)
    found = []
    for name in sorted(os.listdir(folder)):
        if name.startswith("sim_ext_") and name.endswith(".py"):
            found.append(importlib.import_module(name[:-3]).EXTENSION)
    return found


# The interface and its pacemaker: the base commands and every extension.
Wand = type("Wand", (*load_extensions(), BaseWand), {})


def parse_fault_arg(text):
    """'refuse,code=1,reason=100,times=1' -> the control channel's fault object."""
    parts = [p for p in text.split(",") if p]
    fault_spec = {"kind": parts[0]}
    for p in parts[1:]:
        key, _, value = p.partition("=")
        fault_spec[key] = value
    return fault_spec


# ---------------------------------------------------------------------------
# The pseudo-terminal, the stream's clock and the control channel.

CONTROL_LINES_PER_TURN = 50   # control lines answered before the stream gets its turn again


class ControlClient:
    MAX_BUFFER = 64 << 20      # a client that sends or leaves more is dropped

    def __init__(self, sock):
        self.sock = sock
        self.inbuf = b""
        self.outbuf = bytearray()


class Server:
    MAX_RECORDS = 5000         # frames kept for the control channel
    MAX_PENDING_OUT = 65536    # bytes queued for a reader that does not read

    def __init__(self, wand, link=None, control_port=0, out=sys.stdout):
        self.wand = wand
        self.out = out
        self.open_pty()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", control_port))
        self.listener.listen(4)
        self.listener.setblocking(False)
        self.control_port = self.listener.getsockname()[1]
        self.link = link
        if link:
            # only a symlink (left by an earlier run) is replaced, never a file
            if os.path.islink(link):
                os.unlink(link)
            elif os.path.lexists(link):
                os.close(self.master)
                self.listener.close()
                raise FileExistsError("%s exists and is not a symlink" % link)
            os.symlink(self.pty_name, link)
        self.clients = {}          # fd -> ControlClient
        self.waits = []            # (deadline, client fd, match) of wait_received
        self.deframer = Deframer()
        self.records = collections.deque(maxlen=self.MAX_RECORDS)  # (seq, type, JSON text)
        self.seq = 0
        # (due, chunks, from_pacemaker, actions): output waiting for its delay, and
        # what happens as it goes out (see BaseWand.take_reply_actions)
        self.pending = []
        self.outq = collections.deque()  # (not before, bytes) written strictly in order
        self.connected = False
        self.start = time.monotonic()
        self.exact_stamps = False  # at a real-time priority (see take_real_time_priority)
        self.schedule_start = self.start  # frame k is due at schedule_start + k periods
        self.frame_no = 0
        self.frames_sent = 0
        self.latest_frame = 0.0  # the most a frame has been sent after its time, seconds
        self.silent_until = None
        self.pulled = False
        self.plugs = 0             # pulls and plugs so far: the master changed
        self.pull_on_type = False   # the frame type whose arrival pulls the wand (None: a lone byte)
        self.pull_on_skip = 0       # frames of that type let through first
        self.stalled = False        # the program's output is held on its side of the line
        self.stall_until = None
        self.holding = False        # the device takes the program's bytes and holds them (hold)
        self.hold_until = None
        self.held = bytearray()
        self.reading = True         # the wand reads its line (stop_reading)
        self.filler = 0             # end bytes put on the line to wait there, not yet read
        self.slide = None          # the armed slide of the wand to another pacemaker (slide_on)
        self.arrival = None        # (due, place message): the pacemaker the wand reaches after a gap
        self.noise_byte = DEFAULT_NOISE_BYTE
        self.noise_every_period = False
        self.noise_once = 0        # stray bytes still to go, one behind each of the next slots
        self.noise_sent = 0
        self.running = True

    def open_pty(self):
        self.master, slave = os.openpty()
        tty.setraw(slave)
        self.pty_name = os.ttyname(slave)
        os.close(slave)  # the tty keeps its raw settings while the master is open
        os.set_blocking(self.master, False)

    def announce(self):
        print("PTY %s" % self.pty_name, file=self.out)
        if self.link:
            print("LINK %s" % self.link, file=self.out)
        print("CONTROL %d" % self.control_port, file=self.out)
        print("READY", file=self.out)
        self.out.flush()

    def close(self):
        self.remove_link()
        for client in self.clients.values():
            client.sock.close()
        self.listener.close()
        if self.master is not None:
            os.close(self.master)

    def remove_link(self):
        """Removes the symlink while it still points at this simulator's pseudo-terminal."""
        if self.link and os.path.islink(self.link) and os.readlink(self.link) == self.pty_name:
            os.unlink(self.link)

    # -- unplugging the wand ------------------------------------------------------

    def pull(self):
        """The wand is unplugged: the master closes, so a program holding the
        port sees it hang up (its reads fail), and the device name goes away.
        What the pacemaker holds and runs is kept."""
        if self.pulled:
            return
        self.set_connected(False, time.monotonic())  # takes what the program wrote last
        self.deframer = Deframer()  # the interface goes with its power
        self.remove_link()
        os.close(self.master)
        self.master = None
        self.pulled = True
        # what the device held goes with it
        self.holding = False
        self.hold_until = None
        self.held.clear()
        self.reading = True
        self.filler = 0
        self.plugs += 1

    def plug(self):
        """The wand is back on a new pseudo-terminal; the symlink is made to
        point at it in one step, so a program that opens the name again finds it."""
        if not self.pulled:
            return
        self.open_pty()
        self.pulled = False
        self.plugs += 1
        # a new line takes bytes
        self.stalled = False
        self.stall_until = None
        self.holding = False
        self.hold_until = None
        self.held.clear()
        self.reading = True
        self.filler = 0
        # the interface starts afresh; what the pacemaker runs goes on
        restarted = getattr(self.wand, "interface_restarted", None)
        if restarted:
            restarted()
        if self.link:
            staging = self.link + ".plug"
            if os.path.lexists(staging):
                os.unlink(staging)
            os.symlink(self.pty_name, staging)
            os.replace(staging, self.link)

    def set_stalled(self, on):
        """The wand stops (or goes on) taking the program's bytes: the line's
        output is suspended on the program's side, as flow control holds it,
        so what the program writes waits there; nothing of it is lost. The
        terminal is opened for a moment to say so (never as the controlling
        terminal); a program that holds it open sees no hang-up meanwhile."""
        self.stalled = bool(on)
        if self.master is None:
            return
        fd = os.open(self.pty_name, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            termios.tcflow(fd, termios.TCOOFF if self.stalled else termios.TCOON)
        finally:
            os.close(fd)

    def set_holding(self, on):
        """The device holds the program's bytes (on), or lets what it holds
        reach the wand (off). While it holds, the master is read in packet
        mode, which tells of the program's output flush: what is held then
        goes."""
        on = bool(on)
        if on == self.holding:
            return
        self.holding = on
        if self.master is not None:
            fcntl.ioctl(self.master, termios.TIOCPKT, struct.pack("i", 1 if on else 0))
        if not on:
            held, self.held = bytes(self.held), bytearray()
            if held:
                self.take_port_bytes(held)

    def set_reading(self, on, waiting=0):
        """The wand stops reading its line (off), with `waiting` end bytes put
        on it first, or reads it again (on)."""
        self.reading = bool(on)
        if self.reading or self.master is None or waiting <= 0:
            return
        fd = os.open(self.pty_name, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            self.filler += os.write(fd, bytes([END]) * int(waiting))
        finally:
            os.close(fd)

    def waiting_on_line(self):
        """Bytes the program's side put on the line that the wand has not read."""
        if self.master is None:
            return 0
        return struct.unpack("i", fcntl.ioctl(self.master, termios.FIONREAD, struct.pack("i", 0)))[0]

    def read_master(self):
        """The program's bytes waiting on the master (b"" when none); in packet
        mode a flush of the program's output drops what the device holds."""
        data = os.read(self.master, 4096)
        if self.filler and data and not self.holding:
            # the end bytes put on the line are thrown away unseen
            skip = 0
            while skip < len(data) and skip < self.filler and data[skip] == END:
                skip += 1
            self.filler = self.filler - skip if skip == len(data) else 0
            data = data[skip:]
        if not self.holding or not data:
            return data
        if data[0] != termios.TIOCPKT_DATA:
            if data[0] & termios.TIOCPKT_FLUSHWRITE:
                self.held.clear()
            return b""
        self.held += data[1:]
        return b""

    # -- moving the wand over another pacemaker --------------------------------

    def move_wand(self, msg, gap_ms=0):
        """The wand moves over the pacemaker a place message names (or none):
        at once, or after `gap_ms` over no pacemaker. A reply the pacemaker
        that went away had yet to send is lost with it. Answers as "place",
        with "arriving" while the gap lasts."""
        gap = max(0.0, float(gap_ms or 0)) / 1000.0
        if msg.get("none"):
            target = None
        elif "model" in msg:
            target = self.wand.place_target(msg["model"], msg.get("serial"))
        else:
            raise ValueError("place needs a model code, or none")
        self.arrival = None
        now_msg = msg if gap == 0 or target is None else {"none": True}
        answer, changed = self.wand.place_command(now_msg)
        if changed:
            self.drop_pending(lambda p: p[2])
        if now_msg is not msg:
            self.arrival = (time.monotonic() + gap, {"model": target[0], "serial": target[1]})
            answer["created"] = self.wand.find_pacemaker(target[1], target[0]) is None
        answer["arriving"] = self.arrival_state()
        return answer

    def slide_wand(self, slide):
        """A slide that was armed (slide_on) takes place."""
        self.move_wand(slide["place"], slide["gap_ms"])

    def arrival_state(self):
        if self.arrival is None:
            return None
        due, msg = self.arrival
        return dict(msg, in_ms=round(max(0.0, due - time.monotonic()) * 1000.0, 1))

    def arm_slide(self, msg):
        """The control command "slide_on": arms (or takes back) the slide; returns what is armed."""
        if msg.get("off"):
            self.slide = None
            return None
        self.slide = self.parse_slide(msg)
        return self.slide_state()

    def parse_slide(self, msg):
        """A slide as "slide_on" describes it (its "then" one too), checked."""
        if "type" not in msg:
            raise ValueError("slide_on needs the frame type (null: the lone byte)")
        when = msg.get("when", "before_reply")
        if when not in ("before_reply", "after_reply"):
            raise ValueError("when is before_reply or after_reply")
        to = msg.get("to")
        if to == "none":
            place = {"none": True}
        elif isinstance(to, dict) and "model" in to:
            model, serial = self.wand.place_target(to["model"], to.get("serial"))
            place = {"model": model, "serial": serial}
        else:
            raise ValueError('to is {"model": M, "serial": S} or "none"')
        ftype = msg["type"]
        slide = {"type": None if ftype is None else int(ftype), "place": place, "when": when,
                 "skip": max(0, int(msg.get("skip", 0))),
                 "gap_ms": max(0.0, float(msg.get("gap_ms", 0)))}
        if msg.get("slot_behind"):
            if slide["gap_ms"] > 0:
                raise ValueError("slot_behind goes with no gap")
            slide["slot_behind"] = True
        if msg.get("own_slot_behind"):
            if when != "after_reply" or slide["gap_ms"] > 0:
                raise ValueError("own_slot_behind goes with after_reply and no gap")
            slide["own_slot_behind"] = True
        if msg.get("slot_first"):
            if when == "before_reply" and slide["gap_ms"] > 0:
                raise ValueError("slot_first needs a pacemaker to take the frame: no gap before_reply")
            slide["slot_first"] = True
        if msg.get("at_once"):
            slide["at_once"] = True
        if msg.get("then") is not None:
            slide["then"] = self.parse_slide(msg["then"])
        return slide

    def slide_state(self, slide=None):
        slide = self.slide if slide is None else slide
        if slide is None:
            return None
        s = dict(slide)
        place = s.pop("place")
        s["to"] = "none" if place.get("none") else dict(place)
        if "then" in s:
            s["then"] = self.slide_state(s["then"])
        return s

    def slide_fires(self, ftype):
        """The armed slide when this frame is the one it waits for (it is used up), else None."""
        if self.slide is None or ftype != self.slide["type"]:
            return None
        if self.slide["skip"] > 0:
            self.slide["skip"] -= 1
            return None
        slide, self.slide = self.slide, self.slide.get("then")
        return slide

    def slide_behind_reply(self, slide):
        """A slide that follows a reply: the wand slides, and with slot_behind
        the new pacemaker's stream slot goes right behind the reply, in the
        same write (a slot out of the schedule, which goes on as before); with
        own_slot_behind the slot of the pacemaker that replied goes ahead of
        it, before the slide."""
        behind = self.wand.line_frame(self.frame_no) if slide.get("own_slot_behind") else b""
        self.slide_wand(slide)
        if slide.get("slot_behind"):
            behind += self.wand.line_frame(self.frame_no)
        return behind

    def run_actions(self, actions):
        """Runs what happens as a reply goes out; returns the bytes that go right behind it."""
        behind = b""
        for action in actions:
            behind += action() or b""
        return behind

    def drop_pending(self, which=lambda p: True):
        """Drops the output waiting that `which` picks; what was to happen as
        it went out happens all the same."""
        dropped = [p for p in self.pending if which(p)]
        self.pending = [p for p in self.pending if not which(p)]
        for p in dropped:
            self.run_actions(p[3])

    # -- the port -------------------------------------------------------------

    def client_present(self):
        """True while a program holds the port open (no hang-up on the master)."""
        if self.master is None:
            return False
        p = select.poll()
        p.register(self.master, 0)
        return not any(ev & select.POLLHUP for _, ev in p.poll(0))

    def read_port(self):
        try:
            data = self.read_master()
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            self.set_connected(False, time.monotonic())
            return
        if data:
            self.take_port_bytes(data)

    def drain_port(self):
        """Takes what the program wrote before it closed the port: the bytes
        stay readable on the master after the hang-up (a closing frame written
        just before the close must not be lost). A wand that does not read
        leaves them waiting."""
        if not self.reading:
            return
        for _ in range(64):
            try:
                data = self.read_master()
            except OSError:
                return
            if not data:
                return
            self.take_port_bytes(data)

    def take_port_bytes(self, data):
        now = time.monotonic()
        pull_now = False
        for raw, body in self.deframer.feed(data):
            ftype, payload, crc_ok, note = parse_frame(body)
            pull_now = self.pull_on_type is not False and ftype == self.pull_on_type
            if pull_now and self.pull_on_skip > 0:
                self.pull_on_skip -= 1
                pull_now = False
            slide = None if pull_now else self.slide_fires(ftype)
            if slide is not None and slide["when"] == "before_reply":
                self.slide_wand(slide)
                note = (note + "; the wand slid before it arrived").strip("; ")
            under = self.wand.placed.serial if self.wand.placed is not None else None
            if pull_now:
                # pulled as this frame arrives: it never reaches the interface
                info, out = {"handled": False, "reply": None, "note": "pulled on arrival"}, []
            elif ftype is not None:
                info, out = self.wand.receive(ftype, payload, crc_ok)
            else:
                info, out = {"handled": False, "reply": None, "note": "empty"}, []
            self.seq += 1
            rec = {
                "seq": self.seq, "time": round(now - self.start, 4), "type": ftype,
                "name": COMMAND_NAMES.get(ftype, ""), "payload": hexs(payload),
                "crc_ok": crc_ok, "wire": hexs(raw), "under": under,
            }
            rec.update(info)
            if note:
                rec["note"] = (note + "; " + rec["note"]).strip("; ")
            self.records.append((self.seq, ftype, json.dumps(rec)))
            if pull_now:
                self.pull_on_type = False
                break
            actions = self.wand.take_reply_actions()
            if slide is not None and slide["when"] == "after_reply":
                info["note"] = (info["note"] + "; the wand slides behind the reply").strip("; ")
                actions.append(lambda slide=slide: self.slide_behind_reply(slide))
            elif slide is not None and slide.get("slot_behind"):
                # the new pacemaker's slot right behind its own reply
                actions.append(lambda: self.wand.line_frame(self.frame_no))
            if slide is not None and slide.get("slot_first") and self.connected and not self.wand.silent:
                # a slot out of the schedule, of the pacemaker that has just taken the frame
                self.queue(self.wand.line_frame(self.frame_no))
            if out and slide is not None and slide.get("at_once"):
                self.send_reply(now, out, actions)
            elif out:
                self.pending.append((now + out[0][0], out, not self.wand.is_interface_command(ftype),
                                     actions))
            else:
                self.run_actions(actions)
        if pull_now:
            self.pull()

    def queue(self, data, not_before=0.0):
        if sum(len(d) for _, d in self.outq) + len(data) > self.MAX_PENDING_OUT:
            return  # nobody reads: the wand's bytes are lost, as on a real line
        self.outq.append((not_before, data))

    def flush_port(self, now):
        while self.outq and self.outq[0][0] <= now:
            not_before, data = self.outq[0]
            try:
                n = os.write(self.master, data)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                self.outq.clear()
                return
            if n < len(data):
                self.outq[0] = (not_before, data[n:])
                return
            self.outq.popleft()

    def set_connected(self, present, now):
        if present == self.connected:
            return
        if not present:
            self.drain_port()
        self.connected = present
        if present:
            # a program has just opened the port: the next frame goes out now,
            # as from a wand that was streaming all along
            self.schedule_start = now - self.frame_no * FRAME_PERIOD - 1e-6
        else:
            # The wand reads on: a part of a frame the program left on the line
            # is read on with whatever the program sends once it opens the port
            # again (only a pull starts the wand's reading afresh).
            self.outq.clear()
            self.drop_pending()

    # -- the clock --------------------------------------------------------------

    def tick(self, now):
        """Sends every stream frame and reply that is due."""
        self.set_connected(self.client_present(), now)
        if self.stall_until is not None and now >= self.stall_until:
            self.stall_until = None
            self.set_stalled(False)
        if self.hold_until is not None and now >= self.hold_until:
            self.hold_until = None
            self.set_holding(False)
        if self.silent_until is not None and now >= self.silent_until:
            self.wand.silent = False
            self.silent_until = None
        if self.arrival is not None and now >= self.arrival[0]:
            place, self.arrival = self.arrival[1], None
            self.move_wand(place)
        # Frames follow a fixed schedule from the start, so delays never add up;
        # after a stall the missed frames are skipped rather than sent in a burst.
        due_frame = int((now - self.schedule_start) / FRAME_PERIOD)
        if due_frame - self.frame_no > 5:
            self.frame_no = due_frame
        while self.frame_no <= due_frame:
            if self.connected and not self.wand.silent:
                self.queue(self.wand.line_frame(self.frame_no))
                self.frames_sent += 1
                if self.noise_every_period or self.noise_once > 0:
                    # a stray byte behind the slot, between it and the next frame
                    self.queue(bytes([self.noise_byte]))
                    self.noise_once = max(0, self.noise_once - 1)
                    self.noise_sent += 1
                late = now - (self.schedule_start + self.frame_no * FRAME_PERIOD)
                self.latest_frame = max(self.latest_frame, late)
            self.frame_no += 1
        due_now = [p for p in self.pending if p[0] <= now]
        self.pending = [p for p in self.pending if p[0] > now]
        for due, chunks, _, actions in due_now:
            self.send_reply(due, chunks, actions)
        if self.connected:
            self.flush_port(now)

    def send_reply(self, due, chunks, actions):
        """Queues a reply that is due, and what is to happen as it goes out."""
        sent = self.connected and not self.wand.silent
        if sent:
            # later chunks keep their pauses; the stream queues behind them,
            # so a frame never lands inside a reply that was split
            at = due
            for i, (gap, data) in enumerate(chunks):
                at += gap if i else 0.0
                self.queue(data, at)
        behind = self.run_actions(actions)
        if behind and sent and self.outq:
            # right behind the reply, in the same write
            not_before, data = self.outq[-1]
            self.outq[-1] = (not_before, data + behind)

    def next_deadline(self, now):
        deadline = self.schedule_start + self.frame_no * FRAME_PERIOD
        for due, _, _, _ in self.pending:
            deadline = min(deadline, due)
        if self.arrival is not None:
            deadline = min(deadline, self.arrival[0])
        if self.outq:
            deadline = min(deadline, max(now, self.outq[0][0]))
        for wdl, _, _ in self.waits:
            deadline = min(deadline, wdl)
        if self.silent_until is not None:
            deadline = min(deadline, self.silent_until)
        if self.stall_until is not None:
            deadline = min(deadline, self.stall_until)
        if self.hold_until is not None:
            deadline = min(deadline, self.hold_until)
        return deadline

    # -- control channel ------------------------------------------------------

    def accept_client(self):
        try:
            sock, _ = self.listener.accept()
        except BlockingIOError:
            return
        sock.setblocking(False)
        self.clients[sock.fileno()] = ControlClient(sock)

    def drop_client(self, fd):
        client = self.clients.pop(fd)
        self.waits = [w for w in self.waits if w[1] != fd]
        client.sock.close()

    def read_client(self, fd):
        client = self.clients[fd]
        try:
            data = client.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data or len(client.inbuf) + len(data) > ControlClient.MAX_BUFFER:
            self.drop_client(fd)
            return
        client.inbuf += data
        self.serve_client(fd)

    def serve_client(self, fd):
        """Answers the client's complete lines, a few at a time: a client that
        floods the channel must never hold back the stream."""
        client = self.clients[fd]
        for _ in range(CONTROL_LINES_PER_TURN):
            if fd not in self.clients or b"\n" not in client.inbuf:
                return
            line, client.inbuf = client.inbuf.split(b"\n", 1)
            if line.strip():
                self.handle_command(fd, line)

    def clients_waiting(self):
        return [fd for fd, c in self.clients.items() if b"\n" in c.inbuf]

    def reply(self, fd, obj):
        """Queues one answer; it goes out as the client takes it, never stalling the stream."""
        client = self.clients.get(fd)
        if client is None:
            return
        frames = obj.pop("frames", None)
        text = json.dumps(obj)
        if frames is not None:  # records are kept as JSON text already
            text = '{"frames": [%s]%s%s' % (",".join(frames), ", " if obj else "", text[1:])
        client.outbuf += (text + "\n").encode()
        if len(client.outbuf) > ControlClient.MAX_BUFFER:
            self.drop_client(fd)
        else:
            self.write_client(fd)

    def write_client(self, fd):
        client = self.clients[fd]
        try:
            n = client.sock.send(client.outbuf)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            self.drop_client(fd)
            return
        del client.outbuf[:n]

    def frames_since(self, since, ftype=None):
        """JSON texts of the recorded frames after `since`, of one type or all."""
        found = []
        for seq, rtype, text in reversed(self.records):
            if seq <= since:
                break
            if ftype is None or rtype == ftype:
                found.append(text)
        found.reverse()
        return found

    def handle_command(self, fd, line):
        try:
            msg = json.loads(line)
            result = self.command(fd, msg)
        except Exception as e:  # a bad control line is answered, never fatal
            self.reply(fd, {"ok": False, "error": str(e)})
            return
        if result is not None:
            result["ok"] = True
            self.reply(fd, result)

    def command(self, fd, msg):
        cmd = msg.get("cmd")
        w = self.wand
        if cmd == "ping":
            return {}
        if cmd == "state":
            s = w.state()
            s.update({"pty": self.pty_name, "connected": self.connected, "pulled": self.pulled,
                      "noise": self.noise_state(),
                      "frames_sent": self.frames_sent, "last_seq": self.seq,
                      "latest_frame_ms": round(self.latest_frame * 1000, 1),
                      "uptime": round(time.monotonic() - self.start, 3),
                      "exact_stamps": self.exact_stamps,
                      "slide_on": self.slide_state(), "arriving": self.arrival_state(),
                      "stalled": self.stalled, "holding": self.holding, "held": len(self.held),
                      "reading": self.reading, "waiting": self.waiting_on_line()})
            return s
        if cmd == "received":
            since = int(msg.get("since", 0))
            frames = self.frames_since(since, msg.get("type"))
            return {"frames": frames, "last_seq": self.seq}
        if cmd == "wait_received":
            since = int(msg.get("since", 0))
            match = (since, msg.get("type"))
            found = self.frames_since(*match)
            if found:
                return {"frames": found, "last_seq": self.seq}
            deadline = time.monotonic() + float(msg.get("timeout", 2.0))
            self.waits.append((deadline, fd, match))
            return None
        if cmd == "clear_received":
            self.records.clear()
            return {"last_seq": self.seq}
        if cmd == "fault":
            w.add_fault(msg)
            return {"faults": w.faults}
        if cmd == "clear_faults":
            w.faults = []
            w.escape_frames = 0
            return {}
        if cmd == "silent":
            w.silent = bool(msg.get("on", True))
            self.silent_until = time.monotonic() + float(msg["seconds"]) \
                if w.silent and msg.get("seconds") is not None else None
            if w.silent:
                self.outq.clear()
                self.drop_pending()
            return {"silent": w.silent}
        if cmd == "event":
            payload = unhex(EVENTS[msg["name"]] if "name" in msg else msg["payload"])
            self.pending.append((time.monotonic(), [(0.0, wire_frame(8, payload))], False, []))
            return {}
        if cmd == "inject":
            self.pending.append((time.monotonic(), [(0.0, unhex(msg["hex"]))], False, []))
            return {}
        if cmd == "set":
            if "image" in msg:
                image = unhex(msg["image"])
                if len(image) > IMAGE_SIZE:
                    raise ValueError("an image holds at most %d bytes" % IMAGE_SIZE)
                w.image[:len(image)] = image
            for key in ("identified", "marker_on", "marker_off_event", "urgent_event", "check_needs_identity"):
                if key in msg:
                    setattr(w, key, bool(msg[key]))
            for key in ("battery", "gain", "serial", "telemetry_code", "rate"):
                if key in msg:
                    setattr(w, key, int(msg[key]))
            return w.state()
        if cmd == "printer":
            return {"jobs": w.printer_jobs, "current": w.printer_current}
        if cmd == "place":
            return self.move_wand(msg, msg.get("gap_ms", 0))
        if cmd == "pull":
            self.pull()
            return {"pulled": True}
        if cmd == "pull_on":
            self.pull_on_type = False if msg.get("off") else msg.get("type")
            if self.pull_on_type is not None and self.pull_on_type is not False:
                self.pull_on_type = int(self.pull_on_type)
            self.pull_on_skip = max(0, int(msg.get("skip", 0)))
            return {"pull_on": self.pull_on_type, "skip": self.pull_on_skip}
        if cmd == "stall":
            on = bool(msg.get("on", True))
            self.stall_until = time.monotonic() + float(msg["seconds"]) \
                if on and msg.get("seconds") is not None else None
            self.set_stalled(on)
            return {"stalled": self.stalled}
        if cmd == "stop_reading":
            self.set_reading(not msg.get("on", True), int(msg.get("waiting", 0)))
            return {"reading": self.reading, "waiting": self.waiting_on_line()}
        if cmd == "hold":
            on = bool(msg.get("on", True))
            self.hold_until = time.monotonic() + float(msg["seconds"]) \
                if on and msg.get("seconds") is not None else None
            self.set_holding(on)
            return {"holding": self.holding}
        if cmd == "slide_on":
            return {"slide_on": self.arm_slide(msg)}
        if cmd == "plug":
            self.plug()
            return {"pulled": False, "pty": self.pty_name}
        if cmd == "noise":
            if "byte" in msg:
                byte = unhex(str(msg["byte"]))
                if len(byte) != 1:
                    raise ValueError("a noise byte is one byte, as two hex digits")
                self.noise_byte = byte[0]
            if "every_period" in msg:
                self.noise_every_period = bool(msg["every_period"])
            if msg.get("once"):
                self.noise_once += 1
            return {"noise": self.noise_state()}
        if cmd == "quit":
            self.running = False
            return {}
        control = getattr(w, "control_" + str(cmd), None)
        if control is not None:
            if "serial" in msg:  # a pacemaker named, wherever it is
                with w.acting_on(w.pacemaker_named(msg)):
                    return control(msg)
            return control(msg)
        raise ValueError("unknown command %r" % cmd)

    def noise_state(self):
        return {"every_period": self.noise_every_period, "byte": "%02X" % self.noise_byte,
                "once_pending": self.noise_once, "sent": self.noise_sent}

    def settle_waits(self, now):
        keep = []
        for deadline, fd, match in self.waits:
            found = self.frames_since(*match)
            if found or now >= deadline:
                self.reply(fd, {"ok": bool(found), "frames": found, "last_seq": self.seq,
                                **({} if found else {"error": "timeout"})})
            else:
                keep.append((deadline, fd, match))
        self.waits = keep

    # -- main loop ----------------------------------------------------------------

    def run(self):
        plugs = None
        # a test that started the simulator and died (a sanitizer's abort)
        # must not leave it running, holding the test runner's output open
        parent = os.getppid()
        while self.running:
            if os.getppid() != parent:
                break
            if plugs != self.plugs:
                # the master was closed or replaced (pull, plug): its number may
                # since belong to another descriptor, so polling starts afresh
                poller = select.poll()
                poller.register(self.listener, select.POLLIN)
                registered = set()
                port_registered = False
                plugs = self.plugs
            now = time.monotonic()
            self.tick(now)
            self.settle_waits(now)
            # the port is polled only while a program holds it open: a master
            # without a reader reports a hang-up at once and would spin the loop
            want_port = self.connected
            if want_port != port_registered:
                if want_port:
                    poller.register(self.master, select.POLLIN)
                else:
                    poller.unregister(self.master)
                port_registered = want_port
            if port_registered:
                # POLLOUT only for bytes that are due, or a split reply would spin the loop
                due = self.outq and self.outq[0][0] <= now
                poller.modify(self.master, (select.POLLIN if self.reading else 0) | (select.POLLOUT if due else 0))
            for fd in list(registered):
                if fd not in self.clients:
                    poller.unregister(fd)
                    registered.discard(fd)
            for fd, client in self.clients.items():
                events = select.POLLIN | (select.POLLOUT if client.outbuf else 0)
                if fd in registered:
                    poller.modify(fd, events)
                else:
                    poller.register(fd, events)
                    registered.add(fd)
            timeout = max(0.0, self.next_deadline(now) - time.monotonic())
            # lines left over from a flood are answered on the next turns
            waiting = self.clients_waiting()
            for fd in waiting:
                self.serve_client(fd)
            if self.clients_waiting():
                timeout = 0.0
            # while nobody holds the port, look for one every few milliseconds
            if not self.connected:
                timeout = min(timeout, PORT_LOOK_INTERVAL)
            for fd, ev in poller.poll(timeout * 1000.0):
                if fd == self.listener.fileno():
                    self.accept_client()
                elif fd == self.master:
                    if ev & select.POLLIN:
                        self.read_port()
                    if ev & (select.POLLHUP | select.POLLERR):
                        self.set_connected(False, time.monotonic())
                elif fd in self.clients:
                    if ev & select.POLLOUT:
                        self.write_client(fd)
                    if fd in self.clients and ev & (select.POLLIN | select.POLLHUP | select.POLLERR):
                        self.read_client(fd)


def take_real_time_priority():
    """A pause between two frames is measured by the stamps of their reads;
    on a loaded machine an ordinary process may be woken milliseconds after
    the first frame's bytes came, and the pause would look shorter than it
    was. At a real-time priority the simulator runs as soon as bytes come.
    False where the system does not allow it."""
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
        return True
    except (AttributeError, OSError):
        return False


def main(argv=None):
    ap = argparse.ArgumentParser(description="Wand simulator on a pseudo-terminal.")
    ap.add_argument("--link", help="symlink to create for the pseudo-terminal")
    ap.add_argument("--control-port", type=int, default=0, help="TCP port on 127.0.0.1 (0: any)")
    ap.add_argument("--model", type=int, default=25, choices=sorted(MODELS), metavar="CODE",
                    help="model code of the pacemaker: %s" % ", ".join(str(m) for m in sorted(MODELS)))
    ap.add_argument("--telemetry-code", type=int, help="telemetry code it reports instead")
    ap.add_argument("--serial", type=int, help="serial number it reports instead")
    ap.add_argument("--rate", type=int, default=70, help="heart rate in beats per minute")
    ap.add_argument("--reply-delay-ms", type=float, default=40.0,
                    help="time the pacemaker takes to answer")
    ap.add_argument("--identified", action="store_true", help="answer reads without identification")
    ap.add_argument("--marker-off-event", action="store_true",
                    help="also send the event frame 08 02 28 11 after marker off")
    ap.add_argument("--urgent-event", action="store_true",
                    help="also send the event frame 08 02 4B 10 after urgent programming")
    ap.add_argument("--silent", action="store_true", help="start silent")
    ap.add_argument("--fault", action="append", default=[], metavar="FAULT",
                    help="kind,key=value,... as the control channel's fault command")
    ap.add_argument("--exact-stamps", action="store_true",
                    help="run at a real-time priority where the system allows it, so the "
                         "time stamps of what it reads stay exact on a loaded machine")
    args = ap.parse_args(argv)
    exact_stamps = args.exact_stamps and take_real_time_priority()
    wand = Wand(model=args.model, telemetry_code=args.telemetry_code, serial=args.serial,
                rate=args.rate, reply_delay=args.reply_delay_ms / 1000.0)
    wand.identified = args.identified
    wand.marker_off_event = args.marker_off_event
    wand.urgent_event = args.urgent_event
    wand.silent = args.silent
    for fault_spec in args.fault:
        wand.add_fault(parse_fault_arg(fault_spec))
    try:
        server = Server(wand, link=args.link, control_port=args.control_port)
    except OSError as e:
        print("wand_sim: %s" % e, file=sys.stderr)
        return 2
    signal.signal(signal.SIGTERM, lambda *_: setattr(server, "running", False))
    signal.signal(signal.SIGINT, lambda *_: setattr(server, "running", False))
    server.exact_stamps = exact_stamps
    server.announce()
    try:
        server.run()
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
