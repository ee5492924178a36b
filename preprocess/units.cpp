// Top-level unit propagation over occurrence lists.
//
// A fixed literal satisfies every clause it occurs in (they are deleted) and
// falsifies its complement, which is struck out of the remaining clauses: the
// shorter clause is derived from the longer one and the units of its false
// literals.  New units join the trail; an empty clause ends the formula.
// Each occurrence list is emptied once, so the whole propagation is linear
// in the formula and runs outside the budgets.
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

}  // namespace Kestrix
