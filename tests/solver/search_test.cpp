// Whole searches on formulas large enough to restart, reduce the learnt
// clauses and collect the arena many times; budgets and interrupts; and
// golden statistics that pin the search down exactly.
#include <gtest/gtest.h>

#include "tests/support/formulas.h"

using namespace Kestrix;

namespace {

// Counts collections, which go through the virtual garbageCollect, beside
// the engine's own counter.
struct CountingSolver : Solver {
    int collected = 0;
    void garbageCollect() override {
        collected++;
        Solver::garbageCollect();
    }
};

int reductions(const Solver& s) { return (int)((s.learnt_limit - 2000.0) / 500.0); }

}  // namespace

TEST(Search, RandomThreeSatNearThreshold) {
    int sat = 0, unsat = 0, collections = 0;
    uint64_t starts = 0;
    for (int seed = 1; seed <= 6; seed++) {
        kt::Rng rng(seed);
        int vars = 150 + 20 * (seed % 4);
        kt::Formula f = kt::random_ksat(rng, vars, (int)(vars * 4.26), 3);
        CountingSolver s;
        s.gc_frac = 0.05;
        kt::load(s, f);
        lbool answer = kt::solve(s);
        ASSERT_NE(answer, value_undef);
        if (answer == value_true) {
            ASSERT_TRUE(kt::model_satisfies(s, f)) << "seed " << seed;
            sat++;
        } else {
            // A differently configured search must agree.
            Solver other;
            other.ccmin_mode = 0;
            other.use_luby = false;
            other.phase_saving = 0;
            kt::load(other, f);
            ASSERT_EQ(kt::solve(other), value_false) << "seed " << seed;
            unsat++;
        }
        EXPECT_EQ(s.decision_level(), 0);
        EXPECT_EQ(s.collections, (uint64_t)s.collected);
        EXPECT_EQ(s.reductions, (uint64_t)reductions(s));
        starts += s.starts;
        collections += s.collected;
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
    EXPECT_GT(starts, 30u);
    EXPECT_GT(collections, 0);
}

TEST(Search, PigeonholeWithFrequentReductionAndCollection) {
    CountingSolver s;
    s.gc_frac = 0.01;
    kt::Formula f = kt::pigeonhole(8, 7);
    kt::load(s, f);
    ASSERT_EQ(kt::solve(s), value_false);
    EXPECT_FALSE(s.ok);
    EXPECT_GT(s.starts, 20u);
    EXPECT_GE(reductions(s), 3);
    EXPECT_GE(s.collected, 3);
    // The engine's own counters: every conflict but the last, at the top
    // level, was learnt.
    EXPECT_EQ(s.reductions, (uint64_t)reductions(s));
    EXPECT_EQ(s.collections, (uint64_t)s.collected);
    EXPECT_EQ(s.learnt_clauses + 1, s.conflicts);
}

TEST(Search, SatisfiablePigeonholeKeepsAModel) {
    kt::Formula f = kt::pigeonhole(9, 9);
    Solver s;
    kt::load(s, f);
    ASSERT_EQ(kt::solve(s), value_true);
    EXPECT_TRUE(kt::model_satisfies(s, f));
}

// ---- Budgets and interrupts

TEST(Budget, ConflictBudgetStopsAtLevelZeroAndTheSolverIsReusable) {
    kt::Formula f = kt::pigeonhole(7, 6);
    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    int clauses_before = s.num_clauses();

    s.conflict_budget = (int64_t)s.conflicts;  // already spent
    EXPECT_EQ(s.solve_(nullptr), value_undef);
    EXPECT_EQ(s.starts, 1u);
    EXPECT_EQ(s.conflicts, 0u);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.decision_level(), 0);
    EXPECT_EQ(s.num_clauses(), clauses_before);

    // The budget is tested at points without conflict, so a run of
    // conflicts in progress may pass it by a few.
    s.conflict_budget = 50;
    EXPECT_EQ(s.solve_(nullptr), value_undef);
    EXPECT_GE(s.conflicts, 50u);
    EXPECT_LT(s.conflicts, 80u);
    EXPECT_EQ(s.decision_level(), 0);
    EXPECT_EQ(s.model.size(), 0);

    s.conflict_budget = -1;
    EXPECT_EQ(s.solve_(nullptr), value_false);
    EXPECT_FALSE(s.ok);
}

