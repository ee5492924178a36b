// The engine's side of its layers: the consistency check finds each kind of
// broken state a layer could leave behind, and holds through whole solves.
#include <gtest/gtest.h>

#include <functional>
#include <string>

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
