#!/usr/bin/env python3
"""Writes the structured benchmark formulas and checks them against MANIFEST.

The formulas are generated on demand into a folder outside git (default
build/families); MANIFEST, committed beside this file, holds each formula's
family, expected answer, how the answer is known and the SHA-256 of its text,
so that a change of a generator shows as a mismatch rather than as a wrong
answer.  Every formula's random choices come from a generator seeded by its
name alone.

    bench/families/generate.py                    write every formula
    bench/families/generate.py --only 'tseitin'   those whose name matches
    bench/families/generate.py --settle           also settle the answers the
        construction leaves open: the peer solves the formula, a model is
        checked, a refutation's DRAT proof is checked by build/kestrix-check;
        then MANIFEST is rewritten
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import families as F  # noqa: E402


def load_harness():
    """bench/run.py, the solver comparison, whose launcher, output reading,
    formula reader and model check these scripts share."""
    import importlib.util
    location = importlib.util.spec_from_file_location("bench_run", os.path.join(os.path.dirname(HERE), "run.py"))
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


harness = load_harness()

MANIFEST = os.path.join(HERE, "MANIFEST")
DEFAULT_OUT = os.path.join(REPO, "build", "families")


def instances():
    """(family, name, generator, parameters) of every formula."""
    t = []

    def add(family, name, gen, **params):
        t.append((family, name, gen, params))

    for l, i, k in ((24, 1, 20), (24, 1, 24), (24, 1, 28), (28, 1, 24), (28, 1, 28), (32, 1, 24), (32, 1, 26)):
        add("bmc", "bmc-l%d-i%d-k%d-planted" % (l, i, k), F.bmc, latches=l, inputs=i, frames=k, planted=True)
    for l, i, k in ((24, 1, 20), (24, 1, 22), (28, 1, 24), (28, 2, 12), (32, 1, 28), (32, 2, 14)):
        add("bmc", "bmc-l%d-i%d-k%d-random" % (l, i, k), F.bmc, latches=l, inputs=i, frames=k, planted=False)
    for n, d, seed in ((24, 4, 1), (26, 4, 1), (26, 4, 2), (28, 4, 1), (28, 4, 2), (30, 4, 1), (30, 4, 2),
                       (34, 4, 1), (36, 4, 1), (18, 5, 1), (20, 5, 1), (22, 5, 1)):
        add("tseitin", "tseitin-d%d-n%d-s%d" % (d, n, seed), F.tseitin, n=n, d=d, odd=1)
    for h in (80, 100, 120, 140):
        add("pebbling", "pebbling-h%d-x3" % h, F.pebbling, height=h, width=3)
    for jobs, m in ((90, 3), (120, 3), (150, 5), (180, 6), (210, 7), (270, 9), (160, 4)):
        add("pebbling", "schedule-j%d-m%d" % (jobs, m), F.scheduling, jobs=jobs, machines=m, slack=0)
    for n in (40, 45):
        add("latin", "qcp-planted-n%d" % n, F.latin, n=n, holes=0.42, planted=True)
    for n, holes in ((40, 0.58), (45, 0.58), (45, 0.56), (50, 0.58)):
        add("latin", "qcp-random-n%d-h%d" % (n, round(holes * 100)), F.latin, n=n, holes=holes, planted=False)
    for n in (80, 100, 110, 120, 140):
        add("latin", "queens-n%d" % n, F.queens, n=n, blocked=0.3)
    for n, seed in ((500, 1), (500, 2), (500, 3), (500, 4), (450, 1), (550, 1), (550, 2), (600, 1), (600, 4), (700, 1)):
        add("colour", "random3-n%d-s%d" % (n, seed), F.random_colouring, n=n, k=3, degree=4.6)
    add("colour", "myciel6-c5", F.mycielski, level=6, colours=5)
    for bits in (18, 19, 20, 21, 22):
        add("factor", "factor-semiprime-b%d" % bits, F.factoring, bits=bits, prime=False)
    for bits in (16, 17, 18, 19, 20):
        add("factor", "factor-prime-b%d" % bits, F.factoring, bits=bits, prime=True)
    for bits in (7, 8):
        add("factor", "miter-commute-b%d" % bits, F.miter, bits=bits, bug=0)
    for bits, bug in ((12, 5), (13, 6), (14, 6)):
        add("factor", "miter-bug-b%d-c%d" % (bits, bug), F.miter, bits=bits, bug=bug)
    for holes, extra in ((9, 1), (9, 2), (9, 3)):
        add("php", "php-h%d-p%d" % (holes, holes + extra), F.pigeonhole, holes=holes, extra=extra, missing=0)
    for n, k in ((24, 8), (26, 8), (28, 9), (30, 9)):
        add("php", "card-n%d-k%d" % (n, k), F.cardinality, n=n, k=k, planted=False)
    for n, k in ((300, 100), (350, 120), (400, 130), (450, 150), (500, 160)):
        add("php", "card-planted-n%d-k%d" % (n, k), F.cardinality, n=n, k=k, planted=True)
    for k, n in ((10, 97), (11, 110), (11, 112), (11, 113), (11, 114), (12, 128), (12, 131), (12, 133),
                 (12, 134), (12, 135)):
        add("waerden", "vdw3-%d-n%d" % (k, n), F.waerden, k=k, n=n)
    return t


def build(name, gen, params):
    import random
    rng = random.Random(zlib.crc32(name.encode()))
    f, answer = gen(rng, **params)
    f.comments.insert(0, "%s %s" % (name, " ".join("%s=%s" % kv for kv in sorted(params.items()))))
    return f.dimacs(), answer


def read_manifest(path=MANIFEST):
    """name -> (family, answer, how, sha256)"""
    entries = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    name, family, answer, how, digest = line.split()
                    entries[name] = (family, answer, how, digest)
    return entries


def write_manifest(entries, path=MANIFEST):
    with open(path, "w") as out:
        out.write("# name family answer how sha256  (written by generate.py --settle)\n")
        for name, (family, answer, how, digest) in entries.items():
            out.write("%s %s %s %s %s\n" % (name, family, answer, how, digest))


def settle(path, peer, checker, limit):
    """The peer's answer, its model checked or its proof checked."""
    with tempfile.TemporaryDirectory() as tmp:
        proof = os.path.join(tmp, "proof")
        try:
            r = subprocess.run([peer, "-t", str(int(limit)), path, proof],
                               capture_output=True, text=True, timeout=limit + 30)
        except subprocess.TimeoutExpired:
            return None
        if r.returncode == 10:
            model = harness.parse_output(harness.KESTRIX, r.stdout)["model"]
            return "SAT" if harness.check_model(harness.read_cnf(path), model) is None else None
        if r.returncode == 20:
            c = subprocess.run([checker, path, proof], capture_output=True, text=True)
            return "UNSAT" if c.returncode == 0 else None
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=DEFAULT_OUT)
    ap.add_argument("--only", default="")
    ap.add_argument("--settle", action="store_true")
    ap.add_argument("--peer", default="cadical")
    ap.add_argument("--checker", default=os.path.join(REPO, "build", "kestrix-check"))
    ap.add_argument("--limit", type=float, default=300)
    ap.add_argument("--jobs", type=int, default=4, help="peer runs at once while settling")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    old = read_manifest()
    new, bad, open_ = {}, 0, []
    for family, name, gen, params in instances():
        if not re.search(args.only, name):
            if name in old:
                new[name] = old[name]
            continue
        text, answer = build(name, gen, params)
        digest = hashlib.sha256(text.encode()).hexdigest()[:16]
        path = os.path.join(args.out, name + ".cnf")
        with open(path, "w") as out:
            out.write(text)
        how = "construction" if answer else "peer"
        if not answer and name in old and old[name][3] == digest:
            answer = old[name][1] if old[name][1] != "UNKNOWN" else None
        if not answer:
            open_.append((name, path))
        new[name] = (family, answer or "UNKNOWN", how, digest)
        if not args.settle and name in old and old[name][3] != digest:
            print("%s: differs from MANIFEST" % name, file=sys.stderr)
            bad += 1
    if args.settle:
        from concurrent.futures import ThreadPoolExecutor
        with ThreadPoolExecutor(args.jobs) as pool:
            answers = pool.map(lambda np: settle(np[1], args.peer, args.checker, args.limit), open_)
            for (name, _), answer in zip(open_, answers):
                print("settled %s: %s" % (name, answer), flush=True)
                new[name] = new[name][:1] + (answer or "UNKNOWN",) + new[name][2:]
        write_manifest(new)
    print("%d formulas in %s" % (len(new), args.out))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
