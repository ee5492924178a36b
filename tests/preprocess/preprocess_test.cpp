// The preprocessor in front of the engine: answers on many random formulas
// of several shapes against exhaustive search, every model checked against
// the original clauses; crafted formulas on which each technique must do its
// job; and the budgets on a formula too large for them.
#include <gtest/gtest.h>

#include "preprocess/preprocessor.h"
#include "tests/preprocess/feed.h"
#include "tests/support/formulas.h"

using namespace Kestrix;

namespace {

// Preprocess, solve, extend; the model must satisfy the original formula.
lbool solve_preprocessed(const kt::Formula& f, Preprocessor& pre, vec<lbool>& model) {
    kt::feed(pre, f);
    pre.run();
    Solver s;
    pre.load(s);
    // Units are propagated and no stored clause holds a fixed literal, so
    // the engine keeps every clause it gets.
    if (pre.okay()) {
        EXPECT_EQ(s.num_clauses(), pre.num_clauses());
    }
    pre.releaseFormula();
    lbool answer = kt::solve(s);
    if (answer == value_true) {
        s.model.copy_to(model);
        pre.extend(model);
    }
    return answer;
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
        if (rng.below(5) == 0) {
            // v = a XOR b XOR c over earlier variables: the clauses over v, a, b, c
            // with an even number of negations.
            int x[4] = {v, 1 + (int)rng.below((uint32_t)v - 1), 1 + (int)rng.below((uint32_t)v - 1),
                        1 + (int)rng.below((uint32_t)v - 1)};
            for (int m = 0; m < 16; m++) {
                if (__builtin_popcount((unsigned)m) % 2 != 0) continue;
                kt::Clause c;
                for (int i = 0; i < 4; i++) c.push_back(m >> i & 1 ? -x[i] : x[i]);
                f.clauses.push_back(c);
            }
            continue;
        }
        if (rng.below(4) == 0) {
            // v = (c ? t : e) over earlier literals.
            int c = rng.literal(v - 1), t = rng.literal(v - 1), e = rng.literal(v - 1);
            f.clauses.push_back({-v, -c, t});
            f.clauses.push_back({-v, c, e});
            f.clauses.push_back({v, -c, -t});
            f.clauses.push_back({v, c, -e});
            continue;
        }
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

// Two copies of a circuit over a few inputs, their outputs made to differ or
// constrained at random; XOR constraints over few variables, some sharing
// all but one or two of them.
kt::Formula random_circuits(kt::Rng& rng) {
    kt::Formula f;
    f.vars = 2 + rng.below(3);
    std::pair<int, int> outs = kt::add_circuit_copies(rng, f, 1 + (int)rng.below(5));
    if (rng.below(2))
        f.clauses.insert(f.clauses.end(), {{outs.first, outs.second}, {-outs.first, -outs.second}});
    for (int i = 0, n = (int)rng.below(3); i < n; i++) f.clauses.push_back({rng.literal(f.vars), rng.literal(f.vars)});
    return f;
}

kt::Formula random_xors(kt::Rng& rng) {
    kt::Formula f;
    f.vars = 3 + rng.below(10);
    kt::add_xors(rng, f, 1 + (int)rng.below((uint32_t)f.vars), 5);
    for (int i = 0, n = (int)rng.below(3); i < n; i++) f.clauses.push_back({rng.literal(f.vars), rng.literal(f.vars), rng.literal(f.vars)});
    return f;
}

struct Shape {
    const char* name;
    kt::Formula (*make)(kt::Rng&);
};
const Shape shapes[] = {{"mixed", random_mixed}, {"equivalences", random_equivalences}, {"gates", random_gates},
                        {"circuits", random_circuits}, {"xors", random_xors}, {"products", kt::random_products}};
const int shape_count = sizeof shapes / sizeof shapes[0];

const StopFlag interrupt_raised(true);

// Each technique alone and all together, with normal and starved budgets,
// stopped by an interrupt, and with elimination allowed to add more clauses
// than it removes or none.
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
    {"interrupted from the start", [](Preprocessor& p) { p.interrupt = &interrupt_raised; }},
    {"more growth allowed", [](Preprocessor& p) { p.elim_growth = 20; p.elim_occurrence_limit = 100; }},
    {"no growth allowed", [](Preprocessor& p) { p.elim_growth = 0; }},
    {"queue, XOR gates", [](Preprocessor& p) {
         p.elim_queue = true;
         p.elim_xor_size = 5;
     }},
    {"queue, wide XOR gates, large limits", [](Preprocessor& p) {
         p.elim_queue = true;
         p.elim_xor_size = 6;
         p.elim_occurrence_limit = 1000;
         p.elim_growth = 16;
     }},
    {"tries over a low occurrence limit", [](Preprocessor& p) {
         p.elim_occurrence_limit = 1;
         p.elim_dense_limit = 100;
     }},
    {"tries over the limit on a tiny budget", [](Preprocessor& p) {
         p.elim_occurrence_limit = 1;
         p.elim_dense_limit = 100;
         p.elim_dense_max_budget = 40;
     }},
    {"growth for full products too", [](Preprocessor& p) { p.elim_structured_growth = false; }},
    {"queue without growth", [](Preprocessor& p) {
         p.elim_queue = true;
         p.elim_growth = 0;
     }},
    {"with congruence and parity", [](Preprocessor& p) { p.use_congruence = p.use_parity = true; }},
    {"congruence and equivalences only", [](Preprocessor& p) {
         p.use_subsumption = p.use_elimination = p.use_probing = false;
         p.use_congruence = true;
     }},
    {"parity only, rows of up to 3", [](Preprocessor& p) {
         p.use_subsumption = p.use_elimination = p.use_probing = p.use_equivalence = false;
         p.use_parity = true;
         p.parity_size = 3;
     }},
    // No growth allowed: the small products of these formulas qualify.
    {"with variable addition", [](Preprocessor& p) { p.use_addition = true; p.elim_growth = 0; }},
    {"variable addition only", [](Preprocessor& p) {
         p.use_subsumption = p.use_elimination = p.use_probing = p.use_equivalence = false;
         p.use_addition = true;
         p.elim_growth = 0;
     }},
    {"variable addition where it pays", [](Preprocessor& p) {
         p.use_addition = true;
         p.elim_growth = 0;
         p.addition_share = 0.1;
     }},
    {"variable addition on tiny budgets", [](Preprocessor& p) {
         p.use_addition = true;
         p.elim_growth = 0;
         p.min_budget = 20;
         p.effort = 0.01;
     }},
    {"structure on tiny budgets", [](Preprocessor& p) {
         p.use_congruence = p.use_parity = true;
         p.min_budget = 20;
         p.effort = 0.01;
     }},
};

}  // namespace

