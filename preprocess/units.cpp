// Top-level unit propagation over occurrence lists.
//
// A fixed literal satisfies every clause it occurs in (they are deleted) and
// falsifies its complement, which is struck out of the remaining clauses: the
// shorter clause is derived from the longer one and the units of its false
// literals.  New units join the trail; an empty clause ends the formula.
// Each occurrence list is emptied once, so the whole propagation is linear
// in the formula and runs outside the budgets.
//
// The input clauses are propagated over before they are stored
// (storePending): a puzzle's clues, given last, satisfy or shorten nearly
// every clause, and storing millions of clauses with their occurrences only
// to delete them again cost more than all of preprocessing after.  The
// propagation there takes the steps propagateUnits would take on the stored
// clauses, in the same order, with the same proof steps, so that the
// clauses left, their order and the trail come out the same.
#include <stddef.h>

#include <algorithm>

#include "preprocess/preprocessor.h"

namespace Kestrix {

void Preprocessor::assign(Lit p, uint64_t id) {
    Var v = lit_var(p);
    assert(value_[v] == value_undef);
    value_[v] = lbool_from_bool(!lit_is_negated(p));
    unit_id_[v] = id;
    status_[v] = var_fixed;
    trail_.push_back(p);
    stats_[current_].vars_removed++;
}

bool Preprocessor::reduceByUnits(const std::vector<Lit>& c, std::vector<Lit>& lits,
                                 std::vector<uint64_t>& hints) const {
    bool satisfied = false;
    for (Lit l : c) {
        lbool value = litValue(l);
        if (value == value_true) satisfied = true;
        if (value == value_false)
            hints.push_back(unit_id_[lit_var(l)]);
        else
            lits.push_back(l);
    }
    return satisfied;
}

bool Preprocessor::propagateUnits() {
    Technique caller = current_;
    current_ = units;
    std::vector<Lit> lits;
    std::vector<uint64_t> hints;
    while (ok_ && trail_head_ < (int)trail_.size()) {
        Lit p = trail_[trail_head_++];
        std::vector<int> list;
        list.swap(occs_[p.code]);
        for (int ci : list)
            if (!clauses_[ci].removed) removeClause(ci);

        list.clear();
        list.swap(occs_[negate(p).code]);
        for (int ci : list) {
            Clause& c = clauses_[ci];
            if (c.removed) continue;
            lits.clear();
            hints.clear();
            if (reduceByUnits(c.lits, lits, hints)) {
                // A later literal of the trail also satisfies it.
                removeClause(ci);
                continue;
            }
            hints.push_back(c.id);
            if (lits.empty()) {
                deriveEmpty(hints);
                break;
            }
            replaceClause(ci, lits, hints);
        }
    }
    current_ = caller;
    return ok_;
}

// The pending input clauses, propagated in flat arrays: each literal's
// occurrences are one slice of `occ`, in input order, and an erased
// occurrence is swapped with the slice's last, as in propagateUnits' lists.
// A clause's literals are rewritten in place when false ones are struck out.
bool Preprocessor::storePending() {
    if (pending_.empty()) return ok_;
    const size_t n = pending_.size();
    const size_t literals = 2 * (size_t)num_vars();
    std::vector<size_t> first(literals + 1, 0);
    for (Lit l : pending_lits_) first[l.code + 1]++;
    for (size_t l = 0; l < literals; l++) first[l + 1] += first[l];
    std::vector<size_t> length(literals, 0);
    std::vector<int> occ(pending_lits_.size());
    for (size_t ci = 0; ci < n; ci++)
        for (int k = 0; k < pending_[ci].size; k++) {
            const Lit l = pending_lits_[pending_[ci].start + (size_t)k];
            occ[first[l.code] + length[l.code]++] = (int)ci;
        }
    auto erase = [&](Lit l, int ci) {
        int* slice = occ.data() + first[l.code];
        for (size_t i = 0; i < length[l.code]; i++)
            if (slice[i] == ci) {
                slice[i] = slice[--length[l.code]];
                return;
            }
    };
    std::vector<char> dead(n, 0), queued(n, 0);
    std::vector<int> queue;  // clauses in the order of their first shortening
    std::vector<int> list;
    std::vector<Lit> lits, before;
    std::vector<uint64_t> hints;
    auto literals_of = [this](const Pending& c, std::vector<Lit>& out) {
        out.assign(pending_lits_.begin() + (ptrdiff_t)c.start, pending_lits_.begin() + (ptrdiff_t)(c.start + c.size));
    };
    auto remove = [&](int ci) {
        const Pending& c = pending_[ci];
        literals_of(c, before);
        proofRemove(c.id, before);
        dead[ci] = 1;
        stats_[units].clauses_removed++;
    };
    for (size_t head = (size_t)trail_head_; ok_ && head < trail_.size(); head++) {
        const Lit p = trail_[head];
        for (size_t i = 0; i < length[p.code]; i++)
            if (!dead[occ[first[p.code] + i]]) remove(occ[first[p.code] + i]);
        length[p.code] = 0;
        const Lit q = negate(p);
        list.assign(occ.begin() + (ptrdiff_t)first[q.code], occ.begin() + (ptrdiff_t)(first[q.code] + length[q.code]));
        length[q.code] = 0;
        for (int ci : list) {
            if (dead[ci]) continue;
            Pending& c = pending_[ci];
            literals_of(c, before);
            lits.clear();
            hints.clear();
            if (reduceByUnits(before, lits, hints)) {
                remove(ci);
                continue;
            }
            hints.push_back(c.id);
            if (lits.empty()) {
                deriveEmpty(hints);
                break;
            }
            // What replaceClause does to a stored clause.
            const uint64_t id = proofAdd(lits, hints);
            proofRemove(c.id, before);
            for (Lit l : before)
                if (litValue(l) == value_false) erase(l, (int)ci);
            stats_[units].literals_removed += before.size() - lits.size();
            stats_[units].clauses_added++;
            c.id = id;
            if (lits.size() == 1) {
                dead[ci] = 1;
                erase(lits[0], ci);
                if (litValue(lits[0]) == value_undef)
                    assign(lits[0], id);
                else if (litValue(lits[0]) == value_false)
                    deriveEmpty({unit_id_[lit_var(lits[0])], id});
                continue;
            }
            std::copy(lits.begin(), lits.end(), pending_lits_.begin() + (ptrdiff_t)c.start);
            c.size = (int)lits.size();
            if (!queued[ci]) {
                queued[ci] = 1;
                queue.push_back(ci);
            }
        }
    }
    // The clauses left, in input order; the shortened ones wait for
    // backward subsumption, as replaceClause queues them.
    std::vector<int> index(n, -1);
    if (ok_)
        for (size_t ci = 0; ci < n; ci++) {
            if (dead[ci]) continue;
            literals_of(pending_[ci], lits);
            index[ci] = storeClause(lits, pending_[ci].id);
        }
    for (int ci : queue)
        if (index[ci] >= 0) {
            clauses_[index[ci]].queued = true;
            subsume_queue_.push_back(index[ci]);
        }
    std::vector<Lit>().swap(pending_lits_);
    std::vector<Pending>().swap(pending_);
    return ok_;
}

}  // namespace Kestrix
