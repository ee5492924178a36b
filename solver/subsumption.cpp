// Subsumption and strengthening of learnt clauses.
//
// Conflict analysis often learns a clause that an earlier clause, learnt or
// irredundant, already subsumes, or one that a single resolution step would
// shorten; either way the learnt clause costs watches and propagation for
// nothing.  A round, at a restart after every subsume_reductions reductions:
// the learnt clauses and the irredundant clauses no longer than the longest
// of them are visited shortest first (irredundant before learnt at equal
// length), and each learnt clause D is checked against the clauses visited
// before it, found through one watched-literal-like occurrence list per
// literal (every clause is listed under its literal of fewest occurrences):
//   C a subset of D:             D goes (a learnt C takes the better LBD);
//   C = (c or R), R in D, not-c in D:
//                                D loses not-c (the resolvent of C and D),
//                                and is checked again.
// A clause survives the round listed, so that the ones after it meet it.
// Clauses with a literal fixed at level 0 sit the round out (simplification
// removes the satisfied ones, and the watches of a strengthened clause must
// not land on false literals); a round ends at the first unit it derives.
//
// With a proof, a strengthened clause is added with the hints C, D (assume
// the resolvent false: C makes c true, then D is false) before D is deleted.
// The work, in literals visited, is bounded by subsume_effort times the
// search's ticks since the previous round.
#include "base/sort.h"
#include "proof/proof.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {
struct Entry {
    ClauseRef clause;
    int size, position;  // position: in learnts, or -1 for an irredundant clause
};
// Shortest first; irredundant clauses before learnt ones of their length, so
// that a learnt duplicate goes; then in list order.
struct ShorterFirst {
    bool operator()(const Entry& a, const Entry& b) const {
        if (a.size != b.size) return a.size < b.size;
        if ((a.position < 0) != (b.position < 0)) return a.position < 0;
        return a.position < b.position;
    }
};
}  // namespace

bool Solver::subsumption_candidate(const Clause& c) const {
    for (int k = 0; k < c.size(); k++)
        if (lit_value(c[k]) != value_undef) return false;
    return true;
}

void Solver::subsumeLearnts() {
    assert(decision_level() == 0);
    next_subsume = reductions + (uint64_t)tech.subsume_reductions;
    int64_t budget = (int64_t)(tech.subsume_effort * (double)(watch_visits - subsume_ticks_mark));
    subsume_ticks_mark = watch_visits;
    subsume_rounds++;

    vec<Entry> entries;
    int longest = 0;
    for (int i = 0; i < learnts.size(); i++) {
        const Clause& c = arena[learnts[i]];
        if (!subsumption_candidate(c)) continue;
        entries.push(Entry{learnts[i], c.size(), i});
        if (c.size() > longest) longest = c.size();
    }
    if (entries.size() == 0) return;
    for (int i = 0; i < clauses.size(); i++) {
        const Clause& c = arena[clauses[i]];
        if (c.size() <= longest && subsumption_candidate(c)) entries.push(Entry{clauses[i], c.size(), -1});
    }
    sort(entries, ShorterFirst());

    vec<vec<ClauseRef>>& occurrences = subsume_occurrences;
    occurrences.grow_to(2 * num_vars());
    subsume_marks.grow_to(2 * num_vars(), 0);
    const int fixed = num_assigns();
    bool changed = false;
    for (int e = 0; e < entries.size() && budget > 0 && ok && num_assigns() == fixed; e++) {
        ClauseRef d = entries[e].clause;
        if (entries[e].position >= 0) {
            d = subsumeOrStrengthen(d, budget);
            if (d != entries[e].clause) {
                changed = true;
                learnts[entries[e].position] = d;
                if (d == no_clause) continue;
            }
        }
        // Listed under its literal of fewest occurrences.
        const Clause& c = arena[d];
        Lit best = c[0];
        for (int k = 1; k < c.size(); k++)
            if (occurrences[lit_index(c[k])].size() < occurrences[lit_index(best)].size()) best = c[k];
        occurrences[lit_index(best)].push(d);
        budget -= c.size();
    }
    for (int i = 0; i < occurrences.size(); i++) occurrences[i].clear();

    if (changed) {
        int j = 0;
        for (int i = 0; i < learnts.size(); i++)
            if (learnts[i] != no_clause) learnts[j++] = learnts[i];
        learnts.shrink_by(learnts.size() - j);
    }
    if (ok && collection_due()) garbageCollect();
}

