// Clause addition and the link between stored clauses and watch lists.
//
// A problem clause is normalised against the level-0 assignment (sorted,
// duplicates and false literals dropped, satisfied clauses and tautologies
// ignored); empty and unit results are answered at once, longer ones stored
// in the arena and watched by their first two literals.
#include "base/sort.h"
#include "proof/proof.h"
#include "solver/solver.h"

namespace Kestrix {

bool Solver::addClause_(vec<Lit>& ps) { return addClause_(ps, proof != nullptr ? proof->input() : 0); }

// With a proof, whatever the normalisation changes is written: a clause that
// is not kept is deleted, a shortened one is added before the original is
// deleted, and the empty clause ends the proof.
bool Solver::addClause_(vec<Lit>& ps, uint64_t id) {
    assert(decision_level() == 0);
    if (!ok) return false;
    if (proof != nullptr) proof_begin_clause(ps);

    sort(ps);
    Lit p = no_lit;
    int i, j;
    for (i = j = 0; i < ps.size(); i++) {
        Lit l = ps[i];
        if (lit_value(l) == value_true || l == negate(p)) {
            if (proof != nullptr) proof->remove(id, proof_clause.data(), proof_clause.size());
            return true;
        }
        if (lit_value(l) != value_false && l != p) ps[j++] = p = l;
    }
    ps.shrink_by(i - j);
    if (proof != nullptr) id = proof_shortened(id, ps);

    if (ps.size() == 0) return ok = false;
    if (ps.size() == 1) {
        if (proof != nullptr) proof_unit(lit_var(ps[0]), id);
        uncheckedEnqueue(ps[0]);
        ClauseRef confl = propagate();
        if (confl != no_clause && proof != nullptr) proof_empty(confl);
        return ok = (confl == no_clause);
    }
    ClauseRef cr = arena.alloc_clause(ps, false, id);
    clauses.push(cr);
    attachClause(cr);
    return true;
}

void Solver::attachClause(ClauseRef cr) {
    const Clause& c = arena[cr];
    assert(c.size() > 1);
    watches[negate(c[0])].push(Watcher(cr, c[1]));
    watches[negate(c[1])].push(Watcher(cr, c[0]));
    if (c.learnt())
        learnt_literals += c.size();
    else
        problem_literals += c.size();
}

static void remove_watcher(vec<Solver::Watcher>& ws, Solver::Watcher w) {
    int j = 0;
    while (j < ws.size() && ws[j] != w) j++;
    assert(j < ws.size());
    for (; j < ws.size() - 1; j++) ws[j] = ws[j + 1];
    ws.pop();
}

void Solver::detachClause(ClauseRef cr, bool strict) {
    const Clause& c = arena[cr];
    assert(c.size() > 1);
    if (strict) {
        remove_watcher(watches[negate(c[0])], Watcher(cr, c[1]));
        remove_watcher(watches[negate(c[1])], Watcher(cr, c[0]));
    } else {
        watches.mark_dirty(negate(c[0]));
        watches.mark_dirty(negate(c[1]));
    }
    if (c.learnt())
        learnt_literals -= c.size();
    else
        problem_literals -= c.size();
}

void Solver::removeClause(ClauseRef cr) {
    Clause& c = arena[cr];
    if (proof != nullptr) proof_remove(cr);
    detachClause(cr);
    // No reason may name a removed clause; the variable stays assigned.
    if (is_locked(c)) vardata[lit_var(c[0])].reason = no_clause;
    c.set_mark(1);
    arena.free_clause(cr);
}

bool Solver::satisfied(const Clause& c) const {
    for (int i = 0; i < c.size(); i++)
        if (lit_value(c[i]) == value_true) return true;
    return false;
}

}  // namespace Kestrix
