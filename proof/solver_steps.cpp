// The solver's side of proof writing: what each step of the engine adds to
// and deletes from the proof, and for LRAT the chain of antecedents that
// makes each added clause follow by unit propagation.
//
// LRAT needs an id for every clause a chain may name.  Stored clauses carry
// theirs in the arena (id words); a variable assigned at level 0 is named by
// the id of its unit clause.  Input and learnt units have one at once; a
// literal that propagation implied at level 0 gets its unit clause written
// only when a chain first needs it (or when its reason is about to be
// deleted), from its reason and the units of that reason's other literals.
//
// A learnt clause's chain is rebuilt after conflict analysis from the
// conflicting clause, walking reasons depth first and stopping at the learnt
// clause's own literals; the reasons come out in post order, which is an
// order unit propagation can follow: each reason's other literals are false
// by the time it is used.  Level-0 literals met on the way contribute their
// units, which go first.  This costs about as much as the analysis itself,
// and only with an LRAT proof attached.
#include "proof/proof.h"
#include "solver/solver.h"

namespace Kestrix {

// The arena keeps ids only for LRAT, and must do so from its first clause.
bool Solver::proof_ids() {
    if (!proof->lrat()) return false;
    if (!arena.id_words) {
        if (arena.size() == 0)
            arena.id_words = true;
        else
            proof->fail("an LRAT proof was attached after clauses were stored");
    }
    return arena.id_words;
}

void Solver::proof_begin_clause(const vec<Lit>& ps) {
    proof_ids();
    ps.copy_to(proof_clause);
}

// The clause as kept (ps) differs from the one given (proof_clause): add the
// shorter clause, justified by the units of the dropped literals and the
// original, then delete the original.  Returns the id the kept clause has.
uint64_t Solver::proof_shortened(uint64_t id, const vec<Lit>& ps) {
    if (ps.size() == proof_clause.size()) {
        // Only an empty clause reaches this point without a change: one of
        // the input, which the proof must add, or one the proof holds
        // already (the preprocessor derived it), which is not added again.
        if (ps.size() == 0 && !proof->has_empty()) proof->add(nullptr, 0, &id, 1);
        return id;
    }
    proof_hints.clear();
    if (proof_ids()) {
        proof_marks.grow_to(num_vars(), 0);
        proof_stamp++;
        for (int i = 0; i < proof_clause.size(); i++) {
            Var v = lit_var(proof_clause[i]);
            if (lit_value(proof_clause[i]) == value_false && proof_marks[v] != proof_stamp) {
                proof_marks[v] = proof_stamp;
                uint64_t unit = proof_unit_id(v);
                proof_hints.push(unit);
            }
        }
        proof_hints.push(id);
    }
    uint64_t shorter = proof->add(ps.data(), ps.size(), proof_hints.data(), proof_hints.size());
    if (ps.size() > 0) proof->remove(id, proof_clause.data(), proof_clause.size());
    return shorter;
}

void Solver::proof_unit(Var v, uint64_t id) {
    if (!proof->lrat()) return;
    unit_ids.grow_to(num_vars(), 0);
    unit_ids[v] = id;
}

// The id of the unit clause of level-0 variable v, writing it (and the units
// it rests on, depth first) when it is not written yet.
uint64_t Solver::proof_unit_id(Var v) {
    unit_ids.grow_to(num_vars(), 0);
    if (unit_ids[v] != 0) return unit_ids[v];
    vec<Var> stack;
    vec<uint64_t> hints;
    stack.push(v);
    while (stack.size() > 0) {
        Var x = stack.last();
        if (unit_ids[x] != 0) {
            stack.pop();
            continue;
        }
        assert(level(x) == 0 && var_value(x) != value_undef && reason(x) != no_clause);
        const Clause& c = arena[reason(x)];
        assert(lit_var(c[0]) == x);
        bool ready = true;
        for (int k = 1; k < c.size(); k++)
            if (unit_ids[lit_var(c[k])] == 0) {
                stack.push(lit_var(c[k]));
                ready = false;
            }
        if (!ready) continue;
        hints.clear();
        for (int k = 1; k < c.size(); k++) hints.push(unit_ids[lit_var(c[k])]);
        hints.push(c.id());
        Lit unit = c[0];
        unit_ids[x] = proof->add(&unit, 1, hints.data(), hints.size());
        stack.pop();
    }
    return unit_ids[v];
}

// Depth-first from v (not marked yet), appending the reasons of every
// variable it rests on to proof_chain in post order and the units of the
// level-0 ones to proof_hints.  Marked variables are settled already: the
// learnt clause's own, and those visited before.
void Solver::proof_justify(Var v) {
    proof_marks[v] = proof_stamp;
    if (level(v) == 0) {
        uint64_t unit = proof_unit_id(v);
        proof_hints.push(unit);
        return;
    }
    proof_stack.clear();
    proof_next.clear();
    proof_stack.push(v);
    proof_next.push(1);
    while (proof_stack.size() > 0) {
        Var x = proof_stack.last();
        assert(reason(x) != no_clause);
        const Clause& c = arena[reason(x)];
        int& k = proof_next.last();
        if (k == c.size()) {
            proof_chain.push(c.id());
            proof_stack.pop();
            proof_next.pop();
            continue;
        }
        Var y = lit_var(c[k++]);
        if (proof_marks[y] == proof_stamp) continue;
        proof_marks[y] = proof_stamp;
        if (level(y) == 0) {
            uint64_t unit = proof_unit_id(y);
            proof_hints.push(unit);
        } else {
            proof_stack.push(y);
            proof_next.push(1);
        }
    }
}

uint64_t Solver::proof_learnt(ClauseRef confl, const vec<Lit>& learnt) {
    // A proof that can no longer be written makes the rest of the search
    // pointless.
    if (!proof->ok()) requestStop(StopReason::proof);
    if (!proof_ids()) return proof->add(learnt.data(), learnt.size(), nullptr, 0);

    proof_marks.grow_to(num_vars(), 0);
    proof_stamp++;
    for (int i = 0; i < learnt.size(); i++) proof_marks[lit_var(learnt[i])] = proof_stamp;
    proof_hints.clear();
    proof_chain.clear();
    const Clause& k = arena[confl];
    for (int i = 0; i < k.size(); i++)
        if (proof_marks[lit_var(k[i])] != proof_stamp) proof_justify(lit_var(k[i]));
    for (int i = 0; i < proof_chain.size(); i++) proof_hints.push(proof_chain[i]);
    proof_hints.push(arena[confl].id());

    uint64_t id = proof->add(learnt.data(), learnt.size(), proof_hints.data(), proof_hints.size());
    if (learnt.size() == 1) proof_unit(lit_var(learnt[0]), id);
    return id;
}

// Conflict at level 0: every literal of confl is false by a unit.
void Solver::proof_empty(ClauseRef confl) {
    proof_hints.clear();
    if (proof_ids()) {
        proof_marks.grow_to(num_vars(), 0);
        proof_stamp++;
        const Clause& c = arena[confl];
        for (int i = 0; i < c.size(); i++) {
            Var v = lit_var(c[i]);
            if (proof_marks[v] == proof_stamp) continue;
            proof_marks[v] = proof_stamp;
            uint64_t unit = proof_unit_id(v);
            proof_hints.push(unit);
        }
        proof_hints.push(arena[confl].id());
    }
    proof->add(nullptr, 0, proof_hints.data(), proof_hints.size());
}

// A clause leaves the solver.  Should it be the reason of a level-0
// assignment, that assignment's unit is written first, so that the proof
// keeps it.
void Solver::proof_remove(ClauseRef cr) {
    const Clause& c = arena[cr];
    bool ids = proof_ids();
    if (is_locked(c)) {
        assert(level(lit_var(c[0])) == 0);
        if (ids) {
            proof_unit_id(lit_var(c[0]));
        } else {
            Lit unit = c[0];
            proof->add(&unit, 1, nullptr, 0);
        }
    }
    proof->remove(ids ? c.id() : 0, arena[cr].lits(), c.size());
}

}  // namespace Kestrix
