// Local search on its own: models on planted random k-SAT, checked against
// the input clauses; no claimed model on unsatisfiable formulas; the
// incremental counters and the best assignment against recounts; loading
// from a solver at level 0; the stop flag; determinism.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/formulas.h"
#include "walk/walk.h"

using namespace Kestrix;

namespace {

void load_walker(Walker& w, const kt::Formula& f) {
    w.reset(f.vars);
    for (const kt::Clause& c : f.clauses) {
        vec<Lit> ps;
        for (int l : c) ps.push(kt::to_lit(l));
        w.addClause(ps.data(), ps.size());
    }
}

// Clauses of f falsified by an assignment (value 1: true).
int falsified_by(const kt::Formula& f, const vec<char>& value) {
    int n = 0;
    for (const kt::Clause& c : f.clauses) {
        bool sat = false;
        for (int l : c) sat |= (value[abs(l) - 1] != 0) == (l > 0);
        n += !sat;
    }
    return n;
}

// The walker's counters against a recount: its own check, and the falsified
// clauses of its current and best assignments counted afresh.
::testing::AssertionResult recounted(const Walker& w, const kt::Formula& f) {
    if (!w.consistent()) return ::testing::AssertionFailure() << "counters disagree with the clauses";
    int now = falsified_by(f, w.assignment()), best = falsified_by(f, w.bestAssignment());
    if (now != w.falsified())
        return ::testing::AssertionFailure() << now << " falsified, walker says " << w.falsified();
    if (best != w.bestFalsified())
        return ::testing::AssertionFailure() << "best has " << best << " falsified, walker says " << w.bestFalsified();
    return ::testing::AssertionSuccess();
}

// Starts the walk with every variable at the same value.
void start_uniform(Walker& w, bool value, uint64_t seed) {
    vec<char> p;
    p.grow_to(w.numVars(), (char)value);
    w.start(p, seed);
}

}  // namespace

TEST(Walk, FindsModelsOfPlantedRandomFormulas) {
    struct Case {
        int k, vars, clauses;
    };
    // Below the threshold of uniform formulas (4.27 and 21.1) but close to
    // it; the planted bias makes them easier still.
    const Case cases[] = {{3, 300, 1230}, {3, 500, 2050}, {5, 200, 3900}, {5, 300, 5850}};
    for (const Case& cs : cases) {
        for (uint64_t seed = 1; seed <= 3; seed++) {
            kt::Rng rng(seed * 101 + cs.k);
            kt::Formula f = kt::planted_ksat(rng, cs.vars, cs.clauses, cs.k);
            Walker w;
            load_walker(w, f);
            start_uniform(w, false, seed);
            ASSERT_TRUE(w.run(20000000)) << cs.k << "-SAT, " << cs.vars << " variables, seed " << seed;
            EXPECT_EQ(falsified_by(f, w.assignment()), 0);
            EXPECT_EQ(w.bestFalsified(), 0);
            EXPECT_EQ(falsified_by(f, w.bestAssignment()), 0);
            EXPECT_TRUE(w.consistent());
        }
    }
}

TEST(Walk, ClaimsNoModelOfAnUnsatisfiableFormula) {
    kt::Rng rng(7);
    struct Case {
        const char* name;
        kt::Formula f;
    };
    kt::Formula with_empty = kt::random_ksat(rng, 20, 40, 3);
    with_empty.clauses.push_back({});
    const Case cases[] = {
        {"pigeonhole 6 into 5", kt::pigeonhole(6, 5)},
        {"parity", kt::parity(rng, 12, false)},
        {"empty clause", with_empty},
        {"dense random 3-SAT", kt::random_ksat(rng, 12, 200, 3)},
    };
    for (const Case& cs : cases) {
        if (cs.f.vars <= 20) {
            ASSERT_FALSE(kt::brute_force_sat(cs.f)) << cs.name;
        } else {
            Solver s;
            kt::load(s, cs.f);
            ASSERT_EQ(kt::solve(s), value_false) << cs.name;
        }
        Walker w;
        load_walker(w, cs.f);
        start_uniform(w, true, 3);
        EXPECT_FALSE(w.run(200000)) << cs.name;
        EXPECT_GE(w.bestFalsified(), 1) << cs.name;
        EXPECT_GE(w.falsified(), 1) << cs.name;
        EXPECT_TRUE(w.consistent()) << cs.name;
    }
}

