// Equivalent-literal substitution.
//
// Binary clauses (a b) are the edges -a -> b and -b -> a of the implication
// graph over literals; the literals of one strongly connected component are
// all equivalent.  Each component gets a representative r (a frozen literal
// if there is one, else the one of smallest variable); every other variable
// z of the component with z = m (m being r or -r) is replaced by m in all
// clauses and leaves the formula, its two equivalence clauses going onto the
// extension stack.  A component holding a literal and its complement makes
// the formula unsatisfiable.
//
// Proof: a breadth-first search from r through the component derives
// (-r y) for every member y, each from its parent's clause and one edge;
// the same search from -r through the complementary component derives
// (r -y).  A rewritten clause follows from the original and the
// equivalence clauses of the replaced literals.  The derived clauses are
// deleted once the substitution is done.
#include <algorithm>

#include "preprocess/preprocessor.h"

namespace Kestrix {

namespace {

struct Edge {
    Lit to;
    int clause;
};

// Tarjan's algorithm without recursion.  comp[lit] gets the component's
// number; components come out in reverse topological order.
int strongly_connected(int nodes, const std::vector<std::vector<Edge>>& adj, std::vector<int>& comp) {
    std::vector<int> index(nodes, -1), low(nodes, 0), stack, frames;
    std::vector<size_t> next(nodes, 0);
    std::vector<char> on_stack(nodes, 0);
    comp.assign(nodes, -1);
    int counter = 0, components = 0;
    for (int s = 0; s < nodes; s++) {
        if (index[s] >= 0 || adj[s].empty()) continue;
        frames.push_back(s);
        index[s] = low[s] = counter++;
        stack.push_back(s);
        on_stack[s] = 1;
        while (!frames.empty()) {
            int u = frames.back();
            if (next[u] < adj[u].size()) {
                int w = adj[u][next[u]++].to.code;
                if (index[w] < 0) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    on_stack[w] = 1;
                    frames.push_back(w);
                } else if (on_stack[w]) {
                    low[u] = std::min(low[u], index[w]);
                }
                continue;
            }
            frames.pop_back();
            if (!frames.empty()) low[frames.back()] = std::min(low[frames.back()], low[u]);
            if (low[u] == index[u]) {
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    on_stack[w] = 0;
                    comp[w] = components;
                } while (w != u);
                components++;
            }
        }
    }
    return components;
}

}  // namespace

// Rewrites every clause holding a variable z with map[z] set, replacing z
// by map[z]; id_pos[z] and id_neg[z] name the clauses (-z m) and (z -m).
// The replaced variables leave the formula for the extension stack.
void Preprocessor::substitute(const std::vector<Lit>& map, const std::vector<uint64_t>& id_pos,
                              const std::vector<uint64_t>& id_neg) {
    stamp_now_++;
    std::vector<int> affected;
    for (Var z = 0; z < num_vars(); z++) {
        if (map[z] == no_lit) continue;
        for (int sign = 0; sign < 2; sign++)
            for (int ci : occs_[make_lit(z, sign).code])
                if (!clauses_[ci].removed && stamp_[ci] != stamp_now_) {
                    stamp_[ci] = stamp_now_;
                    affected.push_back(ci);
                }
    }
    std::vector<Lit> lits;
    std::vector<uint64_t> hints;
    for (int ci : affected) {
        if (!ok_) break;
        Clause& c = clauses_[ci];
        if (c.removed) continue;
        spend((int64_t)c.lits.size());
        lits.clear();
        hints.clear();
        for (Lit l : c.lits) {
            Var z = lit_var(l);
            if (map[z] == no_lit) {
                lits.push_back(l);
                continue;
            }
            lits.push_back(lit_is_negated(l) ? negate(map[z]) : map[z]);
            hints.push_back(lit_is_negated(l) ? id_neg[z] : id_pos[z]);
        }
        std::sort(lits.begin(), lits.end());
        bool tautology = false;
        size_t j = 0;
        for (size_t i = 0; i < lits.size(); i++) {
            if (j > 0 && lits[j - 1] == lits[i]) continue;
            if (j > 0 && lits[j - 1] == negate(lits[i])) tautology = true;
            lits[j++] = lits[i];
        }
        lits.resize(j);
        if (tautology) {
            removeClause(ci);
            continue;
        }
        hints.push_back(c.id);
        replaceClause(ci, lits, hints);
    }
    for (Var z = 0; z < num_vars(); z++) {
        if (map[z] == no_lit) continue;
        Lit zl = make_lit(z);
        pushExtension(zl, {zl, negate(map[z])});
        pushExtension(negate(zl), {negate(zl), map[z]});
        status_[z] = var_substituted;
        stats_[current_].vars_removed++;
    }
}

