"""Kestrix, a conflict-driven clause-learning SAT solver, from Python.

    from kestrix import Solver

    with Solver([[1, 2], [-1, 3], [-2, 3]]) as s:
        s.solve()                      # True
        s.get_model()                  # e.g. [-1, 2, 3]
        s.solve(assumptions=[-3])      # False
        s.get_core()                   # [-3]

Literals are nonzero integers (variable v is v, its negation -v, variables
up to 2**30 - 1); variables come into existence when first used.  The
package wraps the library's C interface and needs nothing at build time.
Ctrl-C during a solve stops the search and raises KeyboardInterrupt; the
solver stays usable.

Every solver is the library's whole pipeline (simplification, inprocessing,
local search, threads on request); Solver(profile="plain") is the specified
engine alone.  Simplification never changes an answer: assumed and frozen
variables are never removed, and clauses or assumptions that name a removed
variable bring it back first.  Learnt clauses and saved phases carry over
between calls.
"""
import ctypes
import operator
import signal
import threading
import time as _time

from kestrix import _capi

__all__ = ["Solver", "version"]


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _capi.lib.kestrix_version().decode()


def _call_interruptibly(handle, function):
    """function(handle), stopped by Ctrl-C.  Python runs its signal handlers
    only between bytecodes, never during a foreign call, so on the main thread
    (with the usual SIGINT handler) the call runs on a thread of its own while
    the main thread waits.  Meanwhile SIGINT interrupts the solver instead of
    raising, so that no exception can leave the call running on a handle that
    the caller may then free; once the call has ended, KeyboardInterrupt is
    raised as the usual handler would have raised it."""
    if (threading.current_thread() is not threading.main_thread()
            or signal.getsignal(signal.SIGINT) is not signal.default_int_handler):
        return function(handle)
    stopped = []

    def on_sigint(signum, frame):
        stopped.append(signum)
        _capi.lib.kestrix_interrupt(handle)

    result = []
    worker = threading.Thread(target=lambda: result.append(function(handle)), daemon=True)
    signal.signal(signal.SIGINT, on_sigint)
    try:
        worker.start()
        # Short waits: a handler runs between two of them even when the
        # signal went to another thread.
        while worker.is_alive():
            worker.join(0.05)
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)
    if stopped:
        raise KeyboardInterrupt
    return result[0]


_clock = _time.perf_counter


def _literal(value):
    lit = operator.index(value) if not isinstance(value, bool) else None
    if lit is None:
        raise TypeError("kestrix: a literal is an integer, not %r" % (value,))
    if lit == 0 or abs(lit) > _capi.MAX_VARIABLE:
        raise ValueError("kestrix: invalid literal %d (nonzero, at most %d in magnitude)"
                         % (lit, _capi.MAX_VARIABLE))
    return lit


def _limit(value, what):
    if value is None:
        return -1
    limit = operator.index(value)
    if limit < -1:
        raise ValueError("kestrix: %s limit %d (at least 0, or -1 for none)" % (what, limit))
    return limit


def _seconds(value):
    if value is None:
        return 0.0
    seconds = float(value)
    if not 0 <= seconds <= 1e9:
        raise ValueError("kestrix: time limit %r (seconds from 0 to 1e9, or None for none)" % (value,))
    return seconds


def _atmost_clauses(lits, bound, new_var):
    """Clauses saying that at most `bound` of the literals are true: a
    sequential counter, whose register variable s[i][j] (from new_var())
    means that at least j+1 of the first i+1 literals are true."""
    n = len(lits)
    if bound >= n:
        return []
    if bound <= 0:
        return [[-l] for l in lits]
    s = [[new_var() for _ in range(bound)] for _ in range(n - 1)]
    clauses = [[-lits[0], s[0][0]]]
    clauses += [[-s[0][j]] for j in range(1, bound)]
    for i in range(1, n - 1):
        clauses.append([-lits[i], s[i][0]])
        clauses.append([-s[i - 1][0], s[i][0]])
        for j in range(1, bound):
            clauses.append([-lits[i], -s[i - 1][j - 1], s[i][j]])
            clauses.append([-s[i - 1][j], s[i][j]])
        clauses.append([-lits[i], -s[i - 1][bound - 1]])
    clauses.append([-lits[n - 1], -s[n - 2][bound - 1]])
    return clauses


