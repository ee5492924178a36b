// Vivification: shortening clauses by propagation.
//
// A clause C = (l1 ... ln) is vivified by assuming its literals false one at
// a time, each on a decision level of its own, and propagating.  Should
// propagation, before every literal is assumed, find
//   a conflict:         the literals whose assumptions the conflict rests on
//                       (found by walking the reasons back) form a clause
//                       implied by the formula, a subset of C;
//   some li true:       li with the literals whose assumptions its
//                       implication rests on are implied (li's reason, not
//                       C, forced it);
//   some li false:      C without li is implied (C and the implication of
//                       not-li resolve to it);
// then C is replaced by that shorter clause.  Each of these follows from the
// clauses by unit propagation, so the proof adds it with the chain of the
// trail (proof_learnt, taking the clause that ends the propagation as the
// conflict) and deletes C.  Level-0 false literals are dropped on the way.
// The shorter clause implies C and follows from the formula with C, so an
// irredundant clause may be replaced as well as a learnt one: the formula
// stays equivalent, whatever is frozen or assumed later.
//
// Rounds run at restarts, every vivify_interval conflicts.  With vivify,
// the learnt clauses of the middle tier and then of the kept tier that were
// not tried before come first; with vivify_irredundant, the irredundant
// clauses longer than two follow, a slice of them per round, round-robin.
// Each pass may spend in propagation ticks vivify_effort times the search's
// ticks since the previous round, times a share of its own that halves after
// a pass that shortened fewer than one in twenty clauses tried and doubles
// back after one that did better; the irredundant pass gets half of the
// round when both run.
//
// Shared prefixes are reused.  The literals of each candidate are ordered by
// how often they occur among the candidates, most often first, and the
// candidates by those sequences: consecutive clauses then begin with the
// same literals, and the decision levels that assumed them stay on the
// trail from one clause to the next instead of being propagated again.  The
// trail goes back to level 0 only when a clause is replaced.
//
// The saved phases and the branching scores are left as they were: no phase
// is saved on the way back and no conflict is counted, so the scores see no
// time pass.
#include "base/sort.h"
#include "proof/proof.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {
// A clause of the pass: where it is in its list, and its literals, ordered,
// at `begin` in the scratch of ordered literals.  Ties go to the older
// clause, by position (references depend on the arena's layout).
struct Candidate {
    ClauseRef clause;
    int position, key, size, begin;
};
struct BetterFirst {
    bool operator()(const Candidate& a, const Candidate& b) const {
        if (a.key != b.key) return a.key < b.key;
        if (a.size != b.size) return a.size < b.size;
        return a.position < b.position;
    }
};
struct MoreFrequent {
    const vec<int>* occurrences;
    bool operator()(Lit a, Lit b) const {
        int x = (*occurrences)[lit_index(a)], y = (*occurrences)[lit_index(b)];
        return x != y ? x > y : a < b;
    }
};
struct SharedPrefixes {
    const vec<Lit>* lits;
    bool operator()(const Candidate& a, const Candidate& b) const {
        const Lit* p = lits->data() + a.begin;
        const Lit* q = lits->data() + b.begin;
        int n = a.size < b.size ? a.size : b.size;
        for (int i = 0; i < n; i++)
            if (p[i] != q[i]) return p[i] < q[i];
        if (a.size != b.size) return a.size < b.size;
        return a.position < b.position;
    }
};

// Orders each candidate's literals by their occurrences among the
// candidates, most frequent first, into `lits`, and the candidates by those
// sequences.  `occurrences` (one count per literal) is left all zero.
void order_for_shared_prefixes(const ClauseAllocator& arena, vec<Candidate>& candidates, vec<Lit>& lits,
                               vec<int>& occurrences) {
    lits.clear();
    for (int i = 0; i < candidates.size(); i++) {
        const Clause& c = arena[candidates[i].clause];
        candidates[i].begin = lits.size();
        for (int k = 0; k < c.size(); k++) {
            lits.push(c[k]);
            occurrences[lit_index(c[k])]++;
        }
    }
    MoreFrequent frequent{&occurrences};
    for (int i = 0; i < candidates.size(); i++) sort(lits.data() + candidates[i].begin, candidates[i].size, frequent);
    for (int i = 0; i < lits.size(); i++) occurrences[lit_index(lits[i])] = 0;
    sort(candidates, SharedPrefixes{&lits});
}
}  // namespace

void Solver::vivifyRound() {
    assert(decision_level() == 0);
    next_vivify = conflicts + (uint64_t)tech.vivify_interval;
    double search_ticks = (double)(watch_visits - vivify_ticks_mark);
    ClauseRef confl = propagate();
    if (confl != no_clause) {
        if (proof != nullptr) proof_empty(confl);
        ok = false;
        return;
    }
    vivify_rounds++;

    int saved_phase_saving = phase_saving;
    phase_saving = 0;
    bool learnt_pass = tech.vivify && arena.tier_words;
    double part = learnt_pass && tech.vivify_irredundant ? 0.5 : 1.0;
    if (learnt_pass) vivifyPass(learnts, (uint64_t)(tech.vivify_effort * part * vivify_share * search_ticks));
    if (ok && tech.vivify_irredundant)
        vivifyPass(clauses, (uint64_t)(tech.vivify_effort * part * vivify_irredundant_share * search_ticks));
    phase_saving = saved_phase_saving;

    vivify_ticks_mark = watch_visits;
    if (ok && collection_due()) garbageCollect();
}

