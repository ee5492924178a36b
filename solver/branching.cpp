// Learning-rate branching.
//
// A variable's score is an exponential moving average of its share in recent
// conflicts: when it is unassigned, the fraction of the conflicts during its
// assignment in which it took part (or almost took part) is its reward, and
// the score moves towards the reward by the current step size.  Idle
// variables decay by 0.95 per conflict (settled lazily, see propagation).
// Decisions take the best unassigned decision variable from the heap,
// occasionally a random one, with the sign saved at its last unassignment.
// In stable mode the exponential scores may decide instead (solver/vsids.cpp),
// in focused mode a move-to-front queue (solver/queue.cpp).
#include <limits.h>

#include "solver/solver.h"

namespace Kestrix {

Lit Solver::pickBranchLit() {
    if (vsids_active) return pickScoredLit();
    if (queue_active) return pickQueuedLit();
    Var next = no_var;

    // The generator is advanced on every call, also when rnd_freq is 0.
    double r = random_fraction(rnd_seed);
    if (r < rnd_freq && !order_heap.empty()) {
        int k = (int)(random_fraction(rnd_seed) * order_heap.size());
        if (k >= order_heap.size()) k = order_heap.size() - 1;
        next = order_heap[k];
        if (var_value(next) == value_undef && decision_var[next]) rnd_decisions++;
    }

    while (next == no_var || var_value(next) != value_undef || !decision_var[next]) {
        if (order_heap.empty()) return no_lit;
        // Settle the idle decay of the root before trusting it; each decay
        // may bring another variable to the root.
        Var v = order_heap[0];
        while (conflicts != unassigned_at[v]) {
            apply_anti_exploration(v);
            unassigned_at[v] = conflicts;
            v = order_heap[0];
        }
        next = order_heap.remove_top();
    }

    return make_lit(next, decision_sign(next));
}

void Solver::cancelUntil(int target_level) {
    assert(target_level >= 0);
    if (decision_level() <= target_level) return;
    int start = level_begin[target_level];
    int top = level_begin.last();
    for (int i = trail.size() - 1; i >= start; i--) {
        Lit p = trail[i];
        Var x = lit_var(p);
        uint64_t age = conflicts - assigned_at[x];
        if (age != 0) {
            double reward = (double)(participated[x] + almost_participated[x]) / (double)age;
            double old = activity[x];
            double scaled_reward = step_size * reward;
            double kept = (1.0 - step_size) * old;
            activity[x] = scaled_reward + kept;
            if (order_heap.contains(x)) {
                if (activity[x] > old)
                    order_heap.move_up(x);
                else
                    order_heap.move_down(x);
            }
            reward_sum[x] += (double)participated[x] / (double)age;
            if (reward_count[x] < INT_MAX) reward_count[x]++;
        }
        unassigned_at[x] = conflicts;
        assigns[x] = value_undef;
        if (phase_saving > 1 || (phase_saving == 1 && i > top)) polarity[x] = (char)lit_is_negated(p);
        add_to_decision_order(x);
    }
    prop_head = start;
    trail.shrink_by(trail.size() - start);
    level_begin.shrink_by(level_begin.size() - target_level);
}

void Solver::rebuildOrderHeap() {
    if (queue_active) {
        queue_search = queue_last;  // the queue holds every variable already
        return;
    }
    vec<int> vs;
    for (Var v = 0; v < num_vars(); v++)
        if (decision_var[v] && var_value(v) == value_undef) vs.push(v);
    (vsids_active ? vsids_heap : order_heap).build(vs);
}

}  // namespace Kestrix
