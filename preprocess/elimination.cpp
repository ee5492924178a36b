// Bounded variable elimination by clause distribution.
//
// A variable v is eliminated by replacing the clauses that contain it by all
// non-tautological resolvents on v, when these are no more than the clauses
// removed plus a growth allowance (while the formula has fewer clauses than
// at the start), and none is longer than the clause limit; variables with
// many occurrences on both sides are left alone.  Each resolvent is derived
// from its two antecedents (LRAT hints: the clause with v, then the one with
// -v); the removed clauses go onto the extension stack, v their witness, so
// that a model of the rest can be extended to v.
//
// When v is defined by a gate (v = AND of literals, which includes v
// equivalent to one literal; v = if-then-else; v = XOR of the other
// variables of an XOR constraint), the clauses split into the gate's and the
// others': resolvents of two gate clauses are tautologies and those of two
// other clauses follow from the gate-based ones, so only gate against other
// is resolved.
//
// Two schedules.  By default, passes over the candidates, cheapest first,
// each at the full allowance, then again while eliminations change the
// occurrences of their neighbours; the resolvents are checked for
// subsumption after each pass.  With elim_queue the candidates wait in a
// queue ordered by their occurrences, fewest first, and a variable whose
// neighbour goes is queued again with its smaller count: on layered formulas
// (circuits, pebbling) elimination then eats its way in from the cheap
// border instead of failing on the expensive middle first.  Its rounds allow
// no growth first, then a doubling allowance up to the limit; a variable
// blocked only by the number of its resolvents is tried again in the next
// round.  Its resolvents are checked for backward subsumption after every
// elimination: duplicates and subsumed resolvents go before the neighbours'
// counts are taken, without which the counts of XOR-like clause sets stay
// far above what their eliminations would add.
#include <algorithm>

#include "preprocess/preprocessor.h"

