// Vivification of learnt clauses.
//
// A clause C = (l1 ... ln) is vivified by assuming its literals false one at
// a time, each on a decision level of its own, and propagating.  Should
// propagation, before every literal is assumed, find
//   a conflict:         the literals assumed so far form a clause implied by
//                       the formula, a subset of C;
//   some li true:       the literals assumed so far with li are implied (li's
//                       reason, not C, forced it);
//   some li false:      C without li is implied (C and the implication of
//                       not-li resolve to it);
// then C is replaced by that shorter clause.  Each of these follows from the
// clauses by unit propagation, so the proof adds it with the chain of the
// trail (proof_learnt, taking the clause that ends the propagation as the
// conflict) and deletes C.  Level-0 false literals are dropped on the way.
//
// Rounds run at restarts, every vivify_interval conflicts, on the learnt
// clauses of the kept and middle tiers that were not tried before, best LBD
// first, and stop when their propagation ticks pass vivify_effort times the
// search's ticks since the previous round (times a share that halves after
// a round that shortened fewer than one in twenty clauses tried, and doubles
// back after one that did better).  The saved phases and the
// branching scores are left as they were: no phase is saved on the way back
// and no conflict is counted, so the scores see no time pass.
#include "base/sort.h"
#include "proof/proof.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {
// Ties go to the older clause, by position in learnts (references depend on
// the arena's layout).
struct Candidate {
    ClauseRef clause;
    int lbd, size, position;
};
struct BetterFirst {
    bool operator()(const Candidate& a, const Candidate& b) const {
        if (a.lbd != b.lbd) return a.lbd < b.lbd;
        if (a.size != b.size) return a.size < b.size;
        return a.position < b.position;
    }
};
}  // namespace

void Solver::vivifyLearnts() {
    assert(decision_level() == 0 && arena.tier_words);
    next_vivify = conflicts + (uint64_t)tech.vivify_interval;
    uint64_t budget = (uint64_t)(tech.vivify_effort * vivify_share * (double)(watch_visits - vivify_ticks_mark));
    ClauseRef confl = propagate();
    if (confl != no_clause) {
        if (proof != nullptr) proof_empty(confl);
        ok = false;
        return;
    }
    vivify_rounds++;

    vec<Candidate> candidates;
    for (int i = 0; i < learnts.size(); i++) {
        ClauseRef cr = learnts[i];
        const Clause& c = arena[cr];
        if (c.lbd() <= tech.tier2_lbd && (arena.tier_word(cr) & TierWord::vivified_bit) == 0 && !is_locked(c))
            candidates.push(Candidate{cr, c.lbd(), c.size(), i});
    }
    sort(candidates, BetterFirst());

    int saved_phase_saving = phase_saving;
    phase_saving = 0;
    uint64_t start = watch_visits;
    int replaced = 0, tried = 0;
    for (; tried < candidates.size() && ok && watch_visits - start < budget; tried++) {
        arena.tier_word(candidates[tried].clause) |= TierWord::vivified_bit;
        if (vivifyClause(candidates[tried].clause)) replaced++;
    }
    phase_saving = saved_phase_saving;
    // Rounds that shorten few of the clauses they try get a smaller share
    // of the effort, down to a sixteenth; rounds that pay win it back.
    if (tried > 0) {
        if (replaced * 20 < tried)
            vivify_share = vivify_share > 1.0 / 16 ? vivify_share / 2 : vivify_share;
        else
            vivify_share = vivify_share < 1.0 ? vivify_share * 2 : 1.0;
    }

    // Replaced clauses were removed (marked) and their successors appended.
    if (replaced > 0) {
        int j = 0;
        for (int i = 0; i < learnts.size(); i++)
            if (arena[learnts[i]].mark() != 1) learnts[j++] = learnts[i];
        learnts.shrink_by(learnts.size() - j);
    }
    vivify_ticks_mark = watch_visits;
    if (collection_due()) garbageCollect();
    checkInvariants("vivification");
}

// Tries to shorten learnt clause cr; true when it was replaced.
bool Solver::vivifyClause(ClauseRef cr) {
    vivify_checked++;
    vivify_clause.clear();
    const Clause& c0 = arena[cr];
    for (int k = 0; k < c0.size(); k++) {
        if (lit_value(c0[k]) == value_true && level(lit_var(c0[k])) == 0) return false;  // satisfied
        vivify_clause.push(c0[k]);
    }
    int n = vivify_clause.size();

    // The literals assumed false so far are the decisions of this trail.
    auto assumed = [this](Lit q) { return lit_value(q) == value_false && level(lit_var(q)) > 0 && reason(lit_var(q)) == no_clause; };
    auto root_false = [this](Lit q) { return lit_value(q) == value_false && level(lit_var(q)) == 0; };
    vec<Lit>& out = vivify_kept;
    ClauseRef ends = no_clause;  // the clause that ends the propagation, for the proof
    for (;;) {
        // Among the literals not assumed: one true by another clause than C
        // settles it at once; else one false; else the next one is assumed.
        int true_at = -1, false_at = -1, free_at = -1;
        for (int m = 0; m < n && true_at < 0; m++) {
            Lit q = vivify_clause[m];
            lbool v = lit_value(q);
            if (v == value_true && reason(lit_var(q)) != cr)
                true_at = m;
            else if (v == value_false && level(lit_var(q)) > 0 && !assumed(q) && false_at < 0)
                false_at = m;
            else if (v == value_undef && free_at < 0)
                free_at = m;
        }
        if (true_at >= 0 || false_at >= 0) {
            out.clear();
            for (int m = 0; m < n; m++) {
                Lit q = vivify_clause[m];
                bool keep = true_at >= 0 ? assumed(q) || m == true_at : m != false_at && !root_false(q);
                if (keep) out.push(q);
            }
            ends = true_at >= 0 ? reason(lit_var(vivify_clause[true_at])) : cr;
            break;
        }
        if (free_at < 0) break;
        new_decision_level();
        uncheckedEnqueue(negate(vivify_clause[free_at]));
        ends = propagate();
        if (ends != no_clause) {
            out.clear();
            for (int m = 0; m < n; m++)
                if (assumed(vivify_clause[m])) out.push(vivify_clause[m]);
            break;
        }
    }
    if (ends == no_clause) {
        // Only level-0 false literals can go.
        out.clear();
        for (int m = 0; m < n; m++)
            if (!root_false(vivify_clause[m])) out.push(vivify_clause[m]);
        ends = cr;
    }
    if (out.size() == n) {
        cancelUntil(0);
        return false;
    }
    uint64_t id = proof != nullptr ? proof_learnt(ends, out) : 0;
    cancelUntil(0);
    vivify_strengthened++;
    vivify_literals += (uint64_t)(n - out.size());

    int lbd = arena[cr].lbd();
    uint32_t word = arena.tier_word(cr);
    if (out.size() == 0) {
        ok = false;
        return false;
    }
    if (out.size() == 1) {
        uncheckedEnqueue(out[0]);
        removeClause(cr);
        ClauseRef confl = propagate();
        if (confl != no_clause) {
            if (proof != nullptr) proof_empty(confl);
            ok = false;
        }
        return true;
    }
    ClauseRef fresh = arena.alloc_clause(out, true, id);
    Clause& c = arena[fresh];
    c.set_lbd(lbd < out.size() ? lbd : out.size());
    arena.tier_word(fresh) = word;
    learnts.push(fresh);
    attachClause(fresh);
    removeClause(cr);
    return true;
}

}  // namespace Kestrix
