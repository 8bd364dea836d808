#!/usr/bin/env python3
"""Times shell commands in alternating rounds, so that a change in a shared
machine's load hits all of them alike, and prints each one's median, spread
and ratio to the first.

  bench/interleave.py [--rounds N] [--warmup N] [--prepare CMD] NAME=CMD...

--prepare runs before every timed run, untimed (e.g. removing an export's
file). The load average is printed before and after.
"""
import argparse
import os
import statistics
import subprocess
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--warmup", type=int, default=2)
    ap.add_argument("--prepare", default="")
    ap.add_argument("commands", nargs="+", metavar="NAME=CMD")
    args = ap.parse_args()
    cmds = [c.split("=", 1) for c in args.commands]

    def once(cmd):
        if args.prepare:
            subprocess.run(args.prepare, shell=True, check=True)
        start = time.perf_counter()
        subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start

    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    for _ in range(args.warmup):
        for _, cmd in cmds:
            once(cmd)
    times = {name: [] for name, _ in cmds}
    for _ in range(args.rounds):
        for name, cmd in cmds:
            times[name].append(once(cmd))
    print("load average after:  %.2f %.2f %.2f" % os.getloadavg())
    first = statistics.median(times[cmds[0][0]])
    for name, _ in cmds:
        t = sorted(times[name])
        med = statistics.median(t)
        q1, q3 = t[len(t) // 4], t[(3 * len(t)) // 4]
        print(f"  {name:24s} median {med * 1000:8.1f} ms  (quartiles {q1 * 1000:7.1f} .. {q3 * 1000:7.1f})"
              f"  {med / first:5.2f}x {cmds[0][0]}")


if __name__ == "__main__":
    main()