namespace Kestrix {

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

// Looks for an XOR constraint over x and k-1 other variables (k at most
// elim_xor_size): 2^(k-1) clauses over the same k variables, one for each
// sign pattern with the parity of negations of the first.  Such a
// constraint defines x as the XOR of the others, and two of its clauses with
// x of opposite signs clash on another variable.
bool Preprocessor::findXor(Lit x, const std::vector<int>& pos, const std::vector<int>& neg,
                           std::vector<char>& gate_pos, std::vector<char>& gate_neg) {
    (void)x;
    std::vector<int>& index = bin_of_;  // per positive literal code of a variable: its position in c
    for (size_t first = 0; first < pos.size(); first++) {
        const std::vector<Lit>& c = clauses_[pos[first]].lits;
        const size_t k = c.size();
        if (k < 3 || (int)k > elim_xor_size) continue;
        assert(std::find(c.begin(), c.end(), x) != c.end());
        if (!spend((int64_t)(pos.size() + neg.size()))) return false;
        for (size_t i = 0; i < k; i++) index[make_lit(lit_var(c[i])).code] = (int)i;
        auto pattern_of = [&](const std::vector<Lit>& d, uint32_t& pattern) {
            if (d.size() != k) return false;
            pattern = 0;
            for (Lit l : d) {
                int at = index[make_lit(lit_var(l)).code];
                if (at < 0 || at >= (int)k || lit_var(c[at]) != lit_var(l)) return false;
                if (lit_is_negated(l)) pattern |= 1u << at;
            }
            return true;
        };
        uint32_t wanted = 0;
        pattern_of(c, wanted);
        const int parity = __builtin_popcount(wanted) & 1;
        // The first clause of each pattern; the patterns are distinct.
        uint64_t found = 0;
        const uint64_t full = (uint64_t)1 << (k - 1);
        std::vector<std::pair<int, bool>>& members = xor_members_;
        members.clear();
        for (int side = 0; side < 2; side++) {
            const std::vector<int>& list = side == 0 ? pos : neg;
            for (size_t i = 0; i < list.size(); i++) {
                uint32_t pattern = 0;
                if (!pattern_of(clauses_[list[i]].lits, pattern)) continue;
                if ((__builtin_popcount(pattern) & 1) != parity || (found >> pattern & 1)) continue;
                found |= (uint64_t)1 << pattern;
                members.emplace_back((int)i, side == 0);
            }
        }
        for (size_t i = 0; i < k; i++) index[make_lit(lit_var(c[i])).code] = -1;
        if ((uint64_t)__builtin_popcountll(found) != full) continue;
        for (const std::pair<int, bool>& m : members) (m.second ? gate_pos : gate_neg)[m.first] = 1;
        return true;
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
        pushExtension(x, clauses_[ci].lits, clauses_[ci].id);
        removeToExtension(ci);
    }
    for (int ci : elim_neg_) {
        pushExtension(negate(x), clauses_[ci].lits, clauses_[ci].id);
        removeToExtension(ci);
    }
}

bool Preprocessor::hasBinary(const std::vector<int>& occurrences) const {
    for (int ci : occurrences)
        if (clauses_[ci].lits.size() == 2) return true;
    return false;
}

Preprocessor::ElimOutcome Preprocessor::tryEliminate(Var v, size_t allowance) {
    Lit x = make_lit(v);
    activeOccurrences(x, elim_pos_);
    activeOccurrences(negate(x), elim_neg_);
    std::vector<int>& pos = elim_pos_;
    std::vector<int>& neg = elim_neg_;
    if (pos.empty() && neg.empty()) return elim_kept;
    if ((int)pos.size() > elim_occurrence_limit && (int)neg.size() > elim_occurrence_limit) return elim_kept;

    std::vector<char>& gate_pos = gate_pos_;
    std::vector<char>& gate_neg = gate_neg_;
    gate_pos.assign(pos.size(), 0);
    gate_neg.assign(neg.size(), 0);
    bool gate = use_gates && !pos.empty() && !neg.empty() &&
                (findGate(x, pos, neg, gate_pos, gate_neg) || findGate(negate(x), neg, pos, gate_neg, gate_pos) ||
                 findIte(x, pos, neg, gate_pos, gate_neg) || findXor(x, pos, neg, gate_pos, gate_neg));

    // Count the resolvents, keeping them: the bound makes them few.  The
    // allowance holds only while the formula has fewer clauses than at the
    // start of run(), so that it ends at most one allowance larger.
    size_t growth = live_clauses_ < clauses_at_start_ ? allowance : 0;
    const size_t bound = pos.size() + neg.size() + growth;
    std::vector<std::vector<Lit>>& resolvents = elim_resolvents_;
    std::vector<std::pair<int, int>>& antecedents = elim_antecedents_;
    size_t count = 0;
    std::vector<Lit>& r = elim_scratch_;
    ElimOutcome outcome = elim_done;
    for (size_t i = 0; i < pos.size() && outcome == elim_done; i++) {
        // p's literals stay marked while it meets every clause of -x.
        const std::vector<Lit>& p = clauses_[pos[i]].lits;
        for (Lit l : p) mark_[l.code] = 1;
        for (size_t k = 0; k < neg.size(); k++) {
            if (gate && gate_pos[i] == gate_neg[k]) continue;
            const std::vector<Lit>& n = clauses_[neg[k]].lits;
            if (!spend((int64_t)(p.size() + n.size()))) {
                outcome = elim_out_of_budget;
                break;
            }
            bool tautology = false;
            size_t added = 0;
            for (Lit l : n) {
                if (lit_var(l) == v) continue;
                if (mark_[negate(l).code]) {
                    tautology = true;
                    break;
                }
                added += !mark_[l.code];
            }
            if (tautology) continue;
            if ((int)(p.size() - 1 + added) > elim_clause_limit) {
                outcome = elim_too_long;
                break;
            }
            if (++count > bound) {
                outcome = elim_too_many;
                break;
            }
            r.clear();
            for (Lit l : p)
                if (l != x) r.push_back(l);
            for (Lit l : n)
                if (l != negate(x) && !mark_[l.code]) r.push_back(l);
            if (resolvents.size() < count) resolvents.emplace_back();
            if (antecedents.size() < count) antecedents.emplace_back();
            resolvents[count - 1].swap(r);
            antecedents[count - 1] = {pos[i], neg[k]};
        }
        for (Lit l : p) mark_[l.code] = 0;
    }
    if (outcome != elim_done) return outcome;
    // Growth is not for a link of a chain of binary implications (a -> v ->
    // b, a counter's carry): where every pair of v's clauses makes a new
    // resolvent (no gate, no tautology) and binary clauses on both sides
    // put v between other variables, eliminating it at a cost multiplies
    // the clauses along the chain, and the search, which could have learnt
    // short clauses over v, must learn across them instead.
    if (elim_structured_growth && count > pos.size() + neg.size() && count == pos.size() * neg.size() &&
        hasBinary(pos) && hasBinary(neg))
        return elim_too_many;

    replaceByResolvents(v, count);
    if (!ok_) return elim_done;
    status_[v] = var_eliminated;
    stats_[current_].vars_removed++;
    return elim_done;
}

// Live occurrences of both literals of v: its place in the queue.
uint64_t Preprocessor::elimCost(Var v) {
    uint64_t cost = 0;
    for (Lit l : {make_lit(v), negate(make_lit(v))}) {
        std::vector<int>& list = occs_[l.code];
        size_t j = 0;
        for (size_t i = 0; i < list.size(); i++)
            if (!clauses_[list[i]].removed) list[j++] = list[i];
        list.resize(j);
        cost += j;
    }
    return cost;
}

// A variable queued again with a lower count moves up; its older entry is
// skipped when it surfaces.
void Preprocessor::queueForElimination(Var v) {
    if (status_[v] != var_active || frozen_[v]) return;
    const uint64_t cost = elimCost(v);
    if (elim_queued_[v] && cost >= elim_key_[v]) return;
    elim_queued_[v] = 1;
    elim_key_[v] = cost;
    elim_heap_.emplace_back(cost, v);
    std::push_heap(elim_heap_.begin(), elim_heap_.end(), std::greater<std::pair<uint64_t, Var>>());
}

// One round over the queue at one allowance.  The variables blocked by the
// number of their resolvents are collected in `blocked`.
bool Preprocessor::eliminationRound(size_t allowance, std::vector<Var>& blocked) {
    std::vector<Var>& neighbours = elim_neighbours_;
    auto later = std::greater<std::pair<uint64_t, Var>>();
    while (ok_ && !elim_heap_.empty()) {
        if (budget_ < 0 || interrupted()) return false;
        std::pop_heap(elim_heap_.begin(), elim_heap_.end(), later);
        const std::pair<uint64_t, Var> top = elim_heap_.back();
        elim_heap_.pop_back();
        const Var v = top.second;
        if (!elim_queued_[v] || elim_key_[v] != top.first) continue;
        elim_queued_[v] = 0;
        if (status_[v] != var_active || frozen_[v]) continue;
        // Its count may have grown since it was queued.
        const uint64_t cost = elimCost(v);
        spend(1);
        if (cost > top.first) {
            queueForElimination(v);
            continue;
        }
        // The variables that share a clause with v, before they go.
        neighbours.clear();
        for (Lit l : {make_lit(v), negate(make_lit(v))})
            for (int ci : occs_[l.code])
                for (Lit m : clauses_[ci].lits) {
                    const Var u = lit_var(m);
                    if (u != v && !seen_[make_lit(u).code]) {
                        seen_[make_lit(u).code] = 1;
                        neighbours.push_back(u);
                    }
                }
        for (Var u : neighbours) seen_[make_lit(u).code] = 0;
        const ElimOutcome outcome = tryEliminate(v, allowance);
        if (outcome == elim_too_many) blocked.push_back(v);
        if (outcome != elim_done) continue;
        touched_[v] = 0;
        if (!propagateUnits()) return false;
        // Resolvents may subsume clauses, including each other, which lowers
        // the neighbours' counts before they are looked at.
        if (!subsumeQueued()) return ok_;
        for (Var u : neighbours) {
            touched_[u] = 0;
            queueForElimination(u);
        }
    }
    return ok_;
}

// Passes over the touched variables, fewest occurrences first, at the full
// allowance; the resolvents are checked for subsumption after each pass.
bool Preprocessor::eliminateInPasses() {
    std::vector<Var> candidates;
    for (int pass = 0; ok_ && pass < 8; pass++) {
        candidates.clear();
        for (Var v = 0; v < num_vars(); v++)
            if (touched_[v] && status_[v] == var_active && !frozen_[v]) candidates.push_back(v);
        if (candidates.empty()) break;
        for (Var v : candidates) touched_[v] = 0;
        std::stable_sort(candidates.begin(), candidates.end(), [this](Var a, Var b) {
            return occs_[2 * a].size() + occs_[2 * a + 1].size() < occs_[2 * b].size() + occs_[2 * b + 1].size();
        });
        bool progress = false;
        for (Var v : candidates) {
            if (!ok_ || budget_ < 0 || interrupted()) return ok_;
            if (status_[v] != var_active) continue;
            if (tryEliminate(v, (size_t)elim_growth) == elim_done) {
                progress = true;
                if (!propagateUnits()) return false;
            }
        }
        if (!subsumeQueued()) return ok_;
        if (!progress) break;
    }
    return ok_;
}

// An empty queue, with room for every variable.
void Preprocessor::startQueue() {
    elim_queued_.assign((size_t)num_vars(), 0);
    elim_key_.assign((size_t)num_vars(), 0);
    elim_heap_.clear();
}

bool Preprocessor::eliminateFromQueue() {
    startQueue();
    for (Var v = 0; v < num_vars(); v++)
        if (touched_[v]) queueForElimination(v);
    for (Var v = 0; v < num_vars(); v++) touched_[v] = 0;
    // No growth first, then a doubling allowance up to elim_growth.
    std::vector<Var> blocked;
    for (size_t allowance = 0;;) {
        blocked.clear();
        if (!eliminationRound(allowance, blocked)) return ok_;
        if (!subsumeQueued()) return ok_;
        if (allowance >= (size_t)elim_growth) break;
        allowance = allowance == 0 ? 1 : std::min(2 * allowance, (size_t)elim_growth);
        // The blocked ones, and whatever subsumption changed.
        for (Var v : blocked) queueForElimination(v);
        for (Var v = 0; v < num_vars(); v++)
            if (touched_[v]) {
                touched_[v] = 0;
                queueForElimination(v);
            }
        if (elim_heap_.empty()) break;
    }
    return ok_;
}

// The variables the occurrence limit kept, tried once the others are done,
// fewest occurrences first, up to the dense limit and without growth, on a
// budget of their own.  Where a formula is dense in variables whose
// resolvents mostly coincide or are subsumed (XOR-substituted variables,
// say), this is where elimination takes it apart; elsewhere such a variable
// has far more resolvents than clauses, and its try stops at the first
// resolvent over the bound, so the formula and its search stay as they were.
bool Preprocessor::eliminateDense() {
    const int limit = elim_occurrence_limit;
    compactOccurrences();
    startQueue();
    for (Var v = 0; v < num_vars(); v++)
        if ((int)occs_[2 * v].size() > limit && (int)occs_[2 * v + 1].size() > limit) queueForElimination(v);
    if (elim_heap_.empty()) return ok_;
    const int64_t saved = budget_;
    budget_ = dense_remaining_;
    elim_occurrence_limit = elim_dense_limit;
    std::vector<Var> blocked;
    if (eliminationRound(0, blocked)) subsumeQueued();
    elim_occurrence_limit = limit;
    dense_remaining_ = budget_;
    budget_ = saved;
    return ok_;
}

bool Preprocessor::eliminateVariables() {
    compactOccurrences();
    if (!(elim_queue ? eliminateFromQueue() : eliminateInPasses())) return ok_;
    if (elim_dense_limit > elim_occurrence_limit && dense_remaining_ >= 0) eliminateDense();
    return ok_;
}

}  // namespace Kestrix
