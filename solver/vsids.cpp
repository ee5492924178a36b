// Exponential variable scores for stable mode.
//
// Stable mode runs long searches from the same decisions; what it needs of
// its branching is persistence: variables that keep appearing in conflicts
// should stay at the front for a long time.  Each variable met in conflict
// analysis gains the current increment, and the increment grows by a
// constant factor after every conflict, so that the score is an
// exponentially decaying sum of conflict participations with no per-variable
// decay work.  When the increment would overflow, every score and the
// increment are scaled down together, which keeps their order.
//
// The scores have their own heap.  Both heuristics learn in both modes, so
// that each is warm when its mode begins, but only the one deciding keeps a
// heap: the other is emptied at the switch and rebuilt from the unassigned
// decision variables when its mode comes back.
#include "solver/solver.h"

namespace Kestrix {

namespace {
const double rescale_limit = 1e150;
}  // namespace

void Solver::bumpScore(Var v) {
    vsids_score[v] += vsids_inc;
    if (vsids_score[v] > rescale_limit) {
        for (Var x = 0; x < num_vars(); x++) vsids_score[x] *= 1.0 / rescale_limit;
        vsids_inc *= 1.0 / rescale_limit;
    }
    if (vsids_heap.contains(v)) vsids_heap.move_up(v);
}

void Solver::decayScores() { vsids_inc *= 1.0 / tech.vsids_decay; }

// The best unassigned decision variable, left at the root; the assigned
// ones above it leave the heap (they come back when unassigned).
Var Solver::next_scored_var() {
    while (!vsids_heap.empty()) {
        Var v = vsids_heap[0];
        if (var_value(v) == value_undef && decision_var[v]) return v;
        vsids_heap.remove_top();
    }
    return no_var;
}

Lit Solver::pickScoredLit() {
    Var next = next_scored_var();
    if (next == no_var) return no_lit;
    vsids_heap.remove_top();
    return make_lit(next, decision_sign(next));
}

// At a mode switch and before a solve, at level 0: the heap of the
// heuristic that decides now is built, the other one emptied; while the
// queue decides (solver/queue.cpp) both are empty.
void Solver::select_heuristic() {
    assert(decision_level() == 0);
    vsids_bumping = tech.modes && tech.stable_vsids;
    queue_bumping = tech.modes && tech.focused_queue;
    bool scored = vsids_bumping && stable;
    bool queued = queue_bumping && !stable;
    if (scored == vsids_active && queued == queue_active) return;
    vec<int> none;
    order_heap.build(none);
    vsids_heap.build(none);
    vsids_active = scored;
    queue_active = queued;
    rebuildOrderHeap();
}

}  // namespace Kestrix