TEST(Budget, PropagationBudgetAndInterruptFlag) {
    kt::Formula f = kt::pigeonhole(7, 6);
    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    s.propagation_budget = 1000;
    EXPECT_EQ(s.solve_(nullptr), value_undef);
    EXPECT_GE(s.propagations, 1000u);
    EXPECT_EQ(s.decision_level(), 0);

    s.propagation_budget = -1;
    s.interrupt_requested = true;
    uint64_t conflicts = s.conflicts;
    EXPECT_EQ(s.solve_(nullptr), value_undef);
    EXPECT_EQ(s.conflicts, conflicts);
    EXPECT_TRUE(s.ok);

    s.interrupt_requested = false;
    EXPECT_EQ(s.solve_(nullptr), value_false);
}

TEST(Budget, FalseUnderAssumptionsLeavesOkAndAllowsOtherAssumptions) {
    // x1 -> x2, x2 -> x3
    kt::Formula f{3, {{-1, 2}, {-2, 3}}};
    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    s.assumptions.push(kt::to_lit(1));
    s.assumptions.push(kt::to_lit(-3));
    ASSERT_EQ(s.solve_(nullptr), value_false);
    EXPECT_TRUE(s.ok);
    ASSERT_EQ(s.conflict.size(), 2);
    EXPECT_EQ(kt::to_dimacs(s.conflict[0]), 3);  // the failed assumption's complement first
    EXPECT_EQ(kt::to_dimacs(s.conflict[1]), -1);

    s.assumptions.clear();
    s.assumptions.push(kt::to_lit(-3));
    ASSERT_EQ(s.solve_(nullptr), value_true);
    EXPECT_TRUE(s.model[0] == value_false);
}

TEST(Budget, AssumptionsFalseAtLevelZeroOrContradictory) {
    kt::Formula f{2, {{1}}};
    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    s.assumptions.push(kt::to_lit(-1));
    ASSERT_EQ(s.solve_(nullptr), value_false);
    ASSERT_EQ(s.conflict.size(), 1);
    EXPECT_EQ(kt::to_dimacs(s.conflict[0]), 1);
    EXPECT_TRUE(s.ok);

    s.assumptions.clear();
    s.assumptions.push(kt::to_lit(2));
    s.assumptions.push(kt::to_lit(-2));
    ASSERT_EQ(s.solve_(nullptr), value_false);
    ASSERT_EQ(s.conflict.size(), 2);
    EXPECT_EQ(kt::to_dimacs(s.conflict[0]), 2);
    EXPECT_EQ(kt::to_dimacs(s.conflict[1]), -2);
}

// Assumptions that are already true open decision levels without a decision,
// so the decision level can pass the number of variables.
TEST(Budget, RepeatedAssumptionsDeeperThanTheVariableCount) {
    kt::Rng rng(5);
    kt::Formula f = kt::random_ksat(rng, 30, 125, 3);
    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    for (int i = 0; i < 80; i++) s.assumptions.push(kt::to_lit(1 + i % 3));
    lbool answer = s.solve_(nullptr);
    ASSERT_NE(answer, value_undef);
    if (answer == value_true) {
        EXPECT_TRUE(kt::model_satisfies(s, f));
        for (int v = 0; v < 3; v++) EXPECT_TRUE(s.model[v] == value_true);
    } else {
        ASSERT_GT(s.conflict.size(), 0);
        for (int i = 0; i < s.conflict.size(); i++) EXPECT_TRUE(lit_is_negated(s.conflict[i]));
    }
    EXPECT_EQ(s.decision_level(), 0);
}

