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
"""
import ctypes
import operator
import signal
import threading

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


class Solver:
    """An incremental SAT solver: add clauses, solve under assumptions, read
    the model or the failed assumptions, add more, solve again."""

    def __init__(self, bootstrap_with=None):
        self._handle = _capi.lib.kestrix_new()
        if not self._handle:
            raise MemoryError("kestrix: out of memory")
        self._assumptions = []
        self._status = None
        self._conflicts = -1
        self._decisions = -1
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

    # ---- The formula
    def add_clause(self, clause):
        """Adds one clause, an iterable of literals."""
        lits = [_literal(l) for l in clause]
        array = (ctypes.c_int * len(lits))(*lits)
        self._check(_capi.lib.kestrix_add_clause(self._live(), array, len(lits)))
        self._status = None

    def append_formula(self, formula):
        """Adds every clause of an iterable of clauses."""
        for clause in formula:
            self.add_clause(clause)

    # ---- Solving
    def solve(self, assumptions=[]):
        """True when the formula is satisfiable under the assumptions, False
        when not; None only when interrupt() stopped it."""
        return self._solve(assumptions, -1, -1)

    def solve_limited(self, assumptions=[], conflicts=None, decisions=None):
        """solve() within limits: at most this many conflicts (about) and
        decisions (exactly), defaulting to those set with conf_budget and
        dec_budget.  None when a limit or interrupt() stopped it."""
        conflicts = self._conflicts if conflicts is None else _limit(conflicts, "conflict")
        decisions = self._decisions if decisions is None else _limit(decisions, "decision")
        self._conflicts = self._decisions = -1
        return self._solve(assumptions, conflicts, decisions)

    def conf_budget(self, budget=-1):
        """Limits the next solve_limited to about this many conflicts."""
        self._conflicts = _limit(budget, "conflict")

    def dec_budget(self, budget=-1):
        """Limits the next solve_limited to this many decisions."""
        self._decisions = _limit(budget, "decision")

    def _solve(self, assumptions, conflicts, decisions):
        handle = self._live()
        lits = [_literal(l) for l in assumptions]
        for lit in lits:
            self._check(_capi.lib.kestrix_assume(handle, lit))
        self._check(_capi.lib.kestrix_limit_conflicts(handle, conflicts))
        self._check(_capi.lib.kestrix_limit_decisions(handle, decisions))
        answer = self._check(_call_interruptibly(handle, _capi.lib.kestrix_solve))
        self._assumptions = lits
        self._status = {_capi.SATISFIABLE: True, _capi.UNSATISFIABLE: False}.get(answer)
        return self._status

    def interrupt(self):
        """Stops the running solve (from another thread), or the next one."""
        self._check(_capi.lib.kestrix_interrupt(self._live()))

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
        are not stored)."""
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
