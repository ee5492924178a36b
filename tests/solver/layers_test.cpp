// The engine's side of its layers: the operations a layer may use, the
// order of the schedule whatever the order of attachment, stop requests
// against the caller's interrupt, and the consistency check, which finds
// each kind of broken state a layer could leave behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/formulas.h"

using namespace Kestrix;

namespace {

Lit L(int dimacs) { return kt::to_lit(dimacs); }

// Three variables, clauses (1 2 3) and (-1 2), variable 3 fixed true at
// level 0 and variable 1 decided true at level 1, propagation complete.
void small_state(Solver& s) {
    for (int i = 0; i < 3; i++) s.newVar(true, true);
    vec<Lit> ps;
    ps.push(L(1));
    ps.push(L(2));
    ps.push(L(-3));
    ASSERT_TRUE(s.addClause_(ps));
    ps.clear();
    ps.push(L(-1));
    ps.push(L(2));
    ASSERT_TRUE(s.addClause_(ps));
    ps.clear();
    ps.push(L(3));
    ASSERT_TRUE(s.addClause_(ps));
    s.level_begin.push(s.num_assigns());
    s.uncheckedEnqueue(L(1));
    ASSERT_EQ(s.propagate(), no_clause);
    ASSERT_EQ(s.num_assigns(), 3);
}

TEST(Consistency, HoldsOnAFreshAndOnAWorkingSolver) {
    Solver empty;
    EXPECT_EQ(empty.inconsistency(), "");
    Solver s;
    small_state(s);
    EXPECT_EQ(s.inconsistency(), "");
}

// Each breakage on its own, and the words that name it.
TEST(Consistency, FindsEachBrokenInvariant) {
    struct Case {
        const char* what;
        std::function<void(Solver&)> breakage;
        const char* found;
    };
    const Case cases[] = {
        {"count", [](Solver& s) { s.decision_var_count++; }, "decision_var_count is 4 for 3"},
        {"flag without the heap",
         [](Solver& s) {
             s.cancelUntil(0);
             s.order_heap.build(vec<int>());
         },
         "missing from the decision order"},
        {"heap order",
         [](Solver& s) {
             s.cancelUntil(0);
             s.activity[s.order_heap[s.order_heap.size() - 1]] = 1.0;
         },
         "decision order out of order"},
        {"level", [](Solver& s) { s.vardata[0].level = 0; }, "has level 0 on level 1"},
        {"trail", [](Solver& s) { s.assigns[0] = value_undef; }, "variables assigned"},
        {"reason",
         [](Solver& s) { s.vardata[1].reason = s.clauses[0]; },
         "does not start with its literal"},
        {"scratch", [](Solver& s) { s.seen[2] = 1; }, "scratch mark"},
        {"watch",
         [](Solver& s) { s.watches[negate(s.arena[s.clauses[0]][0])].clear(); },
         "not watched by both"},
        {"literal count", [](Solver& s) { s.problem_literals++; }, "literal counts"},
        {"missed propagation",
         [](Solver& s) {
             s.cancelUntil(0);
             s.level_begin.push(s.num_assigns());
             s.uncheckedEnqueue(L(1));  // (-1 2) unit, not propagated
             s.prop_head = s.trail.size();
         },
         "a unit clause after complete propagation"},
    };
    for (const Case& c : cases) {
        Solver s;
        small_state(s);
        c.breakage(s);
        std::string why = s.inconsistency();
        EXPECT_NE(why.find(c.found), std::string::npos) << c.what << ": " << why;
    }
}

// Whole solves leave a consistent engine, on satisfiable and unsatisfiable
// formulas, with reductions and collections on the way.
TEST(Consistency, HoldsAfterSolves) {
    kt::Rng rng(21);
    for (int t = 0; t < 40; t++) {
        kt::Formula f = kt::random_ksat(rng, 60, 255 + rng.below(20), 3);
        Solver s;
        kt::load(s, f);
        if (!s.simplify()) continue;
        s.solve_(nullptr);
        EXPECT_EQ(s.inconsistency(), "") << "formula " << t;
    }
}

// ---- Operations for layers

TEST(LayerOperations, DecisionFlagsKeepTheCountAndTheOrder) {
    Solver s;
    for (int i = 0; i < 4; i++) s.newVar(true, i != 3);
    EXPECT_EQ(s.decision_var_count, 3u);
    s.setDecision(1, false);
    s.setDecision(1, false);  // twice: counted once
    EXPECT_EQ(s.decision_var_count, 2u);
    EXPECT_FALSE(s.isDecision(1));
    s.setDecision(3, true);
    EXPECT_EQ(s.decision_var_count, 3u);
    EXPECT_TRUE(s.order_heap.contains(3));
    EXPECT_EQ(s.inconsistency(), "");
    // Decisions take every decision variable and no other.
    ASSERT_TRUE(s.simplify());
    ASSERT_EQ(s.solve_(nullptr), value_true);
    EXPECT_EQ(s.decisions, 4u);  // three variables, then none left
    s.rebuildOrderHeap();
    EXPECT_FALSE(s.order_heap.contains(1));
}

TEST(LayerOperations, SavedPhasesAreValues) {
    Solver s;
    s.newVar(true, true);   // polarity 1: decided false
    s.newVar(false, true);  // polarity 0: decided true
    EXPECT_FALSE(s.savedPhase(0));
    EXPECT_TRUE(s.savedPhase(1));
    EXPECT_EQ(s.polarity[0], polarity_negated);
    vec<char> values;
    s.savedPhases(values);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 1);
    values[0] = 1;
    values[1] = 0;
    s.setSavedPhases(values);
    ASSERT_EQ(s.solve_(nullptr), value_true);
    EXPECT_EQ(s.model[0], value_true);
    EXPECT_EQ(s.model[1], value_false);
}

