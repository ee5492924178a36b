"""Self-test of the structured families: the shared encodings against brute
force, every generator's constructed answer at a tiny size against the
solver (models checked), and the small formulas of MANIFEST regenerated bit
for bit, so that the recorded answers still belong to the formulas.

Needs the kestrix command: $KESTRIX, or build/kestrix."""

import hashlib
import itertools
import os
import random
import subprocess
import tempfile
import unittest

import families as F
import generate
from cnf import Cnf
from generate import harness

KESTRIX = os.environ.get("KESTRIX") or os.path.join(generate.REPO, "build", "kestrix")


def solve(f, units=(), extra=()):
    """(answer, model) of f with unit clauses and extra clauses added."""
    g = Cnf()
    g.nvars, g.clauses = f.nvars, f.clauses + [[u] for u in units] + [list(c) for c in extra]
    with tempfile.NamedTemporaryFile("w", suffix=".cnf") as tmp:
        tmp.write(g.dimacs())
        tmp.flush()
        r = subprocess.run([KESTRIX, "-q", tmp.name], capture_output=True, text=True)
        out = harness.parse_output(harness.KESTRIX, r.stdout)
        if out["answer"] == "SAT":
            assert harness.check_model(harness.read_cnf(tmp.name), out["model"]) is None
        return out["answer"], out["model"]


def forced(f, inputs, values, outputs, expected):
    """The inputs fixed to values force every output to its expected value."""
    units = [x if v else -x for x, v in zip(inputs, values)]
    want = [o if e else -o for o, e in zip(outputs, expected)]
    return solve(f, units + want)[0] == "SAT" and solve(f, units, [[-w for w in want]])[0] == "UNSAT"


class Encodings(unittest.TestCase):
    def test_totalizer_counts_both_ways(self):
        f = Cnf()
        x = f.vars(5)
        out = f.totalizer(x)
        for bits in itertools.product((0, 1), repeat=5):
            self.assertTrue(forced(f, x, bits, out, [sum(bits) > j for j in range(5)]), bits)

    def test_sequential_counter_bounds(self):
        for n, k in ((5, 2), (4, 1), (3, 0)):
            f = Cnf()
            x = f.vars(n)
            f.at_most(x, k)
            for bits in itertools.product((0, 1), repeat=n):
                answer = solve(f, [v if b else -v for v, b in zip(x, bits)])[0]
                self.assertEqual(answer, "SAT" if sum(bits) <= k else "UNSAT", (n, k, bits))

    def test_multiplier_products(self):
        f = Cnf()
        a, b = f.vars(3), f.vars(3)
        p = f.multiply(a, b)
        for i, j in itertools.product(range(8), repeat=2):
            bits = [(i >> t) & 1 for t in range(3)] + [(j >> t) & 1 for t in range(3)]
            self.assertTrue(forced(f, a + b, bits, p, [(i * j >> t) & 1 for t in range(6)]), (i, j))


# Tiny instances of every generator whose construction settles the answer.
TINY = [
    (F.bmc, dict(latches=8, inputs=1, frames=6, planted=True)),
    (F.tseitin, dict(n=8, d=4, odd=1)),
    (F.tseitin, dict(n=8, d=4, odd=0)),
    (F.pebbling, dict(height=4, width=2)),
    (F.scheduling, dict(jobs=9, machines=3, slack=0)),
    (F.latin, dict(n=5, holes=0.5, planted=True)),
    (F.planted_colouring, dict(n=30, k=3, degree=4)),
    (F.mycielski, dict(level=4, colours=3)),
    (F.mycielski, dict(level=4, colours=4)),
    (F.factoring, dict(bits=4, prime=False)),
    (F.factoring, dict(bits=4, prime=True)),
    (F.miter, dict(bits=3, bug=0)),
    (F.miter, dict(bits=4, bug=2)),
    (F.pigeonhole, dict(holes=4, extra=1, missing=0)),
    (F.pigeonhole, dict(holes=5, extra=0, missing=8)),
    (F.cardinality, dict(n=8, k=3, planted=False)),
    (F.cardinality, dict(n=12, k=4, planted=True)),
    (F.waerden, dict(k=4, n=17)),
    (F.waerden, dict(k=4, n=18)),
]


class Constructions(unittest.TestCase):
    def test_constructed_answers_hold(self):
        for seed in range(3):
            for gen, params in TINY:
                f, answer = gen(random.Random(seed), **params)
                self.assertEqual(solve(f)[0], answer, (gen.__name__, params, seed))


class Manifest(unittest.TestCase):
    def test_small_formulas_match_their_digests(self):
        entries = generate.read_manifest()
        checked = 0
        for family, name, gen, params in generate.instances():
            if family in ("latin", "php", "pebbling") or name not in entries:
                continue  # the large ones take long to write
            text, _ = generate.build(name, gen, params)
            self.assertEqual(hashlib.sha256(text.encode()).hexdigest()[:16], entries[name][3], name)
            checked += 1
        self.assertGreater(checked, 40)


if __name__ == "__main__":
    unittest.main()