bool Preprocessor::substituteEquivalences() {
    const int nodes = 2 * num_vars();
    std::vector<std::vector<Edge>> adj(nodes);
    int64_t edges = 0;
    for (int ci = 0; ci < (int)clauses_.size(); ci++) {
        const Clause& c = clauses_[ci];
        if (c.removed || c.lits.size() != 2) continue;
        adj[negate(c.lits[0]).code].push_back(Edge{c.lits[1], ci});
        adj[negate(c.lits[1]).code].push_back(Edge{c.lits[0], ci});
        edges += 2;
    }
    if (edges == 0 || !spend(edges + nodes)) return ok_;
    std::vector<int> comp;
    int components = strongly_connected(nodes, adj, comp);

    std::vector<std::vector<Lit>> members(components);
    for (int code = 0; code < nodes; code++)
        if (comp[code] >= 0) members[comp[code]].push_back(lit_from_code(code));

    // derived[y] = id of (-root y) for the search now running; the derived
    // clauses are collected for deletion.
    std::vector<uint64_t> derived(nodes, 0);
    std::vector<std::pair<uint64_t, std::vector<Lit>>> to_delete;
    std::vector<Lit> map(num_vars(), no_lit);
    std::vector<uint64_t> id_pos(num_vars(), 0), id_neg(num_vars(), 0);
    std::vector<Lit> queue;

    // Breadth-first search from root inside its component; fills derived[].
    auto derive_from = [&](Lit root) {
        queue.clear();
        queue.push_back(root);
        derived[root.code] = ~(uint64_t)0;  // the root itself: no clause
        for (size_t head = 0; head < queue.size(); head++) {
            Lit p = queue[head];
            for (const Edge& e : adj[p.code]) {
                Lit y = e.to;
                if (comp[y.code] != comp[root.code] || derived[y.code] != 0) continue;
                std::vector<Lit> lits{negate(root)};
                if (y != negate(root)) lits.push_back(y);
                std::vector<uint64_t> hints;
                if (p != root) hints.push_back(derived[p.code]);
                hints.push_back(clauses_[e.clause].id);
                uint64_t id = proofAdd(lits, hints);
                to_delete.emplace_back(id, lits);
                derived[y.code] = id;
                queue.push_back(y);
            }
        }
    };
    auto clear_derived = [&]() {
        for (Lit y : queue) derived[y.code] = 0;
    };

    bool substituted = false;
    for (int k = 0; k < components && ok_; k++) {
        const std::vector<Lit>& s = members[k];
        if (s.size() < 2) continue;
        Lit rep = s[0];
        for (Lit l : s) {
            bool better = frozen_[lit_var(l)] != frozen_[lit_var(rep)] ? frozen_[lit_var(l)] != 0
                                                                       : lit_var(l) < lit_var(rep);
            if (better) rep = l;
        }
        const bool inconsistent = comp[negate(rep).code] == comp[rep.code];
        if (lit_is_negated(rep) && !inconsistent) continue;  // the complementary component does it
        if (!spend((int64_t)s.size() * 4)) break;

        derive_from(rep);
        std::vector<uint64_t> from_rep(s.size());
        for (size_t i = 0; i < s.size(); i++) from_rep[i] = derived[s[i].code];
        if (inconsistent) {
            // (-rep) was derived on the way to -rep; (rep) on the way back.
            uint64_t not_rep = derived[negate(rep).code];
            clear_derived();
            derive_from(negate(rep));
            uint64_t is_rep = derived[rep.code];
            clear_derived();
            deriveEmpty({not_rep, is_rep});
            break;
        }
        clear_derived();
        derive_from(negate(rep));
        for (size_t i = 0; i < s.size(); i++) {
            Lit y = s[i];
            Var z = lit_var(y);
            if (y == rep || frozen_[z]) continue;
            uint64_t rep_implies_y = from_rep[i];           // (-r y)
            uint64_t y_implies_rep = derived[negate(y).code]; // (r -y)
            map[z] = lit_is_negated(y) ? negate(rep) : rep;
            id_pos[z] = lit_is_negated(y) ? rep_implies_y : y_implies_rep;  // (-z m)
            id_neg[z] = lit_is_negated(y) ? y_implies_rep : rep_implies_y;  // (z -m)
            substituted = true;
        }
        clear_derived();
    }

    if (ok_ && substituted) substitute(map, id_pos, id_neg);
    // The derived binaries define the substituted variables: kept in the
    // proof when restore() may bring those definitions back.
    if (ok_ && !keep_extension_in_proof)
        for (auto& d : to_delete) proofRemove(d.first, d.second);
    return ok_;
}

}  // namespace Kestrix