// Small formulas with every kind of clause: the walker's answer is a model
// whenever it claims one, the best assignment has the recorded count, and
// the counters agree with a recount.  Sparse formulas take the flip without
// branches, dense ones (many occurrences per variable) the other.
TEST(Walk, SmallFormulasAgreeWithBruteForce) {
    struct Shape {
        const char* name;
        int tries, min_clauses_per_var, max_clauses_per_var, min_found;
        bool lean;
    };
    const Shape shapes[] = {{"sparse", 1500, 0, 5, 300, true}, {"dense", 300, 40, 50, 0, false}};
    for (const Shape& sh : shapes) {
        kt::Rng rng(2027);
        int found = 0, ran = 0;
        for (int t = 0; t < sh.tries; t++) {
            kt::Formula f;
            f.vars = 1 + rng.below(10);
            int spread = (sh.max_clauses_per_var - sh.min_clauses_per_var) * f.vars;
            int clauses = sh.min_clauses_per_var * f.vars + rng.below(spread + 2);
            for (int i = 0; i < clauses; i++) {
                kt::Clause c;
                int len = 1 + rng.below(5);
                for (int k = 0; k < len; k++) c.push_back(rng.literal(f.vars));  // duplicates, tautologies
                f.clauses.push_back(c);
            }
            Walker w;
            load_walker(w, f);
            if ((w.numLiterals() <= Walker::lean_occurrences * w.numVars()) != sh.lean) continue;
            ran++;
            start_uniform(w, rng.below(2) == 0, t);
            bool sat = w.run(1 + rng.below(3000));
            ASSERT_TRUE(recounted(w, f)) << sh.name << " formula " << t;
            if (sat) {
                ASSERT_TRUE(kt::brute_force_sat(f)) << sh.name << " formula " << t;
                found++;
            }
        }
        EXPECT_GT(ran, sh.tries / 2) << sh.name;
        EXPECT_GE(found, sh.min_found) << sh.name;
    }
}

// Clauses of 32 literals or more do not fit the narrow per-clause word, so
// these formulas take the wide one: the same recounts must hold, with a few
// long clauses among short ones (the flip without branches) and with long
// clauses only (many occurrences per variable: the other flip).
TEST(Walk, LongClausesKeepTheCountersRight) {
    struct Shape {
        const char* name;
        int long_every;  // every how many clauses one is long
        bool lean;
    };
    const Shape shapes[] = {{"mixed", 10, true}, {"long only", 1, false}};
    for (const Shape& sh : shapes) {
        kt::Rng rng(31);
        for (int t = 0; t < 40; t++) {
            kt::Formula f;
            f.vars = 60;
            for (int i = 0; i < 150; i++) {
                // Distinct variables: a long clause must not be a tautology.
                kt::Clause c;
                int len = i % sh.long_every == 0 ? 32 + rng.below(20) : 1 + rng.below(4);
                std::vector<char> used(f.vars + 1, 0);
                while ((int)c.size() < len) {
                    int v = 1 + rng.below(f.vars);
                    if (used[v]) continue;
                    used[v] = 1;
                    c.push_back(rng.below(2) ? v : -v);
                }
                f.clauses.push_back(c);
            }
            Walker w;
            load_walker(w, f);
            ASSERT_EQ(w.numLiterals() <= Walker::lean_occurrences * w.numVars(), sh.lean) << sh.name;
            start_uniform(w, rng.below(2) == 0, t);
            bool sat = w.run(1 + rng.below(5000));
            ASSERT_TRUE(recounted(w, f)) << sh.name << " formula " << t;
            if (sat) {
                ASSERT_EQ(falsified_by(f, w.assignment()), 0);
            }
        }
    }
}

