// Parity reasoning: XOR constraints found in the clauses, and Gaussian
// elimination over them for the units and equivalences they imply.
//
// k variables summing to p modulo 2 are encoded by the 2^(k-1) clauses that
// each forbid one assignment of the wrong parity.  Sums of such constraints
// are again XOR constraints; Gaussian elimination over GF(2) finds the
// short ones (a variable: a unit; two: an equivalence) that no single
// clause shows, as on parity chains and in the Tseitin encodings of graphs.
//
// Every row of the elimination is kept as clauses of the proof, one per
// assignment it forbids, so a row costs 2^(k-1) clauses: rows stay within
// a bound on their variables, and a sum that would exceed it is not formed.
// The sum of rows A and B, which share the variables S, is derived clause
// by clause: the clause forbidding an assignment of the symmetric
// difference is the resolution on S of 2^|S| clauses of A and B, each
// forbidding one extension of it to all of A's and B's variables (that
// extension violates A or B).  Only the units and binary clauses of short
// rows join the formula; the other derived clauses leave the proof at the
// end.
#include <algorithm>

#include "preprocess/preprocessor.h"

namespace Kestrix {

namespace {

int parity_of(unsigned bits) { return __builtin_popcount(bits) & 1; }

// The clause that forbids assignment a (bit i: the value of vars[i]).
std::vector<Lit> forbidding(const std::vector<Var>& vars, unsigned a) {
    std::vector<Lit> lits;
    for (size_t i = 0; i < vars.size(); i++) lits.push_back(make_lit(vars[i], (a >> i) & 1));
    return lits;
}

}  // namespace

void Preprocessor::findXors(int max_size, std::vector<Xor>& out) {
    // Candidates grouped by a hash of their variables, in clause order.
    std::vector<std::pair<uint64_t, int>> candidates;
    for (int ci = 0; ci < (int)clauses_.size(); ci++) {
        const Clause& c = clauses_[ci];
        if (c.removed || c.lits.size() < 3 || (int)c.lits.size() > max_size) continue;
        uint64_t h = 0;
        for (Lit l : c.lits) h += ((uint64_t)lit_var(l) + 1) * 0x9e3779b97f4a7c15ull ^ (uint64_t)lit_var(l);
        candidates.emplace_back(h, ci);
    }
    if (!spend((int64_t)candidates.size() * 4)) return;
    std::sort(candidates.begin(), candidates.end());
    std::vector<Var> vars, other;
    std::vector<char> taken;
    for (size_t begin = 0, end; begin < candidates.size(); begin = end) {
        for (end = begin + 1; end < candidates.size() && candidates[end].first == candidates[begin].first;) end++;
        const size_t k = clauses_[candidates[begin].second].lits.size();
        if (end - begin < (size_t)1 << (k - 1)) continue;
        if (!spend((int64_t)((end - begin) * k))) return;
        taken.assign(end - begin, 0);
        // Within the group, the clauses over exactly the variables of each
        // clause not yet taken.
        for (size_t first = begin; first < end; first++) {
            if (taken[first - begin]) continue;
            auto vars_of = [&](int ci, std::vector<Var>& into) {
                into.clear();
                for (Lit l : clauses_[ci].lits) into.push_back(lit_var(l));
                std::sort(into.begin(), into.end());
            };
            vars_of(candidates[first].second, vars);
            if (std::adjacent_find(vars.begin(), vars.end()) != vars.end()) continue;
            std::vector<int> found[2];
            found[0].assign((size_t)1 << k, -1);
            found[1].assign((size_t)1 << k, -1);
            int count[2] = {0, 0};
            for (size_t j = first; j < end; j++) {
                const Clause& c = clauses_[candidates[j].second];
                if (taken[j - begin] || c.lits.size() != k) continue;
                vars_of(candidates[j].second, other);
                if (other != vars) continue;
                taken[j - begin] = 1;
                unsigned a = 0;
                for (Lit l : c.lits) {
                    size_t i = std::lower_bound(vars.begin(), vars.end(), lit_var(l)) - vars.begin();
                    if (lit_is_negated(l)) a |= 1u << i;
                }
                std::vector<int>& slot = found[parity_of(a)];
                if (slot[a] < 0) {
                    slot[a] = candidates[j].second;
                    count[parity_of(a)]++;
                }
            }
            for (int q = 0; q < 2; q++)
                if (count[q] == 1 << (k - 1)) out.push_back(Xor{vars, q == 0, found[q]});
        }
    }
}

class ParityElimination {
public:
    explicit ParityElimination(Preprocessor& p) : p_(p) {}
    bool run();

private:
    struct Derived {
        uint64_t id;
        std::vector<Lit> lits;
    };
    // A row: an XOR constraint whose clauses, one per violating assignment,
    // are entries of pool_ (-1 for the assignments that satisfy it).
    struct Row {
        std::vector<Var> vars;
        bool parity;
        std::vector<int> forbid;
        bool pivot = false;
    };