TEST(Preprocess, RandomFormulasMatchBruteForce) {
    kt::Rng rng(4242);
    int sat = 0, unsat = 0;
    for (int t = 0; t < 10000; t++) {
        const Shape& shape = shapes[t % shape_count];
        const Config& config = configs[(t / shape_count) % (sizeof configs / sizeof configs[0])];
        kt::Formula f = shape.make(rng);
        Preprocessor pre;
        config.apply(pre);
        vec<lbool> model;
        lbool answer = solve_preprocessed(f, pre, model);
        bool expected = kt::brute_force_sat(f);
        ASSERT_EQ(answer == value_true, expected) << "formula " << t << " (" << shape.name << ", " << config.name << ")";
        ASSERT_EQ(answer == value_false, !expected);
        if (expected) {
            ASSERT_TRUE(kt::model_satisfies(model, f)) << "formula " << t << " (" << shape.name << ", " << config.name << ")";
            sat++;
        } else {
            unsat++;
        }
    }
    EXPECT_GT(sat, 2500);
    EXPECT_GT(unsat, 2500);
}

// Frozen variables survive, so clauses over them may be added to the engine
// after loading; answers and models must then hold for the whole formula.
TEST(Preprocess, FrozenVariablesTakeLaterClauses) {
    kt::Rng rng(99);
    for (int t = 0; t < 3000; t++) {
        kt::Formula f = shapes[t % shape_count].make(rng);
        std::vector<int> frozen;
        Preprocessor pre;
        pre.use_congruence = pre.use_parity = t % 2 == 1;
        pre.use_addition = t % 3 == 0;
        if (pre.use_addition) pre.elim_growth = 0;
        kt::feed(pre, f);
        for (int v = 1; v <= f.vars; v++)
            if (rng.below(3) == 0) {
                pre.freeze(v - 1);
                frozen.push_back(v);
            }
        pre.run();
        for (int v : frozen) ASSERT_FALSE(pre.eliminated(v - 1));
        Solver s;
        pre.load(s);
        kt::Formula whole = f;
        if (!frozen.empty())
            for (int i = 0, n = (int)rng.below(4); i < n; i++) {
                kt::Clause c;
                for (int k = 0; k < 2; k++) {
                    int v = frozen[rng.below((uint32_t)frozen.size())];
                    c.push_back(rng.below(2) ? v : -v);
                }
                whole.clauses.push_back(c);
                vec<Lit> ps;
                for (int l : c) ps.push(kt::to_lit(l));
                s.addClause_(ps);
            }
        lbool answer = kt::solve(s);
        bool expected = kt::brute_force_sat(whole);
        ASSERT_EQ(answer == value_true, expected) << "formula " << t;
        if (expected) {
            vec<lbool> model;
            s.model.copy_to(model);
            pre.extend(model);
            ASSERT_TRUE(kt::model_satisfies(model, whole)) << "formula " << t;
        }
    }
}

