// The engine's operations one at a time, on hand-built states: the edge cases
// where a slip would corrupt the search without changing most answers.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>

#include "tests/support/formulas.h"

using namespace Kestrix;

namespace {

Lit L(int dimacs) { return kt::to_lit(dimacs); }

vec<Lit>& lits(vec<Lit>& out, std::initializer_list<int> ls) {
    out.clear();
    for (int l : ls) out.push(L(l));
    return out;
}

// Stores and watches a clause directly, bypassing level-0 normalisation.
ClauseRef store(Solver& s, std::initializer_list<int> ls, bool learnt = false, int lbd = 0) {
    vec<Lit> ps;
    lits(ps, ls);
    ClauseRef cr = s.arena.alloc_clause(ps, learnt);
    (learnt ? s.learnts : s.clauses).push(cr);
    s.attachClause(cr);
    if (learnt) s.arena[cr].set_lbd(lbd);
    return cr;
}

void decide(Solver& s, int dimacs) {
    s.level_begin.push(s.num_assigns());
    s.uncheckedEnqueue(L(dimacs));
}

Solver& with_vars(Solver& s, int n) {
    for (int i = 0; i < n; i++) s.newVar(true, true);
    return s;
}

// Runs f with standard output captured and returns what it printed.
template <class F>
std::string capture_stdout(F f) {
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace

// ---- State and the generator

// (That the settings equal the option values is checked with the option table.)
TEST(State, FreshSolver) {
    Solver s;
    EXPECT_EQ(s.num_vars(), 0);
    EXPECT_EQ(s.num_clauses(), 0);
    EXPECT_EQ(s.decision_level(), 0);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.arena.capacity(), 1114192u);
    EXPECT_EQ(s.arena.size(), 0u);
    EXPECT_EQ(s.arena.wasted(), 0u);
    EXPECT_EQ(s.verbosity, 0);
    EXPECT_EQ(s.simplify_assigns, -1);
    EXPECT_EQ(s.conflict_budget, -1);
    EXPECT_EQ(s.propagation_budget, -1);
    EXPECT_FALSE(s.interrupt_requested);
}

TEST(State, GeneratorDefaultSequence) {
    double seed = 91648253;
    EXPECT_EQ(Solver::random_fraction(seed), 825355524.0 / 2147483647.0);
    EXPECT_EQ(seed, 825355524.0);
}

// Seeds at or above the modulus still have a defined plain step as long as
// the quotient fits in 32 bits; they follow it unchanged.
TEST(State, GeneratorLargeSeedsInTheDefinedBand) {
    double seed = 2147483647.0;
    EXPECT_EQ(Solver::random_fraction(seed), 0.0);
    EXPECT_EQ(seed, 0.0);
    seed = 1e10;
    EXPECT_EQ(Solver::random_fraction(seed), 2034880572.0 / 2147483647.0);
    EXPECT_EQ(seed, 2034880572.0);
}

TEST(State, GeneratorSurvivesAnySeed) {
    const double seeds[] = {0, -1, -91648253, -1e300, 1e300, 2147483647.0, 4.5e9, 0.5,
                            INFINITY, -INFINITY, NAN, 1e-300};
    for (double start : seeds) {
        double seed = start;
        double first = Solver::random_fraction(seed);
        bool varied = false;
        for (int i = 0; i < 1000; i++) {
            double r = Solver::random_fraction(seed);
            ASSERT_TRUE(r >= 0 && r < 1) << "seed " << start << " gave " << r;
            varied |= r != first;
        }
        EXPECT_TRUE(varied) << "seed " << start << " is stuck";
    }
}

// ---- Variables

TEST(Variables, EveryArrayGrowsTogether) {
    Solver s;
    for (int i = 0; i < 7; i++) EXPECT_EQ(s.newVar(true, true), i);
    EXPECT_EQ(s.num_vars(), 7);
    EXPECT_EQ(s.decision_var_count, 7u);
    EXPECT_EQ(s.watches.lists.size(), 14);
    EXPECT_EQ(s.watches.dirty.size(), 14);
    EXPECT_GE(s.trail.capacity(), 7);
    for (int n : {s.assigns.size(), s.activity.size(), s.seen.size(), s.polarity.size(), s.level_stamp.size(),
                  s.assigned_at.size(), s.unassigned_at.size(), s.reward_sum.size(), s.reward_count.size()})
        EXPECT_EQ(n, 7);
    EXPECT_EQ(s.order_heap[0], 0);  // equal scores keep creation order
}

TEST(Variables, RandomInitialScores) {
    Solver s;
    s.rnd_init = true;
    with_vars(s, 2);
    EXPECT_EQ(s.activity[0], 0.38433611597136413 * 0.00001);
    EXPECT_EQ(s.activity[1], 0.7966325379892404 * 0.00001);
}

TEST(Variables, PhaseAndDecisionFlags) {
    for (bool phase : {true, false}) {
        Solver s;
        s.newVar(phase, true);
        ASSERT_EQ(kt::solve(s), value_true);
        EXPECT_TRUE(s.model[0] == (phase ? value_false : value_true));
    }
    Solver s;
    s.newVar(true, false);
    EXPECT_FALSE(s.order_heap.contains(0));
    EXPECT_EQ(s.decision_var_count, 0u);
    ASSERT_EQ(kt::solve(s), value_true);
    EXPECT_TRUE(s.model[0] == value_undef);  // never decided
}

// ---- Clause addition

TEST(Clauses, NormalisationAtLevelZero) {
    Solver s;
    with_vars(s, 4);
    vec<Lit> ps;
    EXPECT_TRUE(s.addClause_(lits(ps, {1, -1})));  // tautology
    EXPECT_EQ(s.num_clauses(), 0);
    EXPECT_TRUE(s.addClause_(lits(ps, {2, 1, 2})));  // repeated literal
    ASSERT_EQ(s.num_clauses(), 1);
    EXPECT_EQ(s.arena[s.clauses[0]].size(), 2);
    EXPECT_EQ(s.problem_literals, 2u);

    EXPECT_TRUE(s.addClause_(lits(ps, {3})));  // unit, assigned and propagated
    EXPECT_TRUE(s.lit_value(L(3)) == value_true);
    EXPECT_EQ(s.reason(2), no_clause);
    EXPECT_TRUE(s.addClause_(lits(ps, {3, 4})));  // satisfied: not stored
    EXPECT_TRUE(s.addClause_(lits(ps, {-3, 4, 1})));  // false literal dropped
    ASSERT_EQ(s.num_clauses(), 2);
    EXPECT_EQ(s.arena[s.clauses[1]].size(), 2);

    EXPECT_FALSE(s.addClause_(lits(ps, {-3})));  // all literals false
    EXPECT_FALSE(s.ok);
    EXPECT_FALSE(s.addClause_(lits(ps, {1, 2, 4})));
    EXPECT_EQ(s.num_clauses(), 2);
}

TEST(Clauses, StrictDetachRestoresTheWatchLists) {
    Solver s;
    with_vars(s, 3);
    store(s, {1, 2});
    store(s, {-1, 3});
    ClauseRef cr = store(s, {1, -3, 2});
    vec<Lit> ps;
    auto snapshot = [&s]() {
        std::vector<std::vector<ClauseRef>> w;
        for (int i = 0; i < s.watches.lists.size(); i++) {
            w.emplace_back();
            for (int j = 0; j < s.watches.lists[i].size(); j++) w.back().push_back(s.watches.lists[i][j].clause);
        }
        return w;
    };
    s.detachClause(cr, true);
    auto without = snapshot();
    uint64_t literals = s.problem_literals;
    s.attachClause(cr);
    s.detachClause(cr, true);
    EXPECT_EQ(snapshot(), without);
    EXPECT_EQ(s.problem_literals, literals);
}

TEST(Clauses, RemovingALevelZeroReasonKeepsTheAssignment) {
    Solver s;
    with_vars(s, 2);
    vec<Lit> ps;
    s.addClause_(lits(ps, {1, 2}));
    s.addClause_(lits(ps, {-1}));
    ASSERT_TRUE(s.lit_value(L(2)) == value_true);
    ClauseRef cr = s.clauses[0];
    ASSERT_EQ(s.reason(1), cr);
    s.removeClause(cr);
    EXPECT_EQ(s.reason(1), no_clause);
    EXPECT_TRUE(s.lit_value(L(2)) == value_true);
    EXPECT_EQ(s.arena[cr].mark(), 1u);
    EXPECT_EQ(s.arena.wasted(), 3u);
}

// ---- Propagation

TEST(Propagation, ConflictStopsAndKeepsTheRemainingWatchers) {
    Solver s;
    with_vars(s, 4);
    ClauseRef a = store(s, {1, 2});
    ClauseRef b = store(s, {1, -2});
    ClauseRef c = store(s, {1, 3, 4});
    decide(s, -1);
    ClauseRef confl = s.propagate();
    EXPECT_EQ(confl, b);
    EXPECT_EQ(s.reason(1), a);
    EXPECT_EQ(s.prop_head, s.num_assigns());
    EXPECT_EQ(s.propagations, 1u);
    // The list of -x1 holds the clauses watching x1: a and b stayed, and the
    // watcher of c after the conflict was left in place, in order.
    vec<Solver::Watcher>& ws = s.watches[L(-1)];
    ASSERT_EQ(ws.size(), 3);
    EXPECT_EQ(ws[0].clause, a);
    EXPECT_EQ(ws[1].clause, b);
    EXPECT_EQ(ws[2].clause, c);
}

TEST(Propagation, TrueBlockerSkipsTheClause) {
    Solver s;
    with_vars(s, 3);
    ClauseRef cr = store(s, {1, 2, 3});
    s.watches[L(-1)][0].blocker = L(3);  // watcher of x1, blocker x3
    decide(s, 3);
    decide(s, -2);
    decide(s, -1);
    EXPECT_EQ(s.propagate(), no_clause);
    EXPECT_EQ(s.watches[L(-1)][0].clause, cr);
    EXPECT_EQ(s.arena[cr][0], L(1));  // the clause was not touched
}

TEST(Propagation, IdleDecayOnAssignment) {
    Solver s;
    with_vars(s, 2);
    s.activity[0] = 1.0;
    s.activity[1] = 0.95;
    s.order_heap.move_up(0);
    s.order_heap.move_up(1);
    ASSERT_EQ(s.order_heap[0], 0);

    s.conflicts = 2;  // two conflicts since x1 was unassigned at 0
    s.uncheckedEnqueue(L(1));
    EXPECT_EQ(s.activity[0], pow(0.95, 2));
    EXPECT_EQ(s.order_heap[0], 1);  // x1 moved below x2
    EXPECT_EQ(s.assigned_at[0], 2u);
    EXPECT_EQ(s.unassigned_at[0], 0u);
    EXPECT_EQ(s.participated[0], 0u);

    // The exponent is the gap truncated to 32 bits: 2^32 + 3 decays as 3.
    s.activity[1] = 1.0;
    s.conflicts = (1ull << 32) + 3;
    s.uncheckedEnqueue(L(2));
    EXPECT_EQ(s.activity[1], pow(0.95, 3));

    // No conflict since the last unassignment: the score stays.
    Solver t;
    with_vars(t, 1);
    t.activity[0] = 0.5;
    t.uncheckedEnqueue(L(1));
    EXPECT_EQ(t.activity[0], 0.5);
}

// ---- Conflict analysis

// x1 decided at level 1, x2 at level 2, x3 false at level 0; the conflict
// clause (-x1 | -x2 | x3) has one literal of the current level.
struct AnalysisFixture : ::testing::Test {
    Solver s;
    void SetUp() override {
        with_vars(s, 4);
        vec<Lit> ps;
        s.addClause_(lits(ps, {-3}));
        decide(s, 1);
        decide(s, 2);
    }
};

TEST_F(AnalysisFixture, CurrentLevelLiteralFirstAndLevelZeroDropped) {
    ClauseRef cr = store(s, {-1, -2, 3}, true, 5);
    vec<Lit> learnt;
    int bt = -1;
    s.analyze(cr, learnt, bt);
    ASSERT_EQ(learnt.size(), 2);
    EXPECT_EQ(learnt[0], L(-2));
    EXPECT_EQ(learnt[1], L(-1));
    EXPECT_EQ(bt, 1);
    EXPECT_EQ(s.participated[0], 1u);
    EXPECT_EQ(s.participated[1], 1u);
    EXPECT_EQ(s.participated[2], 0u);  // level 0 takes no part
    EXPECT_EQ(s.arena[cr].lbd(), 3);   // levels 2, 1 and 0
    for (int v = 0; v < 4; v++) EXPECT_EQ(s.seen[v], 0);
}

TEST_F(AnalysisFixture, SmallLbdIsKept) {
    ClauseRef cr = store(s, {-1, -2, 3}, true, 2);
    vec<Lit> learnt;
    int bt;
    s.analyze(cr, learnt, bt);
    EXPECT_EQ(s.arena[cr].lbd(), 2);
}

TEST(Analysis, EarliestLiteralOfTheHighestLevelGoesSecond) {
    Solver s;
    with_vars(s, 4);
    decide(s, 1);
    decide(s, 2);
    decide(s, 4);
    s.vardata[0].level = 2;  // x1 and x2 now share the highest lower level
    ClauseRef cr = store(s, {-2, -1, -4});
    vec<Lit> learnt;
    int bt;
    s.ccmin_mode = 0;
    s.analyze(cr, learnt, bt);
    ASSERT_EQ(learnt.size(), 3);
    EXPECT_EQ(learnt[0], L(-4));
    EXPECT_EQ(learnt[1], L(-2));  // the earlier of the two level-2 literals
    EXPECT_EQ(bt, 2);
}

TEST(Analysis, FinalConflictInTermsOfAssumptions) {
    Solver s;
    with_vars(s, 3);
    ClauseRef cr = store(s, {-1, 2});
    decide(s, 1);  // assumption x1
    ASSERT_EQ(s.propagate(), no_clause);
    ASSERT_EQ(s.reason(1), cr);
    vec<Lit> out;
    s.analyzeFinal(L(2), out);  // assumption -x2 found false
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], L(2));
    EXPECT_EQ(out[1], L(-1));
    for (int v = 0; v < 3; v++) EXPECT_EQ(s.seen[v], 0);
}

