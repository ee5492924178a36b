// Learnt clause reduction by literal block distance alone: the worse half by
// LBD is deleted, except clauses of LBD 2 or less and clauses that are the
// reason of a current assignment.  The sorted order of learnts is kept, so
// the next reduction starts from it.
#include "base/sort.h"
#include "solver/solver.h"

namespace Kestrix {

struct reduceDB_lt {
    const ClauseAllocator& arena;
    explicit reduceDB_lt(const ClauseAllocator& a) : arena(a) {}
    bool operator()(ClauseRef x, ClauseRef y) const { return arena[x].lbd() > arena[y].lbd(); }
};

void Solver::reduceDB() {
    reductions++;
    sort(learnts, reduceDB_lt(arena));
    int n = learnts.size();
    int half = n / 2;
    int i, j;
    for (i = j = 0; i < n; i++) {
        const Clause& c = arena[learnts[i]];
        if (c.lbd() > 2 && !is_locked(c) && i < half)
            removeClause(learnts[i]);
        else
            learnts[j++] = learnts[i];
    }
    learnts.shrink_by(n - j);
    if (collection_due()) garbageCollect();
}

}  // namespace Kestrix
