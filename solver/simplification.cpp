// Top-level simplification: with the level-0 assignment propagated, remove
// every satisfied learnt clause (and problem clause, unless disabled) and
// rebuild the decision order from the unassigned decision variables.  It does
// real work only when new level-0 assignments appeared and enough propagation
// happened since the last run, so search can call it at every level-0 point.
#include "proof/proof.h"
#include "solver/solver.h"

namespace Kestrix {

void Solver::removeSatisfied(vec<ClauseRef>& list) {
    int i, j;
    for (i = j = 0; i < list.size(); i++) {
        if (satisfied(arena[list[i]]))
            removeClause(list[i]);
        else
            list[j++] = list[i];
    }
    list.shrink_by(i - j);
}

bool Solver::simplify() {
    assert(decision_level() == 0);
    if (proof != nullptr) proof->end_inputs();
    if (!ok) return false;
    ClauseRef confl = propagate();
    if (confl != no_clause) {
        if (proof != nullptr) proof_empty(confl);
        return ok = false;
    }
    if (num_assigns() == simplify_assigns || simplify_props > 0) return true;

    removeSatisfied(learnts);
    if (remove_satisfied) removeSatisfied(clauses);
    if (collection_due()) garbageCollect();
    rebuildOrderHeap();

    simplify_assigns = num_assigns();
    simplify_props = (int64_t)(problem_literals + learnt_literals);
    checkInvariants("top-level simplification");
    return true;
}

}  // namespace Kestrix
