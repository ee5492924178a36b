#!/usr/bin/env python3
"""Runs each incremental workload on both builds side by side and compares.

Both programs (kestrix-incremental, linked against kestrix, and
peer-incremental, linked against the peer's IPASIR library) start at once on
the same workload; each prints its calls, wall time, answer and digest.  The
digests must agree.  Prints a markdown table with the time ratio.

    bench/incremental/compare.py                     every workload, full size
    bench/incremental/compare.py --workload bmc --repeat 3
    bench/incremental/compare.py --small             the smoke size (CTest)
    bench/incremental/compare.py --seed 3            another instance of each workload

Exit status 1 when a program fails or the answers differ.
"""

import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(os.path.dirname(os.path.dirname(HERE)), "build")
WORKLOADS = ("enum", "maxsat", "mus", "bmc", "backbone")
LINE = re.compile(r'^(\w+) signature="([^"]*)" calls=(\d+) time=([\d.]+) answer="([^"]*)" digest=([0-9a-f]+)$')


def run_pair(programs, workload, small, limit, seed):
    """Starts both programs at once; returns their parsed lines (or errors)."""
    args = [workload] + (["small"] if small else [])
    env = dict(os.environ, INCREMENTAL_SEED=str(seed))
    procs = [subprocess.Popen([p] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
             for p in programs]
    results = []
    for p in procs:
        try:
            out, err = p.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            results.append({"error": "no answer within %g s" % limit})
            continue
        m = LINE.match(out.strip())
        if p.returncode != 0 or not m:
            results.append({"error": (err or out).strip() or "exit %d" % p.returncode})
            continue
        results.append({"signature": m.group(2), "calls": int(m.group(3)), "time": float(m.group(4)),
                        "answer": m.group(5), "digest": m.group(6)})
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kestrix", default=os.path.join(BUILD, "kestrix-incremental"))
    ap.add_argument("--peer", default=os.path.join(BUILD, "peer-incremental"))
    ap.add_argument("--workload", action="append", choices=WORKLOADS)
    ap.add_argument("--small", action="store_true", help="the smoke size, a fraction of a second")
    ap.add_argument("--repeat", type=int, default=1, help="runs per workload; the median time is reported")
    ap.add_argument("--seed", type=int, default=0, help="another instance of each workload (0: the usual one)")
    ap.add_argument("--limit", type=float, default=600.0, help="seconds before a run counts as failed")
    args = ap.parse_args()
    failed = False
    print("| workload | answer | kestrix calls | kestrix time (s) | peer calls | peer time (s) | time ratio |")
    print("|---|---|---|---|---|---|---|")
    for w in args.workload or WORKLOADS:
        runs = [run_pair([args.kestrix, args.peer], w, args.small, args.limit, args.seed) for _ in range(args.repeat)]
        errors = [r["error"] for pair in runs for r in pair if "error" in r]
        if errors:
            print("| %s | failed: %s | | | | | |" % (w, "; ".join(errors)))
            failed = True
            continue
        digests = {r["digest"] for pair in runs for r in pair}
        k, p = runs[0]
        if len(digests) != 1:
            print("| %s | DIFFERENT: %s vs %s | | | | | |" % (w, k["answer"], p["answer"]))
            failed = True
            continue
        kt = sorted(pair[0]["time"] for pair in runs)[len(runs) // 2]
        pt = sorted(pair[1]["time"] for pair in runs)[len(runs) // 2]
        ratio = "%.2f" % (kt / pt) if pt > 0 else "-"
        print("| %s | %s | %d | %.3f | %d | %.3f | %s |" % (w, k["answer"], k["calls"], kt, p["calls"], pt, ratio))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
