// Trail reuse at restarts.
//
// A restart undoes every decision so that the search starts again from the
// variables the branching heuristic now ranks best.  But the decisions at
// the bottom of the trail whose variables still rank above the variable the
// next decision would take would all be taken again before it, and would
// propagate the same literals: undoing them only to redo them is wasted
// work.  With trail reuse a restart keeps those levels (and the levels of
// the assumptions below them) and undoes the rest.
//
// Work that needs level 0 makes the restart a full one: whatever the
// schedule would run at this restart (Solver::restart_work_due).  The search hooks' restart
// (clauses of other workers, a caller's additions) and top-level
// simplification need it too but cannot say when; so after a run of
// partial restarts the next one is full in any case.
#include <limits.h>

#include "solver/solver.h"

namespace Kestrix {

namespace {
// Partial restarts in a row before a full one.
const int partial_restart_run = 8;
}  // namespace

// The variable the next decision would take, by the current order, or
// no_var when every decision variable is assigned.  Assigned variables at
// the root leave the heap (they come back when unassigned) and the root's
// idle decay is settled, as pickBranchLit does: the order is the one the
// decision would see.
Var Solver::next_decision_var() {
    if (vsids_active) return next_scored_var();
    if (queue_active) return next_queued_var();
    while (!order_heap.empty()) {
        Var v = order_heap[0];
        if (var_value(v) != value_undef || !decision_var[v]) {
            order_heap.remove_top();
        } else if (conflicts != unassigned_at[v]) {
            apply_anti_exploration(v);
            unassigned_at[v] = conflicts;
        } else {
            return v;
        }
    }
    return no_var;
}

// How many levels a restart keeps: 0 for a full restart.
int Solver::reuse_level() {
    if (reuse_run_ >= partial_restart_run || restart_work_due()) {
        reuse_run_ = 0;
        return 0;
    }
    // With nothing left in the order there is nothing to rank against: the
    // restart is a full one.
    Var next = next_decision_var();
    if (next == no_var) {
        reuse_run_ = 0;
        return 0;
    }
    const vec<double>& score = vsids_active ? vsids_score : activity;
    auto ranks_above = [&](Var d) {
        return queue_active ? queue_stamp[d] > queue_stamp[next] : score[d] > score[next];
    };
    int keep = assumptions.size() < decision_level() ? assumptions.size() : decision_level();
    while (keep < decision_level()) {
        // Every level above the assumptions' opens with its decision.
        Var d = lit_var(trail[level_begin[keep]]);
        if (!ranks_above(d)) break;
        keep++;
    }
    reuse_run_ = keep > 0 ? reuse_run_ + 1 : 0;
    return keep;
}

// A restart that keeps the levels reuse_level allows; false, with nothing
// done, when it allows none (the caller restarts in full).
bool Solver::restart_partially() {
    int keep = reuse_level();
    if (keep == 0) return false;
    reused_restarts++;
    reused_levels += (uint64_t)keep;
    cancelUntil(keep);
    if (restarts_ < INT_MAX) restarts_++;
    begin_restart_interval();
    return true;
}

}  // namespace Kestrix