// A clause set too large for the caches takes the walk that fetches ahead
// the clauses of the coming flips (clauses of one and two literals among
// them): the same recounts must hold.
TEST(Walk, LargeFormulasKeepTheCountersRight) {
    kt::Rng rng(41);
    kt::Formula f = kt::random_ksat(rng, 30000, 120000, 3);
    for (int i = 0; i < 2000; i++) {
        kt::Clause& c = f.clauses[rng.below(f.clauses.size())];
        c.resize(std::min<size_t>(c.size(), 1 + rng.below(2)));
    }
    Walker w;
    load_walker(w, f);
    ASSERT_GT(w.numLiterals(), 1 << 16);
    start_uniform(w, false, 3);
    EXPECT_FALSE(w.run(30000));
    EXPECT_TRUE(recounted(w, f));
}

TEST(Walk, LoadsTheSolverFormulaWithItsLevelZeroValues) {
    kt::Rng rng(11);
    std::vector<char> hidden;
    kt::Formula f = kt::planted_ksat(rng, 200, 800, 3, &hidden);
    // Units from the hidden model fix some variables, which propagation
    // spreads, and learnt clauses are loaded or left out by their size.
    for (int v = 0; v < 20; v++) f.clauses.push_back({hidden[v] ? v + 1 : -(v + 1)});
    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    ASSERT_GT(s.num_assigns(), 20);
    Walker w;
    w.load(s, 0);
    EXPECT_LT(w.numClauses(), (int)f.clauses.size() - 20);
    vec<char> phases;
    s.savedPhases(phases);
    w.start(phases, 5);
    ASSERT_TRUE(w.run(10000000));
    vec<char> value;
    w.assignment().copy_to(value);
    for (Var v = 0; v < s.num_vars(); v++)
        if (s.var_value(v) != value_undef) {
            ASSERT_EQ(value[v], s.var_value(v) == value_true) << "fixed variable " << v;
        }
    EXPECT_EQ(falsified_by(f, value), 0);
}

TEST(Walk, StopsWhenAskedAndRepeatsItself) {
    kt::Rng rng(5);
    kt::Formula f = kt::random_ksat(rng, 300, 1500, 3);  // far above the threshold
    Walker a, b;
    load_walker(a, f);
    load_walker(b, f);
    StopFlag stop(true);
    start_uniform(a, false, 9);
    EXPECT_FALSE(a.run(1000000000ull, &stop));
    EXPECT_LE(a.flips(), 4096u);
    start_uniform(a, false, 9);
    start_uniform(b, false, 9);
    a.run(50000);
    b.run(50000);
    EXPECT_EQ(a.flips(), 50000u);
    EXPECT_EQ(a.bestFalsified(), b.bestFalsified());
    for (int v = 0; v < f.vars; v++) {
        ASSERT_EQ(a.assignment()[v], b.assignment()[v]);
        ASSERT_EQ(a.bestAssignment()[v], b.bestAssignment()[v]);
    }
    EXPECT_TRUE(a.consistent());
}

// A tick budget ends the walk at the first flip that reaches it, and the
// flips before are the ones a flip budget would have made.
TEST(Walk, StopsAtItsTickBudget) {
    kt::Rng rng(6);
    kt::Formula f = kt::random_ksat(rng, 200, 4200, 5);  // above the threshold: never solved
    Walker a, b;
    load_walker(a, f);
    load_walker(b, f);
    std::vector<int> occurrences(f.vars + 1, 0);
    for (const kt::Clause& c : f.clauses)
        for (int l : c) occurrences[abs(l)]++;
    const uint64_t most = (uint64_t)*std::max_element(occurrences.begin(), occurrences.end());
    for (uint64_t budget : {1ull, 5000ull, 3000000ull}) {
        start_uniform(a, true, 4);
        EXPECT_FALSE(a.run(UINT64_MAX, nullptr, budget));
        EXPECT_GE(a.ticks(), budget);
        EXPECT_GE(a.flips(), 1u);
        // The last flip costs its fixed part, the clause and at most every
        // occurrence of its variable.
        EXPECT_LT(a.ticks(), budget + Walker::flip_ticks + 5 + most) << budget;
        start_uniform(b, true, 4);
        b.run(a.flips());
        EXPECT_EQ(b.ticks(), a.ticks());
        for (int v = 0; v < f.vars; v++) ASSERT_EQ(a.assignment()[v], b.assignment()[v]);
        EXPECT_TRUE(a.consistent());
    }
}
