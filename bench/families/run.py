#!/usr/bin/env python3
"""Runs kestrix and peer solvers side by side on the structured families.

All solvers start at once on each formula (so that the load of the machine
hits them alike), each under bench/launch.c with the wall-clock limit.
Every answer is checked against MANIFEST, every model against the formula.
Per family it prints the formulas solved, PAR-2 (an unsolved formula counts
twice the limit) and kestrix's PAR-2 over each peer's; per formula times go to
families.csv in the output folder, the table to families.md.

    bench/families/run.py                                 kestrix vs cadical, 60 s
    bench/families/run.py --peer cadical --peer /work/shared/peers/kissat
    bench/families/run.py --family 'bmc|tseitin' --kestrix-arg=--some-option
    bench/families/run.py --pairs 2 --limit 10            two formulas at a time
    bench/families/run.py --check-proofs                  every refutation's DRAT proof checked

Missing formulas are generated first (generate.py).  The exit status is 1
when any answer or model is wrong.
"""

import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import generate  # noqa: E402
from generate import harness  # noqa: E402

# At most this many solver processes run at once.
MAX_PROCESSES = 4


def solve_all(solvers, path, limit, launcher, tmp, proof=None):
    """Starts every solver at once on one formula; returns their results.
    With a proof path kestrix (the first solver) writes its proof there."""
    results = [None] * len(solvers)

    def one(i, name, kind, exe, extra):
        work = os.path.join(tmp, "%d" % i)
        os.makedirs(work, exist_ok=True)
        if i == 0 and proof:
            # The harness puts the formula last; the proof file goes after it.
            results[i] = harness.run_solver(kind, exe, proof, limit, extra + [path], None, work, launcher)
        else:
            results[i] = harness.run_solver(kind, exe, path, limit, extra, None, work, launcher)

    threads = [threading.Thread(target=one, args=(i,) + s) for i, s in enumerate(solvers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def check_proof(checker, path, proof, lrat, limit):
    """Sets the verdict of kestrix's refutation: 'checked', or why not."""
    cmd = [checker, path, proof] + (["--lrat"] if lrat else [])
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=limit)
    except subprocess.TimeoutExpired:
        return "unchecked (the checker took over %g s)" % limit
    return "checked" if r.returncode == 0 else "WRONG (proof rejected: %s)" % r.stdout.strip()[-200:]


def par2(rows, i, limit):
    return sum(r["res"][i]["wall"] if harness.solved(r["res"][i]) else 2 * limit for r in rows)


def table(rows, names, limit):
    """Markdown: per family the formulas, each solver's solved count and
    PAR-2, and kestrix's PAR-2 over each peer's."""
    head = ["family", "formulas"] + ["%s solved" % n for n in names] + ["%s PAR-2" % n for n in names]
    head += ["PAR-2 ratio vs %s" % n for n in names[1:]]
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    families = sorted({r["family"] for r in rows}) + ["all"]
    for fam in families:
        sub = [r for r in rows if fam in ("all", r["family"])]
        solved = [sum(harness.solved(r["res"][i]) for r in sub) for i in range(len(names))]
        p = [par2(sub, i, limit) for i in range(len(names))]
        cells = [fam if fam != "all" else "**all**", str(len(sub))] + [str(s) for s in solved]
        cells += ["%.1f" % x for x in p] + [harness.ratio(p[0], x) for x in p[1:]]
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out) + "\n"


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kestrix", default=os.path.join(REPO, "build", "kestrix"))
    ap.add_argument("--kestrix-arg", action="append", default=[])
    ap.add_argument("--peer", action="append", default=[], help="peer solver (repeatable; default cadical)")
    ap.add_argument("--peer-arg", action="append", default=[], help="extra argument for every peer")
    ap.add_argument("--limit", type=float, default=60.0)
    ap.add_argument("--family", default="", help="regular expression on family or formula name")
    ap.add_argument("--pairs", type=int, default=0, help="formulas run at once (default: as many as fit in %d processes)" % MAX_PROCESSES)
    ap.add_argument("--dir", default=generate.DEFAULT_OUT, help="folder of the generated formulas")
    ap.add_argument("--out", default=os.path.join(REPO, "bench", "results", "families"))
    ap.add_argument("--check-proofs", action="store_true",
                    help="kestrix writes a proof of every refutation, checked by kestrix-check (DRAT, or LRAT with --kestrix-arg=--lrat)")
    ap.add_argument("--checker", default=os.path.join(REPO, "build", "kestrix-check"))
    return ap.parse_args()


