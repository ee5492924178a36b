#!/usr/bin/env python3
"""kestrix-mpi under mpirun -np 4, checked against truth.

Every answer is checked: a satisfiable one by its model against the formula,
both against brute force on small random formulas and against the known
answers of a few benchmark formulas.  Then the ways a job ends without an
answer: a signal to mpirun, the job's time limit, a process killed in the
middle of the search, and processes that hold different formulas.

Both modes run every check: the portfolio and cube and conquer (--cubes),
the latter also with a conflict budget so small that cubes are split again
and again.

usage: truth.py KESTRIX_MPI KESTRIX [BENCH_DIR]
"""
import itertools
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
KESTRIX = None
BENCH = None
MODES = [["--threads=1"], ["--cubes", "--threads=1"]]
ENV = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
           OMPI_MCA_rmaps_base_oversubscribe="1")
MPIRUN = ["mpirun", "-np", "4", "--oversubscribe"]


def random_cnf(rng, variables, clauses, width=3):
    out = []
    for _ in range(clauses):
        vs = rng.sample(range(1, variables + 1), width)
        out.append([v if rng.random() < 0.5 else -v for v in vs])
    return out


def write_cnf(path, variables, clauses):
    with open(path, "w") as f:
        f.write("p cnf %d %d\n" % (variables, len(clauses)))
        for c in clauses:
            f.write(" ".join(map(str, c)) + " 0\n")


def read_cnf(path):
    clauses, current = [], []
    with open(path) as f:
        for line in f:
            if line.startswith(("c", "p", "%")):
                continue
            for tok in line.split():
                lit = int(tok)
                if lit == 0:
                    clauses.append(current)
                    current = []
                else:
                    current.append(lit)
    return clauses


def brute_force(variables, clauses):
    for bits in itertools.product((False, True), repeat=variables):
        if all(any(bits[abs(l) - 1] == (l > 0) for l in c) for c in clauses):
            return True
    return False


def run(args, timeout=120, program_args=None):
    cmd = MPIRUN + (program_args or [PROGRAM]) + args
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, env=ENV)
    return p.returncode, p.stdout, p.stderr


def answer_of(stdout):
    lines = [l for l in stdout.splitlines() if l.startswith("s ")]
    return lines


def model_of(stdout):
    values = set()
    for line in stdout.splitlines():
        if line.startswith("v "):
            values.update(int(t) for t in line.split()[1:] if t != "0")
    return values


class Answers(unittest.TestCase):
    def check(self, path, clauses, expected, args):
        code, out, err = run(args + [path])
        status = answer_of(out)
        self.assertEqual(len(status), 1, "one answer line expected for %s %s:\n%s%s" % (args, path, out, err))
        want = "s SATISFIABLE" if expected else "s UNSATISFIABLE"
        self.assertEqual(status[0], want, "%s %s" % (args, path))
        self.assertEqual(code, 10 if expected else 20, err)
        if expected:
            model = model_of(out)
            for c in clauses:
                self.assertTrue(any(l in model for l in c), "clause %s falsified (%s)" % (c, path))
        return out

    def test_random_formulas_against_brute_force(self):
        rng = random.Random(2024)
        with tempfile.TemporaryDirectory() as d:
            for i in range(8):
                variables = rng.randint(8, 14)
                clauses = random_cnf(rng, variables, int(variables * rng.uniform(3.8, 4.8)))
                path = os.path.join(d, "r%d.cnf" % i)
                write_cnf(path, variables, clauses)
                args = [["--threads=1"], ["--threads=2", "--share-period=1"],
                        ["--cubes", "--threads=1"], ["--cubes", "--threads=2", "--cube-target=2"]][i % 4]
                with self.subTest(formula=i, args=args):
                    self.check(path, clauses, brute_force(variables, clauses), args)

    def test_cubes_split_again_against_the_engine(self):
        # Budgets of 100 conflicts on formulas of a few thousand conflicts:
        # most cubes go back to be split, final conflicts refute queued ones.
        rng = random.Random(99)
        splits = 0
        with tempfile.TemporaryDirectory() as d:
            for i in range(3):
                variables = 150
                clauses = random_cnf(rng, variables, int(variables * rng.uniform(4.1, 4.4)))
                path = os.path.join(d, "m%d.cnf" % i)
                write_cnf(path, variables, clauses)
                engine = subprocess.run([KESTRIX, "-q", path], capture_output=True, text=True).returncode
                self.assertIn(engine, (10, 20))
                with self.subTest(formula=i):
                    out = self.check(path, clauses, engine == 10,
                                     ["--cubes", "--threads=2", "--cube-target=4", "--cube-conflicts=100"])
                    # The statistics' line, after the one the first split prints.
                    splits += int(re.findall(r"c cubes: .* (\d+) split again", out)[-1])
        self.assertGreater(splits, 0, "no cube went back to be split")

    def test_known_answers(self):
        if not BENCH or not os.path.exists(os.path.join(BENCH, "MANIFEST")):
            self.skipTest("no benchmark formulas")
        for name, sat in [("satlib-3sat/UF250/uf250-0100.cnf", True), ("satlib-3sat/UUF250/uuf250-010.cnf", False)]:
            path = os.path.join(BENCH, name)
            for args in (["--threads=2"], ["--cubes", "--threads=2"]):
                with self.subTest(formula=name, args=args):
                    self.check(path, read_cnf(path), sat, args)

    def test_empty_and_trivial_formulas(self):
        with tempfile.TemporaryDirectory() as d:
            cases = [(0, [], True), (1, [[1], [-1]], False), (3, [[]], False)]
            for i, (variables, clauses, sat) in enumerate(cases):
                path = os.path.join(d, "t%d.cnf" % i)
                write_cnf(path, variables, clauses)
                for mode in MODES:
                    with self.subTest(case=i, mode=mode):
                        self.check(path, clauses, sat, mode)


