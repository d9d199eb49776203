#!/usr/bin/env python3
"""Long run of the wand simulator: memory growth and the pace of its frames.

Usage: tests/sim/soak_wand_sim.py [SECONDS [COMMANDS_PER_SECOND]]   (600, 10)

Starts the simulator, holds its port open like the program does, sends
commands (ten a second unless told otherwise; now and then it reads the whole
frame record over the control channel), and timestamps every ECG frame on
arrival. At the end it prints the simulator's resident memory over the run,
the mean frame period, how far frames lay from a 99 ms schedule, and how late
the simulator itself sent its latest frame. Not part of the test suite: it
takes minutes.
"""

import json
import os
import select
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wand_sim  # noqa: E402


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 600.0
    rate = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    link = "/tmp/wand_soak_%d" % os.getpid()
    sim = subprocess.Popen([sys.executable, os.path.join(HERE, "wand_sim.py"), "--link", link],
                           stdout=subprocess.PIPE, text=True)
    port = None
    for line in sim.stdout:
        if line.startswith("CONTROL"):
            port = int(line.split()[1])
        if line.startswith("READY"):
            break
    control = socket.create_connection(("127.0.0.1", port)).makefile("rw")

    lock = threading.Lock()

    def ask(obj):
        with lock:
            return ask_locked(obj)

    def ask_locked(obj):
        control.write(json.dumps(obj) + "\n")
        control.flush()
        return json.loads(control.readline())

    ask({"cmd": "set", "marker_on": True})
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    deframer = wand_sim.Deframer()
    arrivals = []
    bad = 0
    rss = [(0.0, rss_kib(sim.pid))]
    start = time.monotonic()
    next_cmd = start + 1.0 / rate if rate > 0 else float("inf")
    next_rss = start + 10.0
    gain_frames = [wand_sim.wire_frame(21, b"\x2c\xf2"), wand_sim.wire_frame(20, b"\x2c\xf1")]
    sent = 0
    while time.monotonic() - start < seconds:
        r, _, _ = select.select([fd], [], [], 0.05)
        now = time.monotonic()
        if r:
            for _, body in deframer.feed(os.read(fd, 4096)):
                ftype, _, ok, _ = wand_sim.parse_frame(body)
                if not ok:
                    bad += 1
                elif ftype == 6:
                    arrivals.append(now)
        if now >= next_cmd:
            os.write(fd, gain_frames[sent % 2])
            sent += 1
            if sent % 100 == 0:  # asked aside, so this loop keeps reading the port
                threading.Thread(target=ask, args=({"cmd": "received", "since": 0},)).start()
            next_cmd += 1.0 / rate
        if now >= next_rss:
            rss.append((round(now - start), rss_kib(sim.pid)))
            next_rss += 10.0
    state = ask({"cmd": "state"})
    ask({"cmd": "quit"})
    sim.wait(timeout=5)
    os.close(fd)

    n = len(arrivals)
    mean = (arrivals[-1] - arrivals[0]) / (n - 1)
    drift = arrivals[-1] - (arrivals[0] + (n - 1) * wand_sim.FRAME_PERIOD)
    gaps = [b - a for a, b in zip(arrivals, arrivals[1:])]
    print("run %.0f s, %d ECG frames, %d damaged frames, %d commands sent, %d frames recorded"
          % (seconds, n, bad, sent, state["last_seq"]))
    print("mean period %.4f ms (%.3f %% from 99 ms); last frame %.1f ms from schedule"
          % (mean * 1000, (mean / wand_sim.FRAME_PERIOD - 1) * 100, drift * 1000))
    late = [t - (arrivals[0] + i * wand_sim.FRAME_PERIOD) for i, t in enumerate(arrivals)]
    print("gap min %.1f ms, max %.1f ms; frames from schedule: earliest %.1f ms, latest %.1f ms"
          % (min(gaps) * 1000, max(gaps) * 1000, min(late) * 1000, max(late) * 1000))
    spread = sorted(abs(x) for x in late)
    print("frames within 5 ms of schedule: %.2f %%; 99th percentile %.1f ms"
          % (100.0 * sum(1 for x in spread if x <= 0.005) / n, spread[int(0.99 * (n - 1))] * 1000))
    print("simulator: %d frames sent, the latest %.1f ms after its time"
          % (state["frames_sent"], state["latest_frame_ms"]))
    print("RSS KiB: first %d, after 60 s %d, last %d; samples %s"
          % (rss[0][1], next((k for t, k in rss if t >= 60), -1), rss[-1][1], rss))


if __name__ == "__main__":
    main()
