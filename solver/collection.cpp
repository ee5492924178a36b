// Arena garbage collection: copy every live clause into a fresh, exactly
// sized arena, rewrite every reference the solver holds, drop the old
// storage.  Clauses are first met through the watch lists, so they land in
// the new arena in watch-list order; every later reference follows the
// forwarding left in the old copy.
#include <stdio.h>

#include "solver/conversions.h"
#include "solver/solver.h"

namespace Kestrix {

void Solver::relocAll(ClauseAllocator& target) {
    watches.clean_dirty();
    for (Var v = 0; v < num_vars(); v++)
        for (int s = 0; s < 2; s++) {
            vec<Watcher>& ws = watches[make_lit(v, s != 0)];
            for (int j = 0; j < ws.size(); j++) arena.relocate_clause(ws[j].clause, target);
        }

    // A relocated clause's first literal slot holds its forwarding reference,
    // so it must be tested for relocation before is_locked reads that slot.
    for (int i = 0; i < trail.size(); i++) {
        Var v = lit_var(trail[i]);
        ClauseRef& r = vardata[v].reason;
        if (r != no_clause && (arena[r].relocated() || is_locked(arena[r]))) arena.relocate_clause(r, target);
    }

    for (int i = 0; i < learnts.size(); i++) arena.relocate_clause(learnts[i], target);
    for (int i = 0; i < clauses.size(); i++) arena.relocate_clause(clauses[i], target);
}

void Solver::garbageCollect() {
    collections++;
    ClauseAllocator target(arena.size() - arena.wasted());
    target.id_words = arena.id_words;
    target.tier_words = arena.tier_words || tier_words_wanted();
    relocAll(target);
    if (verbosity >= 2) {
        printf("|  Garbage collection:   %12d bytes => %12d bytes             |\n", low32((uint64_t)arena.size() * 4),
               low32((uint64_t)target.size() * 4));
    }
    target.move_to(arena);
    checkInvariants("garbage collection");
}

}  // namespace Kestrix
