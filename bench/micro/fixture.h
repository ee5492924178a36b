// Shared set-up of the engine microbenchmarks: a portable generator of
// random k-SAT formulas, loading one into a Solver, and the decision step of
// the search loop, so that each benchmark can drive one hot path alone.
#ifndef KESTRIX_BENCH_MICRO_FIXTURE_H
#define KESTRIX_BENCH_MICRO_FIXTURE_H

#include <stdint.h>

#include <chrono>
#include <vector>

#include "solver/solver.h"
#include "tests/support/rng.h"

namespace kb {

using Rng = kestrix_support::Rng;

// Uniform random k-SAT with `vars` variables and ratio * vars clauses of k
// distinct variables each, loaded into s.  Returns false when loading alone
// already found the formula unsatisfiable.
inline bool load_random_ksat(Kestrix::Solver& s, int vars, double ratio, int k, uint64_t seed) {
    Rng rng(seed);
    for (int v = 0; v < vars; v++) s.newVar(true, true);
    int clauses = (int)(ratio * vars);
    Kestrix::vec<Kestrix::Lit> ps;
    for (int i = 0; i < clauses; i++) {
        ps.clear();
        while (ps.size() < k) {
            Kestrix::Var v = (Kestrix::Var)rng.below((uint32_t)vars);
            bool dup = false;
            for (int j = 0; j < ps.size(); j++) dup |= Kestrix::lit_var(ps[j]) == v;
            if (!dup) ps.push(Kestrix::make_lit(v, rng.next() & 1));
        }
        if (!s.addClause_(ps)) return false;
    }
    return s.ok;
}

// Opens a decision level and assigns p, as the search loop does.
inline void decide(Kestrix::Solver& s, Kestrix::Lit p) {
    s.level_begin.push(s.num_assigns());
    if (s.decision_level() >= s.level_stamp.size()) s.level_stamp.grow_to(s.decision_level() + 1, 0);
    s.uncheckedEnqueue(p);
}

// A random unassigned literal, or no_lit when every variable is assigned.
inline Kestrix::Lit random_unassigned(Kestrix::Solver& s, Rng& rng) {
    int n = s.num_vars();
    for (int tries = 0; tries < 64; tries++) {
        Kestrix::Var v = (Kestrix::Var)rng.below((uint32_t)n);
        if (s.var_value(v) == Kestrix::value_undef) return Kestrix::make_lit(v, rng.next() & 1);
    }
    for (Kestrix::Var v = 0; v < n; v++)
        if (s.var_value(v) == Kestrix::value_undef) return Kestrix::make_lit(v, rng.next() & 1);
    return Kestrix::no_lit;
}

// Decides with the solver's own heuristic and propagates until a conflict,
// which it returns (no_clause when every variable got a value).
inline Kestrix::ClauseRef descend_to_conflict(Kestrix::Solver& s) {
    for (;;) {
        Kestrix::ClauseRef confl = s.propagate();
        if (confl != Kestrix::no_clause) return confl;
        Kestrix::Lit p = s.pickBranchLit();
        if (p == Kestrix::no_lit) return Kestrix::no_clause;
        decide(s, p);
    }
}

// Searches for `conflicts` conflicts, so that the learnt clauses, scores and
// phases are those of a real run.  Returns false when the search settled the
// formula (a benchmark on it would measure a finished solver).
inline bool warm_up(Kestrix::Solver& s, int64_t conflicts) {
    if (conflicts <= 0) return true;
    s.conflict_budget = (int64_t)s.conflicts + conflicts;
    Kestrix::lbool r = s.solve_(nullptr);
    s.conflict_budget = -1;
    return r == Kestrix::value_undef && s.ok && s.decision_level() == 0;
}

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace kb

#endif