// ---- Branching

TEST(Branching, RewardsOnUnassignment) {
    Solver s;
    with_vars(s, 3);
    s.activity[0] = s.activity[1] = s.activity[2] = 0.5;
    decide(s, 1);
    decide(s, -2);
    decide(s, 3);
    s.conflicts = 4;
    s.participated[0] = 4;        // took part in every conflict
    s.almost_participated[1] = 1;  // almost, once in four
    s.assigned_at[2] = 4;         // assigned after the last conflict
    double step = s.step_size;
    s.cancelUntil(0);
    EXPECT_EQ(s.activity[0], step * 1.0 + (1.0 - step) * 0.5);
    EXPECT_EQ(s.activity[1], step * 0.25 + (1.0 - step) * 0.5);
    EXPECT_EQ(s.activity[2], 0.5);
    EXPECT_EQ(s.reward_count[0], 1);
    EXPECT_EQ(s.reward_count[2], 0);
    EXPECT_EQ((double)s.reward_sum[0], 1.0);
    EXPECT_EQ((double)s.reward_sum[1], 0.0);  // only real participation is summed
    for (int v = 0; v < 3; v++) {
        EXPECT_EQ(s.unassigned_at[v], 4u);
        EXPECT_TRUE(s.order_heap.contains(v));
    }
    EXPECT_EQ(s.order_heap[0], 0);
    EXPECT_EQ(s.polarity[1], 1);  // full phase saving: -x2 saved
    EXPECT_EQ(s.polarity[0], 0);
}

