#!/usr/bin/env python3
"""Compares kestrix's per-formula times in two runs of the families runner.

    bench/families/before_after.py bench/families/baseline.csv bench/results/families/families.csv

Reads two families.csv files (run.py writes one per run) and prints a
markdown table: per formula kestrix's status and wall time before and after
and their ratio, then per family the solved counts and PAR-2 before and
after.  An unsolved formula counts twice the limit (--limit, default 60 s).
"""

import argparse
import csv
import sys


def read(path):
    """formula -> (family, seconds or None when unsolved)"""
    rows = {}
    with open(path, newline="") as f:
        for r in csv.DictReader(f):
            solved = r["kestrix status"] == "solved"
            rows[r["formula"]] = (r["family"], float(r["kestrix wall"]) if solved else None)
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--limit", type=float, default=60.0)
    args = ap.parse_args()
    before, after = read(args.before), read(args.after)
    names = [n for n in before if n in after]

    def shown(t):
        return "%.2f" % t if t is not None else "unsolved"

    def par2(t):
        return t if t is not None else 2 * args.limit

    print("| formula | before (s) | after (s) | after / before |")
    print("|---|---|---|---|")
    for n in names:
        b, a = before[n][1], after[n][1]
        ratio = "%.2f" % (par2(a) / par2(b)) if par2(b) > 0 else "-"
        print("| %s | %s | %s | %s |" % (n, shown(b), shown(a), ratio))
    print()
    print("| family | solved before | solved after | PAR-2 before | PAR-2 after | after / before |")
    print("|---|---|---|---|---|---|")
    for fam in sorted({before[n][0] for n in names}) + ["all"]:
        sub = [n for n in names if fam in ("all", before[n][0])]
        sb = sum(before[n][1] is not None for n in sub)
        sa = sum(after[n][1] is not None for n in sub)
        pb = sum(par2(before[n][1]) for n in sub)
        pa = sum(par2(after[n][1]) for n in sub)
        print("| %s | %d | %d | %.1f | %.1f | %.2f |" % (fam, sb, sa, pb, pa, pa / pb if pb else 0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