// One pass over `list` (learnts or clauses) within `budget` ticks.
void Solver::vivifyPass(vec<ClauseRef>& list, uint64_t budget) {
    const bool learnt = &list == &learnts;
    vec<Candidate> candidates;
    if (learnt) {
        // The middle tier before the kept tier, each best LBD first.
        for (int i = 0; i < list.size(); i++) {
            ClauseRef cr = list[i];
            const Clause& c = arena[cr];
            if (c.lbd() > tech.tier2_lbd || (arena.tier_word(cr) & TierWord::vivified_bit) != 0 || is_locked(c))
                continue;
            int key = c.lbd() > tech.tier1_lbd ? c.lbd() : c.lbd() + tech.tier2_lbd + 1;
            candidates.push(Candidate{cr, i, key, c.size(), 0});
        }
        sort(candidates, BetterFirst());
    } else {
        // The next clauses from where the last pass ended.
        if (vivify_cursor >= list.size()) vivify_cursor = 0;
        for (int k = 0; k < list.size(); k++) {
            int i = (vivify_cursor + k) % list.size();
            const Clause& c = arena[list[i]];
            if (c.size() > 2) candidates.push(Candidate{list[i], i, 0, c.size(), 0});
        }
    }
    // As many as the budget should cover, by the ticks a clause took in the
    // previous passes of this kind.
    double& per_clause = learnt ? vivify_ticks_per_clause : vivify_irredundant_ticks_per_clause;
    int batch = candidates.size();
    double fit = 1.25 * (double)budget / per_clause + 16;
    if (fit < batch) batch = (int)fit;
    candidates.shrink_by(candidates.size() - batch);
    if (!learnt && list.size() > 0) vivify_cursor = (vivify_cursor + batch) % list.size();
    if (batch == 0) return;
    vivify_occurrences.grow_to(2 * num_vars(), 0);
    order_for_shared_prefixes(arena, candidates, vivify_lits, vivify_occurrences);

    uint64_t start = watch_visits;
    int replaced = 0, tried = 0;
    for (; tried < candidates.size() && ok && !stop_requested_ && watch_visits - start < budget; tried++) {
        const Candidate& k = candidates[tried];
        if (learnt) arena.tier_word(k.clause) |= TierWord::vivified_bit;
        ClauseRef now = vivifyClause(k.clause, vivify_lits.data() + k.begin, k.size);
        if (now != k.clause) {
            replaced++;
            list[k.position] = now;
        }
    }
    cancelUntil(0);
    if (tried > 0) {
        double spent = (double)(watch_visits - start) / tried;
        per_clause = (per_clause + spent) / 2;
        if (per_clause < 1) per_clause = 1;
    }
    // Passes that shorten few of the clauses they try get a smaller share
    // of the effort, down to a sixteenth; passes that pay win it back.
    double& share = learnt ? vivify_share : vivify_irredundant_share;
    if (tried > 0) {
        if (replaced * 20 < tried)
            share = share > 1.0 / 16 ? share / 2 : share;
        else
            share = share < 1.0 ? share * 2 : 1.0;
    }
    // Clauses that became units left their lists.
    if (replaced > 0) {
        int j = 0;
        for (int i = 0; i < list.size(); i++)
            if (list[i] != no_clause) list[j++] = list[i];
        list.shrink_by(list.size() - j);
    }
}

// Keeps the decision levels of the trail that assume, in order, the first
// literals of `lits` the way vivifying it would, and cancels the rest.
void Solver::keepSharedPrefix(const Lit* lits, int n) {
    int keep = 0;
    for (int m = 0; m < n && keep < decision_level(); m++) {
        Lit q = lits[m];
        if (lit_value(q) != value_undef && level(lit_var(q)) <= keep) {
            if (lit_value(q) == value_true) break;
            continue;  // false already: vivifying would pass over it too
        }
        if (trail[level_begin[keep]] != negate(q)) break;
        keep++;
    }
    cancelUntil(keep);
}

