// Backward subsumption and self-subsuming strengthening.
//
// For a clause C, every clause D that C subsumes or strengthens holds C's
// literal p or its complement, so only the occurrence lists of p and -p with
// p C's literal of fewest occurrences are searched.  With C's literals
// marked, one pass over D counts the literals of C it holds and the literals
// whose complement is in C: all of C found means D is subsumed (deleted);
// all but one found, that one complemented, means D without that literal is
// the resolvent of C and D, which replaces D (LRAT hints: C, then D).
// Clauses are taken shortest first, and a strengthened clause is queued
// again because it may now subsume others.
#include <algorithm>

#include "preprocess/preprocessor.h"

namespace Kestrix {

void Preprocessor::queueAllForSubsumption() {
    for (int ci = 0; ci < (int)clauses_.size(); ci++) {
        Clause& c = clauses_[ci];
        if (!c.removed && !c.queued) {
            c.queued = true;
            subsume_queue_.push_back(ci);
        }
    }
}

// A full pass over all clauses is repeated in later rounds only while full
// passes find something; otherwise only the clauses added or changed since
// (the queue) are looked at.
bool Preprocessor::subsumeAll() {
    if (!full_passes_useful_) return subsumeQueued();
    const uint64_t before = stats_[subsumption].clauses_removed + stats_[subsumption].literals_removed;
    queueAllForSubsumption();
    bool done = subsumeQueued();
    full_passes_useful_ = stats_[subsumption].clauses_removed + stats_[subsumption].literals_removed > before;
    return done;
}

// Works through the queue until it is empty or the budget is spent; false
// when the budget stopped it.
bool Preprocessor::subsumeQueued() {
    while (ok_ && !subsume_queue_.empty()) {
        std::vector<int> batch;
        batch.swap(subsume_queue_);
        std::stable_sort(batch.begin(), batch.end(),
                         [this](int a, int b) { return clauses_[a].lits.size() < clauses_[b].lits.size(); });
        for (size_t i = 0; i < batch.size(); i++) {
            int ci = batch[i];
            clauses_[ci].queued = false;
            if (clauses_[ci].removed) continue;
            if (!backwardSubsume(ci) || !propagateUnits()) {
                for (size_t k = i + 1; k < batch.size(); k++) clauses_[batch[k]].queued = false;
                for (int cj : subsume_queue_) clauses_[cj].queued = false;
                subsume_queue_.clear();
                return false;
            }
        }
    }
    return ok_;
}

bool Preprocessor::backwardSubsume(int ci) {
    std::vector<Lit>& c = subsume_clause_;
    c = clauses_[ci].lits;
    const uint64_t c_id = clauses_[ci].id;
    const uint64_t c_signature = clauses_[ci].signature;
    Lit best = c[0];
    for (Lit l : c)
        if (occs_[l.code].size() + occs_[negate(l).code].size() <
            occs_[best.code].size() + occs_[negate(best).code].size())
            best = l;
    for (Lit l : c) mark_[l.code] = 1;

    bool within = true;
    std::vector<Lit> shorter;
    for (int side = 0; side < 2 && within; side++) {
        // A copy: strengthening may remove entries from this very list.
        std::vector<int>& list = subsume_list_;
        list = occs_[(side == 0 ? best : negate(best)).code];
        for (int dj : list) {
            // Each clause looked at costs a step, reading its literals one
            // per literal.
            if (!spend(1)) {
                within = false;
                break;
            }
            const Clause& candidate = clauses_[dj];
            if (dj == ci || candidate.removed || (c_signature & ~candidate.signature) != 0) continue;
            const std::vector<Lit>& d = candidate.lits;
            if (d.size() < c.size()) continue;
            if (!spend((int64_t)d.size())) {
                within = false;
                break;
            }
            size_t found = 0, flipped = 0;
            Lit flip = no_lit;
            for (Lit l : d) {
                if (mark_[l.code])
                    found++;
                else if (mark_[negate(l).code]) {
                    flipped++;
                    flip = l;
                }
            }
            if (found == c.size()) {
                removeClause(dj);
            } else if (flipped == 1 && found + 1 == c.size()) {
                shorter.clear();
                for (Lit l : d)
                    if (l != flip) shorter.push_back(l);
                replaceClause(dj, shorter, {c_id, clauses_[dj].id});
            }
        }
    }
    for (Lit l : c) mark_[l.code] = 0;
    return within;
}

}  // namespace Kestrix