namespace {

// A preprocessor over f with only the named technique and every variable
// frozen except those listed.
void only(Preprocessor& pre, Preprocessor::Technique t) {
    pre.use_subsumption = t == Preprocessor::subsumption;
    pre.use_elimination = t == Preprocessor::elimination;
    pre.use_equivalence = t == Preprocessor::equivalence;
    pre.use_probing = t == Preprocessor::probing;
    pre.use_congruence = t == Preprocessor::congruence;
    pre.use_parity = t == Preprocessor::parity;
    pre.use_addition = t == Preprocessor::addition;
}

void freeze_all_but(Preprocessor& pre, std::vector<int> free_vars) {
    for (Var v = 0; v < pre.num_vars(); v++) {
        bool is_free = false;
        for (int x : free_vars) is_free |= x == v + 1;
        if (!is_free) pre.freeze(v);
    }
}

}  // namespace

TEST(Preprocess, ChainOfEquivalencesCollapses) {
    // x1 -> x2 -> ... -> x10 -> x1, and clauses over the chain that become
    // one clause of the representative once substituted.
    kt::Formula f;
    f.vars = 12;
    for (int v = 1; v <= 10; v++) f.clauses.push_back({-v, v % 10 + 1});
    f.clauses.push_back({3, 11, 12});
    f.clauses.push_back({-7, -11});
    Preprocessor pre;
    only(pre, Preprocessor::equivalence);
    kt::feed(pre, f);
    ASSERT_TRUE(pre.run());
    EXPECT_EQ(pre.stats(Preprocessor::equivalence).vars_removed, 9u);
    for (int v = 2; v <= 10; v++) EXPECT_TRUE(pre.eliminated(v - 1)) << v;
    EXPECT_FALSE(pre.eliminated(0));
    EXPECT_EQ(pre.num_clauses(), 2);  // (x1 x11 x12) and (-x1 -x11)
    vec<lbool> model;
    Preprocessor again;
    ASSERT_EQ(solve_preprocessed(f, again, model), value_true);
    EXPECT_TRUE(kt::model_satisfies(model, f));
}