// Appends to `out` the literals of the clause tried whose assumption (their
// negation, a decision of this trail) the propagation that assigned the
// literals of clause `from` rests on, found by walking the reasons back.
// A literal already in `out` is passed over.
void Solver::assumptionsBehind(ClauseRef from, vec<Lit>& out) {
    vivify_marks.grow_to(num_vars(), 0);
    vec<Var>& reached = vivify_reached;
    reached.clear();
    for (int i = 0; i < out.size(); i++) vivify_marks[lit_var(out[i])] = 1;
    auto reach = [&](Lit q) {
        Var v = lit_var(q);
        if (level(v) > 0 && !vivify_marks[v]) {
            vivify_marks[v] = 1;
            reached.push(v);
        }
    };
    const Clause& c = arena[from];
    for (int k = 0; k < c.size(); k++) reach(c[k]);
    for (int i = 0; i < reached.size(); i++) {
        Var v = reached[i];
        ClauseRef r = reason(v);
        if (r == no_clause) {
            out.push(make_lit(v, var_value(v) == value_true));  // the clause's literal, false
            continue;
        }
        const Clause& rc = arena[r];
        assert(lit_var(rc[0]) == v);
        for (int k = 1; k < rc.size(); k++) reach(rc[k]);
    }
    for (int i = 0; i < reached.size(); i++) vivify_marks[reached[i]] = 0;
    for (int i = 0; i < out.size(); i++) vivify_marks[lit_var(out[i])] = 0;
}

// Tries to shorten clause cr, whose literals `lits` (n of them) are tried
// in this order.  Answers what takes its place in its list: cr itself when
// it stays, the shorter clause, or no_clause when it became a unit.  The
// trail keeps the levels it assumed unless the clause changed.
ClauseRef Solver::vivifyClause(ClauseRef cr, const Lit* lits, int n) {
    const bool learnt = arena[cr].learnt();
    if (learnt)
        vivify_checked++;
    else
        vivify_irredundant_checked++;
    for (int k = 0; k < n; k++)
        if (lit_value(lits[k]) == value_true && level(lit_var(lits[k])) == 0) return cr;  // satisfied
    keepSharedPrefix(lits, n);

    // The literals assumed false so far are the decisions of this trail.
    auto assumed = [this](Lit q) { return lit_value(q) == value_false && level(lit_var(q)) > 0 && reason(lit_var(q)) == no_clause; };
    auto root_false = [this](Lit q) { return lit_value(q) == value_false && level(lit_var(q)) == 0; };
    vec<Lit>& out = vivify_kept;
    ClauseRef ends = no_clause;  // the clause that ends the propagation, for the proof
    bool conflicting = false;
    for (;;) {
        // Among the literals not assumed: one true by another clause than C
        // settles it at once; else one false; else the next one is assumed.
        int true_at = -1, false_at = -1, free_at = -1;
        for (int m = 0; m < n && true_at < 0; m++) {
            Lit q = lits[m];
            lbool v = lit_value(q);
            if (v == value_true && reason(lit_var(q)) != cr)
                true_at = m;
            else if (v == value_false && level(lit_var(q)) > 0 && !assumed(q) && false_at < 0)
                false_at = m;
            else if (v == value_undef && free_at < 0)
                free_at = m;
        }
        if (true_at >= 0) {
            // li and the assumptions its implication rests on.
            ends = reason(lit_var(lits[true_at]));
            out.clear();
            out.push(lits[true_at]);
            assumptionsBehind(ends, out);
            break;
        }
        if (false_at >= 0) {
            out.clear();
            for (int m = 0; m < n; m++)
                if (m != false_at && !root_false(lits[m])) out.push(lits[m]);
            ends = cr;
            break;
        }
        if (free_at < 0) break;
        new_decision_level();
        uncheckedEnqueue(negate(lits[free_at]));
        ends = propagate();
        if (ends != no_clause) {
            // The assumptions the conflict rests on.
            conflicting = true;
            out.clear();
            assumptionsBehind(ends, out);
            break;
        }
    }
    if (ends == no_clause) {
        // Only level-0 false literals can go.
        out.clear();
        for (int m = 0; m < n; m++)
            if (!root_false(lits[m])) out.push(lits[m]);
        ends = cr;
    }
    if (out.size() == n) {
        // A conflict leaves no trail to share.
        if (conflicting) cancelUntil(0);
        return cr;
    }
    uint64_t id = proof != nullptr ? proof_learnt(ends, out) : 0;
    cancelUntil(0);
    if (learnt) {
        vivify_strengthened++;
        vivify_literals += (uint64_t)(n - out.size());
    } else {
        vivify_irredundant_strengthened++;
        vivify_irredundant_literals += (uint64_t)(n - out.size());
    }

    if (out.size() == 0) {
        ok = false;
        return cr;
    }
    if (out.size() == 1) {
        uncheckedEnqueue(out[0]);
        removeClause(cr);
        ClauseRef confl = propagate();
        if (confl != no_clause) {
            if (proof != nullptr) proof_empty(confl);
            ok = false;
        }
        return no_clause;
    }
    int lbd = learnt ? arena[cr].lbd() : 0;
    uint32_t word = learnt && arena.tier_words ? arena.tier_word(cr) : 0;
    ClauseRef fresh = arena.alloc_clause(out, learnt, id);
    if (learnt) {
        arena[fresh].set_lbd(lbd < out.size() ? lbd : out.size());
        if (arena.tier_words) arena.tier_word(fresh) = word;
    }
    attachClause(fresh);
    removeClause(cr);
    return fresh;
}

}  // namespace Kestrix
