#!/usr/bin/env python3
"""Measures kestrix-mpi against the threaded command on the benchmark formulas.

For every formula of the chosen classes, every configuration runs once, one
after the other (formula by formula, so that the machine's drift hits all of
them alike), pinned to the same cores, under a wall-clock limit.  Prints a
CSV row per run: formula, configuration, answer, seconds, whether the answer
is right, and the job's traffic (clauses sent, dropped, bytes) from the
statistics.

usage: measure.py [--limit S] [--cores LIST] [--class medium --class hard]
                  [--config NAME=ARGS]... [--filter REGEX] > runs.csv
A configuration's ARGS is "kestrix ARGS..." or "mpi P ARGS..."; the default
set is --threads=8 against 1, 2 and 4 processes of 8, 4 and 2 threads.
"""
import argparse
import csv
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
ENV = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
DEFAULT = [
    "threads8=kestrix --threads=8",
    "mpi1x8=mpi 1 --threads=8",
    "mpi2x4=mpi 2 --threads=4",
    "mpi4x2=mpi 4 --threads=2",
]


def command(config, build, cores, limit, path):
    words = config.split()
    tl = "--time-limit=%g" % limit
    if words[0] == "kestrix":
        return ["taskset", "-c", cores, os.path.join(build, "kestrix"), "-n", tl] + words[1:] + [path]
    p = words[1]
    return (["taskset", "-c", cores, "mpirun", "-np", p, "--oversubscribe", "--bind-to", "none",
             os.path.join(build, "kestrix-mpi"), "-n", tl] + words[2:] + [path])


def traffic(out):
    m = re.search(r"c job: .*clauses (\d+) sent, (\d+) received, (\d+) dropped \(([\d.]+) KB\)", out)
    return (m.group(1), m.group(3), m.group(4)) if m else ("", "", "")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--limit", type=float, default=60)
    ap.add_argument("--cores", default="7-14")
    ap.add_argument("--class", dest="classes", action="append")
    ap.add_argument("--config", action="append")
    ap.add_argument("--filter", default="")
    ap.add_argument("--bench", default="/work/shared/bench")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    a = ap.parse_args()
    classes = a.classes or ["medium", "hard"]
    configs = [c.split("=", 1) for c in (a.config or DEFAULT)]
    w = csv.writer(sys.stdout)
    w.writerow(["formula", "config", "answer", "seconds", "right", "clauses_sent", "clauses_dropped", "kb_sent"])
    for line in open(os.path.join(a.bench, "MANIFEST")):
        if line.startswith("#") or not line.strip():
            continue
        path, expected, klass = line.split()[:3]
        if klass not in classes or not re.search(a.filter, path):
            continue
        for name, config in configs:
            cmd = command(config, a.build, a.cores, a.limit, os.path.join(a.bench, path))
            t0 = time.time()
            try:
                p = subprocess.run(cmd, capture_output=True, text=True, timeout=a.limit + 30, env=ENV)
                out = p.stdout
            except subprocess.TimeoutExpired as e:
                out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
            seconds = time.time() - t0
            status = [l[2:] for l in out.splitlines() if l.startswith("s ")]
            answer = status[0] if status else "NONE"
            solved = answer in ("SATISFIABLE", "UNSATISFIABLE")
            right = (not solved or expected == "unknown" or
                     (answer == "SATISFIABLE") == (expected == "SAT"))
            w.writerow([path, name, answer, "%.2f" % seconds, int(right)] + list(traffic(out)))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