namespace {

// Elimination alone, with no growth allowed and every variable but g
// frozen: g goes, leaving `clauses_left`, with gate detection and stays
// without it; the whole
// pipeline keeps the formula satisfiable with a model that checks.
void expect_eliminated_only_as_gate(const kt::Formula& f, int g, int clauses_left, int clause_limit = 24,
                                    int xor_size = 2) {
    for (bool gates : {true, false}) {
        SCOPED_TRACE(gates ? "with gates" : "without gates");
        Preprocessor pre;
        only(pre, Preprocessor::elimination);
        pre.use_gates = gates;
        pre.elim_growth = 0;  // only the gate's fewer resolvents pay for the elimination
        pre.elim_clause_limit = clause_limit;
        pre.elim_xor_size = xor_size;
        kt::feed(pre, f);
        freeze_all_but(pre, {g});
        ASSERT_TRUE(pre.run());
        EXPECT_EQ(pre.eliminated(g - 1), gates);
        if (gates) {
            EXPECT_EQ(pre.num_clauses(), clauses_left);
        }
    }
    vec<lbool> model;
    Preprocessor pre;
    ASSERT_EQ(solve_preprocessed(f, pre, model), value_true);
    EXPECT_TRUE(kt::model_satisfies(model, f));
}

}  // namespace

TEST(Preprocess, DefinedGateIsEliminated) {
    // g = a AND b (variables 1, 2, 3), g used three times on each side with
    // the fresh pairs (4 5), (6 7), (8 9) and (10 11), (12 13), (14 15).
    kt::Formula f;
    f.vars = 15;
    const int g = 1, a = 2, b = 3;
    f.clauses = {{-g, a}, {-g, b}, {g, -a, -b}};
    for (int i = 0; i < 3; i++) f.clauses.push_back({g, 4 + 2 * i, 5 + 2 * i});
    for (int i = 0; i < 3; i++) f.clauses.push_back({-g, 10 + 2 * i, 11 + 2 * i});
    // With the gate: 3 + 6 resolvents for 9 clauses.  Without: 18.
    expect_eliminated_only_as_gate(f, g, 9);
}

TEST(Preprocess, IfThenElseGateIsEliminated) {
    // g = (c ? t : e) (variables 1, 2, 3, 4), used twice on each side with
    // the fresh pairs (5 6), (7 8) and (9 10), (11 12).
    kt::Formula f;
    f.vars = 12;
    const int g = 1, c = 2, t = 3, e = 4;
    f.clauses = {{-g, -c, t}, {-g, c, e}, {g, -c, -t}, {g, c, -e}};
    for (int i = 0; i < 2; i++) f.clauses.push_back({g, 5 + 2 * i, 6 + 2 * i});
    for (int i = 0; i < 2; i++) f.clauses.push_back({-g, 9 + 2 * i, 10 + 2 * i});
    // With the gate: 2 * 2 + 2 * 2 resolvents for 8 clauses.  Without: 12.
    expect_eliminated_only_as_gate(f, g, 8);
}

TEST(Preprocess, XorGateIsEliminated) {
    // g = a XOR b XOR c (variables 1 to 4), used once on each side with five
    // fresh variables each: the gate's 4 + 4 resolvents have 8 literals, the
    // one resolvent of the two uses 10, more than the limit allows.
    kt::Formula f;
    f.vars = 14;
    const int x[4] = {1, 2, 3, 4};
    for (int m = 0; m < 16; m++) {
        if (__builtin_popcount((unsigned)m) % 2 != 0) continue;
        kt::Clause c;
        for (int i = 0; i < 4; i++) c.push_back(m >> i & 1 ? -x[i] : x[i]);
        f.clauses.push_back(c);
    }
    f.clauses.push_back({1, 5, 6, 7, 8, 9});
    f.clauses.push_back({-1, 10, 11, 12, 13, 14});
    expect_eliminated_only_as_gate(f, 1, 8, 8, 4);
}