TEST(Branching, LimitedAndNoPhaseSaving) {
    for (int mode : {0, 1}) {
        Solver s;
        s.phase_saving = mode;
        with_vars(s, 4);
        decide(s, 1);
        s.uncheckedEnqueue(L(2));  // implied at level 1
        decide(s, 3);
        s.uncheckedEnqueue(L(4));  // implied at level 2
        s.cancelUntil(0);
        // Initial phase 1 everywhere; only a saved positive literal changes it.
        EXPECT_EQ(s.polarity[0], 1) << mode;
        EXPECT_EQ(s.polarity[1], 1) << mode;
        EXPECT_EQ(s.polarity[2], 1) << mode;
        EXPECT_EQ(s.polarity[3], mode == 1 ? 0 : 1) << mode;
    }
}

TEST(Branching, CancelAtOrAboveTheLevelChangesNothing) {
    Solver s;
    with_vars(s, 2);
    decide(s, 1);
    s.prop_head = 0;
    s.cancelUntil(1);
    s.cancelUntil(5);
    EXPECT_EQ(s.num_assigns(), 1);
    EXPECT_EQ(s.prop_head, 0);
}

TEST(Branching, PickOnEmptyHeapDrawsOnce) {
    Solver s;
    double seed = s.rnd_seed;
    EXPECT_EQ(s.pickBranchLit(), no_lit);
    Solver::random_fraction(seed);
    EXPECT_EQ(s.rnd_seed, seed);
}

