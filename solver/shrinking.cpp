// Shrinking of learnt clauses.
//
// After minimisation a learnt clause may still hold several literals of one
// decision level below the conflict level.  Walking that level's trail
// backwards from them and resolving their reasons, as the first-UIP
// analysis does on the conflict level, ends at a single literal where every
// implication path from them meets: a unique implication point of the level
// for this clause (at worst the level's decision).  When every literal of a
// lower level met on the way is already in the clause, or implied by it
// (the same test as recursive minimisation), the level's literals can give
// way to that one literal: the clause gets shorter and keeps its LBD and its
// backjump level.  Otherwise the level stays as it is.
//
// The marks of conflict analysis keep one meaning throughout: a marked
// variable is in the clause or implied by it.  A level that shrinks leaves
// the literals it walked marked (its new literal implies them); one that
// fails leaves only what the minimisation test proved.  So the clause follows
// from the trail's reasons, and the proof's chain, rebuilt from the trail and
// stopping at the clause's literals (proof/solver_steps.cpp), follows it.
#include <algorithm>

#include "solver/solver.h"

namespace Kestrix {

// Replaces the literals of `lits` (all of level `lvl`, at least two, marked
// seen) by the implication point of that level; false, with the clause
// unchanged, when a lower-level literal on the way is not implied by it.
bool Solver::shrink_level(int lvl, vec<Lit>& lits, uint32_t abstract_levels) {
    shrink_marked.clear();
    for (int k = 0; k < lits.size(); k++) {
        shrink_mark[lit_var(lits[k])] = 1;
        shrink_marked.push(lit_var(lits[k]));
    }
    int open = lits.size();
    assert(lvl < decision_level());
    int index = level_begin[lvl] - 1;  // the last literal of the level
    Lit uip = no_lit;
    bool shrunk = true;
    for (;;) {
        while (!shrink_mark[lit_var(trail[index])]) index--;
        Lit t = trail[index--];
        if (open == 1) {
            uip = t;
            break;
        }
        open--;
        // The level's decision comes first on its trail: it is never left
        // with others still open.
        assert(reason(lit_var(t)) != no_clause);
        const Clause& c = arena[reason(lit_var(t))];
        for (int k = 1; k < c.size(); k++) {
            Lit q = c[k];
            Var v = lit_var(q);
            if (level(v) == lvl) {
                if (!shrink_mark[v]) {
                    shrink_mark[v] = 1;
                    shrink_marked.push(v);
                    open++;
                }
            } else if (level(v) > 0 && !seen[v]) {
                if (reason(v) == no_clause || !litRedundant(q, abstract_levels)) {
                    shrunk = false;
                    break;
                }
                seen[v] = 1;
                to_clear.push(q);
            }
        }
        if (!shrunk) break;
    }

    for (int k = 0; k < shrink_marked.size(); k++) {
        Var v = shrink_marked[k];
        shrink_mark[v] = 0;
        if (shrunk && !seen[v]) {
            seen[v] = 1;
            to_clear.push(make_lit(v, false));
        }
    }
    if (!shrunk) return false;
    lits.clear();
    lits.push(negate(uip));
    return true;
}

// Shrinks every level of the learnt clause (after its asserting literal)
// that holds two literals or more, the lowest first: a level that shrank
// leaves the literals it walked marked, which may let a higher level's walk
// pass where it would otherwise stop.
void Solver::shrinkLearnt(vec<Lit>& learnt) {
    shrink_mark.grow_to(num_vars(), 0);
    uint32_t abstract_levels = 0;
    for (int i = 1; i < learnt.size(); i++) abstract_levels |= abstract_level(lit_var(learnt[i]));
    Lit* rest = learnt.data() + 1;
    std::sort(rest, learnt.data() + learnt.size(),
              [this](Lit a, Lit b) { return level(lit_var(a)) < level(lit_var(b)); });

    int size = learnt.size();
    int j = 1;
    for (int i = 1; i < size;) {
        int lvl = level(lit_var(learnt[i]));
        int end = i + 1;
        while (end < size && level(lit_var(learnt[end])) == lvl) end++;
        shrink_lits.clear();
        for (int k = i; k < end; k++) shrink_lits.push(learnt[k]);
        if (shrink_lits.size() > 1 && shrink_level(lvl, shrink_lits, abstract_levels))
            shrunk_literals += (uint64_t)(end - i - 1);
        for (int k = 0; k < shrink_lits.size(); k++) learnt[j++] = shrink_lits[k];
        i = end;
    }
    learnt.shrink_by(size - j);
}

}  // namespace Kestrix