TEST(Preprocess, CopiedCircuitCollapsesByCongruence) {
    // Two copies of AND, OR, XOR and if-then-else gates over ten inputs, no
    // gate reading a variable twice; the copies' outputs made to differ.
    // Congruence and substitution alone refute it; substitution alone finds
    // nothing.
    kt::Rng rng(5);
    for (int t = 0; t < 50; t++) {
        kt::Formula f;
        f.vars = 10;
        std::pair<int, int> outs = kt::add_circuit_copies(rng, f, 40, true);
        f.clauses.insert(f.clauses.end(), {{outs.first, outs.second}, {-outs.first, -outs.second}});
        for (bool congruence : {false, true}) {
            Preprocessor pre;
            only(pre, Preprocessor::congruence);
            pre.use_congruence = congruence;
            pre.use_equivalence = true;
            kt::feed(pre, f);
            EXPECT_EQ(pre.run(), !congruence) << "formula " << t;
        }
    }
}

TEST(Preprocess, GaussianEliminationFindsUnitsAndEquivalences) {
    // x1+x2+x3 = 0 and x1+x2+x4 = 0 sum to x3 = x4; with x3+x4+x5 = 1 that
    // gives x5.  x6+x7+x8 = 1 and x7+x8+x9 = 1 sum to x6 = x9.
    kt::Formula f;
    f.vars = 9;
    auto xor3 = [&](int a, int b, int c, int parity) {
        for (unsigned bits = 0; bits < 8; bits++)
            if ((__builtin_popcount(bits) & 1) != parity)
                f.clauses.push_back({bits & 1 ? -a : a, bits & 2 ? -b : b, bits & 4 ? -c : c});
    };
    xor3(1, 2, 3, 0);
    xor3(1, 2, 4, 0);
    xor3(3, 4, 5, 1);
    xor3(6, 7, 8, 1);
    xor3(7, 8, 9, 1);
    Preprocessor pre;
    only(pre, Preprocessor::parity);
    pre.use_equivalence = true;
    freeze_all_but(pre, {3, 4, 6, 9});
    kt::feed(pre, f);
    ASSERT_TRUE(pre.run());
    EXPECT_EQ(pre.fixedValue(4), value_true);  // x5
    EXPECT_NE(pre.eliminated(2), pre.eliminated(3));  // x3 = x4: one of them goes
    EXPECT_NE(pre.eliminated(5), pre.eliminated(8));  // x6 = x9
    vec<lbool> model;
    Preprocessor again;
    again.use_parity = true;
    ASSERT_EQ(solve_preprocessed(f, again, model), value_true);
    EXPECT_TRUE(kt::model_satisfies(model, f));
}

TEST(Preprocess, SubsumedClauseDisappearsAndStrengtheningShortens) {
    kt::Formula f;
    f.vars = 5;
    f.clauses = {{1, 2, 3, 4}, {1, 2}, {-1, 2, 5}, {3, 4, 5}};
    Preprocessor pre;
    only(pre, Preprocessor::subsumption);
    kt::feed(pre, f);
    ASSERT_TRUE(pre.run());
    // (1 2) removes (1 2 3 4) and strengthens (-1 2 5) to (2 5).
    EXPECT_EQ(pre.stats(Preprocessor::subsumption).clauses_removed, 1u);
    EXPECT_EQ(pre.stats(Preprocessor::subsumption).literals_removed, 1u);
    EXPECT_EQ(pre.num_clauses(), 3);
}

TEST(Preprocess, FailedLiteralBecomesUnit) {
    // x1 implies x2 and x3, which exclude each other: x1 is false.
    kt::Formula f;
    f.vars = 4;
    f.clauses = {{-1, 2}, {-1, 3}, {-2, -3, 4}, {-2, -3, -4}};
    Preprocessor pre;
    only(pre, Preprocessor::probing);
    kt::feed(pre, f);
    ASSERT_TRUE(pre.run());
    EXPECT_EQ(pre.fixedValue(0), value_false);
    EXPECT_EQ(pre.stats(Preprocessor::probing).vars_removed, 1u);
}

