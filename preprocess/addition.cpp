// Bounded variable addition: fewer clauses through a new variable.
//
// A set of clauses that is a product, every (l_i or C_j) for literals
// l_1..l_m and clause rests C_1..C_n, is replaced by the m + n clauses
// (-x or l_i) and (x or C_j) over a new variable x; their resolvents on x
// are exactly the product's m * n clauses, so the formula keeps its models
// (x takes any value that satisfies its clauses) and shrinks by
// m * n - m - n clauses.  Pairwise at-most-one constraints, the usual
// encoding of "one of these", are such products many times over: the
// replacement turns n(n-1)/2 binary clauses into about 3n, and the new
// variables give the search the short explanations ("one of this half")
// that resolution over the pairwise clauses alone can only build at a great
// cost: pigeonholes and latin squares are solved with far fewer conflicts.
//
// The products are grown greedily from one literal l, the literals with
// most occurrences first: its clauses C (each with l) are matched against
// clauses D that equal C with l replaced by another literal l'; the l'
// matched by most clauses joins the product, the clauses without a match
// leave it, while that makes the reduction larger.  A product is replaced
// only when it saves more clauses than elimination may add for one variable
// fewer: elimination would undo a smaller one.
//
// Proof: each (x or C_j) is RAT on x (no clause holds -x yet), each (-x or
// l_i) RAT on -x (its resolvents with the clauses of x are the product's
// clauses, still present); the product's clauses are deleted afterwards.
// LRAT has no RAT steps here: with an LRAT proof run() leaves it out.
// The new variables are the preprocessor's own: only a formula that gets no
// variables after it (the command's) may use them.
#include <algorithm>
#include <queue>

#include "preprocess/preprocessor.h"

