// Tiered learnt-clause reduction.
//
// Learnt clauses fall into three tiers by LBD.  The kept tier (LBD up to
// tier1_lbd) is never reduced: such clauses link few decision levels and
// keep being useful.  The middle tier (up to tier2_lbd) survives as long as
// conflict analysis keeps using it: a use sets its count to 2, each
// reduction spends one, so a middle clause goes only after two reduction
// spans without a use.  The local tier is spared for one span after a use.
// Of the clauses that are not spared, the worse ones (higher LBD, then
// longer) are removed, a fixed share at each reduction.  Reductions are due
// every reduce_interval * sqrt(n) conflicts, n their number so far.
//
// The use counts live in the arena's tier words; when a clause takes part in
// a conflict its LBD is recounted and kept when lower, which can move it to
// a better tier.
#include <math.h>

#include "base/sort.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {
// Ties go to the older clause: by position in learnts, not by reference,
// which depends on the arena's layout (a proof's id words).
struct Candidate {
    ClauseRef clause;
    int lbd, size, position;
};
struct WorseFirst {
    bool operator()(const Candidate& a, const Candidate& b) const {
        if (a.lbd != b.lbd) return a.lbd > b.lbd;
        if (a.size != b.size) return a.size > b.size;
        return a.position < b.position;
    }
};
}  // namespace

// A learnt clause took part in a conflict's analysis.
void Solver::use_learnt(ClauseRef cr) {
    Clause& c = arena[cr];
    if (c.lbd() > tech.tier1_lbd) {
        int lbd = count_levels(c);
        if (lbd < c.lbd()) c.set_lbd(lbd);
    }
    uint32_t& w = arena.tier_word(cr);
    unsigned used = c.lbd() <= tech.tier2_lbd ? 2u : 1u;
    w = (w & ~TierWord::used_mask) | used;
}

// A clause just learnt counts as used in the current span.
void Solver::new_learnt_used(ClauseRef cr) {
    uint32_t& w = arena.tier_word(cr);
    unsigned used = arena[cr].lbd() <= tech.tier2_lbd ? 2u : 1u;
    w = (w & ~TierWord::used_mask) | used;
}

void Solver::reduceTiers() {
    assert(arena.tier_words);
    reductions++;
    next_reduce = conflicts + (uint64_t)(tech.reduce_interval * sqrt((double)(reductions + 1)));

    vec<Candidate> candidates;
    for (int i = 0; i < learnts.size(); i++) {
        ClauseRef cr = learnts[i];
        const Clause& c = arena[cr];
        if (c.lbd() <= tech.tier1_lbd || is_locked(c)) continue;
        uint32_t& w = arena.tier_word(cr);
        if ((w & TierWord::used_mask) != 0) {
            w--;
            continue;
        }
        candidates.push(Candidate{cr, c.lbd(), c.size(), i});
    }
    sort(candidates, WorseFirst());
    int remove = (int)(tech.reduce_fraction * candidates.size());
    for (int i = 0; i < remove; i++) {
        arena[candidates[i].clause].set_mark(1);
        tier_removed++;
    }
    // Removed in the order of learnts, which stays the order of learning.
    int j = 0;
    for (int i = 0; i < learnts.size(); i++) {
        ClauseRef cr = learnts[i];
        Clause& c = arena[cr];
        if (c.mark() == 1) {
            c.set_mark(0);
            removeClause(cr);
        } else {
            learnts[j++] = cr;
        }
    }
    learnts.shrink_by(learnts.size() - j);
    if (collection_due()) garbageCollect();
}

}  // namespace Kestrix
