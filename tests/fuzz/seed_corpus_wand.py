#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets fed by the wand: what the wand
simulator answers to the requests of its own self-tests, its ECG and marker
stream and its event frames, each laid out as the target reads its input (the
leading bytes that choose a model, a count or an echo, then the bytes as they
come off the line or as extraction leaves them in RxBuf). The targets whose
input the program writes get theirs from fuzz_seed_corpus (seed_corpus.cpp).

    tests/fuzz/seed_corpus_wand.py tests/fuzz/corpus

writes tests/fuzz/corpus/<target>/<seed> again; the output is the same on
every run. Python 3 standard library only.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sim"))

import wand_sim as ws  # noqa: E402
import test_sim_clock as clock  # noqa: E402
import test_sim_ecg as ecg  # noqa: E402
import test_sim_impedance as impedance  # noqa: E402
import test_sim_implant_data as implant  # noqa: E402
import test_sim_statistics as statistics  # noqa: E402
import test_sim_temporary as temporary  # noqa: E402
import test_sim_threshold as threshold  # noqa: E402
import test_wand_sim as base  # noqa: E402


def identified(model, **kw):
    wand = ws.Wand(model=model, **kw)
    wand.identified = True
    return wand


def answer(wand, ftype, payload):
    """The wire bytes the wand answers a request with."""
    _, chunks = wand.receive(ftype, bytes(payload), True)
    return b"".join(data for _, data in chunks)


def extracted(wire):
    """The bytes as extraction leaves them in RxBuf: escapes undone, end bytes kept."""
    out = bytearray()
    escaped = False
    for b in wire:
        if b == 0x5C and not escaped:
            escaped = True
            continue
        escaped = False
        out.append(b)
    return bytes(out)


def stream(wand, frames, first=0):
    return b"".join(wand.stream_frame(k) for k in range(first, first + frames))


def event(name):
    return ws.wire_frame(8, ws.unhex(ws.EVENTS[name]))


class Corpus:
    def __init__(self, root):
        self.root = root

    def put(self, target, name, data):
        folder = os.path.join(self.root, target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes(data))


