#!/usr/bin/env python3
"""Paired timing of two commands that machine load cannot fool.

Runs A and B alternately (A B, B A, A B, ...) RUNS times each after WARMUP
pairs, so that a change in load hits both alike, and measures each run's
wall time and CPU time (user + system of the child, from wait4). Reports
the medians of both and the median of the per-pair ratios A/B of CPU and of
wall time, and judges TARGET on the CPU ratio: CPU time is what the program
costs; wall time on a shared machine also holds the waits for other work.
A TARGET of the form wall:X judges the wall ratio instead, for a baseline
whose own CPU is not the point (a process that mostly waits for the
server); wall:inf reports without judging.

  paired.py TITLE TARGET RUNS WARMUP NAME_A CMD_A NAME_B CMD_B

Commands are single strings split at blanks; their output goes to
/dev/null. Exit status 0 either way: the verdict is in the text.
"""

import os
import statistics
import sys
import time


def run_once(argv):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(argv)} failed with status {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime


def main(args):
    title, target, runs, warmup, name_a, cmd_a, name_b, cmd_b = args
    on_wall = target.startswith("wall:")
    target = float(target.removeprefix("wall:"))
    runs, warmup = int(runs), int(warmup)
    a, b = cmd_a.split(), cmd_b.split()
    for _ in range(warmup):
        run_once(a)
        run_once(b)
    ra, rb = [], []
    for i in range(runs):
        if i % 2 == 0:
            ra.append(run_once(a))
            rb.append(run_once(b))
        else:
            rb.append(run_once(b))
            ra.append(run_once(a))
    med = statistics.median
    cpu_ratio = med(x[1] / max(y[1], 1e-6) for x, y in zip(ra, rb))
    wall_ratio = med(x[0] / y[0] for x, y in zip(ra, rb))

    def line(name, r):
        return (f"  {name:<44}wall median {med(x[0] for x in r) * 1000:.2f} ms, "
                f"cpu median {med(x[1] for x in r) * 1000:.2f} ms")

    print(f"{title}: {runs} paired runs")
    print(line(name_a, ra))
    print(line(name_b, rb))
    judged = wall_ratio if on_wall else cpu_ratio
    verdict = "met" if judged <= target else "MISSED"
    tail = "" if target == float("inf") else \
        f"; target {'wall' if on_wall else 'cpu'} <= {target}x: {verdict}"
    print(f"  {'ratio (paired medians)':<44}cpu {cpu_ratio:.2f}x, wall {wall_ratio:.2f}x{tail}")


if __name__ == "__main__":
    if len(sys.argv) != 9:
        raise SystemExit(__doc__)
    main(sys.argv[1:])