TEST(LayerOperations, LearntLimitOnlyRises) {
    Solver s;
    s.learnt_limit = 3000;
    s.raiseLearntLimit(2500);
    EXPECT_EQ(s.learnt_limit, 3000);
    s.raiseLearntLimit(4000);
    EXPECT_EQ(s.learnt_limit, 4000);
}

TEST(LayerOperations, RemovingClausesKeepsTheRestInOrder) {
    Solver s;
    small_state(s);
    s.cancelUntil(0);
    vec<Lit> ps;
    ps.push(L(-2));
    ps.push(L(-1));
    ps.push(L(3));
    ASSERT_TRUE(s.addClause_(ps));  // satisfied at level 0: not stored
    ps.clear();
    ps.push(L(2));
    ps.push(L(-1));
    ASSERT_TRUE(s.addClause_(ps));
    ASSERT_EQ(s.num_clauses(), 3);
    ClauseRef last = s.clauses[2];
    EXPECT_EQ(s.removeClausesIf(s.clauses, [](const Clause&, int i) { return i < 2; }), 2);
    ASSERT_EQ(s.num_clauses(), 1);
    EXPECT_EQ(s.clauses[0], last);
    EXPECT_EQ(s.inconsistency(), "");
}

// ---- Stop requests and the caller's interrupt

TEST(Stops, EachReasonEndsTheSolveAndLeavesTheCallersFlagAlone) {
    struct Stopper : SearchHooks {
        Solver* s = nullptr;
        int mode = 0;  // 1: request, 2: terminate, 3: caller's interrupt
        uint64_t learnts = 0;
        void learnt(const vec<Lit>&, int) override {
            if (++learnts != 50) return;
            if (mode == 1) s->requestStop(StopReason::layer);
            if (mode == 3) s->interrupt_requested = true;
        }
        bool terminate() override { return mode == 2 && learnts >= 50; }
    };
    const kt::Formula f = kt::pigeonhole(7, 6);
    const StopReason expected[] = {StopReason::budget, StopReason::layer, StopReason::terminate,
                                   StopReason::interrupt};
    for (int mode = 0; mode < 4; mode++) {
        Solver s;
        kt::load(s, f);
        ASSERT_TRUE(s.simplify());
        Stopper h;
        h.s = &s;
        h.mode = mode;
        s.hooks = &h;
        if (mode == 0) s.conflict_budget = 50;
        EXPECT_EQ(s.solve_(nullptr), value_undef) << mode;
        EXPECT_EQ(s.stopReason(), expected[mode]) << mode;
        // Conflicts that follow each other without a decision may pass the
        // stop by a few.
        EXPECT_LE(s.conflicts, 60u) << mode;
        EXPECT_EQ((bool)s.interrupt_requested, mode == 3) << mode;
        EXPECT_EQ(s.within_budget(), mode != 3 && mode != 0) << mode;
        // The next solve starts without the stop of the last one.
        s.hooks = nullptr;
        s.interrupt_requested = false;
        s.conflict_budget = -1;
        EXPECT_EQ(s.solve_(nullptr), value_false) << mode;
        EXPECT_EQ(s.stopReason(), StopReason::none) << mode;
    }
}

TEST(Stops, StoppingReadsTheRequestAndTheCallersInterrupt) {
    Solver s;
    EXPECT_FALSE(s.stopping());
    s.interrupt_requested = true;
    EXPECT_TRUE(s.stopping());
    s.interrupt_requested = false;
    s.requestStop(StopReason::proof);
    s.requestStop(StopReason::layer);  // the first reason stands
    EXPECT_TRUE(s.stopping());
    EXPECT_EQ(s.stopReason(), StopReason::proof);
    EXPECT_FALSE(s.interrupt_requested);
}

// ---- The schedule

// Records the order in which the engine runs its layers and hooks.
struct Recorder : SearchHooks {
    std::vector<std::string> log;
    void restarted(Solver&) override { log.push_back("hooks"); }
};

struct Logged : ScheduledLayer {
    Recorder& r;
    std::string name;
    int every;  // due at every `every`-th restart
    int seen = 0;
    Logged(Recorder& rec, const char* n, int e) : r(rec), name(n), every(e) {}
    bool due(const Solver& s) override {
        EXPECT_EQ(s.decision_level(), 0);
        EXPECT_TRUE(s.within_budget());
        return ++seen % every == 0;
    }
    void run(Solver& s) override {
        r.log.push_back(name);
        s.setSavedPhase(0, !s.savedPhase(0));
    }
};