// On a formula far beyond the budgets every technique stops within its
// budget over all rounds (plus at most one step's overrun) and says so.
TEST(Preprocess, BudgetsStopWorkOnALargeFormula) {
    kt::Rng rng(5);
    kt::Formula f;
    f.vars = 20000;
    for (int i = 0; i < 30000; i++) f.clauses.push_back({rng.literal(f.vars), rng.literal(f.vars)});
    kt::Formula three = kt::random_ksat(rng, f.vars, 60000, 3);
    f.clauses.insert(f.clauses.end(), three.clauses.begin(), three.clauses.end());
    Preprocessor pre;
    pre.min_budget = 2000;
    pre.effort = 0.0001;
    kt::feed(pre, f);
    pre.run();
    const int64_t literals = 30000 * 2 + 60000 * 3;
    const std::pair<Preprocessor::Technique, double> bounded[] = {
        {Preprocessor::subsumption, pre.subsumption_effort},
        {Preprocessor::elimination, pre.elimination_effort},
        {Preprocessor::equivalence, pre.equivalence_effort},
        {Preprocessor::probing, pre.probing_effort}};
    for (auto& b : bounded) {
        Preprocessor::Technique t = b.first;
        const Preprocessor::TechniqueStats& s = pre.stats(t);
        // One budget for all rounds: spent once, the technique stays out.
        EXPECT_EQ(s.limit_hits, 1u) << Preprocessor::name(t);
        // The largest single charge is a pair of clauses or the whole graph.
        int64_t budget = 2000 + (int64_t)(0.0001 * b.second * (double)literals);
        EXPECT_LE((int64_t)s.steps, budget + 2 * f.vars + 2 * 30000) << Preprocessor::name(t);
    }
    EXPECT_GT(pre.num_clauses(), 80000);
}

// Sparse random 3-SAT, where eliminating a variable mostly adds clauses:
// with an allowance elimination takes out more variables than without, but
// the formula never ends with more clauses than it started with (beyond the
// last elimination's allowance), however large the allowance.
TEST(Preprocess, EliminationGrowthNeverEnlargesTheFormula) {
    kt::Rng rng(17);
    kt::Formula f = kt::random_ksat(rng, 3000, 6000, 3);
    uint64_t eliminated[2];
    for (int growth : {0, 20}) {
        Preprocessor pre;
        only(pre, Preprocessor::elimination);
        pre.elim_growth = growth;
        pre.elim_occurrence_limit = 100;
        kt::feed(pre, f);
        int start = pre.num_clauses();
        ASSERT_TRUE(pre.run());
        eliminated[growth > 0] = pre.stats(Preprocessor::elimination).vars_removed;
        EXPECT_LE(pre.num_clauses(), start + growth) << "growth " << growth;
    }
    EXPECT_GT(eliminated[1], eliminated[0] + 100);
}

// Units given last (a puzzle's clues) reach the same formula as units given
// first: the same fixed variables and the same clauses left, whether the
// clauses wait for the units or meet them as they come in.
TEST(Preprocess, UnitsGivenLastSimplifyLikeUnitsGivenFirst) {
    kt::Rng rng(77);
    for (int t = 0; t < 200; t++) {
        kt::Formula body = kt::random_ksat(rng, 30, 40 + (int)rng.below(40), 2 + (int)rng.below(2));
        std::vector<kt::Clause> units;
        for (int i = 0, n = 1 + (int)rng.below(4); i < n; i++) units.push_back({rng.literal(body.vars)});
        int clauses[2], fixed[2];
        bool ok[2];
        for (int last = 0; last < 2; last++) {
            kt::Formula f = body;
            f.clauses.insert(last ? f.clauses.end() : f.clauses.begin(), units.begin(), units.end());
            Preprocessor pre;
            only(pre, Preprocessor::units);
            kt::feed(pre, f);
            ok[last] = pre.run();
            clauses[last] = pre.num_clauses();
            fixed[last] = 0;
            for (Var v = 0; v < pre.num_vars(); v++) fixed[last] += pre.fixedValue(v) != value_undef;
        }
        ASSERT_EQ(ok[0], ok[1]) << t;
        if (!ok[0]) continue;
        EXPECT_EQ(clauses[0], clauses[1]) << t;
        EXPECT_EQ(fixed[0], fixed[1]) << t;
    }
}