def main():
    import re
    from concurrent.futures import ThreadPoolExecutor
    args = parse_args()
    peers = args.peer or ["cadical"]
    solvers = [("kestrix", harness.KESTRIX, args.kestrix, args.kestrix_arg)]
    solvers += [(os.path.basename(p), harness.PEER, shutil.which(p) or p, args.peer_arg) for p in peers]
    names = [s[0] for s in solvers]
    manifest = generate.read_manifest()
    chosen = [(fam, name) for fam, name, _, _ in generate.instances()
              if re.search(args.family, fam) or re.search(args.family, name)]
    missing = [n for _, n in chosen if not os.path.exists(os.path.join(args.dir, n + ".cnf"))]
    if missing:
        only = "^(%s)$" % "|".join(map(re.escape, missing))
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "--out", args.dir, "--only", only], check=True)
    pairs = args.pairs or max(1, MAX_PROCESSES // len(solvers))
    os.makedirs(args.out, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="families-")
    launcher = harness.build_launcher(tmp)
    lock = threading.Lock()

    def one(k, fam, name):
        path = os.path.join(args.dir, name + ".cnf")
        expected = manifest.get(name, (fam, "UNKNOWN"))[1]
        work = os.path.join(tmp, "f%d" % k)
        proof = os.path.join(work, "proof") if args.check_proofs else None
        res = solve_all(solvers, path, args.limit, launcher, work, proof)
        if proof and res[0]["answer"] == "UNSAT":
            res[0]["proof"] = check_proof(args.checker, path, proof, "--lrat" in args.kestrix_arg, 20 * args.limit)
            os.unlink(proof)
        with lock:
            cache = {}
            for r in res:
                harness.judge(r, expected, cache, path)
            if res[0].get("proof", "checked") != "checked":
                res[0]["status"] = res[0]["proof"]
            if len({r["answer"] for r in res if harness.solved(r)}) > 1:
                for r in res:
                    if harness.solved(r):
                        r["status"] = "WRONG (the solvers disagree)"
            print("%-28s %-7s " % (name, expected) + "  ".join(
                "%s %s %.2f" % (n, r["answer"] if harness.solved(r) else r["status"], r["wall"])
                for n, r in zip(names, res)), flush=True)
        return {"family": fam, "name": name, "expected": expected, "res": res}

    with ThreadPoolExecutor(pairs) as pool:
        rows = list(pool.map(lambda a: one(*a), [(k,) + c for k, c in enumerate(chosen)]))
    shutil.rmtree(tmp, ignore_errors=True)
    with open(os.path.join(args.out, "families.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["family", "formula", "expected"] + ["%s %s" % (n, c) for n in names for c in ("status", "answer", "wall")])
        for r in rows:
            w.writerow([r["family"], r["name"], r["expected"]] +
                       [x for s in r["res"] for x in (s["status"], s["answer"], "%.3f" % s["wall"])])
    md = table(rows, names, args.limit)
    with open(os.path.join(args.out, "families.md"), "w") as f:
        f.write(md)
    print()
    print(md)
    wrong = [(r["name"], n, s["status"]) for r in rows for n, s in zip(names, r["res"]) if s["status"].startswith("WRONG")]
    for w in wrong:
        print("WRONG: %s %s %s" % w)
    if args.check_proofs:
        verdicts = [r["res"][0].get("proof") for r in rows if r["res"][0].get("proof")]
        print("proofs: %d checked, %d not checked in time, %d rejected" % (
            verdicts.count("checked"), sum(v.startswith("unchecked") for v in verdicts),
            sum(v.startswith("WRONG") for v in verdicts)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
