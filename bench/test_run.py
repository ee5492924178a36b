"""Tests of the harness's own judgement: the model check, the reading of
formulas and solver output, the verdict on each run, and the launcher's
measurements.  A fault in any of these would let a wrong answer or a wrong
figure through unnoticed."""

import gzip
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402

KESTRIX_OUT = """c reading x.cnf
c |       100 |     150      645     1935 |     2000      100     11 |  0.004 % |
c restarts: 11
c conflicts: 1633 (155152.6 per second)
c decisions: 2046
c propagations: 52703 (5007352.9 per second)
c learnt literals: 19570 before minimisation, 15872 after
c peak memory: 12.0 MB
c parse time: 0.004 s
c solve time: 0.011 s
c total time: 0.011 s
s SATISFIABLE
v 1 -2 3
v -4 0
"""

PEER_OUT = """c parsed 645 clauses in 0.03 seconds process time
c conflicts:                  1995    102354.93    per second
c   backtracked:              2118       106.17 %  of conflicts
c propagations:              61965         3.18 M  per second
c   searchprops:             61965       100.00 %  of propagations
s UNSATISFIABLE
"""


class Formulas(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_read_cnf_plain_and_gzip(self):
        text = b"c comment\np cnf 4 3\n1 -2 0\n3\n 4 0\nc inside\n-1 0\n"
        plain = os.path.join(self.dir, "f.cnf")
        with open(plain, "wb") as f:
            f.write(text)
        packed = os.path.join(self.dir, "f.cnf.gz")
        with gzip.open(packed, "wb") as f:
            f.write(text)
        for path in (plain, packed):
            self.assertEqual(run.read_cnf(path), (4, [(1, -2), (3, 4), (-1,)]))

    def test_missing_manifest_is_one_line(self):
        with self.assertRaises(SystemExit) as end:
            run.read_manifest(os.path.join(self.dir, "absent"))
        message = str(end.exception.code)
        self.assertNotIn("\n", message)
        self.assertIn("absent/MANIFEST (No such file or directory); give their folder with --bench-dir", message)

    def test_check_model(self):
        formula = (3, [(1, -2), (2, 3), (-1, -3)])
        cases = [
            ([1, 2, -3], None),
            ([1, -2, 3], "clause 3 is not satisfied"),
            # An unassigned variable satisfies no literal, of either sign.
            ([1, 2], "clause 3 is not satisfied"),
            ([-1, -2], "clause 2 is not satisfied"),
            ([1, 2, -3, 4], "model names variable 4 beyond 3"),
        ]
        for model, expected in cases:
            with self.subTest(model=model):
                self.assertEqual(run.check_model(formula, model), expected)

    def test_probe_formula_ends_in_contradiction(self):
        path = os.path.join(self.dir, "probe.cnf")
        size = run.write_probe(path, 0.05)
        self.assertGreater(size, 40000)
        variables, clauses = run.read_cnf(path)
        self.assertEqual(clauses[-2:], [(variables,), (-variables,)])
        with open(path) as f:
            declared = int(f.readline().split()[3])
        self.assertEqual(declared, len(clauses))
        self.assertTrue(all(len(c) == 3 and all(1 <= abs(x) <= variables for x in c) for c in clauses[:-2]))


class Output(unittest.TestCase):
    def test_kestrix_statistics_and_model(self):
        r = run.parse_output(run.KESTRIX, KESTRIX_OUT)
        self.assertEqual(r["answer"], "SAT")
        self.assertEqual(r["model"], [1, -2, 3, -4])
        self.assertEqual((r["conflicts"], r["propagations"]), (1633, 52703))
        self.assertEqual((r["parse_time"], r["reported_mb"]), (0.004, 12.0))

    def test_peer_statistics_ignore_indented_lines(self):
        r = run.parse_output(run.PEER, PEER_OUT)
        self.assertEqual(r["answer"], "UNSAT")
        self.assertEqual((r["conflicts"], r["propagations"], r["parse_time"]), (1995, 61965, 0.03))

    def test_no_answer_line_is_unknown(self):
        r = run.parse_output(run.KESTRIX, "c conflicts: 5 (1.0 per second)\n")
        self.assertEqual((r["answer"], r["propagations"]), ("UNKNOWN", None))


class Verdict(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.path = os.path.join(self.dir, "f.cnf")
        with open(self.path, "w") as f:
            f.write("p cnf 2 2\n1 2 0\n-1 0\n")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_judge(self):
        good, bad = [-1, 2], [-1, -2]
        cases = [
            # answer, model, exit, timeout, expected, status
            ("SAT", good, 10, False, "SAT", "solved"),
            ("SAT", good, 10, False, "unknown", "solved"),
            ("SAT", bad, 10, False, "SAT", "WRONG (bad model: clause 1 is not satisfied)"),
            ("UNSAT", [], 20, False, "SAT", "WRONG (expected SAT)"),
            ("SAT", good, 0, False, "SAT", "WRONG (exit 0 for SAT)"),
            ("SAT", good, 10, True, "SAT", "timeout"),
            ("UNKNOWN", [], -2, True, "SAT", "timeout"),
            ("UNKNOWN", [], 0, False, "SAT", "unknown"),
            ("UNKNOWN", [], -11, False, "SAT", "crash (exit -11)"),
        ]
        for answer, model, code, timeout, expected, status in cases:
            with self.subTest(answer=answer, exit=code, timeout=timeout, expected=expected):
                r = {"answer": answer, "model": model, "exit": code, "timeout": timeout}
                run.judge(r, expected, {}, self.path)
                self.assertEqual(r["status"], status)


class SolverArguments(unittest.TestCase):
    def test_a_value_that_looks_like_an_option_is_a_value(self):
        cases = [
            (["--kestrix-arg", "--threads=8"], ["--kestrix-arg=--threads=8"]),
            (["--peer-arg", "-q", "--limit", "5"], ["--peer-arg=-q", "--limit", "5"]),
            (["--kestrix-arg=--no-walk"], ["--kestrix-arg=--no-walk"]),
            (["--kestrix-arg"], ["--kestrix-arg"]),
        ]
        for argv, joined in cases:
            with self.subTest(argv=argv):
                self.assertEqual(run.join_solver_args(argv), joined)


@unittest.skipUnless(shutil.which("cc") or shutil.which("gcc"), "no C compiler for the launcher")
class Launcher(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        cls.launcher = run.build_launcher(cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def launch(self, script, limit):
        path = os.path.join(self.dir, "solver")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + script + "\n")
        os.chmod(path, 0o755)
        return run.run_solver(run.KESTRIX, path, "f.cnf", limit, [], None, self.dir, self.launcher)

    def test_answer_and_exit_status_pass_through(self):
        r = self.launch("echo 's UNSATISFIABLE'; exit 20", 10)
        self.assertEqual((r["answer"], r["exit"], r["timeout"]), ("UNSAT", 20, False))

    def test_limit_interrupts_then_kills(self):
        # Prints its statistics on SIGINT, as the solvers do.
        r = self.launch("trap 'echo \"c conflicts: 7 (1 per second)\"; exit 0' INT; while :; do sleep 0.05; done", 0.3)
        self.assertTrue(r["timeout"])
        self.assertEqual((r["conflicts"], r["exit"]), (7, 0))
        # One that ignores SIGINT is killed after the grace period.
        r = self.launch("trap '' INT; while :; do sleep 0.05; done", 0.2)
        self.assertTrue(r["timeout"])
        self.assertEqual(r["exit"], -9)

    def test_peak_memory_is_the_solvers_own(self):
        # Forked from the Python process, even a tiny command would report
        # the interpreter's size; through the launcher it reports its own.
        small = self.launch("exit 0", 10)["rss_mb"]
        self.assertLess(small, 8.0)
        big = self.launch(f"exec {sys.executable} -c 'x = bytearray(100 << 20); x[::4096] = b\"1\" * len(x[::4096])'", 30)
        self.assertGreater(big["rss_mb"], 100.0)


if __name__ == "__main__":
    unittest.main()