namespace Kestrix {

namespace {
// The reduction a product of m literals and n rests brings.
inline int64_t reduction(size_t m, size_t n) { return (int64_t)m * (int64_t)n - (int64_t)m - (int64_t)n; }
}  // namespace

bool Preprocessor::addVariables() {
    // Where the products are a small share of the formula, replacing them
    // changes little but the course of the search: a count first, which
    // replaces nothing and stops as soon as the products found would
    // remove enough clauses.
    if (addition_share > 0) {
        const int64_t enough = (int64_t)(addition_share * (double)live_clauses_) + 1;
        const int64_t budget = budget_;
        const int64_t found = replaceProducts(true, enough);
        budget_ = budget;
        if (found < enough) return true;
    }
    replaceProducts(false, 0);
    return true;
}

// Grows a product from each literal, the literals with most occurrences
// first, and replaces it where it pays.  With count_only nothing is
// replaced: each clause counts in one product at most, the products over
// new variables (which the replacements would create) are not counted, and
// the count stops once it reaches enough.  Answers the clauses fewer that
// the products make.
int64_t Preprocessor::replaceProducts(bool count_only, int64_t enough) {
    typedef std::pair<size_t, int32_t> Entry;  // (occurrences, literal code): most first
    std::priority_queue<Entry> queue;
    for (int32_t code = 0; code < 2 * num_vars(); code++)
        if (occs_[code].size() >= 3 && status_[code >> 1] == var_active) queue.push(Entry(occs_[code].size(), code));
    if (count_only) addition_used_.assign(clauses_.size(), 0);
    std::vector<int> occurrences;
    std::vector<Lit> literals;
    std::vector<std::vector<int>> partner;
    int64_t saved_in_all = 0;
    while (!queue.empty() && ok_ && (!count_only || saved_in_all < enough)) {
        Entry e = queue.top();
        queue.pop();
        Lit l = lit_from_code(e.second);
        if (status_[lit_var(l)] != var_active) continue;
        activeOccurrences(l, occurrences);
        if (count_only) {
            size_t j = 0;
            for (int ci : occurrences)
                if (!addition_used_[ci]) occurrences[j++] = ci;
            occurrences.resize(j);
        }
        // Counts are kept lazily: an entry that overstates them comes back
        // with the true count.
        if (occurrences.size() < e.first) {
            if (occurrences.size() >= 3) queue.push(Entry(occurrences.size(), e.second));
            continue;
        }
        if (!spend((int64_t)occurrences.size())) break;
        const int64_t saved = growProduct(l, occurrences, literals, partner);
        // Eliminating x again would add as many clauses as the product
        // saves: a product that saves no more than elimination's growth
        // allowance would be taken apart by the next elimination round.
        if (literals.size() < 2 || saved <= (int64_t)std::max(elim_growth, 0)) continue;
        saved_in_all += saved;
        if (count_only) {
            for (int ci : occurrences) addition_used_[ci] = 1;
            for (const std::vector<int>& clauses : partner)
                for (int di : clauses) addition_used_[di] = 1;
            queue.push(Entry(occs_[l.code].size(), l.code));
            continue;
        }
        Var x = replaceProduct(l, occurrences, literals, partner);
        if (!spend(1)) break;
        const Lit again[] = {l, make_lit(x, false), make_lit(x, true)};
        for (Lit p : again)
            if (occs_[p.code].size() >= 3) queue.push(Entry(occs_[p.code].size(), p.code));
    }
    if (count_only) std::vector<char>().swap(addition_used_);
    return saved_in_all;
}

// The literals l' that clause C of the product would pair with: D = C with
// l replaced by l', over the literal of C (not l) with fewest occurrences.
// matches receives (l' code, D) for each, one D per l'.
void Preprocessor::additionMatches(Lit l, int ci, std::vector<std::pair<int32_t, int>>& matches) {
    matches.clear();
    const std::vector<Lit>& c = clauses_[ci].lits;
    Lit rarest = no_lit;
    for (Lit p : c)
        if (p != l && (rarest == no_lit || occs_[p.code].size() < occs_[rarest.code].size())) rarest = p;
    if (rarest == no_lit) return;
    uint64_t rest_signature = 0;
    for (Lit p : c)
        if (p != l) {
            seen_[p.code] = 1;
            rest_signature |= (uint64_t)1 << (lit_var(p) & 63);
        }
    const std::vector<int>& candidates = occs_[rarest.code];
    spend((int64_t)candidates.size());
    for (int di : candidates) {
        const Clause& d = clauses_[di];
        if (di == ci || d.removed || (!addition_used_.empty() && addition_used_[di]) || d.lits.size() != c.size() ||
            (rest_signature & ~d.signature) != 0)
            continue;
        Lit other = no_lit;
        int others = 0;
        for (Lit p : d.lits)
            if (!seen_[p.code]) {
                other = p;
                if (++others > 1) break;
            }
        // One literal apart, and not one of the product's literals already
        // (mark_) nor l's complement, which would make x a unit.
        if (others != 1 || other == l || other == negate(l) || mark_[other.code]) continue;
        // Marked too, so that a second D with the same l' counts no more.
        seen_[other.code] = 1;
        matches.push_back(std::make_pair(other.code, di));
    }
    for (Lit p : c)
        if (p != l) seen_[p.code] = 0;
    for (const std::pair<int32_t, int>& m : matches) seen_[m.first] = 0;
}

// Grows a product from l's clauses `rests` (which keeps the product's
// rests): literals receives its literals, l first, and partner[k][j] the
// clause that pairs literals[k + 1] with rests[j].  Answers the clauses
// its replacement would remove.
int64_t Preprocessor::growProduct(Lit l, std::vector<int>& rests, std::vector<Lit>& literals,
                                  std::vector<std::vector<int>>& partner) {
    literals.assign(1, l);
    partner.clear();
    std::vector<std::vector<std::pair<int32_t, int>>> matches(rests.size());
    std::vector<int32_t> counted;
    std::vector<int>& count = addition_count_;
    if (count.size() < 2 * (size_t)num_vars()) count.resize(2 * (size_t)num_vars(), 0);
    mark_[l.code] = 1;
    // A rest's partners are found once: later rounds only drop the ones
    // whose literal has joined the product (mark_).
    for (size_t j = 0; j < rests.size(); j++) additionMatches(l, rests[j], matches[j]);
    for (;;) {
        counted.clear();
        for (size_t j = 0; j < rests.size(); j++)
            for (const std::pair<int32_t, int>& m : matches[j])
                if (!mark_[m.first] && count[m.first]++ == 0) counted.push_back(m.first);
        int32_t best = -1;
        for (int32_t code : counted)
            if (best < 0 || count[code] > count[best] || (count[code] == count[best] && code < best)) best = code;
        size_t kept = best < 0 ? 0 : (size_t)count[best];
        for (int32_t code : counted) count[code] = 0;
        if (best < 0 || reduction(literals.size() + 1, kept) <= reduction(literals.size(), rests.size())) break;
        // The rests without a partner for the new literal leave the product.
        std::vector<int> next_rests;
        std::vector<int> next_partner;
        std::vector<std::vector<int>> next_partners(partner.size());
        size_t k = 0;
        for (size_t j = 0; j < rests.size(); j++) {
            int partner_clause = -1;
            for (const std::pair<int32_t, int>& m : matches[j])
                if (m.first == best) partner_clause = m.second;
            if (partner_clause < 0) continue;
            next_rests.push_back(rests[j]);
            next_partner.push_back(partner_clause);
            for (size_t p = 0; p < partner.size(); p++) next_partners[p].push_back(partner[p][j]);
            if (k != j) matches[k].swap(matches[j]);
            k++;
        }
        matches.resize(k);
        rests.swap(next_rests);
        partner.swap(next_partners);
        partner.push_back(next_partner);
        literals.push_back(lit_from_code(best));
        mark_[best] = 1;
        if (!spend((int64_t)rests.size())) break;
    }
    for (Lit p : literals) mark_[p.code] = 0;
    return reduction(literals.size(), rests.size());
}

// Replaces the product grown by growProduct(); answers its new variable.
Var Preprocessor::replaceProduct(Lit l, const std::vector<int>& rests, const std::vector<Lit>& literals,
                                 const std::vector<std::vector<int>>& partner) {
    Var x = newVar();
    std::vector<uint64_t> none;
    std::vector<Lit> c;
    for (int ci : rests) {
        c.assign(1, make_lit(x, false));
        for (Lit p : clauses_[ci].lits)
            if (p != l) c.push_back(p);
        uint64_t id = proofAdd(c, none);
        storeClause(c, id);
        stats_[current_].clauses_added++;
    }
    for (Lit p : literals) {
        c.assign(1, make_lit(x, true));
        c.push_back(p);
        uint64_t id = proofAdd(c, none);
        storeClause(c, id);
        stats_[current_].clauses_added++;
    }
    // A clause given twice pairs twice with the same partner: each goes once.
    for (int ci : rests) removeClause(ci);
    for (const std::vector<int>& clauses : partner)
        for (int di : clauses)
            if (!clauses_[di].removed) removeClause(di);
    return x;
}

}  // namespace Kestrix