TEST(Branching, IdleAssignedRootIsSettledAndSkipped) {
    Solver s;
    with_vars(s, 2);
    s.activity[0] = 1.0;
    s.activity[1] = 0.1;
    s.order_heap.move_up(0);
    decide(s, 1);  // x1 assigned, still at the root of the lazy heap
    s.conflicts = 1;
    Lit p = s.pickBranchLit();
    EXPECT_EQ(p, L(-2));
    EXPECT_EQ(s.activity[0], 0.95);
    EXPECT_EQ(s.unassigned_at[0], 1u);
    EXPECT_FALSE(s.order_heap.contains(0));
}

TEST(Branching, RebuildKeepsOnlyUnassignedDecisionVariables) {
    Solver s;
    with_vars(s, 3);
    s.newVar(true, false);
    vec<Lit> ps;
    s.addClause_(lits(ps, {2}));
    s.rebuildOrderHeap();
    EXPECT_EQ(s.order_heap.size(), 2);
    EXPECT_TRUE(s.order_heap.contains(0));
    EXPECT_FALSE(s.order_heap.contains(1));
    EXPECT_FALSE(s.order_heap.contains(3));
    s.addClause_(lits(ps, {1}));
    s.addClause_(lits(ps, {3}));
    s.rebuildOrderHeap();
    EXPECT_TRUE(s.order_heap.empty());
}

