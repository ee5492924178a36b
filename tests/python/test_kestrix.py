"""The Python package against truth: incremental rounds of clauses and
assumptions on small random formulas, every answer compared with an
exhaustive search, every model checked, every core a subset of the
assumptions that is unsatisfiable with the formula; then misuse, limits,
interrupts and the statistics."""
import itertools
import os
import random
import signal
import threading
import unittest

import kestrix
from kestrix import Solver


def satisfies(clauses, values):
    return all(any(values[abs(l)] == (l > 0) for l in c) for c in clauses)


def brute_force(clauses, variables, assumed=()):
    for bits in itertools.product((False, True), repeat=variables):
        values = dict(zip(range(1, variables + 1), bits))
        if all(values[abs(l)] == (l > 0) for l in assumed) and satisfies(clauses, values):
            return True
    return False


def pigeonhole(pigeons, holes):
    var = lambda p, h: p * holes + h + 1
    clauses = [[var(p, h) for h in range(holes)] for p in range(pigeons)]
    for h in range(holes):
        for p in range(pigeons):
            clauses += [[-var(p, h), -var(q, h)] for q in range(p + 1, pigeons)]
    return clauses


class Truth(unittest.TestCase):
    def test_incremental_rounds_match_brute_force(self):
        answers = {True: 0, False: 0}
        for seed in range(25):
            rng = random.Random(seed)
            variables = rng.randint(3, 9)
            literal = lambda: rng.choice((1, -1)) * rng.randint(1, variables)
            clauses = []
            with Solver() as s:
                for _ in range(8):
                    for _ in range(rng.randint(0, 1 + variables // 2)):
                        clause = [literal() for _ in range(rng.randint(1, 4))]
                        clauses.append(clause)
                        s.add_clause(clause)
                    assumed = [literal() for _ in range(rng.randint(0, 4))]
                    answer = s.solve(assumptions=assumed)
                    self.assertIs(answer, brute_force(clauses, variables, assumed))
                    answers[answer] += 1
                    if answer:
                        model = s.get_model()
                        self.assertEqual([abs(l) for l in model], list(range(1, len(model) + 1)))
                        values = {abs(l): l > 0 for l in model}
                        for v in range(1, variables + 1):
                            values.setdefault(v, False)  # never named: false
                        self.assertTrue(satisfies(clauses, values))
                        self.assertTrue(all(values[abs(l)] == (l > 0) for l in assumed))
                        self.assertIsNone(s.get_core())
                    else:
                        core = s.get_core()
                        self.assertTrue(set(core) <= set(assumed))
                        self.assertFalse(brute_force(clauses, variables, core))
                        self.assertIsNone(s.get_model())
        self.assertGreater(answers[True], 20)
        self.assertGreater(answers[False], 20)

    def test_example_of_the_docstring(self):
        with Solver([[1, 2], [-1, 3], [-2, 3]]) as s:
            self.assertTrue(s.solve())
            model = s.get_model()
            self.assertIn(3, model)
            self.assertFalse(s.solve(assumptions=[-3]))
            self.assertEqual(s.get_core(), [-3])
            self.assertTrue(s.solve())  # assumptions last one solve


class Misuse(unittest.TestCase):
    def test_bad_literals_are_refused(self):
        with Solver() as s:
            for bad in (0, -2 ** 31, 2 ** 30, 2 ** 32 + 1):
                with self.assertRaises(ValueError):
                    s.add_clause([1, bad])
                with self.assertRaises(ValueError):
                    s.solve(assumptions=[bad])
            for bad in ("1", 1.0, True, None):
                with self.assertRaises(TypeError):
                    s.add_clause([bad])
            self.assertEqual(s.nof_vars(), 0)  # nothing was added
            self.assertTrue(s.solve())

    def test_answers_only_after_their_solve(self):
        with Solver([[1]]) as s:
            self.assertIsNone(s.get_model())
            self.assertTrue(s.solve())
            s.add_clause([2])
            self.assertIsNone(s.get_status())
            self.assertIsNone(s.get_model())
            s.add_clause([-1])
            self.assertFalse(s.solve())
            self.assertEqual(s.get_core(), [])
            self.assertFalse(s.solve(assumptions=[2]))  # unsatisfiable stays so
            self.assertEqual(s.get_core(), [])

    def test_deleted_solver_is_refused(self):
        s = Solver()
        with s:
            pass
        with self.assertRaises(RuntimeError):
            s.solve()
        s.delete()  # twice is harmless here

    def test_limits_and_interrupts(self):
        with Solver(pigeonhole(9, 8)) as s:
            self.assertIsNone(s.solve_limited(decisions=10))
            self.assertEqual(s.accum_stats()["decisions"], 10)
            s.conf_budget(50)
            self.assertIsNone(s.solve_limited())
            with self.assertRaises(ValueError):
                s.solve_limited(conflicts=-2)
            s.interrupt()
            self.assertIsNone(s.solve())
            self.assertFalse(s.solve_limited())  # no limit left
        with Solver(pigeonhole(13, 12)) as s:
            stopper = threading.Timer(0.2, s.interrupt)
            stopper.start()
            self.assertIsNone(s.solve_limited())
            stopper.join()
            self.assertGreater(s.accum_stats()["conflicts"], 0)

    def test_ctrl_c_stops_a_solve_and_leaves_the_solver_usable(self):
        with Solver(pigeonhole(13, 12)) as s:
            # SIGINT to the process, as Ctrl-C sends it.
            ctrl_c = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
            ctrl_c.start()
            with self.assertRaises(KeyboardInterrupt):
                s.solve()
            ctrl_c.join()
            self.assertGreater(s.accum_stats()["conflicts"], 0)
            s.add_clause([1])
            self.assertIsNone(s.solve_limited(conflicts=10))

    def test_statistics(self):
        with Solver(pigeonhole(6, 5)) as s:
            s.solve()
            stats = s.statistics()
            self.assertEqual(stats["solves"], 1)
            self.assertEqual(stats["variables"], 30)
            self.assertGreater(stats["conflicts"], 0)
            self.assertEqual(s.nof_vars(), 30)
        self.assertRegex(kestrix.version(), r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main()