class Solver:
    """An incremental SAT solver: add clauses, solve under assumptions, read
    the model or the failed assumptions, add more, solve again.

    bootstrap_with: clauses to add at once; profile: "default" or "plain";
    options: settings by name (see option_names()), e.g. {"threads": 4};
    use_timer: time every solve (see time() and time_accum())."""

    def __init__(self, bootstrap_with=None, profile="default", options=None, use_timer=False):
        self._handle = _capi.lib.kestrix_new()
        if not self._handle:
            raise MemoryError("kestrix: out of memory")
        self._assumptions = []
        self._status = None
        self._conflicts = -1
        self._decisions = -1
        self._propagations = -1
        self._seconds = 0.0
        self._use_timer = use_timer
        self._last_time = 0.0
        self._total_time = 0.0
        if profile != "default":
            self.set_profile(profile)
        for name, value in (options or {}).items():
            self.set_option(name, value)
        if bootstrap_with is not None:
            self.append_formula(bootstrap_with)

    # ---- Lifetime
    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.delete()

    def __del__(self):
        self.delete()

    # Held by the class, so that solvers still alive while the interpreter
    # shuts down can be released after the module's globals are gone.
    _release = _capi.lib.kestrix_delete

    def delete(self):
        """Releases the solver; later calls raise RuntimeError."""
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            self._release(handle)

    def _live(self):
        if not self._handle:
            raise RuntimeError("kestrix: the solver was deleted")
        return self._handle

    def _check(self, code):
        if code >= 0:
            return code
        text = _capi.lib.kestrix_error_text(code).decode()
        if code == _capi.ERROR_MEMORY:
            raise MemoryError("kestrix: " + text)
        if code in (_capi.ERROR_LITERAL, _capi.ERROR_ARGUMENT):
            raise ValueError("kestrix: " + text)
        raise RuntimeError("kestrix: " + text)

    # ---- Settings
    def set_profile(self, profile):
        """Resets every setting to a profile's: "default" (the whole
        pipeline) or "plain" (the specified engine alone)."""
        if not isinstance(profile, str):
            raise TypeError("kestrix: a profile is a name")
        self._check(_capi.lib.kestrix_set_profile(self._live(), profile.encode()))

    def set_option(self, name, value):
        """Sets a setting by name ("threads", "walk", "rnd-freq", ...; see
        option_names()); ValueError for an unknown name or a value out of
        range."""
        if isinstance(value, bool):
            value = int(value)
        self._check(_capi.lib.kestrix_set_option(self._live(), name.encode(), float(value)))

    def get_option(self, name):
        """The value of a setting by name (booleans read 0 or 1)."""
        value = ctypes.c_double()
        self._check(_capi.lib.kestrix_get_option(self._live(), name.encode(), ctypes.byref(value)))
        return int(value.value) if value.value == int(value.value) else value.value

    @staticmethod
    def option_names():
        """The names of every setting."""
        return _capi.option_names()

    # ---- The formula
    def add_clause(self, clause, no_return=True):
        """Adds one clause, an iterable of literals."""
        lits = [_literal(l) for l in clause]
        array = (ctypes.c_int * len(lits))(*lits)
        self._check(_capi.lib.kestrix_add_clause(self._live(), array, len(lits)))
        self._status = None

    def append_formula(self, formula, no_return=True):
        """Adds every clause of an iterable of clauses (for instance a list
        of lists, or an object with a `clauses` list)."""
        for clause in getattr(formula, "clauses", formula):
            self.add_clause(clause)

    def add_atmost(self, lits, k, no_return=True):
        """Adds the constraint that at most k of the literals are true, as
        clauses of a sequential counter.  Its auxiliary variables take the
        next free numbers: nof_vars() grows, so new variables of your own
        must come above it afterwards."""
        lits = [_literal(l) for l in lits]
        k = operator.index(k)
        if k < 0:
            raise ValueError("kestrix: at-most bound %d (at least 0)" % k)
        top = [max([self.nof_vars()] + [abs(l) for l in lits])]

        def new_var():
            top[0] += 1
            return top[0]

        for clause in _atmost_clauses(lits, k, new_var):
            self.add_clause(clause)

    def freeze(self, lits):
        """Freezes the variables of the literals: simplification keeps them,
        so clauses and assumptions that name them later cost nothing to take
        back.  Freezes count; melt() undoes one.  Never needed for the
        answers to be right, only for speed."""
        handle = self._live()
        for lit in lits:
            self._check(_capi.lib.kestrix_freeze(handle, _literal(lit)))

    def melt(self, lits):
        """Undoes one freeze() of each literal's variable; RuntimeError for a
        variable that is not frozen."""
        handle = self._live()
        for lit in lits:
            self._check(_capi.lib.kestrix_melt(handle, _literal(lit)))

    def is_frozen(self, lit):
        """Whether the literal's variable is frozen."""
        return self._check(_capi.lib.kestrix_frozen(self._live(), _literal(lit))) == 1

    def set_phases(self, literals=[]):
        """Phase hints: the search tries each literal first for its variable
        (until it saves a phase of its own)."""
        handle = self._live()
        for lit in literals:
            self._check(_capi.lib.kestrix_phase(handle, _literal(lit)))

    # ---- Solving
    def solve(self, assumptions=[]):
        """True when the formula is satisfiable under the assumptions, False
        when not; None only when interrupt() stopped it."""
        return self._solve(assumptions, -1, -1, -1, 0.0)

    def solve_limited(self, assumptions=[], expect_interrupt=False, conflicts=None, decisions=None,
                      propagations=None, time=None):
        """solve() within limits: at most about this many conflicts and
        propagations, this many decisions and this many seconds, defaulting
        to those set with conf_budget, dec_budget, prop_budget and
        time_budget (each budget serves one call).  None when a limit or
        interrupt() stopped it.  expect_interrupt is accepted for
        compatibility: interrupt() always works."""
        conflicts = self._conflicts if conflicts is None else _limit(conflicts, "conflict")
        decisions = self._decisions if decisions is None else _limit(decisions, "decision")
        propagations = self._propagations if propagations is None else _limit(propagations, "propagation")
        seconds = self._seconds if time is None else _seconds(time)
        self._conflicts = self._decisions = self._propagations = -1
        self._seconds = 0.0
        return self._solve(assumptions, conflicts, decisions, propagations, seconds)

    def conf_budget(self, budget=-1):
        """Limits the next solve_limited to about this many conflicts."""
        self._conflicts = _limit(budget, "conflict")

    def dec_budget(self, budget=-1):
        """Limits the next solve_limited to this many decisions."""
        self._decisions = _limit(budget, "decision")

    def prop_budget(self, budget=-1):
        """Limits the next solve_limited to about this many propagations."""
        self._propagations = _limit(budget, "propagation")

    def time_budget(self, seconds=None):
        """Limits the next solve_limited to about this many seconds."""
        self._seconds = _seconds(seconds)

    def _solve(self, assumptions, conflicts, decisions, propagations, seconds):
        handle = self._live()
        lits = [_literal(l) for l in assumptions]
        for lit in lits:
            self._check(_capi.lib.kestrix_assume(handle, lit))
        self._check(_capi.lib.kestrix_limit_conflicts(handle, conflicts))
        self._check(_capi.lib.kestrix_limit_decisions(handle, decisions))
        self._check(_capi.lib.kestrix_limit_propagations(handle, propagations))
        self._check(_capi.lib.kestrix_limit_time(handle, seconds))
        started = _clock()
        answer = self._check(_call_interruptibly(handle, _capi.lib.kestrix_solve))
        if self._use_timer:
            self._last_time = _clock() - started
            self._total_time += self._last_time
        self._assumptions = lits
        self._status = {_capi.SATISFIABLE: True, _capi.UNSATISFIABLE: False}.get(answer)
        return self._status

    def propagate(self, assumptions=[], phase_saving=0):
        """Unit propagation of the formula under the assumptions: (True,
        literals) with the assumptions and every literal they imply, in the
        order assigned, or (False, literals) with what was assigned before a
        conflict.  phase_saving is accepted for compatibility (the saved
        phases never change)."""
        handle = self._live()
        for lit in [_literal(l) for l in assumptions]:
            self._check(_capi.lib.kestrix_assume(handle, lit))
        consistent = self._check(_capi.lib.kestrix_propagate(handle))
        count = self._check(_capi.lib.kestrix_implied(handle, None, 0))
        values = (ctypes.c_int * count)()
        self._check(_capi.lib.kestrix_implied(handle, values, count))
        self._status = None
        return consistent == 1, list(values)

    def enum_models(self, assumptions=[]):
        """Yields every model under the assumptions, one solve each; after
        each model it adds the clause that blocks it (over every variable
        known when the model was found), so the clauses stay afterwards."""
        while self.solve(assumptions=assumptions):
            model = self.get_model()
            yield model
            if not model:
                return
            self.add_clause([-l for l in model])

    def interrupt(self):
        """Stops the running solve (from another thread), or the next one."""
        self._check(_capi.lib.kestrix_interrupt(self._live()))

    def clear_interrupt(self):
        """Nothing to do: an interrupt lasts one solve."""
        self._live()

    # ---- Answers
    def get_status(self):
        """The last solve's answer (True, False or None); None as well once
        clauses were added since."""
        return self._status

    def get_model(self):
        """After a satisfiable answer, the value of every variable as a list
        of literals [±1, ±2, ...]; else None."""
        if self._status is not True:
            return None
        count = self.nof_vars()
        values = (ctypes.c_int * count)()
        self._check(_capi.lib.kestrix_model(self._live(), values, count))
        return list(values)

    def get_core(self):
        """After an unsatisfiable answer, the assumptions it rests on (empty
        when the formula alone is unsatisfiable); else None."""
        if self._status is not False:
            return None
        handle = self._live()
        core = []
        for lit in self._assumptions:
            if self._check(_capi.lib.kestrix_failed(handle, lit)) and lit not in core:
                core.append(lit)
        return core

    # ---- Statistics
    def nof_vars(self):
        """The largest variable used so far."""
        return self._check(_capi.lib.kestrix_variables(self._live()))

    def nof_clauses(self):
        """The number of stored problem clauses (units and satisfied clauses
        are not stored, simplification removes and adds some)."""
        return self.accum_stats()["clauses"]

    def accum_stats(self):
        """The solver's counters since its creation, as a dict: solves,
        restarts, decisions, propagations, conflicts, ..."""
        handle = self._live()
        stats = {}
        value = ctypes.c_uint64()
        for name in _capi.statistic_names():
            self._check(_capi.lib.kestrix_statistic(handle, name.encode(), ctypes.byref(value)))
            stats[name] = value.value
        return stats

    statistics = accum_stats

    def time(self):
        """Seconds the last solve took (with use_timer=True, else 0)."""
        return self._last_time

    def time_accum(self):
        """Seconds of every solve so far (with use_timer=True, else 0)."""
        return self._total_time