// x used once positively and twenty times negatively, written as v XOR w:
// v and w then occur 21 times on each side, over the occurrence limit, yet
// eliminating one of them adds 40 resolvents for 42 clauses.  Only the tries
// over the limit take one of them out, and the resolvents (w a bi) and
// (-w a bi) strengthen each other to (a bi): x's twenty uses.  The answer
// and its model hold.
TEST(Preprocess, TriesOverTheOccurrenceLimitTakeApartSubstitutedVariables) {
    kt::Formula f;
    const int v = 1, w = 2, a = 3, uses = 20;
    f.vars = 3 + uses;
    f.clauses = {{v, w, a}, {-v, -w, a}};
    for (int i = 0; i < uses; i++) {
        f.clauses.push_back({v, -w, 4 + i});
        f.clauses.push_back({-v, w, 4 + i});
    }
    for (int dense_limit : {0, 32}) {
        SCOPED_TRACE(dense_limit);
        Preprocessor pre;
        only(pre, Preprocessor::elimination);
        pre.elim_growth = 0;
        pre.elim_dense_limit = dense_limit;
        kt::feed(pre, f);
        freeze_all_but(pre, {v, w});
        ASSERT_TRUE(pre.run());
        EXPECT_EQ(pre.eliminated(v - 1) + pre.eliminated(w - 1), dense_limit > 0 ? 1 : 0);
        EXPECT_EQ(pre.num_clauses(), dense_limit > 0 ? uses : 2 + 2 * uses);
    }
    vec<lbool> model;
    Preprocessor pre;
    pre.elim_dense_limit = 32;
    ASSERT_EQ(solve_preprocessed(f, pre, model), value_true);
    EXPECT_TRUE(kt::model_satisfies(model, f));
}

// A link c of a chain of binary implications, between three literals that
// imply it and three it implies: its nine resolvents are all new, three more
// than its six clauses.  Such a variable gets no growth allowance, unless
// the option says so.  With one pair of its clauses resolving to a
// tautology (eight resolvents), or with no binary clause on one side, it is
// no link, and the allowance applies.  (A pure literal p goes first, so that
// the formula has shrunk: only then is growth allowed at all.)
TEST(Preprocess, NoGrowthForALinkOfABinaryChain) {
    const int c = 1, a = 2, p = 13;
    const struct {
        const char* name;
        std::vector<std::vector<int>> clauses;
        bool allowed;  // the allowance applies even with the option on
    } cases[] = {
        {"link", {{c, 3}, {c, 4}, {c, 5}, {-c, 6}, {-c, 7}, {-c, 8}}, false},
        {"one tautological pair", {{c, a, 3}, {c, 4}, {c, 5}, {-c, -a, 6}, {-c, 7}, {-c, 8}}, true},
        {"binary on one side", {{c, 3, 10}, {c, 4, 11}, {c, 5, 12}, {-c, 6}, {-c, 7}, {-c, 8}}, true},
    };
    for (const auto& t : cases)
        for (bool structured_growth : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (structured_growth ? ", structured growth" : ", any growth"));
            kt::Formula f;
            f.vars = 13;
            f.clauses = t.clauses;
            f.clauses.push_back({p, 3});
            f.clauses.push_back({p, 4});
            Preprocessor pre;
            only(pre, Preprocessor::elimination);
            pre.elim_structured_growth = structured_growth;
            kt::feed(pre, f);
            freeze_all_but(pre, {c, p});
            ASSERT_TRUE(pre.run());
            ASSERT_TRUE(pre.eliminated(p - 1));
            EXPECT_EQ(pre.eliminated(c - 1), t.allowed || !structured_growth);
            vec<lbool> model;
            Preprocessor solving;
            solving.elim_structured_growth = structured_growth;
            ASSERT_EQ(solve_preprocessed(f, solving, model), value_true);
            EXPECT_TRUE(kt::model_satisfies(model, f));
        }
}