// ---- Search driver

TEST(Driver, LubySequence) {
    const double expected[] = {1, 1, 2, 1, 1, 2, 4, 1, 1, 2, 1, 1, 2, 4, 8, 1};
    for (int i = 0; i < 16; i++) EXPECT_EQ(Solver::luby_factor(2, i), expected[i]) << i;
}

TEST(Driver, LubyAtTheEndsOfTheIndexRange) {
    EXPECT_EQ(Solver::luby_factor(2, 2147483646), 1073741824.0);
    EXPECT_EQ(Solver::luby_factor(2, 2147483647), 1.0);
    EXPECT_EQ(Solver::luby_factor(2, -1), 1.0);
}

TEST(Driver, ProgressEstimate) {
    Solver s;
    EXPECT_EQ(s.progressEstimate(), 0.0);  // no variables: a number, not 0/0
    with_vars(s, 4);
    vec<Lit> ps;
    s.addClause_(lits(ps, {1}));
    EXPECT_EQ(s.progressEstimate(), 0.25);
    decide(s, 2);
    EXPECT_EQ(s.progressEstimate(), 0.3125);
}

TEST(Driver, EmptyProblemIsSatisfiable) {
    Solver s;
    EXPECT_EQ(kt::solve(s), value_true);
    EXPECT_EQ(s.model.size(), 0);
    EXPECT_EQ(s.starts, 1u);
}

TEST(Driver, ProgressRowsAndBanner) {
    std::string quiet = capture_stdout([] {
        Solver s;
        kt::load(s, kt::pigeonhole(7, 6));
        kt::solve(s);
    });
    EXPECT_EQ(quiet, "");

    std::string out = capture_stdout([] {
        Solver s;
        s.verbosity = 1;
        kt::load(s, kt::pigeonhole(7, 6));
        kt::solve(s);
    });
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(out.rfind("LBD Based Clause Deletion : 1\nRapid Deletion : 1\nAlmost Conflict : 1\n"
                        "Anti Exploration : 1\n============================[ Search Statistics ]",
                        0),
              0u);
    // 1028 conflicts: rows after 100, 250, 475 and 812.
    size_t rows = 0;
    for (size_t at = out.find("\n|   "); at != std::string::npos; at = out.find("\n|   ", at + 1)) rows++;
    EXPECT_EQ(rows, 4u + 1u);  // the rows and the header's column line
    EXPECT_NE(out.find("|       100 |"), std::string::npos);
    EXPECT_NE(out.find("|       812 |"), std::string::npos);
}

