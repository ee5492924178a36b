// The engine's consistency check: every invariant that the search relies on
// and that a layer could break by changing the solver, tested from scratch.
//
// It is slow (a pass over every variable, every watch list and every clause)
// and meant for the checked build, where the engine calls it after every
// action of a layer, after top-level simplification and after garbage
// collection (checkInvariants in solver.h); tests may call it in any build.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "solver/solver.h"

namespace Kestrix {

namespace {

std::string lit_text(Lit p) { return (lit_is_negated(p) ? "-" : "") + std::to_string(lit_var(p) + 1); }

}  // namespace

// The first broken invariant found, in words; empty when there is none.
std::string Solver::inconsistency() const {
    const int n = num_vars();
    auto var_text = [](Var v) { return std::to_string(v + 1); };

    // ---- Per-variable arrays grow together.
    if (assigns.size() != n || activity.size() != n || seen.size() != n || polarity.size() != n ||
        decision_var.size() != n || assigned_at.size() != n || participated.size() != n ||
        almost_participated.size() != n || unassigned_at.size() != n || reward_sum.size() != n ||
        reward_count.size() != n || vsids_score.size() != n || level_stamp.size() < n)
        return "a per-variable array does not have one entry per variable";
    for (Var v = 0; v < n; v++)
        if (seen[v] != 0) return "scratch mark of variable " + var_text(v) + " left set";

    // ---- Decision flags against their count and the decision order: every
    // unassigned decision variable waits in the heap (assigned and
    // non-decision variables may stay there; decisions skip them).
    uint64_t decision_vars = 0;
    for (Var v = 0; v < n; v++) decision_vars += decision_var[v] != 0;
    if (decision_vars != decision_var_count)
        return "decision_var_count is " + std::to_string(decision_var_count) + " for " +
               std::to_string(decision_vars) + " decision variables";
    const Heap<VarOrderLt>& order = vsids_active ? vsids_heap : order_heap;
    const vec<double>& score = vsids_active ? vsids_score : activity;
    const Heap<VarOrderLt>& idle = vsids_active ? order_heap : vsids_heap;
    if (idle.size() != 0 || (queue_active && order.size() != 0)) return "the heap of the heuristic not in use is not empty";
    std::string queue = queue_inconsistency();
    if (!queue.empty()) return queue;
    for (Var v = 0; v < n && !queue_active; v++)
        if (decision_var[v] && assigns[v] == value_undef && !order.contains(v))
            return "unassigned decision variable " + var_text(v) + " missing from the decision order";
    for (int i = 0; i < order.size(); i++) {
        Var v = order[i];
        if (v < 0 || v >= n || order.positions[v] != i) return "decision order index broken at position " + std::to_string(i);
        if (i > 0 && score[v] > score[order[(i - 1) / 2]])
            return "decision order out of order at variable " + var_text(v);
    }

    // ---- Trail and levels: each assigned variable once on the trail, true,
    // with the level of the stretch of the trail it stands in.
    if (prop_head < 0 || prop_head > trail.size()) return "propagation head outside the trail";
    for (int l = 0; l < level_begin.size(); l++)
        if (level_begin[l] < (l == 0 ? 0 : level_begin[l - 1]) || level_begin[l] > trail.size())
            return "decision level " + std::to_string(l + 1) + " begins outside the trail";
    int assigned = 0;
    for (Var v = 0; v < n; v++) assigned += assigns[v] != value_undef;
    if (assigned != trail.size())
        return std::to_string(assigned) + " variables assigned, " + std::to_string(trail.size()) + " on the trail";
    vec<int> position;
    position.grow_to(n, -1);
    int lvl = 0;
    for (int i = 0; i < trail.size(); i++) {
        while (lvl < level_begin.size() && level_begin[lvl] <= i) lvl++;
        Lit p = trail[i];
        Var v = lit_var(p);
        if (v < 0 || v >= n) return "trail literal " + std::to_string(i) + " names no variable";
        if (position[v] >= 0) return "variable " + var_text(v) + " twice on the trail";
        position[v] = i;
        if (lit_value(p) != value_true) return "trail literal " + lit_text(p) + " is not true";
        if (level(v) != lvl)
            return "variable " + var_text(v) + " has level " + std::to_string(level(v)) + " on level " +
                   std::to_string(lvl);
    }

    // ---- Reasons: a live clause whose first literal is the assignment and
    // whose other literals were false before it.
    for (int i = 0; i < trail.size(); i++) {
        Var v = lit_var(trail[i]);
        ClauseRef r = reason(v);
        if (r == no_clause) continue;
        const Clause& c = arena[r];
        if (c.mark() == 1) return "reason of variable " + var_text(v) + " is a removed clause";
        if (c[0] != trail[i]) return "reason of variable " + var_text(v) + " does not start with its literal";
        for (int k = 1; k < c.size(); k++) {
            Var x = lit_var(c[k]);
            if (lit_value(c[k]) != value_false || position[x] > i || level(x) > level(v))
                return "reason of variable " + var_text(v) + " has literal " + lit_text(c[k]) +
                       " not false before it";
        }
    }

    // ---- Clauses: live, of two literals or more, of the right list, each
    // watched once by each of its first two literals; every watcher of a live
    // clause watches one of those two, with a blocker from the clause.
    vec<char> watched;
    watched.grow_to((int)arena.size(), 0);
    uint64_t problem = 0, learnt = 0;
    for (int list = 0; list < 2; list++) {
        const vec<ClauseRef>& refs = list == 0 ? clauses : learnts;
        for (int i = 0; i < refs.size(); i++) {
            const Clause& c = arena[refs[i]];
            if (c.mark() == 1) return "a clause list holds a removed clause";
            if (c.learnt() != (list == 1)) return "a clause is in the wrong list";
            if (c.size() < 2) return "a stored clause has fewer than two literals";
            for (int k = 0; k < c.size(); k++)
                if (lit_var(c[k]) < 0 || lit_var(c[k]) >= n) return "a clause names no variable";
            if (watched[refs[i]] != 0) return "a clause is listed twice";
            watched[refs[i]] = 1;
            (list == 0 ? problem : learnt) += c.size();
        }
    }
    if (problem != problem_literals || learnt != learnt_literals)
        return "literal counts " + std::to_string(problem_literals) + " and " + std::to_string(learnt_literals) +
               " for stored clauses of " + std::to_string(problem) + " and " + std::to_string(learnt);
    for (Var v = 0; v < n; v++)
        for (int s = 0; s < 2; s++) {
            Lit p = make_lit(v, s != 0);
            const vec<Watcher>& ws = watches[p];
            for (int j = 0; j < ws.size(); j++) {
                ClauseRef cr = ws[j].clause;
                const Clause& c = arena[cr];
                if (c.mark() == 1) continue;  // removed, the list not yet cleaned
                if (cr >= (ClauseRef)watched.size() || watched[cr] == 0)
                    return "watch list of " + lit_text(p) + " names a clause of neither list";
                int k = c[0] == negate(p) ? 0 : c[1] == negate(p) ? 1 : -1;
                if (k < 0) return "a clause is watched by " + lit_text(negate(p)) + ", not one of its first two literals";
                if ((watched[cr] & (2 << k)) != 0) return "a clause is watched twice by " + lit_text(negate(p));
                watched[cr] |= 2 << k;
                bool blocker = false;
                for (int m = 0; m < c.size() && !blocker; m++) blocker = c[m] == ws[j].blocker;
                if (!blocker) return "a watcher's blocker is no literal of its clause";
            }
        }
    for (int list = 0; list < 2; list++) {
        const vec<ClauseRef>& refs = list == 0 ? clauses : learnts;
        for (int i = 0; i < refs.size(); i++)
            if (watched[refs[i]] != 7) return "a clause is not watched by both of its first two literals";
    }

    // ---- With propagation complete, no clause is false and none is unit.
    if (ok && prop_head == trail.size()) {
        for (int list = 0; list < 2; list++) {
            const vec<ClauseRef>& refs = list == 0 ? clauses : learnts;
            for (int i = 0; i < refs.size(); i++) {
                const Clause& c = arena[refs[i]];
                int open = 0;
                bool sat = false;
                for (int k = 0; k < c.size() && !sat; k++) {
                    sat = lit_value(c[k]) == value_true;
                    open += lit_value(c[k]) == value_undef;
                }
                if (!sat && open < 2)
                    return std::string(open == 0 ? "a false" : "a unit") + " clause after complete propagation";
            }
        }
    }
    return std::string();
}

void Solver::assertConsistent(const char* after) const {
    std::string why = inconsistency();
    if (why.empty()) return;
    fprintf(stderr, "kestrix: engine inconsistent after %s: %s\n", after, why.c_str());
    abort();
}

}  // namespace Kestrix