// A geometric factor below 1 shrinks the restart interval towards 0 and a
// first interval of 0 starts there; both still reach an answer, each search
// being allowed one conflict at least.  Were a search to restart before its
// first conflict, the hook would stop the solve after a million restarts.
TEST(Budget, RestartIntervalsBelowOneConflictStillProgress) {
    struct RestartCap : SearchHooks {
        uint64_t restarts = 0;
        void restarted(Solver& s) override {
            if (++restarts >= 1000000) s.interrupt_requested = true;
        }
    };
    struct Case {
        bool luby;
        int rfirst;
        double rinc;
    };
    const Case cases[] = {{false, 100, 0.5}, {false, 1, 0.9}, {true, 0, 2.0}, {false, 0, 2.0}, {true, 100, 0.25}};
    for (const Case& c : cases) {
        for (const kt::Formula& f : {kt::pigeonhole(7, 6), kt::pigeonhole(6, 6)}) {
            RestartCap cap;
            Solver s;
            s.use_luby = c.luby;
            s.rfirst = c.rfirst;
            s.rinc = c.rinc;
            s.hooks = &cap;
            kt::load(s, f);
            bool holes_enough = f.vars == 36;
            lbool answer = kt::solve(s);
            EXPECT_TRUE(answer == (holes_enough ? value_true : value_false))
                << "luby " << c.luby << " rfirst " << c.rfirst << " rinc " << c.rinc << " after " << cap.restarts
                << " restarts and " << s.conflicts << " conflicts";
            if (holes_enough && answer == value_true) {
                EXPECT_TRUE(kt::model_satisfies(s, f));
            }
        }
    }
}

// ---- Golden statistics: the search is part of the product.

struct Golden {
    const char* name;
    kt::Formula formula;
    lbool answer;
    uint64_t conflicts, decisions, propagations;
};

TEST(Golden, HandDerivedTwoVariableContradiction) {
    // (x1|x2) (x1|-x2) (-x1|x2) (-x1|-x2).  The saved phase makes the first
    // decision -x1 (1 decision); it propagates x2 from the first clause and
    // finds the second in conflict (1 propagated literal).  Analysis learns
    // the unit x1, asserted at level 0; propagating it (2nd literal) forces
    // x2 and finds the fourth clause in conflict at level 0: 2 conflicts.
    // The first conflict lowered the step size to 0.4 - 1e-6 before the
    // backjump paid both variables (which took part in it) the reward 1.
    kt::Formula f{2, {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}};
    Solver s;
    kt::load(s, f);
    ASSERT_EQ(kt::solve(s), value_false);
    EXPECT_EQ(s.conflicts, 2u);
    EXPECT_EQ(s.decisions, 1u);
    EXPECT_EQ(s.propagations, 2u);
    EXPECT_EQ(s.starts, 1u);
    // Both variables took part in the only analysed conflict: reward 1 each.
    EXPECT_EQ(s.activity[0], 0.4 - 0.000001);
    EXPECT_EQ(s.activity[1], 0.4 - 0.000001);
}

TEST(Golden, RecordedStatistics) {
    // These figures were recorded once from the search as built, not derived
    // by hand: any change to them means the search itself changed.
    kt::Rng r1(1), r2(2), r3(3);
    std::vector<Golden> cases = {
        {"pigeonhole 7 into 6", kt::pigeonhole(7, 6), value_false, 1028, 1209, 12902},
        {"3-SAT 100 vars", kt::random_ksat(r1, 100, 426, 3), value_true, 272, 354, 6668},
        {"3-SAT 150 vars", kt::random_ksat(r2, 150, 640, 3), value_true, 2008, 2421, 60979},
        {"5-SAT 40 vars", kt::random_ksat(r3, 40, 840, 5), value_true, 4145, 4666, 36733},
    };
    for (const Golden& g : cases) {
        Solver s;
        kt::load(s, g.formula);
        EXPECT_EQ(kt::solve(s), g.answer) << g.name;
        EXPECT_EQ(s.conflicts, g.conflicts) << g.name;
        EXPECT_EQ(s.decisions, g.decisions) << g.name;
        EXPECT_EQ(s.propagations, g.propagations) << g.name;
    }
}