def replies(c):
    """Interrogation, writes and refusals: extraction and the answer scan."""
    seeds = {}
    for model in (2, 12, 25, 28):
        wand = identified(model)
        tc = ws.MODELS[model][0]
        seeds["read_%d" % model] = (1, answer(wand, 1, base.read_request(tc)))
    wand = ws.Wand(model=28)
    seeds["identify"] = (2, answer(wand, 2, [39, 2, 3]))
    wand = identified(12)
    tc, _, serial = ws.MODELS[12]
    seeds["write_12"] = (4, answer(wand, 4, base.addressed(tc, serial) + base.block_write(bytes(16))))
    seeds["refused"] = (4, answer(ws.Wand(model=12), 4, base.addressed(tc, serial) + base.block_write(bytes(16))))
    # A frame still in progress ahead of the acceptance, and a battery reply of another length.
    wand = identified(12)
    wand.add_fault({"kind": "progress_before", "code": 4, "data": "5C FF"})
    seeds["write_12_in_progress"] = (4, answer(wand, 4, base.addressed(tc, serial) + base.block_write(bytes(16))))
    wand = identified(25)
    wand.add_fault({"kind": "resize", "code": 13, "add": "00"})
    seeds["battery_longer"] = (13, answer(wand, 13, [0x1C]))
    for name, (echo, wire) in sorted(seeds.items()):
        # Noted count, echo looked for and scan bound, then the bytes read.
        c.put("extract_fuzz", name, bytes([min(255, (len(wire) + 64) // 2), echo, 100]) + wire)
    # A reply with the stream around it and an event behind it.
    wand = identified(28)
    around = stream(wand, 2) + seeds["read_28"][1] + event("interrogate") + stream(wand, 1, 2)
    c.put("extract_fuzz", "read_28_in_stream", bytes([min(255, (len(around) + 64) // 2), 1, 100]) + around)
    c.put("held_events_fuzz", "reply_then_events", seeds["read_28"][1] + event("urgent_ok") + event("marker_off"))
    c.put("held_events_fuzz", "events_in_stream", stream(wand, 1) + event("program") + stream(wand, 1, 1)
          + event("comm_lost"))


def stream_seeds(c):
    """The live stream: ECG and marker frames, with and without markers, and events."""
    for model, script in ((28, ecg.LONG_4), (25, ecg.SHORT), (12, ecg.LONG_4)):
        wand = identified(model)
        plain = stream(wand, 3)
        answer(wand, 17, ecg.on_request(model, script))
        marked = stream(wand, 6, 3)
        c.put("receive_fuzz", "stream_%d" % model, plain + marked)
        # Model, modes, bi-ventricular flag and image bytes, then the stream as the strip reads it.
        c.put("ecg_frame_fuzz", "markers_%d" % model, bytes([model, 8, 0x10, 0x28]) + extracted(marked))
        # Model row, bi-ventricular flag and modes, mode caption and chamber, then the stream.
        rows = [2, 5, 9, 11, 12, 13, 16, 19, 21, 24, 25, 28, 30]
        first = next(b for b in range(0x40, 0x80) if rows[b % len(rows)] == model)  # an ECG frame start put in front
        c.put("threshold_marker_fuzz", "markers_%d" % model, bytes([first, 16, 2]) + extracted(marked))
    wand = identified(28)
    c.put("receive_fuzz", "events", stream(wand, 1) + event("interrogate") + event("urgent_error")
          + stream(wand, 1, 1) + event("marker_off"))


def impedance_seeds(c):
    cases = ((28, impedance.A + " " + impedance.V + " 53 02 02", 8),
             (25, impedance.RATE_RESPONSIVE, 0),
             (12, impedance.OLDER_DUAL, 8),
             (2, impedance.OLDER_SINGLE, 0))
    for model, script, mode in cases:
        rx = extracted(answer(identified(model), 100, impedance.request(model, script)))
        # Model, mode, flags, mode byte and field, extracted count (+20), then RxBuf.
        c.put("impedance_reply_fuzz", "model_%d" % model, bytes([model, mode, 0, 0x46, mode, len(rx) + 20]) + rx)


def implant_and_clock_seeds(c):
    wand = identified(21)
    for block, data in ((219, implant.PATIENT), (220, bytes(range(1, 18)))):
        answer(wand, 4, implant.write_block(wand, block, data))
    wire = answer(wand, 1, implant.read_block(wand, 216))
    # Echo choice and noted count, then the bytes read.
    c.put("implant_data_reply_fuzz", "read_patient", bytes([0, len(wire)]) + wire)
    wire = answer(wand, 98, clock.read_clock(wand))
    c.put("implant_data_reply_fuzz", "read_clock", bytes([0, len(wire)]) + wire)


def request_of(helper, method):
    """The request a helper of the statistics self-test sends, as (type, payload)."""
    sent = []
    helper.send = lambda ftype, payload: sent.append((ftype, payload)) or []
    getattr(helper, method)()
    return sent[0]


def statistics_seeds(c):
    for model, read in ((12, "read_dual"), (25, "read_long"), (3, "read_short")):
        pm = statistics.Pacemaker(model)
        pm.wand.control_stat_set({"counters": statistics.COUNTERS})
        ftype, payload = request_of(pm, read)
        c.put("stat_reply_fuzz", "%s_%d" % (read, model), extracted(answer(pm.wand, ftype, payload)))
    pm = statistics.Pacemaker(28)
    for page in sorted(statistics.PAGES)[:3]:
        block, size = statistics.PAGES[page]
        wire = answer(pm.wand, 7, pm.header + [1, 1, 1, 0xF4, block, 2, size])
        c.put("stat_reply_fuzz", "page_%d" % page, extracted(wire))
    c.put("stat_reply_fuzz", "reset", extracted(answer(pm.wand, *request_of(pm, "reset"))))


def threshold_seeds(c):
    models = [5, 12, 16, 21, 25, 28, 2, 9, 11]
    for model, family, count in ((12, "DR", 15), (28, "N", 24), (25, "SR", 11)):
        wand = ws.Wand(model=model, telemetry_code=threshold.TC, serial=threshold.SERIAL)
        wand.identified = True
        rounds = []
        for ftype, payload in ((27, threshold.first_step(family, bytes(range(0x10, 0x10 + count)))),
                               (6, [12, 0, 0]),
                               (27, threshold.step(family, {"DR": 45, "N": 26, "SR": 23}[family], 5)),
                               (6, [13, 16, 0])):
            rx = extracted(answer(wand, ftype, payload))
            rounds.append(bytes([len(rx)]) + rx)
        # Model row and what is tested, then rounds of a length byte and the replies extracted.
        c.put("threshold_reply_fuzz", "steps_%d" % model, bytes([models.index(model), 0]) + b"".join(rounds))


def temporary_seeds(c):
    def reads(wire):
        """Op 7 reads of up to 31 bytes."""
        out = bytearray()
        for at in range(0, len(wire), 31):
            piece = wire[at:at + 31]
            out += bytes([7 + 8 * len(piece)]) + piece
        return bytes(out)

    wand = temporary.identified(28)
    started = answer(wand, 25, temporary.start_payload(wand, 159))
    during = stream(wand, 3)
    ended = answer(wand, 26, [12, 0, 0])
    after = stream(wand, 2, 3)
    # Program pressed, the wand's reads, the user's end and the pause over.
    c.put("temporary_status_fuzz", "start_run_end",
          bytes([0]) + reads(started + during) + bytes([4]) + reads(ended) + bytes([2]) + reads(after))
    wand = temporary.identified(25)
    c.put("temporary_status_fuzz", "refused_start",
          bytes([0]) + reads(answer(wand, 25, temporary.start_payload(wand, 48)[:-1])) + bytes([5]))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: %s CORPUS_ROOT\n" % argv[0])
        return 2
    c = Corpus(argv[1])
    replies(c)
    stream_seeds(c)
    impedance_seeds(c)
    implant_and_clock_seeds(c)
    statistics_seeds(c)
    threshold_seeds(c)
    temporary_seeds(c)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
