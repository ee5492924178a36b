// Congruence closure over gates.
//
// Encodings of circuits define variables as functions of others: x = AND(a,
// b) by (-x a) (-x b) (x -a -b) (OR is an AND with negated literals),
// x = a XOR b by the four ternary clauses of a three-variable XOR
// constraint, and x = (c ? t : e) by (-c -t x) (-c t -x) (c -e x) (c e -x).
// Two gates of one kind over the same inputs have equal outputs; once they
// are merged, the gates that read those outputs may in turn become equal,
// and so on up to a fixpoint.  Miters and unrolled circuits are full of
// such copies, which the binary implication graph alone does not show.
//
// The gates are extracted once.  A union-find over literals holds the
// equivalences found so far, and every gate is filed in a table under its
// kind and its inputs' representatives (AND: their sorted set; XOR: the
// sorted variables, the signs moved to the output; if-then-else: a positive
// condition and then-input, by swapping the inputs and negating the
// output).  A gate whose key is
// taken by another gate merges its output with that gate's; the gates that
// read a variable whose representative changed are filed again.  An AND
// whose inputs collapse to a single literal, and an if-then-else with equal
// inputs, are equivalent to that literal; an AND of a
// literal and its complement, and an XOR of a variable with itself, are
// constants: the unit of their output joins the formula.
//
// Proof: merging two representatives r1 and r2 derives (-r1 r2) and
// (r1 -r2) by unit propagation over the two gates' clauses and the
// union-find's own binary clauses on the paths from the gates' literals to
// their representatives; an XOR or an if-then-else needs one case split on
// an input (two
// helper clauses, resolved, and deleted afterwards).  These binary clauses
// join the formula at the end, and the equivalence step substitutes them
// like any other (a frozen variable stays).  Merging a literal with the
// complement of its own representative derives the empty clause.
#include <algorithm>
#include <array>
#include <unordered_map>

#include "preprocess/preprocessor.h"

namespace Kestrix {

namespace {

enum GateKind { gate_and, gate_xor, gate_ite };

// What a gate's inputs amount to under the current representatives.
enum Shape {
    shape_skipped,   // nothing to learn (an if-then-else whose condition is an input)
    shape_keyed,     // a key to file the gate under
    shape_constant,  // the output is false
    shape_single,    // the output is equivalent to one literal
};

struct TernaryHash {
    size_t operator()(const std::array<int, 3>& k) const {
        uint64_t h = ((uint64_t)(uint32_t)k[0] * 0x9e3779b97f4a7c15ull) ^ ((uint64_t)(uint32_t)k[1] * 0xc2b2ae3d27d4eb4full) ^
                     (uint64_t)(uint32_t)k[2];
        return (size_t)(h ^ (h >> 31));
    }
};

struct KeyHash {
    size_t operator()(const std::vector<int>& key) const {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (int k : key) h = (h ^ (uint64_t)(uint32_t)k) * 0x100000001b3ull;
        return (size_t)(h ^ (h >> 29));
    }
};

// A clause for the unit propagation of a derivation.
struct Antecedent {
    uint64_t id;
    std::vector<Lit> lits;
};

}  // namespace

class Congruence {
public:
    explicit Congruence(Preprocessor& p) : p_(p) {}
    bool run();

private:
    struct Gate {
        GateKind kind;
        // AND: out = AND(inputs).  XOR: out = the XOR of the inputs' (positive)
        // variables.  ITE: out = (inputs[0] ? inputs[1] : inputs[2]).
        Lit out;
        std::vector<Lit> inputs;
        std::vector<Antecedent> clauses;
    };

    Preprocessor& p_;
    std::vector<Gate> gates_;
    std::vector<std::vector<int>> readers_;  // per variable: the gates with it among their inputs
    std::vector<Lit> parent_;                // per literal code: its parent in the union-find, or no_lit
    std::vector<uint64_t> edge_;             // per literal code x: the id of (-x parent(x))
    std::vector<std::vector<Var>> members_;  // per representative variable: its class
    std::vector<Lit> children_;              // the literals given a parent, in order
    std::vector<std::pair<Lit, uint64_t>> units_;  // constant outputs: the unit and its id
    std::vector<char> constant_;             // per variable: its class has a unit already
    std::vector<Antecedent> helpers_;        // case-split clauses, deleted at the end
    std::unordered_map<std::vector<int>, int, KeyHash> table_;
    std::vector<int> queue_;
    std::vector<char> queued_;
    std::vector<char> value_;                // per literal code: true during a derivation
    std::vector<Lit> assigned_;
    std::vector<char> on_path_;              // per literal code: its edge is among the antecedents