// Checks learnt clause d against the clauses listed so far: answers d when
// it stays as it is, the clause that replaced it, shortened, or no_clause
// when it was subsumed or shortened to a unit (then on the trail, and
// propagated).
ClauseRef Solver::subsumeOrStrengthen(ClauseRef d, int64_t& budget) {
    for (;;) {
        const uint32_t stamp = ++subsume_stamp;
        {
            const Clause& dc = arena[d];
            for (int k = 0; k < dc.size(); k++) subsume_marks[lit_index(dc[k])] = stamp;
        }
        ClauseRef by = no_clause;
        Lit flipped = no_lit;
        const int n = arena[d].size();
        for (int k = 0; k < n && by == no_clause && budget > 0; k++) {
            Lit l = arena[d][k];
            for (int side = 0; side < 2 && by == no_clause; side++) {
                const vec<ClauseRef>& occ = subsume_occurrences[lit_index(side == 0 ? l : negate(l))];
                for (int i = 0; i < occ.size(); i++) {
                    const Clause& c = arena[occ[i]];
                    budget -= c.size();
                    Lit flip = no_lit;
                    bool fits = true;
                    for (int m = 0; m < c.size() && fits; m++) {
                        if (subsume_marks[lit_index(c[m])] == stamp) continue;
                        if (flip == no_lit && subsume_marks[lit_index(negate(c[m]))] == stamp)
                            flip = c[m];
                        else
                            fits = false;
                    }
                    if (fits) {
                        by = occ[i];
                        flipped = flip;
                        break;
                    }
                }
            }
        }
        if (by == no_clause) return d;

        if (flipped == no_lit) {
            // Subsumed.
            Clause& c = arena[by];
            if (c.learnt() && arena[d].lbd() < c.lbd()) c.set_lbd(arena[d].lbd());
            if (c.learnt() && arena.tier_words) {
                uint32_t& w = arena.tier_word(by);
                uint32_t used = arena.tier_word(d) & TierWord::used_mask;
                if ((w & TierWord::used_mask) < used) w = (w & ~TierWord::used_mask) | used;
            }
            subsumed_learnts++;
            removeClause(d);
            return no_clause;
        }

        // Strengthened: D without not-flipped.
        vec<Lit>& out = vivify_kept;
        out.clear();
        const Clause& dc = arena[d];
        for (int k = 0; k < dc.size(); k++)
            if (dc[k] != negate(flipped)) out.push(dc[k]);
        uint64_t id = 0;
        if (proof != nullptr) {
            // Without LRAT the arena keeps no ids to read.
            if (proof_ids()) {
                uint64_t hints[2] = {arena[by].id(), arena[d].id()};
                id = proof->add(out.data(), out.size(), hints, 2);
            } else {
                id = proof->add(out.data(), out.size(), nullptr, 0);
            }
        }
        strengthened_learnts++;
        int lbd = arena[d].lbd();
        uint32_t word = arena.tier_words ? arena.tier_word(d) : 0;
        if (out.size() == 1) {
            if (proof != nullptr) proof_unit(lit_var(out[0]), id);
            removeClause(d);
            uncheckedEnqueue(out[0]);
            ClauseRef confl = propagate();
            if (confl != no_clause) {
                if (proof != nullptr) proof_empty(confl);
                ok = false;
            }
            return no_clause;
        }
        ClauseRef fresh = arena.alloc_clause(out, true, id);
        arena[fresh].set_lbd(lbd < out.size() ? lbd : out.size());
        if (arena.tier_words) arena.tier_word(fresh) = word;
        attachClause(fresh);
        removeClause(d);
        d = fresh;
    }
}

}  // namespace Kestrix