class Ends(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        # Random 3-SAT at the threshold with 700 variables: far beyond the
        # few seconds these tests wait.
        self.hard = os.path.join(self.dir.name, "hard.cnf")
        write_cnf(self.hard, 700, random_cnf(random.Random(7), 700, int(700 * 4.26)))

    def tearDown(self):
        self.dir.cleanup()

    def start(self, args):
        """Starts a job and returns once every process has the formula and
        searches (process 0 says so), with the lines read so far."""
        p = subprocess.Popen(MPIRUN + [PROGRAM] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=ENV)
        seen = []
        for line in p.stdout:
            seen.append(line)
            if line.startswith("c formula on"):
                break
        time.sleep(1.5)
        return p, "".join(seen)

    def test_signal_to_mpirun_gives_unknown(self):
        for sig, mode in ((signal.SIGINT, MODES[0]), (signal.SIGTERM, MODES[1])):
            with self.subTest(signal=sig, mode=mode):
                p, before = self.start(mode + [self.hard])
                p.send_signal(sig)
                out, err = p.communicate(timeout=30)
                self.assertEqual(answer_of(before + out), ["s UNKNOWN"], before + out + err)

    def test_time_limit_holds_for_the_job(self):
        for mode in MODES:
            with self.subTest(mode=mode):
                started = time.time()
                code, out, err = run(mode + ["--time-limit=1.5", self.hard])
                self.assertEqual(answer_of(out), ["s UNKNOWN"], out + err)
                self.assertIn("c time limit reached", out)
                self.assertEqual(code, 0, err)
                self.assertLess(time.time() - started, 20)

    def test_killed_process_ends_the_job_without_an_answer(self):
        for mode in MODES:
            with self.subTest(mode=mode):
                self.kill_one(mode)

    def kill_one(self, mode):
        p, before = self.start(mode + [self.hard])
        victims = []
        for pid in subprocess.run(["pgrep", "-P", str(p.pid)], capture_output=True, text=True).stdout.split():
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            if b"OMPI_COMM_WORLD_RANK=2" in environ:
                victims.append(int(pid))
        self.assertEqual(len(victims), 1, "process 2 of the job not found")
        os.kill(victims[0], signal.SIGKILL)
        out, err = p.communicate(timeout=60)
        self.assertNotEqual(p.returncode, 0)
        self.assertEqual([l for l in answer_of(before + out) if l != "s UNKNOWN"], [], out)

    def test_processes_with_different_formulas_fail(self):
        for r in range(4):
            os.mkdir(os.path.join(self.dir.name, "d%d" % r))
            clauses = [[1, 2], [-1, 2]] if r != 3 else [[1, 2], [-1, -2]]
            write_cnf(os.path.join(self.dir.name, "d%d" % r, "f.cnf"), 2, clauses)
        wrapper = ["sh", "-c", 'cd "%s/d$OMPI_COMM_WORLD_RANK" && exec "%s" --shared-input f.cnf' %
                   (self.dir.name, PROGRAM)]
        code, out, err = run([], program_args=wrapper)
        self.assertEqual(answer_of(out), [])
        self.assertNotEqual(code, 0)
        self.assertIn("different formulas", err)
        # The same files everywhere: the job answers.
        code, out, err = run(["--shared-input", os.path.join(self.dir.name, "d0", "f.cnf")])
        self.assertEqual(answer_of(out), ["s SATISFIABLE"], err)

    def test_bad_input_is_reported_once(self):
        bad = os.path.join(self.dir.name, "bad.cnf")
        with open(bad, "w") as f:
            f.write("p cnf 2 1\n1 3 0\n")
        code, out, err = run([bad])
        self.assertEqual(code, 1)
        self.assertEqual(answer_of(out), [])
        self.assertEqual(len(re.findall(r"kestrix-mpi: .*bad\.cnf:2", err)), 1, err)
        # A PROOF is refused before the file is touched; the version is
        # printed once, by process 0.
        proof = os.path.join(self.dir.name, "proof.drat")
        code, out, err = run([bad.replace("bad", "none"), proof])
        self.assertEqual(code, 1)
        self.assertFalse(os.path.exists(proof))
        self.assertEqual(len(re.findall(r"writes no proof", err)), 1, err)
        code, out, err = run(["--version"])
        self.assertEqual((code, len(out.splitlines())), (0, 1), out)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    KESTRIX = os.path.abspath(sys.argv[2])
    BENCH = sys.argv[3] if len(sys.argv) > 3 else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
