// Bounded variable elimination by clause distribution.
//
// A variable v is eliminated by replacing the clauses that contain it by all
// non-tautological resolvents on v, when these are no more than the clauses
// removed plus a small growth allowance (while the formula has fewer clauses
// than at the start), and none is longer than the clause limit; variables
// with many occurrences on both sides are left alone.  The allowance lets a
// few more clauses in for one variable fewer: on structured formulas that
// takes out many more of the variables that only link two parts, and the
// search over fewer variables runs faster, although the clauses hold
// somewhat more literals.  Each resolvent is derived from its two
// antecedents (LRAT hints: the clause with v, then the one with -v);
// the removed clauses go onto the extension stack, v their witness, so that a
// model of the rest can be extended to v.
//
// When v is defined by a gate (v = AND of literals, which includes v
// equivalent to one literal, or v = if-then-else), the clauses split into the gate's and the
// others': resolvents of two gate clauses are tautologies and those of two
// other clauses follow from the gate-based ones, so only gate against other
// is resolved.  The candidates are tried cheapest first, then again while
// eliminations change the occurrences of their neighbours.
#include <algorithm>

#include "preprocess/preprocessor.h"

namespace Kestrix {

// out = (p without v) or (n without -v); false for a tautology.
bool Preprocessor::resolve(const std::vector<Lit>& p, const std::vector<Lit>& n, Var v, std::vector<Lit>& out) {
    out.clear();
    for (Lit l : p)
        if (lit_var(l) != v) {
            mark_[l.code] = 1;
            out.push_back(l);
        }
    bool tautology = false;
    for (Lit l : n) {
        if (lit_var(l) == v) continue;
        if (mark_[negate(l).code]) {
            tautology = true;
            break;
        }
        if (!mark_[l.code]) out.push_back(l);
    }
    for (Lit l : p) mark_[l.code] = 0;
    return !tautology;
}

// Looks for x = AND(-l1, ..., -lk): a clause (x l1 ... lk) among pos and the
// binary clauses (-x -li) among neg.  On success the gate's clauses are
// flagged in gate_pos / gate_neg.
bool Preprocessor::findGate(Lit x, const std::vector<int>& pos, const std::vector<int>& neg,
                            std::vector<char>& gate_pos, std::vector<char>& gate_neg) {
    // seen_[y] set and bin_of_[y] = index in neg of the binary clause (-x y).
    std::vector<Lit>& marked = gate_marked_;
    marked.clear();
    for (size_t i = 0; i < neg.size(); i++) {
        const std::vector<Lit>& c = clauses_[neg[i]].lits;
        if (c.size() != 2) continue;
        Lit y = c[0] == negate(x) ? c[1] : c[0];
        if (!seen_[y.code]) {
            seen_[y.code] = (char)1;
            bin_of_[y.code] = (int)i;
            marked.push_back(y);
        }
    }
    bool found = false;
    if (!marked.empty())
        for (size_t i = 0; i < pos.size() && !found; i++) {
            const std::vector<Lit>& c = clauses_[pos[i]].lits;
            spend((int64_t)c.size());
            bool all = true;
            for (Lit l : c)
                if (l != x && !seen_[negate(l).code]) {
                    all = false;
                    break;
                }
            if (!all) continue;
            found = true;
            gate_pos[i] = 1;
            for (Lit l : c)
                if (l != x) gate_neg[bin_of_[negate(l).code]] = 1;
        }
    for (Lit y : marked) seen_[y.code] = 0;
    return found;
}

// The index in list of the clause (x a b), or -1.
static int find_ternary(const std::vector<const std::vector<Lit>*>& list, Lit x, Lit a, Lit b) {
    for (size_t i = 0; i < list.size(); i++) {
        const std::vector<Lit>& c = *list[i];
        if (c.size() != 3) continue;
        bool has_x = false, has_a = false, has_b = false;
        for (Lit l : c) {
            has_x |= l == x;
            has_a |= l == a;
            has_b |= l == b;
        }
        if (has_x && has_a && has_b) return (int)i;
    }
    return -1;
}

// Looks for x = (c ? t : e): the clauses (-x -c t) and (-x c e) among neg,
// (x -c -t) and (x c -e) among pos.  Any two of them on opposite sides clash
// on c, t or e, so, as with an AND gate, only gate against other clauses
// needs resolving.
bool Preprocessor::findIte(Lit x, const std::vector<int>& pos, const std::vector<int>& neg,
                           std::vector<char>& gate_pos, std::vector<char>& gate_neg) {
    std::vector<const std::vector<Lit>*>& p = gate_pos_view_;
    std::vector<const std::vector<Lit>*>& n = gate_neg_view_;
    p.clear();
    n.clear();
    for (int ci : pos) p.push_back(&clauses_[ci].lits);
    for (int ci : neg) n.push_back(&clauses_[ci].lits);
    auto others = [x](const std::vector<Lit>& c, Lit& a, Lit& b) {
        int k = 0;
        for (Lit l : c)
            if (l != negate(x)) (k++ == 0 ? a : b) = l;
    };
    for (size_t i = 0; i < n.size(); i++) {
        if (n[i]->size() != 3) continue;
        for (size_t j = i + 1; j < n.size(); j++) {
            if (n[j]->size() != 3) continue;
            if (!spend(6)) return false;
            Lit a1 = no_lit, b1 = no_lit, a2 = no_lit, b2 = no_lit;
            others(*n[i], a1, b1);
            others(*n[j], a2, b2);
            // Name the clashing pair (-c, c): clause i is (-x -c t), j is (-x c e).
            for (int swap = 0; swap < 4; swap++) {
                Lit not_c = swap & 1 ? b1 : a1, t = swap & 1 ? a1 : b1;
                Lit c = swap & 2 ? b2 : a2, e = swap & 2 ? a2 : b2;
                if (not_c != negate(c)) continue;
                int k1 = find_ternary(p, x, not_c, negate(t));
                int k2 = find_ternary(p, x, c, negate(e));
                if (k1 < 0 || k2 < 0) continue;
                gate_neg[i] = gate_neg[j] = 1;
                gate_pos[k1] = gate_pos[k2] = 1;
                return true;
            }
        }
    }
    return false;
}

// Adds the first count resolvents kept by tryEliminate, then deletes the
// clauses of v onto the extension stack.
void Preprocessor::replaceByResolvents(Var v, size_t count) {
    const Lit x = make_lit(v);
    std::vector<std::vector<Lit>>& resolvents = elim_resolvents_;
    std::vector<std::pair<int, int>>& antecedents = elim_antecedents_;
    // Add the resolvents first, then delete the clauses they replace.  A
    // resolvent may meet a unit found by an earlier one.
    std::vector<Lit> lits;
    std::vector<uint64_t> hints;
    for (size_t i = 0; i < count && ok_; i++) {
        lits.clear();
        hints.clear();
        if (reduceByUnits(resolvents[i], lits, hints)) continue;
        hints.push_back(clauses_[antecedents[i].first].id);
        hints.push_back(clauses_[antecedents[i].second].id);
        if (lits.empty()) {
            deriveEmpty(hints);
            return;
        }
        uint64_t id = proofAdd(lits, hints);
        stats_[current_].clauses_added++;
        if (lits.size() == 1) {
            assign(lits[0], id);
            continue;
        }
        int ci = storeClause(lits, id);
        clauses_[ci].queued = true;
        subsume_queue_.push_back(ci);
    }
    for (int ci : elim_pos_) {
        pushExtension(x, clauses_[ci].lits);
        removeToExtension(ci);
    }
    for (int ci : elim_neg_) {
        pushExtension(negate(x), clauses_[ci].lits);
        removeToExtension(ci);
    }
}

bool Preprocessor::tryEliminate(Var v) {
    Lit x = make_lit(v);
    activeOccurrences(x, elim_pos_);
    activeOccurrences(negate(x), elim_neg_);
    std::vector<int>& pos = elim_pos_;
    std::vector<int>& neg = elim_neg_;
    if (pos.empty() && neg.empty()) return false;
    if ((int)pos.size() > elim_occurrence_limit && (int)neg.size() > elim_occurrence_limit) return false;

    std::vector<char>& gate_pos = gate_pos_;
    std::vector<char>& gate_neg = gate_neg_;
    gate_pos.assign(pos.size(), 0);
    gate_neg.assign(neg.size(), 0);
    bool gate = use_gates && !pos.empty() && !neg.empty() &&
                (findGate(x, pos, neg, gate_pos, gate_neg) || findGate(negate(x), neg, pos, gate_neg, gate_pos) ||
                 findIte(x, pos, neg, gate_pos, gate_neg));

    // Count the resolvents, keeping them: the bound makes them few.  The
    // growth allowance holds only while the formula has fewer clauses than at
    // the start of run(), so that it ends at most one allowance larger.
    size_t growth = live_clauses_ < clauses_at_start_ ? (size_t)elim_growth : 0;
    const size_t bound = pos.size() + neg.size() + growth;
    std::vector<std::vector<Lit>>& resolvents = elim_resolvents_;
    std::vector<std::pair<int, int>>& antecedents = elim_antecedents_;
    size_t count = 0;
    std::vector<Lit>& r = elim_scratch_;
    for (size_t i = 0; i < pos.size(); i++)
        for (size_t k = 0; k < neg.size(); k++) {
            if (gate && gate_pos[i] == gate_neg[k]) continue;
            const std::vector<Lit>& p = clauses_[pos[i]].lits;
            const std::vector<Lit>& n = clauses_[neg[k]].lits;
            if (!spend((int64_t)(p.size() + n.size()))) return false;
            if (!resolve(p, n, v, r)) continue;
            if ((int)r.size() > elim_clause_limit || ++count > bound) return false;
            if (resolvents.size() < count) resolvents.emplace_back();
            if (antecedents.size() < count) antecedents.emplace_back();
            resolvents[count - 1].swap(r);
            antecedents[count - 1] = {pos[i], neg[k]};
        }

    replaceByResolvents(v, count);
    if (!ok_) return true;
    status_[v] = var_eliminated;
    stats_[current_].vars_removed++;
    return true;
}

bool Preprocessor::eliminateVariables() {
    compactOccurrences();
    std::vector<Var> candidates;
    for (int pass = 0; ok_ && pass < 8; pass++) {
        candidates.clear();
        for (Var v = 0; v < num_vars(); v++)
            if (touched_[v] && status_[v] == var_active && !frozen_[v]) candidates.push_back(v);
        if (candidates.empty()) break;
        for (Var v : candidates) touched_[v] = 0;
        // Cheapest first: fewest occurrences.
        std::stable_sort(candidates.begin(), candidates.end(), [this](Var a, Var b) {
            return occs_[2 * a].size() + occs_[2 * a + 1].size() < occs_[2 * b].size() + occs_[2 * b + 1].size();
        });
        bool progress = false;
        for (Var v : candidates) {
            if (!ok_ || budget_ < 0 || interrupted()) return ok_;
            if (status_[v] != var_active) continue;
            if (tryEliminate(v)) {
                progress = true;
                if (!propagateUnits()) return false;
            }
        }
        // Resolvents may subsume clauses, including each other.
        if (!subsumeQueued()) return ok_;
        if (!progress) break;
    }
    return ok_;
}

}  // namespace Kestrix