    void extractAnds();
    void extractXors();
    void extractItes();
    Lit find(Lit x) const {
        while (parent_[x.code] != no_lit) x = parent_[x.code];
        return x;
    }
    // The gate's key under the current representatives and its output with
    // the signs of its inputs folded in (or the literal it equals).
    Shape normalize(const Gate& g, std::vector<int>& key, Lit& out, Lit& single) const;
    void file(int gi);
    bool merge(Lit a, Lit b, const Gate& g, const Gate* h);
    void fix(Lit unit, const Gate& g);
    void antecedents(const Gate& g, const Gate* h, std::vector<Antecedent>& from, std::vector<Var>& splits);
    void collect(const Gate& g, std::vector<Antecedent>& into);
    void collectPath(Lit x, std::vector<Antecedent>& into);
    uint64_t derive(const std::vector<Lit>& clause, const std::vector<Antecedent>& from, const std::vector<Var>& splits);
    bool propagates(const std::vector<Lit>& clause, const std::vector<Antecedent>& from, std::vector<uint64_t>& hints);
    void storeEdges();
};

bool Preprocessor::closeCongruences() {
    Congruence closure(*this);
    return closure.run();
}

bool Congruence::run() {
    const int n = p_.num_vars();
    readers_.assign(n, {});
    parent_.assign(2 * (size_t)n, no_lit);
    edge_.assign(2 * (size_t)n, 0);
    members_.assign(n, {});
    value_.assign(2 * (size_t)n, 0);
    on_path_.assign(2 * (size_t)n, 0);
    constant_.assign(n, 0);
    extractAnds();
    extractXors();
    extractItes();
    for (int gi = 0; gi < (int)gates_.size(); gi++)
        for (Lit l : gates_[gi].inputs) readers_[lit_var(l)].push_back(gi);
    queued_.assign(gates_.size(), 1);
    for (int gi = (int)gates_.size() - 1; gi >= 0; gi--) queue_.push_back(gi);
    while (!queue_.empty() && p_.ok_) {
        int gi = queue_.back();
        queue_.pop_back();
        queued_[gi] = 0;
        if (!p_.spend(2 + (int64_t)gates_[gi].inputs.size())) break;
        file(gi);
    }
    for (const Antecedent& a : helpers_) p_.proofRemove(a.id, a.lits);
    if (p_.ok_) storeEdges();
    for (const std::pair<Lit, uint64_t>& u : units_) {
        if (!p_.ok_) break;
        if (p_.litValue(u.first) == value_undef)
            p_.assign(u.first, u.second);
        else if (p_.litValue(u.first) == value_false)
            p_.deriveEmpty({p_.unit_id_[lit_var(u.first)], u.second});
    }
    return p_.ok_;
}

// x = AND(l1, ..., lk): a clause (x -l1 ... -lk) of three literals or more
// and the binary clauses (-x li).
void Congruence::extractAnds() {
    // bin[y]: the binary clause (-x y) of the literal x at hand, or -1.
    std::vector<int> bin(2 * (size_t)p_.num_vars(), -1);
    std::vector<Lit> marked;
    for (int code = 0; code < 2 * p_.num_vars(); code++) {
        Lit x = lit_from_code(code);
        if (p_.status_[lit_var(x)] != Preprocessor::var_active || p_.occs_[code].empty()) continue;
        if (!p_.spend(1 + (int64_t)p_.occs_[negate(x).code].size())) return;
        marked.clear();
        for (int ci : p_.occs_[negate(x).code]) {
            const Preprocessor::Clause& c = p_.clauses_[ci];
            if (c.removed || c.lits.size() != 2) continue;
            Lit y = c.lits[0] == negate(x) ? c.lits[1] : c.lits[0];
            if (bin[y.code] < 0) {
                bin[y.code] = ci;
                marked.push_back(y);
            }
        }
        if (marked.size() >= 2) {
            for (int ci : p_.occs_[code]) {
                const Preprocessor::Clause& c = p_.clauses_[ci];
                if (c.removed || c.lits.size() < 3 || c.lits.size() > marked.size() + 1) continue;
                if (!p_.spend((int64_t)c.lits.size())) break;
                bool gate = true;
                for (Lit l : c.lits) gate = gate && (l == x || bin[negate(l).code] >= 0);
                if (!gate) continue;
                Gate g;
                g.kind = gate_and;
                g.out = x;
                for (Lit l : c.lits) {
                    if (l == x) continue;
                    g.inputs.push_back(negate(l));
                    const Preprocessor::Clause& b = p_.clauses_[bin[negate(l).code]];
                    g.clauses.push_back(Antecedent{b.id, b.lits});
                }
                g.clauses.push_back(Antecedent{c.id, c.lits});
                gates_.push_back(std::move(g));
            }
        }
        for (Lit y : marked) bin[y.code] = -1;
    }
}

// Every three-variable XOR constraint is a gate for each of its variables:
// v3 = v1 XOR v2 XOR parity.
void Congruence::extractXors() {
    std::vector<Preprocessor::Xor> xors;
    p_.findXors(3, xors);
    for (const Preprocessor::Xor& x : xors) {
        std::vector<Antecedent> clauses;
        for (unsigned a = 0; a < x.clauses.size(); a++) {
            if (x.clauses[a] < 0) continue;
            Antecedent c{p_.clauses_[x.clauses[a]].id, {}};
            for (int i = 0; i < 3; i++) c.lits.push_back(make_lit(x.vars[i], (a >> i) & 1));
            clauses.push_back(std::move(c));
        }
        for (int i = 0; i < 3; i++) {
            Gate g;
            g.kind = gate_xor;
            g.out = make_lit(x.vars[i], x.parity);
            for (int j = 0; j < 3; j++)
                if (j != i) g.inputs.push_back(make_lit(x.vars[j]));
            g.clauses = clauses;
            gates_.push_back(std::move(g));
        }
    }
}

Shape Congruence::normalize(const Gate& g, std::vector<int>& key, Lit& out, Lit& single) const {
    key.clear();
    key.push_back(g.kind);
    out = g.out;
    if (g.kind == gate_and) {
        for (Lit l : g.inputs) key.push_back(find(l).code);
        std::sort(key.begin() + 1, key.end());
        key.erase(std::unique(key.begin() + 1, key.end()), key.end());
        for (size_t i = 2; i < key.size(); i++)
            if ((key[i] ^ 1) == key[i - 1]) return shape_constant;  // l AND -l
        single = lit_from_code(key[1]);
        return key.size() == 2 ? shape_single : shape_keyed;
    }
    if (g.kind == gate_ite) {
        Lit c = find(g.inputs[0]), t = find(g.inputs[1]), e = find(g.inputs[2]);
        if (lit_var(c) == lit_var(t) || lit_var(c) == lit_var(e)) return shape_skipped;
        if (lit_is_negated(c)) {
            c = negate(c);
            std::swap(t, e);
        }
        if (lit_is_negated(t)) {
            t = negate(t);
            e = negate(e);
            out = negate(out);
        }
        single = t;
        if (t == e) return shape_single;
        key.insert(key.end(), {c.code, t.code, e.code});
        return shape_keyed;
    }
    for (Lit l : g.inputs) {
        Lit r = find(l);
        if (lit_is_negated(r)) out = negate(out);
        key.push_back(lit_var(r));
    }
    std::sort(key.begin() + 1, key.end());
    for (size_t i = 2; i < key.size(); i++)
        if (key[i] == key[i - 1]) return shape_constant;  // v XOR v
    return shape_keyed;
}

// x = (c ? t : e), found from its clause (-c -t x) with x and c positive
// (every if-then-else has such a form); t and e of different variables, or
// it is an XOR.
void Congruence::extractItes() {
    std::unordered_map<std::array<int, 3>, int, TernaryHash> ternary;
    auto key_of = [](Lit a, Lit b, Lit c) {
        std::array<int, 3> k{a.code, b.code, c.code};
        std::sort(k.begin(), k.end());
        return k;
    };
    for (int ci = 0; ci < (int)p_.clauses_.size(); ci++) {
        const Preprocessor::Clause& c = p_.clauses_[ci];
        if (c.removed || c.lits.size() != 3) continue;
        ternary.emplace(key_of(c.lits[0], c.lits[1], c.lits[2]), ci);
    }
    if (!p_.spend(2 * (int64_t)ternary.size())) return;
    auto lookup = [&](Lit a, Lit b, Lit c) {
        auto it = ternary.find(key_of(a, b, c));
        return it == ternary.end() ? -1 : it->second;
    };
    for (int bi = 0; bi < (int)p_.clauses_.size(); bi++) {
        const std::vector<Lit>& base = p_.clauses_[bi].lits;
        if (p_.clauses_[bi].removed || base.size() != 3) continue;
        for (int i = 0; i < 3; i++) {
            Lit x = base[i];
            if (lit_is_negated(x)) continue;
            for (int j = 0; j < 3; j++) {
                if (j == i || !lit_is_negated(base[j])) continue;
                Lit c = negate(base[j]), t = negate(base[3 - i - j]);
                int then_false = lookup(negate(c), t, negate(x));
                if (then_false < 0) continue;
                // (c -e x) and (c e -x): the clauses with c and x give -e.
                if (!p_.spend(1 + (int64_t)p_.occs_[c.code].size())) return;
                for (int ci : p_.occs_[c.code]) {
                    const Preprocessor::Clause& d = p_.clauses_[ci];
                    if (d.removed || d.lits.size() != 3 || ci == bi) continue;
                    Lit w = no_lit;
                    bool has_x = false;
                    for (Lit l : d.lits) {
                        if (l == x) has_x = true;
                        else if (l != c) w = l;
                    }
                    if (!has_x || w == no_lit) continue;
                    Lit e = negate(w);
                    if (lit_var(e) == lit_var(t) || lit_var(e) == lit_var(x) || lit_var(t) == lit_var(x)) continue;
                    int else_false = lookup(c, e, negate(x));
                    if (else_false < 0) continue;
                    Gate g;
                    g.kind = gate_ite;
                    g.out = x;
                    g.inputs = {c, t, e};
                    for (int k : {bi, then_false, ci, else_false})
                        g.clauses.push_back(Antecedent{p_.clauses_[k].id, p_.clauses_[k].lits});
                    gates_.push_back(std::move(g));
                    break;
                }
            }
        }
    }
}

void Congruence::file(int gi) {
    const Gate& g = gates_[gi];
    std::vector<int> key;
    Lit out, single;
    switch (normalize(g, key, out, single)) {
        case shape_skipped: return;
        case shape_constant: return fix(negate(out), g);
        case shape_single: merge(out, single, g, nullptr); return;
        case shape_keyed: break;
    }
    auto slot = table_.emplace(key, gi);
    if (slot.second || slot.first->second == gi) return;
    const int hi = slot.first->second;
    std::vector<int> other;
    Lit other_out, other_single;
    if (normalize(gates_[hi], other, other_out, other_single) != shape_keyed || other != key) {
        slot.first->second = gi;  // filed under a key it no longer has
        return;
    }
    merge(out, other_out, g, &gates_[hi]);
}

// Makes a equivalent to b; g (and h) are the gates that show it.
bool Congruence::merge(Lit a, Lit b, const Gate& g, const Gate* h) {
    Lit ra = find(a), rb = find(b);
    if (ra == rb) return true;
    std::vector<Antecedent> from;
    std::vector<Var> splits;
    antecedents(g, h, from, splits);
    p_.spend((int64_t)from.size());

    const bool contradiction = ra == negate(rb);
    std::vector<Lit> forward{negate(ra)}, backward{ra};
    if (!contradiction) {
        forward.push_back(rb);
        backward.push_back(negate(rb));
    }
    uint64_t forward_id = derive(forward, from, splits);
    uint64_t backward_id = forward_id != 0 ? derive(backward, from, splits) : 0;
    assert(forward_id != 0 && backward_id != 0);
    if (forward_id == 0 || backward_id == 0) return false;
    if (contradiction) {
        p_.deriveEmpty({forward_id, backward_id});
        return false;
    }
    // The smaller class goes under the larger one's representative.
    Var va = lit_var(ra), vb = lit_var(rb);
    auto size = [&](Var v) { return std::max<size_t>(1, members_[v].size()); };
    if (size(va) > size(vb)) {
        std::swap(ra, rb);
        std::swap(va, vb);
        std::swap(forward_id, backward_id);
    }
    // Now (-ra rb) is forward_id and (ra -rb) backward_id; ra goes under rb.
    parent_[ra.code] = rb;
    parent_[negate(ra).code] = negate(rb);
    edge_[ra.code] = forward_id;
    edge_[negate(ra).code] = backward_id;
    children_.push_back(ra);
    p_.stats_[p_.current_].clauses_added += 2;
    if (members_[vb].empty()) members_[vb].push_back(vb);
    if (members_[va].empty()) members_[va].push_back(va);
    for (Var v : members_[va]) {
        members_[vb].push_back(v);
        for (int gi : readers_[v])
            if (!queued_[gi]) {
                queued_[gi] = 1;
                queue_.push_back(gi);
            }
    }
    std::vector<Var>().swap(members_[va]);
    return true;
}

// The unit of a constant output (the representative's, once per class).
void Congruence::fix(Lit unit, const Gate& g) {
    Lit r = find(unit);
    if (constant_[lit_var(r)]) return;
    std::vector<Antecedent> from;
    std::vector<Var> splits;
    antecedents(g, nullptr, from, splits);
    uint64_t id = derive({r}, from, splits);
    assert(id != 0);
    if (id == 0) return;
    constant_[lit_var(r)] = 1;
    units_.emplace_back(r, id);
}

// The clauses a derivation over g (and h) may use, and the variables an
// XOR may split on.
void Congruence::antecedents(const Gate& g, const Gate* h, std::vector<Antecedent>& from, std::vector<Var>& splits) {
    collect(g, from);
    if (h != nullptr) collect(*h, from);
    for (const Antecedent& c : from)
        for (Lit l : c.lits) on_path_[l.code] = on_path_[negate(l).code] = 0;
    if (g.kind == gate_xor)
        for (Lit l : g.inputs) splits.push_back(lit_var(find(l)));
    if (g.kind == gate_ite) splits.push_back(lit_var(find(g.inputs[0])));
}

void Congruence::collect(const Gate& g, std::vector<Antecedent>& into) {
    into.insert(into.end(), g.clauses.begin(), g.clauses.end());
    for (const Antecedent& c : g.clauses)
        for (Lit l : c.lits) collectPath(l, into);
}

// The union-find's clauses from x up to its representative, both ways.
void Congruence::collectPath(Lit x, std::vector<Antecedent>& into) {
    for (Lit y = x; parent_[y.code] != no_lit; y = parent_[y.code]) {
        if (on_path_[y.code]) return;
        on_path_[y.code] = on_path_[negate(y).code] = 1;
        Lit up = parent_[y.code];
        into.push_back(Antecedent{edge_[y.code], {negate(y), up}});
        into.push_back(Antecedent{edge_[negate(y).code], {y, negate(up)}});
    }
}

// Adds `clause` to the proof, derived from `from` by unit propagation, if
// need be after a case split on one of the `splits`; its id, or 0 when it
// does not follow that way.
uint64_t Congruence::derive(const std::vector<Lit>& clause, const std::vector<Antecedent>& from,
                            const std::vector<Var>& splits) {
    std::vector<uint64_t> hints;
    if (propagates(clause, from, hints)) return p_.proofAdd(clause, hints);
    for (Var v : splits) {
        uint64_t halves[2];
        for (int sign = 0; sign < 2; sign++) {
            std::vector<Lit> half(clause);
            half.push_back(make_lit(v, sign));
            hints.clear();
            if (!propagates(half, from, hints)) break;
            halves[sign] = p_.proofAdd(half, hints);
            helpers_.push_back(Antecedent{halves[sign], half});
            if (sign == 1) return p_.proofAdd(clause, {halves[0], halves[1]});
        }
    }
    return 0;
}

// Unit propagation from the complement of `clause` over `from` until a
// conflict: the hints, in the order the clauses became unit, end with the
// falsified one.
bool Congruence::propagates(const std::vector<Lit>& clause, const std::vector<Antecedent>& from,
                            std::vector<uint64_t>& hints) {
    assigned_.clear();
    auto set = [&](Lit l) {
        value_[l.code] = 1;
        assigned_.push_back(l);
    };
    for (Lit l : clause)
        if (!value_[negate(l).code]) set(negate(l));
    std::vector<char> used(from.size(), 0);
    bool conflict = false;
    for (bool changed = true; changed && !conflict;) {
        changed = false;
        for (size_t i = 0; i < from.size() && !conflict; i++) {
            if (used[i]) continue;
            Lit unassigned = no_lit;
            int open = 0;
            bool satisfied = false;
            for (Lit l : from[i].lits) {
                if (value_[l.code]) satisfied = true;
                else if (!value_[negate(l).code]) {
                    open++;
                    unassigned = l;
                }
            }
            if (satisfied || open > 1) continue;
            used[i] = 1;
            hints.push_back(from[i].id);
            if (open == 0) conflict = true;
            else {
                set(unassigned);
                changed = true;
            }
        }
    }
    for (Lit l : assigned_) value_[l.code] = 0;
    return conflict;
}

// The union-find's binary clauses join the formula, for the equivalence
// step to substitute.
void Congruence::storeEdges() {
    for (Lit x : children_) {
        Lit up = parent_[x.code];
        std::vector<Lit> forward{negate(x), up}, backward{x, negate(up)};
        p_.storeClause(forward, edge_[x.code]);
        p_.storeClause(backward, edge_[negate(x).code]);
    }
}

}  // namespace Kestrix
