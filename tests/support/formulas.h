// Small formula toolkit for the solver tests: a portable generator, an
// exhaustive checker and loading into a Solver.
#ifndef KESTRIX_TESTS_SUPPORT_FORMULAS_H
#define KESTRIX_TESTS_SUPPORT_FORMULAS_H

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "solver/solver.h"
#include "tests/support/rng.h"

namespace kt {

using Clause = std::vector<int>;  // DIMACS-style literals: +v / -v, v from 1

struct Formula {
    int vars = 0;
    std::vector<Clause> clauses;
};

using Rng = kestrix_support::Rng;

inline Kestrix::Lit to_lit(int l) { return Kestrix::make_lit(abs(l) - 1, l < 0); }
inline int to_dimacs(Kestrix::Lit p) { return Kestrix::lit_is_negated(p) ? -(Kestrix::lit_var(p) + 1) : Kestrix::lit_var(p) + 1; }

inline Formula random_ksat(Rng& rng, int vars, int clauses, int k) {
    Formula f;
    f.vars = vars;
    for (int i = 0; i < clauses; i++) {
        Clause c;
        while ((int)c.size() < k) {
            int l = rng.literal(vars);
            bool dup = false;
            for (int x : c) dup |= abs(x) == abs(l);
            if (!dup) c.push_back(l);
        }
        f.clauses.push_back(c);
    }
    return f;
}

// A small formula (1 to 12 variables) of clauses with lengths drawn from
// `lengths`, repeated literals and tautologies included; a drawn length 0 is
// kept one time in eight, so that empty clauses stay rare.
inline Formula random_small(Rng& rng, const std::vector<int>& lengths = {0, 1, 2, 2, 3, 3, 3, 3, 3, 4, 4, 5}) {
    Formula f;
    f.vars = 1 + rng.below(12);
    int clauses = rng.below(5 * f.vars + 2);
    for (int i = 0; i < clauses; i++) {
        int len = lengths[rng.below((int)lengths.size())];
        if (len == 0 && rng.below(8) != 0) len = 3;
        Clause c;
        for (int k = 0; k < len; k++) c.push_back(rng.literal(f.vars));
        f.clauses.push_back(c);
    }
    return f;
}

// Pigeons into holes, one variable per pigeon and hole.
inline Formula pigeonhole(int pigeons, int holes) {
    Formula f;
    f.vars = pigeons * holes;
    auto var = [holes](int p, int h) { return p * holes + h + 1; };
    for (int p = 0; p < pigeons; p++) {
        Clause c;
        for (int h = 0; h < holes; h++) c.push_back(var(p, h));
        f.clauses.push_back(c);
    }
    for (int h = 0; h < holes; h++)
        for (int p = 0; p < pigeons; p++)
            for (int q = p + 1; q < pigeons; q++) f.clauses.push_back({-var(p, h), -var(q, h)});
    return f;
}

// Uniform random k-SAT that a hidden assignment satisfies: clauses that
// the assignment falsifies are drawn again, so the formula is surely
// satisfiable.  The hidden assignment is returned in `planted` (1: true).
inline Formula planted_ksat(Rng& rng, int vars, int clauses, int k, std::vector<char>* planted = nullptr) {
    std::vector<char> hidden(vars);
    for (int v = 0; v < vars; v++) hidden[v] = (char)rng.below(2);
    Formula f;
    f.vars = vars;
    while ((int)f.clauses.size() < clauses) {
        Clause c;
        bool sat = false;
        while ((int)c.size() < k) {
            int l = rng.literal(vars);
            bool dup = false;
            for (int x : c) dup |= abs(x) == abs(l);
            if (dup) continue;
            c.push_back(l);
            sat |= (hidden[abs(l) - 1] != 0) == (l > 0);
        }
        if (sat) f.clauses.push_back(c);
    }
    if (planted != nullptr) *planted = hidden;
    return f;
}

// Two chains of XORs over the same n variables, in two random orders, each
// fixing the parity of all of them: the formula is satisfiable exactly when
// both chains ask for the same parity.  Resolution needs many steps to see
// the contradiction, local search is lost on it.
inline Formula parity(Rng& rng, int n, bool satisfiable) {
    Formula f;
    f.vars = n;
    // a XOR b = c, four clauses.
    auto xor3 = [&f](int a, int b, int c) {
        f.clauses.push_back({-a, -b, -c});
        f.clauses.push_back({a, b, -c});
        f.clauses.push_back({a, -b, c});
        f.clauses.push_back({-a, b, c});
    };
    for (int chain = 0; chain < 2; chain++) {
        std::vector<int> order(n);
        for (int i = 0; i < n; i++) order[i] = i + 1;
        if (chain == 1)
            for (int i = n - 1; i > 0; i--) std::swap(order[i], order[rng.below(i + 1)]);
        int acc = order[0];
        for (int i = 1; i < n; i++) {
            int t = ++f.vars;
            xor3(acc, order[i], t);
            acc = t;
        }
        f.clauses.push_back({chain == 0 || satisfiable ? acc : -acc});
    }
    return f;
}

// The formula as DIMACS text.
inline std::string dimacs_text(const Formula& f) {
    std::string s = "p cnf " + std::to_string(f.vars) + " " + std::to_string(f.clauses.size()) + "\n";
    for (const Clause& c : f.clauses) {
        for (int l : c) s += std::to_string(l) + " ";
        s += "0\n";
    }
    return s;
}

inline bool satisfies(const Formula& f, uint32_t assignment) {
    for (const Clause& c : f.clauses) {
        bool sat = false;
        for (int l : c)
            if ((((assignment >> (abs(l) - 1)) & 1) != 0) == (l > 0)) {
                sat = true;
                break;
            }
        if (!sat) return false;
    }
    return true;
}

// Exhaustive check; units in `assumed` must hold as well.
inline bool brute_force_sat(const Formula& f, const std::vector<int>& assumed = {}) {
    for (uint32_t a = 0; a < (1u << f.vars); a++) {
        bool ok = true;
        for (int l : assumed) ok &= (((a >> (abs(l) - 1)) & 1) != 0) == (l > 0);
        if (ok && satisfies(f, a)) return true;
    }
    return false;
}

inline void load(Kestrix::Solver& s, const Formula& f) {
    for (int i = 0; i < f.vars; i++) s.newVar(true, true);
    for (const Clause& c : f.clauses) {
        Kestrix::vec<Kestrix::Lit> ps;
        for (int l : c) ps.push(to_lit(l));
        s.addClause_(ps);
    }
}

inline Kestrix::lbool solve(Kestrix::Solver& s) { return s.simplify() ? s.solve_(nullptr) : Kestrix::value_false; }

// The answer of a fresh engine with default settings: the reference that
// layers around the engine are compared with.
inline Kestrix::lbool solve_alone(const Formula& f) {
    Kestrix::Solver s;
    load(s, f);
    return solve(s);
}

// A model (one value per variable, at least f.vars of them) against every
// clause of f.
inline bool model_satisfies(const Kestrix::vec<Kestrix::lbool>& model, const Formula& f) {
    if (model.size() < f.vars) return false;
    for (const Clause& c : f.clauses) {
        bool sat = false;
        for (int l : c) sat |= (model[abs(l) - 1] == Kestrix::value_true) == (l > 0);
        if (!sat) return false;
    }
    return true;
}

// The solver's model, which must have exactly one value per variable of f.
inline bool model_satisfies(const Kestrix::Solver& s, const Formula& f) {
    return s.model.size() == f.vars && model_satisfies(s.model, f);
}

// Adds `equivalences` random binary implications (each an equivalence half
// the time), up to three AND gates and up to two if-then-else gates over
// random literals: structure for elimination by gates and substitution.
inline void add_gates(Rng& rng, Formula& f, int equivalences) {
    for (int i = 0; i < equivalences; i++) {
        int a = rng.literal(f.vars), b = rng.literal(f.vars);
        f.clauses.push_back({-a, b});
        if (rng.below(2)) f.clauses.push_back({a, -b});
    }
    for (int i = 0, n = (int)rng.below(4); i < n; i++) {
        int g = rng.literal(f.vars), a = rng.literal(f.vars), b = rng.literal(f.vars);
        f.clauses.push_back({-g, a});
        f.clauses.push_back({-g, b});
        f.clauses.push_back({g, -a, -b});
    }
    for (int i = 0, n = (int)rng.below(3); i < n; i++) {
        int g = rng.literal(f.vars), c = rng.literal(f.vars), t = rng.literal(f.vars), e = rng.literal(f.vars);
        f.clauses.push_back({-g, -c, t});
        f.clauses.push_back({-g, c, e});
        f.clauses.push_back({g, -c, -t});
        f.clauses.push_back({g, c, -e});
    }
}

// A circuit of random AND, OR, XOR and if-then-else gates over the variables present,
// built twice on new variables (each gate's inputs swapped in the second
// copy): equal outputs that only congruence shows.  Answers the two
// outputs' variables.  With distinct_inputs, no gate reads one variable
// twice (none is degenerate).
inline std::pair<int, int> add_circuit_copies(Rng& rng, Formula& f, int gates, bool distinct_inputs = false) {
    struct GateShape {
        uint32_t kind;
        int a, b, c;  // over the inputs 1..base, then base + i for gate i
    };
    const int base = f.vars;
    std::vector<GateShape> shapes;
    for (int i = 0; i < gates; i++) {
        GateShape g{rng.below(4), rng.literal(base + i), rng.literal(base + i), rng.literal(base + i)};
        while (distinct_inputs && (abs(g.a) == abs(g.b) || abs(g.c) == abs(g.a) || abs(g.c) == abs(g.b))) {
            g.b = rng.literal(base + i);
            g.c = rng.literal(base + i);
        }
        shapes.push_back(g);
    }
    int outs[2] = {0, 0};
    for (int copy = 0; copy < 2; copy++) {
        std::vector<int> var_of(base + gates + 1);
        for (int v = 1; v <= base; v++) var_of[v] = v;
        auto lit = [&](int l) { return l > 0 ? var_of[l] : -var_of[-l]; };
        for (int i = 0; i < gates; i++) {
            int g = ++f.vars;
            var_of[base + i + 1] = g;
            int a = lit(shapes[i].a), b = lit(shapes[i].b), c = lit(shapes[i].c);
            if (shapes[i].kind == 3) {
                // g = (c ? a : b), as (-c ? b : a) in the second copy.
                if (copy == 1) {
                    c = -c;
                    std::swap(a, b);
                }
                f.clauses.insert(f.clauses.end(), {{-c, -a, g}, {-c, a, -g}, {c, -b, g}, {c, b, -g}});
                continue;
            }
            if (copy == 1) std::swap(a, b);
            if (shapes[i].kind == 0) {
                f.clauses.insert(f.clauses.end(), {{-g, a}, {-g, b}, {g, -a, -b}});
            } else if (shapes[i].kind == 1) {
                f.clauses.insert(f.clauses.end(), {{g, -a}, {g, -b}, {-g, a, b}});
            } else {
                f.clauses.insert(f.clauses.end(), {{-g, a, b}, {-g, -a, -b}, {g, -a, b}, {g, a, -b}});
            }
        }
        outs[copy] = f.vars;
    }
    return {outs[0], outs[1]};
}

// XOR constraints of 2 to max_size distinct variables with random parities,
// each as its 2^(k-1) clauses.
inline void add_xors(Rng& rng, Formula& f, int count, int max_size) {
    for (int i = 0; i < count; i++) {
        int k = 2 + (int)rng.below((uint32_t)(std::min(max_size, f.vars) - 1));
        std::vector<int> vars;
        while ((int)vars.size() < k) {
            int v = 1 + (int)rng.below((uint32_t)f.vars);
            if (std::find(vars.begin(), vars.end(), v) == vars.end()) vars.push_back(v);
        }
        uint32_t parity = rng.below(2);
        for (uint32_t a = 0; a < (1u << k); a++) {
            if ((uint32_t)(__builtin_popcount(a) & 1) == parity) continue;
            Clause c;  // forbids assignment a (bit i: the value of vars[i])
            for (int j = 0; j < k; j++) c.push_back((a >> j) & 1 ? -vars[j] : vars[j]);
            f.clauses.push_back(c);
        }
    }
}

// Products of clauses, every (l or rest) for l among a few literals and rest
// among a few short clauses: pairwise at-most-one constraints over 3 to 8
// distinct variables (with their at-least-one clause or not), or products of
// random literals and rests.  f needs 5 variables or more.
inline void add_products(Rng& rng, Formula& f, int count) {
    for (int i = 0; i < count; i++) {
        if (rng.below(2) != 0) {
            int k = 3 + (int)rng.below((uint32_t)std::min(6, f.vars - 2));
            std::vector<int> vars;
            while ((int)vars.size() < k) {
                int v = 1 + (int)rng.below((uint32_t)f.vars);
                if (std::find(vars.begin(), vars.end(), v) == vars.end()) vars.push_back(v);
            }
            for (int a = 0; a < k; a++)
                for (int b = a + 1; b < k; b++) f.clauses.push_back({-vars[a], -vars[b]});
            if (rng.below(2) != 0) f.clauses.push_back(vars);
            continue;
        }
        std::vector<int> literals;
        std::vector<Clause> rests(2 + rng.below(3));
        for (int j = 0, m = 2 + (int)rng.below(3); j < m; j++) literals.push_back(rng.literal(f.vars));
        for (Clause& r : rests)
            for (int j = 0, n = 1 + (int)rng.below(2); j < n; j++) r.push_back(rng.literal(f.vars));
        for (int l : literals)
            for (const Clause& r : rests) {
                Clause c{l};
                c.insert(c.end(), r.begin(), r.end());
                f.clauses.push_back(c);
            }
    }
}

// Products of clauses (pairwise at-most-one constraints among them) under
// random 3-clauses, for variable addition.
inline Formula random_products(Rng& rng) {
    Formula f;
    f.vars = 5 + rng.below(10);
    add_products(rng, f, 1 + (int)rng.below(4));
    for (int i = 0, n = (int)rng.below(2 * (uint32_t)f.vars); i < n; i++)
        f.clauses.push_back({rng.literal(f.vars), rng.literal(f.vars), rng.literal(f.vars)});
    return f;
}

}  // namespace kt

#endif
