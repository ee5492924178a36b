// Variable creation: every per-variable array gains one entry, the variable
// gets its two watch lists, room on the trail, an initial score and phase,
// and, if it may be decided on, a place in the decision order.
#include "solver/solver.h"

namespace Kestrix {

// Literal codes and the per-literal arrays are indexed by int: a variable
// beyond 2^30 - 2 would overflow them, and counts as memory exhausted.
const Var max_var = (1 << 30) - 2;

Var Solver::newVar(bool phase, bool decision) {
    Var v = num_vars();
    if (v > max_var) throw OutOfMemoryException();
    watches.add_literal(make_lit(v, false));
    watches.add_literal(make_lit(v, true));
    assigns.push(value_undef);
    vardata.push(VarData{no_clause, 0});
    activity.push(rnd_init ? random_fraction(rnd_seed) * 0.00001 : 0.0);
    seen.push(0);
    polarity.push((char)phase);
    decision_var.push(0);
    trail.reserve(v + 1);
    level_stamp.push(0);
    assigned_at.push(0);
    participated.push(0);
    almost_participated.push(0);
    unassigned_at.push(0);
    reward_sum.push(0);
    reward_count.push(0);
    vsids_score.push(0.0);
    queue_append(v);

    setDecision(v, decision);
    return v;
}

}  // namespace Kestrix