TEST(Driver, CountdownFromZeroPrintsNoRows) {
    std::string out = capture_stdout([] {
        Solver s;
        s.verbosity = 1;
        s.progress_report_first = 0;
        kt::load(s, kt::pigeonhole(7, 6));
        kt::solve(s);
    });
    // Only the two column-header lines of the banner start with '|'.
    size_t bars = 0;
    for (size_t at = out.find("\n|"); at != std::string::npos; at = out.find("\n|", at + 1)) bars++;
    EXPECT_EQ(bars, 2u) << out;
}

TEST(Driver, ProgressRowWithoutLearntClausesPrintsNumbers) {
    // The first conflict of this formula learns a unit, so the row printed
    // after it has no learnt clause to average over.
    std::string out = capture_stdout([] {
        Solver s;
        s.verbosity = 1;
        s.progress_report_first = 1;
        kt::load(s, kt::Formula{2, {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}});
        kt::solve(s);
    });
    EXPECT_NE(out.find("|         1 |"), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
}

// ---- Reduction

TEST(Reduction, WorseHalfByLbdGoes) {
    Solver s;
    s.gc_frac = 100;  // keep the removed clauses in place to look at them
    with_vars(s, 6);
    ClauseRef c9 = store(s, {1, 2, 3}, true, 9);
    ClauseRef c3 = store(s, {2, 3, 4}, true, 3);
    ClauseRef c7 = store(s, {3, 4, 5}, true, 7);
    ClauseRef c2 = store(s, {4, 5, 6}, true, 2);
    ClauseRef c5 = store(s, {1, 5, 6}, true, 5);
    s.reduceDB();
    ASSERT_EQ(s.num_learnts(), 3);
    EXPECT_EQ(s.learnts[0], c5);
    EXPECT_EQ(s.learnts[1], c3);
    EXPECT_EQ(s.learnts[2], c2);
    EXPECT_EQ(s.arena[c9].mark(), 1u);
    EXPECT_EQ(s.arena[c7].mark(), 1u);
}

TEST(Reduction, LockedAndLowLbdClausesStay) {
    Solver s;
    with_vars(s, 6);
    ClauseRef locked = store(s, {1, 2, 3}, true, 9);
    store(s, {2, 3, 4}, true, 1);
    store(s, {3, 4, 5}, true, 8);
    store(s, {4, 5, 6}, true, 2);
    decide(s, -2);
    decide(s, -3);
    ASSERT_EQ(s.propagate(), no_clause);
    ASSERT_EQ(s.reason(0), locked);
    s.reduceDB();
    // Half is 2: the locked LBD-9 clause and the LBD-8 clause lead; only
    // the LBD-8 one goes, and nothing is removed in the locked one's place.
    ASSERT_EQ(s.num_learnts(), 3);
    EXPECT_EQ(s.learnts[0], locked);
    EXPECT_EQ(s.arena[s.learnts[1]].lbd(), 2);
    EXPECT_EQ(s.arena[s.learnts[2]].lbd(), 1);

    Solver one;
    with_vars(one, 3);
    store(one, {1, 2, 3}, true, 9);
    one.reduceDB();
    EXPECT_EQ(one.num_learnts(), 1);
}

// ---- Simplification

TEST(Simplification, RemovesSatisfiedClausesOnlyWhenDue) {
    Solver s;
    s.gc_frac = 100;
    with_vars(s, 4);
    vec<Lit> ps;
    s.addClause_(lits(ps, {1, 2}));
    s.addClause_(lits(ps, {-1, 3, 4}));
    ClauseRef learnt = store(s, {2, 3}, true, 2);
    ASSERT_TRUE(s.simplify());  // first call: full work
    EXPECT_EQ(s.num_clauses(), 2);
    EXPECT_EQ(s.order_heap.size(), 4);

    s.addClause_(lits(ps, {2}));  // satisfies the first problem and the learnt clause
    EXPECT_GT(s.simplify_props, 0);
    ASSERT_TRUE(s.simplify());  // not enough propagation since the last run
    EXPECT_EQ(s.num_clauses(), 2);

    s.simplify_props = 0;
    ASSERT_TRUE(s.simplify());
    EXPECT_EQ(s.num_clauses(), 1);
    EXPECT_EQ(s.num_learnts(), 0);
    EXPECT_EQ(s.arena[learnt].mark(), 1u);
    EXPECT_EQ(s.order_heap.size(), 3);
    EXPECT_FALSE(s.order_heap.contains(1));
    EXPECT_EQ(s.simplify_props, 3);  // the literals still attached
    EXPECT_EQ(s.arena[s.clauses[0]].size(), 3);  // false literals are not removed
}

TEST(Simplification, KeepsProblemClausesWhenAsked) {
    Solver s;
    s.remove_satisfied = false;
    with_vars(s, 3);
    vec<Lit> ps;
    s.addClause_(lits(ps, {1, 2}));
    store(s, {1, 3}, true, 2);
    s.addClause_(lits(ps, {1}));
    ASSERT_TRUE(s.simplify());
    EXPECT_EQ(s.num_clauses(), 1);
    EXPECT_EQ(s.num_learnts(), 0);
}

TEST(Simplification, LevelZeroConflict) {
    Solver s;
    with_vars(s, 2);
    store(s, {1, 2});
    s.uncheckedEnqueue(L(-1));
    s.uncheckedEnqueue(L(-2));
    EXPECT_FALSE(s.simplify());
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.num_clauses(), 1);
    EXPECT_FALSE(s.simplify());
}