TEST(Schedule, TheEngineOrdersItsLayersWhateverTheAttachOrder) {
    const kt::Formula f = kt::pigeonhole(7, 6);
    std::vector<std::string> first;
    for (int order = 0; order < 2; order++) {
        Solver s;
        kt::load(s, f);
        ASSERT_TRUE(s.simplify());
        s.rfirst = 10;
        Recorder r;
        s.hooks = &r;
        Logged in(r, "inprocess", 3), floor(r, "floor", 1), rephase(r, "rephase", 2), walk(r, "walk", 4);
        if (order == 0) {
            s.attachLayer(LayerSlot::inprocess, &in);
            s.attachLayer(LayerSlot::learnt_floor, &floor);
            s.attachLayer(LayerSlot::rephase, &rephase);
            s.attachLayer(LayerSlot::walk, &walk);
        } else {
            s.attachLayer(LayerSlot::walk, &walk);
            s.attachLayer(LayerSlot::rephase, &rephase);
            s.attachLayer(LayerSlot::learnt_floor, &floor);
            s.attachLayer(LayerSlot::inprocess, &in);
        }
        EXPECT_EQ(s.solve_(nullptr), value_false);
        ASSERT_GT(s.starts, 12u);
        // At every restart: the hooks, then the layers that are due, in the
        // order of their slots.
        const char* const slots[] = {"inprocess", "floor", "rephase", "walk"};
        int restart = 0;
        size_t at = 0;
        while (at < r.log.size()) {
            ASSERT_EQ(r.log[at++], "hooks");
            restart++;
            int due[] = {restart % 3 == 0, 1, restart % 2 == 0, restart % 4 == 0};
            for (int k = 0; k < 4; k++)
                if (due[k]) {
                    ASSERT_LT(at, r.log.size());
                    EXPECT_EQ(r.log[at++], slots[k]) << "restart " << restart;
                }
        }
        EXPECT_EQ((uint64_t)restart, s.starts - 1);
        if (order == 0)
            first = r.log;
        else
            EXPECT_EQ(r.log, first);
    }
}

// Layers that are never due change nothing: the engine takes its own steps.
TEST(Schedule, LayersThatAreNotDueLeaveTheSearchAsItWas) {
    struct Never : ScheduledLayer {
        bool due(const Solver&) override { return false; }
        void run(Solver&) override { ADD_FAILURE() << "ran"; }
    };
    kt::Rng rng(8);
    for (int t = 0; t < 5; t++) {
        kt::Formula f = kt::random_ksat(rng, 120, 510, 3);
        Solver plain, layered;
        Never never[layer_slot_count];
        for (int k = 0; k < layer_slot_count; k++) layered.attachLayer((LayerSlot)k, &never[k]);
        kt::load(plain, f);
        kt::load(layered, f);
        lbool a = plain.simplify() ? plain.solve_(nullptr) : value_false;
        lbool b = layered.simplify() ? layered.solve_(nullptr) : value_false;
        EXPECT_EQ(a, b);
        EXPECT_EQ(plain.conflicts, layered.conflicts);
        EXPECT_EQ(plain.decisions, layered.decisions);
        EXPECT_EQ(plain.propagations, layered.propagations);
        EXPECT_EQ(plain.starts, layered.starts);
    }
}

// A layer that finds the formula unsatisfiable ends the solve with false.
TEST(Schedule, ALayerThatEmptiesTheFormulaEndsTheSolve) {
    struct Contradiction : ScheduledLayer {
        bool due(const Solver&) override { return true; }
        void run(Solver& s) override {
            vec<Lit> ps;
            s.addClause_(ps);
        }
    } contradiction;
    Solver s;
    kt::load(s, kt::pigeonhole(7, 6));
    ASSERT_TRUE(s.simplify());
    s.attachLayer(LayerSlot::rephase, &contradiction);
    EXPECT_EQ(s.solve_(nullptr), value_false);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.starts, 1u);
    s.detachLayer(LayerSlot::rephase);
    EXPECT_EQ(s.layer(LayerSlot::rephase), nullptr);
}

#ifdef KESTRIX_CHECKED
// In the checked build the engine checks itself after a layer's action and
// stops at the first broken invariant.
TEST(ConsistencyDeathTest, ALayerThatBreaksTheEngineStopsTheCheckedBuild) {
    struct Breaker : SearchHooks {
        void restarted(Solver& s) override { s.decision_var_count++; }
    };
    kt::Rng rng(5);
    kt::Formula f = kt::random_ksat(rng, 80, 340, 3);
    EXPECT_DEATH(
        {
            Solver s;
            kt::load(s, f);
            Breaker breaker;
            s.hooks = &breaker;
            s.rfirst = 1;
            if (s.simplify()) s.solve_(nullptr);
        },
        "engine inconsistent after the hooks at a restart: decision_var_count");
}
#endif

}  // namespace