    Preprocessor& p_;
    std::vector<Row> rows_;
    std::vector<Derived> pool_;
    std::vector<char> owned_;  // per pool entry: derived here (deleted at the end unless kept)
    std::vector<char> kept_;
    std::vector<std::vector<int>> occurs_;  // per variable: rows that held it at some point
    std::vector<Row> short_;               // rows of at most two variables, as derived

    bool contains(const Row& r, Var v) const { return std::binary_search(r.vars.begin(), r.vars.end(), v); }
    bool add(const Row& a, const Row& b, Row& sum);
    int resolveOver(const Row& a, const Row& b, const std::vector<Var>& all, const std::vector<int>& shared,
                    unsigned assignment, size_t depth);
    int derivedClause(std::vector<Lit>& lits, const std::vector<uint64_t>& hints);
    void emit(const Row& r);
};

bool Preprocessor::eliminateParities() {
    ParityElimination gauss(*this);
    return gauss.run();
}

bool ParityElimination::run() {
    std::vector<Preprocessor::Xor> xors;
    p_.findXors(p_.parity_size, xors);
    if (xors.size() < 2) return p_.ok_;
    occurs_.assign(p_.num_vars(), {});
    for (const Preprocessor::Xor& x : xors) {
        Row r;
        r.vars = x.vars;
        r.parity = x.parity;
        for (int ci : x.clauses) {
            if (ci < 0) {
                r.forbid.push_back(-1);
                continue;
            }
            r.forbid.push_back((int)pool_.size());
            pool_.push_back(Derived{p_.clauses_[ci].id, forbidding(x.vars, (unsigned)r.forbid.size() - 1)});
            owned_.push_back(0);
        }
        for (Var v : r.vars) occurs_[v].push_back((int)rows_.size());
        rows_.push_back(std::move(r));
    }
    kept_.assign(pool_.size(), 0);

    // Pivots on the variables in few rows first: their sums stay short.
    std::vector<Var> order;
    for (Var v = 0; v < p_.num_vars(); v++)
        if (occurs_[v].size() >= 2) order.push_back(v);
    std::stable_sort(order.begin(), order.end(),
                     [&](Var a, Var b) { return occurs_[a].size() < occurs_[b].size(); });
    for (Var v : order) {
        if (!p_.ok_ || !p_.spend(1 + (int64_t)occurs_[v].size())) break;
        int pivot = -1;
        std::vector<int> with;
        for (int ri : occurs_[v]) {
            if (!contains(rows_[ri], v) || std::find(with.begin(), with.end(), ri) != with.end()) continue;
            with.push_back(ri);
            if (!rows_[ri].pivot && (pivot < 0 || rows_[ri].vars.size() < rows_[pivot].vars.size())) pivot = ri;
        }
        if (pivot < 0 || with.size() < 2) continue;
        rows_[pivot].pivot = true;
        for (int ri : with) {
            if (ri == pivot) continue;
            Row sum;
            if (!add(rows_[ri], rows_[pivot], sum)) continue;
            if (!p_.ok_) break;
            sum.pivot = rows_[ri].pivot;
            for (Var w : sum.vars)
                if (!contains(rows_[ri], w)) occurs_[w].push_back(ri);
            rows_[ri] = std::move(sum);
            if (rows_[ri].vars.size() <= 2) short_.push_back(rows_[ri]);
            if (rows_[ri].vars.empty() && rows_[ri].parity) {
                p_.deriveEmpty({pool_[rows_[ri].forbid[0]].id});
                break;
            }
        }
    }
    if (p_.ok_)
        for (const Row& r : short_) emit(r);
    for (size_t i = 0; i < pool_.size(); i++)
        if (owned_[i] && !kept_[i]) p_.proofRemove(pool_[i].id, pool_[i].lits);
    return p_.ok_;
}

// sum = a + b, when it stays within the bound on a row's variables and the
// union of the two rows within twice that.
bool ParityElimination::add(const Row& a, const Row& b, Row& sum) {
    std::vector<Var> all;
    std::set_union(a.vars.begin(), a.vars.end(), b.vars.begin(), b.vars.end(), std::back_inserter(all));
    std::vector<int> shared, rest;
    for (int i = 0; i < (int)all.size(); i++) (contains(a, all[i]) && contains(b, all[i]) ? shared : rest).push_back(i);
    if ((int)rest.size() > p_.parity_size || (int)all.size() > 2 * p_.parity_size) return false;
    if (!p_.spend((int64_t)1 << all.size())) return false;
    sum.vars.clear();
    for (int i : rest) sum.vars.push_back(all[i]);
    sum.parity = a.parity != b.parity;
    sum.forbid.assign((size_t)1 << rest.size(), -1);
    for (unsigned s = 0; s < sum.forbid.size() && p_.ok_; s++) {
        if (parity_of(s) == (int)sum.parity) continue;
        unsigned assignment = 0;
        for (size_t i = 0; i < rest.size(); i++)
            if ((s >> i) & 1) assignment |= 1u << rest[i];
        sum.forbid[s] = resolveOver(a, b, all, shared, assignment, 0);
    }
    return true;
}

// A clause forbidding `assignment` (over `all`, the shared variables from
// `depth` on still open) or a part of it.
int ParityElimination::resolveOver(const Row& a, const Row& b, const std::vector<Var>& all,
                                   const std::vector<int>& shared, unsigned assignment, size_t depth) {
    if (depth == shared.size()) {
        // The extension violates a or b: that row's clause forbids it.
        unsigned in_a = 0, in_b = 0;
        int ka = 0, kb = 0;
        for (size_t i = 0; i < all.size(); i++) {
            unsigned bit = (assignment >> i) & 1;
            if (contains(a, all[i])) in_a |= bit << ka++;
            if (contains(b, all[i])) in_b |= bit << kb++;
        }
        if (parity_of(in_a) != (int)a.parity) return a.forbid[in_a];
        assert(parity_of(in_b) != (int)b.parity);
        return b.forbid[in_b];
    }
    const int bit = shared[depth];
    const int zero = resolveOver(a, b, all, shared, assignment, depth + 1);
    const int one = resolveOver(a, b, all, shared, assignment | 1u << bit, depth + 1);
    // A clause without the variable serves as it is.
    const Var v = all[bit];
    auto has = [&](int entry) {
        for (Lit l : pool_[entry].lits)
            if (lit_var(l) == v) return true;
        return false;
    };
    if (!has(zero)) return zero;
    if (!has(one)) return one;
    std::vector<Lit> lits;
    for (Lit l : pool_[zero].lits)
        if (lit_var(l) != v) lits.push_back(l);
    for (Lit l : pool_[one].lits)
        if (lit_var(l) != v && std::find(lits.begin(), lits.end(), l) == lits.end()) lits.push_back(l);
    return derivedClause(lits, {pool_[zero].id, pool_[one].id});
}

int ParityElimination::derivedClause(std::vector<Lit>& lits, const std::vector<uint64_t>& hints) {
    p_.spend((int64_t)lits.size() + 1);
    pool_.push_back(Derived{p_.proofAdd(lits, hints), lits});
    owned_.push_back(1);
    kept_.push_back(0);
    return (int)pool_.size() - 1;
}

// The clauses of a short row join the formula: units, binary clauses, or the
// empty clause.
void ParityElimination::emit(const Row& r) {
    for (int entry : r.forbid) {
        if (entry < 0 || !p_.ok_) continue;
        const Derived& d = pool_[entry];
        kept_[entry] = 1;
        if (d.lits.empty()) {
            p_.deriveEmpty({d.id});
        } else if (d.lits.size() == 1) {
            Lit unit = d.lits[0];
            if (p_.litValue(unit) == value_undef)
                p_.assign(unit, d.id);
            else if (p_.litValue(unit) == value_false)
                p_.deriveEmpty({p_.unit_id_[lit_var(unit)], d.id});
        } else if (owned_[entry]) {
            std::vector<Lit> lits(d.lits);
            p_.storeClause(lits, d.id);
            p_.stats_[p_.current_].clauses_added++;
        }
    }
}

}  // namespace Kestrix
