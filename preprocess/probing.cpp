// Failed-literal probing on the roots of the binary implication graph.
//
// A root is a literal with implications but no implicant in the binary
// clauses: probing it also covers everything it implies.  The probe assigns
// the root on a scratch assignment and propagates over all clauses through
// the occurrence lists; a conflict proves the root's complement, which
// becomes a unit.  Its LRAT hints are the reasons of the conflict's cone in
// the order they propagated, then the conflicting clause.
#include <algorithm>

#include "preprocess/preprocessor.h"

namespace Kestrix {

// Propagates root on the scratch assignment; on a conflict fills hints and
// answers true.  The scratch assignment is left clean.
bool Preprocessor::probe(Lit root, std::vector<uint64_t>& hints) {
    std::vector<Lit>& trail = probe_trail_;
    std::vector<int>& reason = probe_reason_;  // per variable, -1: the root
    std::vector<lbool>& val = probe_value_;
    auto value = [&](Lit l) { return val[lit_var(l)] ^ lit_is_negated(l); };
    trail.clear();
    trail.push_back(root);
    val[lit_var(root)] = lbool_from_bool(!lit_is_negated(root));
    reason[lit_var(root)] = -1;
    int conflict = -1;
    for (size_t head = 0; head < trail.size() && conflict < 0; head++) {
        Lit p = trail[head];
        for (int ci : occs_[negate(p).code]) {
            const Clause& c = clauses_[ci];
            if (c.removed) continue;
            if (!spend((int64_t)c.lits.size())) break;
            Lit unassigned = no_lit;
            int free = 0;
            bool satisfied = false;
            for (Lit l : c.lits) {
                lbool v = value(l);
                if (v == value_true) {
                    satisfied = true;
                    break;
                }
                if (v != value_false) {
                    free++;
                    unassigned = l;
                }
            }
            if (satisfied || free > 1) continue;
            if (free == 0) {
                conflict = ci;
                break;
            }
            val[lit_var(unassigned)] = lbool_from_bool(!lit_is_negated(unassigned));
            reason[lit_var(unassigned)] = ci;
            trail.push_back(unassigned);
        }
        if (budget_ < 0) break;
    }

    hints.clear();
    if (conflict >= 0) {
        // The cone of the conflict, walked back along the trail.
        for (Lit l : clauses_[conflict].lits) seen_[lit_var(l)] = 1;
        for (size_t i = trail.size(); i-- > 0;) {
            Var v = lit_var(trail[i]);
            if (!seen_[v] || reason[v] < 0) continue;
            hints.push_back(clauses_[reason[v]].id);
            for (Lit l : clauses_[reason[v]].lits) seen_[lit_var(l)] = 1;
        }
        std::reverse(hints.begin(), hints.end());
        hints.push_back(clauses_[conflict].id);
    }
    for (Lit l : trail) {
        val[lit_var(l)] = value_undef;
        seen_[lit_var(l)] = 0;
    }
    if (conflict >= 0)
        for (Lit l : clauses_[conflict].lits) seen_[lit_var(l)] = 0;
    return conflict >= 0;
}

bool Preprocessor::probeFailedLiterals() {
    compactOccurrences();
    // Binary occurrences per literal.
    std::vector<int> binary(2 * num_vars(), 0);
    for (const Clause& c : clauses_)
        if (!c.removed && c.lits.size() == 2) {
            binary[c.lits[0].code]++;
            binary[c.lits[1].code]++;
        }
    probe_value_.assign(num_vars(), value_undef);
    probe_reason_.assign(num_vars(), -1);
    std::vector<uint64_t> hints;
    for (int code = 0; code < 2 * num_vars() && ok_; code++) {
        Lit root = lit_from_code(code);
        // root -> y for every binary (-root y); nothing implies root.
        if (binary[negate(root).code] == 0 || binary[root.code] != 0) continue;
        if (status_[lit_var(root)] != var_active) continue;
        if (budget_ < 0 || interrupted()) break;
        if (!probe(root, hints)) continue;
        uint64_t id = proofAdd({negate(root)}, hints);
        stats_[current_].clauses_added++;
        assign(negate(root), id);
        if (!propagateUnits()) break;
    }
    return ok_;
}

}  // namespace Kestrix
