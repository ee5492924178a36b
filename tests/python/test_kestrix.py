"""The Python package against truth: incremental rounds of clauses and
assumptions on small random formulas, every answer compared with an
exhaustive search, every model checked, every core a subset of the
assumptions that is unsatisfiable with the formula; random call sequences
with freezing, phases, budgets, interrupts and propagation while the
simplifier runs at every call; model enumeration and cardinality
constraints counted exhaustively; then misuse, limits, interrupts, settings
and the statistics."""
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


def count_models(clauses, variables, over):
    """The number of distinct assignments to the variables `over` that
    extend to a model."""
    seen = set()
    for bits in itertools.product((False, True), repeat=variables):
        values = dict(zip(range(1, variables + 1), bits))
        if satisfies(clauses, values):
            seen.add(tuple(values[v] for v in over))
    return len(seen)


# Simplification at every call and inprocessing rounds after a few
# conflicts, so that variables are removed and given back all the time.
EAGER = {"simplify-growth": 1, "inprocess-interval": 3}


class Sequences(unittest.TestCase):
    def test_random_calls_match_brute_force(self):
        for seed in range(40):
            rng = random.Random(1000 + seed)
            variables = rng.randint(3, 10)
            literal = lambda: rng.choice((1, -1)) * rng.randint(1, variables)
            clauses, frozen = [], {}
            with Solver(options=dict(EAGER, threads=rng.choice((1, 1, 2)))) as s:
                for _ in range(30):
                    op = rng.randrange(8)
                    if op < 3:
                        clause = [literal() for _ in range(rng.randint(1, 4))]
                        clauses.append(clause)
                        s.add_clause(clause)
                    elif op == 3:
                        v = rng.randint(1, variables)
                        if rng.random() < 0.5:
                            s.freeze([v])
                            frozen[v] = frozen.get(v, 0) + 1
                        elif frozen.get(v):
                            s.melt([-v])
                            frozen[v] -= 1
                        else:
                            with self.assertRaises(RuntimeError):
                                s.melt([v])
                        self.assertEqual(s.is_frozen(v), frozen.get(v, 0) > 0)
                    elif op == 4:
                        s.set_phases([literal() for _ in range(2)])
                    elif op == 5:
                        assumed = [literal() for _ in range(rng.randint(0, 3))]
                        consistent, implied = s.propagate(assumed)
                        if not consistent:
                            self.assertFalse(brute_force(clauses, variables, assumed))
                        for l in implied:
                            self.assertFalse(brute_force(clauses, variables, assumed + [-l]))
                    else:
                        assumed = [literal() for _ in range(rng.randint(0, 3))]
                        budget = rng.randrange(6)
                        if budget == 0:
                            s.interrupt()
                        limits = {1: {"conflicts": rng.randint(0, 5)}, 2: {"propagations": rng.randint(0, 50)},
                                  3: {"time": 1e-6}}.get(budget, {})
                        answer = s.solve_limited(assumptions=assumed, **limits)
                        if answer is None:
                            continue
                        self.assertIs(answer, brute_force(clauses, variables, assumed), "seed %d" % seed)
                        if answer:
                            values = {abs(l): l > 0 for l in s.get_model()}
                            for v in range(1, variables + 1):
                                values.setdefault(v, False)
                            self.assertTrue(satisfies(clauses, values))
                            self.assertTrue(all(values[abs(l)] == (l > 0) for l in assumed))
                        else:
                            core = s.get_core()
                            self.assertTrue(set(core) <= set(assumed))
                            self.assertFalse(brute_force(clauses, variables, core))

    def test_enum_models_yields_each_model_once(self):
        for seed in range(20):
            rng = random.Random(seed)
            variables = rng.randint(1, 7)
            clauses = [[rng.choice((1, -1)) * rng.randint(1, variables) for _ in range(rng.randint(1, 3))]
                       for _ in range(rng.randint(0, 2 * variables))]
            with Solver(clauses, options=EAGER) as s:
                s.add_clause([v for v in range(1, variables + 1)] + [-v for v in range(1, variables + 1)])
                models = [tuple(m) for m in s.enum_models()]
                self.assertEqual(len(set(models)), len(models))
                for m in models:
                    self.assertTrue(satisfies(clauses, {abs(l): l > 0 for l in m}))
                self.assertEqual(len(models), count_models(clauses, variables, range(1, variables + 1)))

    def test_add_atmost_allows_exactly_the_assignments_within_the_bound(self):
        for n in range(1, 6):
            for k in range(0, n + 1):
                with Solver(options=EAGER) as s:
                    lits = [v if v % 2 else -v for v in range(1, n + 1)]
                    s.add_atmost(lits, k)
                    seen = set()
                    while s.solve():
                        model = set(s.get_model())
                        chosen = tuple(l in model for l in lits)
                        self.assertLessEqual(sum(chosen), k)
                        seen.add(chosen)
                        s.add_clause([-l if c else l for l, c in zip(lits, chosen)])
                    expected = sum(1 for bits in itertools.product((0, 1), repeat=n) if sum(bits) <= k)
                    self.assertEqual(len(seen), expected, "n=%d k=%d" % (n, k))

    def test_propagate_lists_what_the_assumptions_imply(self):
        with Solver([[-1, 2], [-2, 3], [-3, -4]]) as s:
            consistent, implied = s.propagate(assumptions=[1])
            self.assertTrue(consistent)
            self.assertEqual(implied[0], 1)
            self.assertEqual(set(implied), {1, 2, 3, -4})
            consistent, _ = s.propagate(assumptions=[1, 4])
            self.assertFalse(consistent)
            self.assertTrue(s.solve(assumptions=[1]))  # nothing of the propagation stays

    def test_phase_hints_choose_a_free_variable(self):
        for profile in ("default", "plain"):
            with Solver([[1, 2]], profile=profile) as s:
                s.set_phases([-3])
                s.add_clause([3, -3, 1])  # names 3 without constraining it
                self.assertTrue(s.solve())
                self.assertIn(-3, s.get_model())
                s.set_phases([3])
                self.assertTrue(s.solve())
                self.assertIn(3, s.get_model())

    def test_settings_by_name_and_profiles(self):
        with Solver(pigeonhole(5, 4), profile="plain") as s:
            self.assertEqual(s.get_option("simplify"), 0)
            self.assertFalse(s.solve())
            self.assertEqual(s.accum_stats()["simplify_rounds"], 0)
            s.set_profile("default")
            self.assertEqual(s.get_option("simplify"), 1)
            s.set_option("threads", 3)
            self.assertEqual(s.get_option("threads"), 3)
            for name, value in (("threads", -1), ("walk", 2), ("rnd-freq", 1.5), ("no-such-setting", 1),
                                ("rfirst", 2.5)):
                with self.assertRaises(ValueError):
                    s.set_option(name, value)
            with self.assertRaises(ValueError):
                s.set_profile("fast")
            self.assertIn("inprocess", Solver.option_names())

    def test_time_budget_stops_a_hard_solve(self):
        with Solver(pigeonhole(13, 12), use_timer=True) as s:
            self.assertIsNone(s.solve_limited(time=0.1))
            s.time_budget(0.05)
            self.assertIsNone(s.solve_limited())
            self.assertGreater(s.time_accum(), 0)
            with self.assertRaises(ValueError):
                s.solve_limited(time=-1)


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