// ---- Collection

TEST(Collection, TriggerIsStrictlyAboveTheFraction) {
    Solver s;
    s.arena.size_ = 1000;
    s.arena.wasted_ = 200;
    EXPECT_FALSE(s.collection_due());
    s.arena.wasted_ = 201;
    EXPECT_TRUE(s.collection_due());
    s.arena.size_ = s.arena.wasted_ = 0;
}

TEST(Collection, EveryReferenceFollowsItsClause) {
    Solver s;
    with_vars(s, 5);
    ClauseRef dead = store(s, {1, 2, 3});
    ClauseRef reason = store(s, {-1, 4, 5});
    ClauseRef learnt = store(s, {2, 3, 4, 5}, true, 4);
    s.removeClause(dead);
    s.clauses[0] = s.clauses[1];
    s.clauses.shrink_by(1);
    decide(s, 1);
    decide(s, -5);
    ASSERT_EQ(s.propagate(), no_clause);
    ASSERT_EQ(s.reason(3), reason);

    uint32_t live = s.arena.size() - s.arena.wasted();
    s.garbageCollect();
    EXPECT_EQ(s.arena.wasted(), 0u);
    EXPECT_EQ(s.arena.size(), live);
    ClauseRef r = s.clauses[0];
    EXPECT_EQ(s.reason(3), r);  // reason and both watchers name one copy
    int watchers = 0;
    for (int i = 0; i < s.watches.lists.size(); i++)
        for (int j = 0; j < s.watches.lists[i].size(); j++) watchers += s.watches.lists[i][j].clause == r;
    EXPECT_EQ(watchers, 2);
    const Clause& c = s.arena[r];
    ASSERT_EQ(c.size(), 3);
    EXPECT_FALSE(c.learnt());
    const Clause& l = s.arena[s.learnts[0]];
    EXPECT_TRUE(l.learnt());
    EXPECT_EQ(l.size(), 4);
    EXPECT_EQ(l.lbd(), 4);
    (void)learnt;
}

TEST(Collection, NothingLiveLeavesNoStorage) {
    Solver s;
    with_vars(s, 3);
    ClauseRef cr = store(s, {1, 2, 3});
    s.removeClause(cr);
    s.clauses.clear();
    s.garbageCollect();
    EXPECT_EQ(s.arena.capacity(), 0u);
    EXPECT_EQ(s.arena.memory, nullptr);
    store(s, {1, 2});
    EXPECT_EQ(s.arena.capacity(), 4u);
}