// Pairwise at-most-one constraints are products many times over: the
// pigeonhole formulas shrink by new variables (the more the larger the
// constraints) and keep their answers, and a model of a satisfiable one
// extends to the original variables.  A product is replaced only when it
// saves more clauses than elimination's growth allowance: at-most-one over
// 8 variables saves at most 8 by one variable, over 9 variables 11.
TEST(Preprocess, VariableAdditionShrinksPairwiseAtMostOne) {
    const struct {
        int pigeons, holes, growth;
        double shrunk;  // clauses left, at most this share
    } cases[] = {{6, 5, 0, 0.9}, {7, 7, 0, 0.8}, {8, 8, 8, 1.0}, {9, 9, 8, 0.9}, {16, 16, 8, 0.5}, {30, 30, 8, 0.3}};
    for (const auto& c : cases) {
        kt::Formula f = kt::pigeonhole(c.pigeons, c.holes);
        Preprocessor pre;
        only(pre, Preprocessor::addition);
        pre.elim_growth = c.growth;
        vec<lbool> model;
        lbool answer = solve_preprocessed(f, pre, model);
        const Preprocessor::TechniqueStats& st = pre.stats(Preprocessor::addition);
        if (c.shrunk < 1) {
            EXPECT_GT(pre.num_vars(), f.vars) << c.pigeons;
            EXPECT_LT(pre.num_clauses(), c.shrunk * (double)f.clauses.size()) << c.pigeons;
        } else {
            EXPECT_EQ(pre.num_vars(), f.vars) << c.pigeons;
        }
        EXPECT_EQ(st.clauses_removed - st.clauses_added, (uint64_t)((int)f.clauses.size() - pre.num_clauses()));
        EXPECT_EQ(answer, c.pigeons > c.holes ? value_false : value_true) << c.pigeons;
        if (answer == value_true) {
            EXPECT_TRUE(kt::model_satisfies(model, f)) << c.pigeons;
        }
    }
}

// With a share set, products are replaced only where together they would
// remove that share of the clauses: the same pigeonhole formula, alone or
// under many unrelated clauses, shrinks or stays exactly as it was.
TEST(Preprocess, VariableAdditionOnlyWhereTheProductsAreAShare) {
    const struct {
        int padding;   // random positive 3-clauses over variables of their own
        double share;
        bool replaced;
    } cases[] = {{0, 0.0, true}, {0, 0.1, true}, {0, 0.5, false}, {3000, 0.0, true}, {3000, 0.1, false}};
    for (const auto& c : cases) {
        kt::Formula f = kt::pigeonhole(7, 6);
        const int base = f.vars;
        f.vars += 600;
        kt::Rng rng(7);
        for (int i = 0; i < c.padding; i++) {
            kt::Clause clause;
            for (int j = 0; j < 3; j++) clause.push_back(base + 1 + (int)rng.below(600));
            f.clauses.push_back(clause);
        }
        Preprocessor pre;
        only(pre, Preprocessor::addition);
        pre.elim_growth = 0;
        pre.addition_share = c.share;
        vec<lbool> model;
        EXPECT_EQ(solve_preprocessed(f, pre, model), value_false) << c.padding << " " << c.share;
        const Preprocessor::TechniqueStats& st = pre.stats(Preprocessor::addition);
        EXPECT_EQ(pre.num_vars() > f.vars, c.replaced) << c.padding << " " << c.share;
        EXPECT_EQ(st.clauses_removed > 0, c.replaced) << c.padding << " " << c.share;
        if (!c.replaced) {
            EXPECT_EQ(pre.num_clauses(), (int)f.clauses.size()) << c.padding << " " << c.share;
        }
    }
}
