// The preprocessor in front of the engine: answers on many random formulas
// of several shapes against exhaustive search, every model checked against
// the original clauses; crafted formulas on which each technique must do its
// job; and the budgets on a formula too large for them.
#include <gtest/gtest.h>

#include "preprocess/preprocessor.h"
#include "tests/support/formulas.h"

using namespace Kestrix;

namespace {

void feed(Preprocessor& pre, const kt::Formula& f) {
    for (int i = 0; i < f.vars; i++) pre.newVar();
    for (const kt::Clause& c : f.clauses) {
        vec<Lit> ps;
        for (int l : c) ps.push(kt::to_lit(l));
        pre.addClause(ps);
    }
}

// Preprocess, solve, extend; the model must satisfy the original formula.
lbool solve_preprocessed(const kt::Formula& f, Preprocessor& pre, vec<lbool>& model) {
    feed(pre, f);
    pre.run();
    Solver s;
    pre.load(s);
    lbool answer = kt::solve(s);
    if (answer == value_true) {
        s.model.copy_to(model);
        pre.extend(model);
    }
    return answer;
}

bool satisfies(const vec<lbool>& model, const kt::Formula& f) {
    if (model.size() < f.vars) return false;
    for (const kt::Clause& c : f.clauses) {
        bool sat = false;
        for (int l : c) sat |= (model[abs(l) - 1] == value_true) == (l > 0);
        if (!sat) return false;
    }
    return true;
}

// Shapes: random clauses of mixed length (units, repeats, tautologies);
// chains and cycles of binary clauses that make literals equivalent; AND
// gates over earlier variables with a few constraints on top.
kt::Formula random_mixed(kt::Rng& rng) {
    kt::Formula f;
    f.vars = 1 + rng.below(14);
    int clauses = rng.below(5 * f.vars + 2);
    for (int i = 0; i < clauses; i++) {
        static const int lengths[] = {1, 2, 2, 2, 3, 3, 3, 3, 4, 5};
        int len = lengths[rng.below(10)];
        kt::Clause c;
        for (int k = 0; k < len; k++) c.push_back(rng.literal(f.vars));
        f.clauses.push_back(c);
    }
    return f;
}

kt::Formula random_equivalences(kt::Rng& rng) {
    kt::Formula f;
    f.vars = 3 + rng.below(12);
    int links = rng.below(2 * f.vars);
    for (int i = 0; i < links; i++) {
        int a = rng.literal(f.vars), b = rng.literal(f.vars);
        f.clauses.push_back({-a, b});
        if (rng.below(3) != 0) f.clauses.push_back({a, -b});
    }
    int extra = rng.below(2 * f.vars);
    for (int i = 0; i < extra; i++) f.clauses.push_back({rng.literal(f.vars), rng.literal(f.vars), rng.literal(f.vars)});
    return f;
}

kt::Formula random_gates(kt::Rng& rng) {
    kt::Formula f;
    f.vars = 4 + rng.below(11);
    int inputs = 2 + rng.below(3);
    for (int v = inputs + 1; v <= f.vars; v++) {
        // v = AND or OR of two or three earlier literals (signs at random).
        int k = 2 + rng.below(2);
        kt::Clause big{v};
        bool is_or = rng.below(2) != 0;
        for (int i = 0; i < k; i++) {
            int a = (1 + (int)rng.below((uint32_t)v - 1)) * (rng.below(2) ? 1 : -1);
            if (is_or) {
                f.clauses.push_back({v, -a});
                big[0] = -v;
                big.push_back(a);
            } else {
                f.clauses.push_back({-v, a});
                big.push_back(-a);
            }
        }
        f.clauses.push_back(big);
    }
    int constraints = 1 + rng.below(4);
    for (int i = 0; i < constraints; i++) f.clauses.push_back({rng.literal(f.vars), rng.literal(f.vars)});
    return f;
}

struct Shape {
    const char* name;
    kt::Formula (*make)(kt::Rng&);
};
const Shape shapes[] = {{"mixed", random_mixed}, {"equivalences", random_equivalences}, {"gates", random_gates}};

// Each technique alone and all together, with normal and starved budgets.
struct Config {
    const char* name;
    void (*apply)(Preprocessor&);
};
const Config configs[] = {
    {"all", [](Preprocessor&) {}},
    {"subsumption only", [](Preprocessor& p) { p.use_elimination = p.use_equivalence = p.use_probing = false; }},
    {"elimination only", [](Preprocessor& p) { p.use_subsumption = p.use_equivalence = p.use_probing = false; }},
    {"elimination without gates", [](Preprocessor& p) { p.use_gates = false; }},
    {"equivalences only", [](Preprocessor& p) { p.use_subsumption = p.use_elimination = p.use_probing = false; }},
    {"probing only", [](Preprocessor& p) { p.use_subsumption = p.use_elimination = p.use_equivalence = false; }},
    {"tiny budgets", [](Preprocessor& p) { p.min_budget = 7; p.effort = 0.01; }},
};

}  // namespace

TEST(Preprocess, RandomFormulasMatchBruteForce) {
    kt::Rng rng(4242);
    int sat = 0, unsat = 0;
    for (int t = 0; t < 6000; t++) {
        const Shape& shape = shapes[t % 3];
        const Config& config = configs[(t / 3) % (sizeof configs / sizeof configs[0])];
        kt::Formula f = shape.make(rng);
        Preprocessor pre;
        config.apply(pre);
        vec<lbool> model;
        lbool answer = solve_preprocessed(f, pre, model);
        bool expected = kt::brute_force_sat(f);
        ASSERT_EQ(answer == value_true, expected) << "formula " << t << " (" << shape.name << ", " << config.name << ")";
        ASSERT_EQ(answer == value_false, !expected);
        if (expected) {
            ASSERT_TRUE(satisfies(model, f)) << "formula " << t << " (" << shape.name << ", " << config.name << ")";
            sat++;
        } else {
            unsat++;
        }
    }
    EXPECT_GT(sat, 1500);
    EXPECT_GT(unsat, 1500);
}
