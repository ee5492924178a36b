// The search techniques beyond the plain engine on hand-built states: which
// learnt clauses a tiered reduction keeps, how a use moves a clause between
// tiers, what vivification makes of a clause in each of its cases; and
// techniques switched on between the solves of one solver, checked against
// brute force.  (Their answers and proofs on random formulas are checked by
// the truth and proof suites, under the settings of tests/support/techniques.h.)
// And which levels of a learnt clause shrinking replaces by one literal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/sort.h"
#include "tests/support/formulas.h"
#include "tests/support/techniques.h"

using namespace Kestrix;

namespace {

Lit L(int dimacs) { return kt::to_lit(dimacs); }

Solver& tiered(Solver& s, int vars) {
    s.arena.tier_words = true;
    s.gc_frac = 100;  // removed clauses stay in place to be looked at
    for (int i = 0; i < vars; i++) s.newVar(true, true);
    return s;
}

ClauseRef store(Solver& s, std::initializer_list<int> ls, bool learnt, int lbd = 0, unsigned used = 0) {
    vec<Lit> ps;
    for (int l : ls) ps.push(L(l));
    ClauseRef cr = s.arena.alloc_clause(ps, learnt);
    (learnt ? s.learnts : s.clauses).push(cr);
    s.attachClause(cr);
    if (learnt) {
        s.arena[cr].set_lbd(lbd);
        s.arena.tier_word(cr) = used;
    }
    return cr;
}

std::vector<int> clause_of(const Solver& s, ClauseRef cr) {
    std::vector<int> out;
    for (int i = 0; i < s.arena[cr].size(); i++) out.push_back(kt::to_dimacs(s.arena[cr][i]));
    return out;
}

// Adds a case's problem clauses, then `clause` attached as a learnt or an
// irredundant clause; returns the latter.
ClauseRef add_case(Solver& s, const std::vector<std::vector<int>>& problem, const std::vector<int>& clause,
                   bool learnt) {
    for (auto& c : problem) {
        vec<Lit> ps;
        for (int l : c) ps.push(L(l));
        EXPECT_TRUE(s.addClause_(ps));
    }
    vec<Lit> ps;
    for (int l : clause) ps.push(L(l));
    ClauseRef cr = s.arena.alloc_clause(ps, learnt);
    (learnt ? s.learnts : s.clauses).push(cr);
    s.attachClause(cr);
    return cr;
}

}  // namespace

TEST(Tiers, ReductionKeepsTheKeptTierUsedAndLockedClauses) {
    Solver s;
    tiered(s, 8);
    s.tech.tiers = true;
    ClauseRef kept = store(s, {1, 2, 3}, true, 2);
    ClauseRef middle_used = store(s, {2, 3, 4}, true, 4, 2);
    ClauseRef middle_idle = store(s, {3, 4, 5}, true, 4);
    ClauseRef local_used = store(s, {4, 5, 6}, true, 9, 1);
    ClauseRef local_a = store(s, {5, 6, 7}, true, 9);
    ClauseRef local_b = store(s, {6, 7, 8, 1}, true, 9);
    ClauseRef local_c = store(s, {7, 8, 1}, true, 8);
    ClauseRef locked = store(s, {-1, -2, -3}, true, 12);
    s.level_begin.push(0);
    s.uncheckedEnqueue(L(1));
    s.uncheckedEnqueue(L(2));
    ASSERT_EQ(s.propagate(), no_clause);
    ASSERT_EQ(s.reason(2), locked);

    // Four candidates (the idle middle clause and three local ones); three
    // quarters go, worst LBD first and then the longer: local_a, local_b,
    // local_c.
    s.reduceTiers();
    EXPECT_EQ(s.tier_removed, 3u);
    for (ClauseRef cr : {local_a, local_b, local_c}) EXPECT_EQ(s.arena[cr].mark(), 1u);
    for (ClauseRef cr : {kept, middle_used, middle_idle, local_used, locked}) EXPECT_EQ(s.arena[cr].mark(), 0u);
    EXPECT_EQ(s.num_learnts(), 5);
    // Uses are spent: the middle clause has one span left, the local one none.
    EXPECT_EQ(s.arena.tier_word(middle_used) & TierWord::used_mask, 1u);
    EXPECT_EQ(s.arena.tier_word(local_used) & TierWord::used_mask, 0u);
    EXPECT_GT(s.next_reduce, s.conflicts);
}

TEST(Tiers, UseRecountsTheLbdDownwardOnly) {
    Solver s;
    tiered(s, 6);
    ClauseRef c = store(s, {-1, -2, -3, 4}, true, 5);
    ClauseRef low = store(s, {-1, -5, 6}, true, 2);
    s.level_begin.push(0);
    s.uncheckedEnqueue(L(1));
    s.level_begin.push(1);
    s.uncheckedEnqueue(L(2));
    s.uncheckedEnqueue(L(3));
    s.uncheckedEnqueue(L(5));
    s.use_learnt(c);  // levels 1 and 2 (the unassigned literal counts with level 0)
    EXPECT_EQ(s.arena[c].lbd(), 3);
    EXPECT_EQ(s.arena.tier_word(c) & TierWord::used_mask, 2u);  // now in the middle tier
    s.use_learnt(low);  // kept tier: no recount
    EXPECT_EQ(s.arena[low].lbd(), 2);
}

// Each case: problem clauses, one learnt clause, what it becomes.
TEST(Vivification, EachWayOfShortening) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> problem;
        std::vector<int> learnt;
        std::vector<int> expected;  // empty: a unit, `unit` set at level 0
        int unit = 1;
    };
    const Case cases[] = {
        {"a literal implied true", {{1, 2}, {-2, 3}}, {1, 3, 4, 5}, {1, 3}},
        {"a literal implied false", {{1, -4}}, {1, 4, 5}, {1, 5}},
        {"a conflict", {{1, 2}, {1, -2}}, {1, 4, 5}, {}},
        {"a level-0 false literal", {{-6}}, {1, 6, 5}, {1, 5}},
        // -1 is assumed first, but the implication rests on -4 alone.
        {"implied true by a later assumption alone", {{4, 6}}, {1, 4, 5, 6}, {4, 6}},
        {"a conflict on a later assumption alone", {{4, 2}, {4, -2}}, {1, 4, 5}, {}, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Solver s;
        tiered(s, 6);
        s.tech.vivify = true;
        s.tech.tier2_lbd = 10;
        ClauseRef cr = add_case(s, k.problem, k.learnt, true);
        s.arena[cr].set_lbd(3);
        s.watch_visits = 1000;  // the round's budget is a share of the search's work
        s.vivifyRound();
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.decision_level(), 0);
        EXPECT_EQ(s.vivify_strengthened, 1u);
        EXPECT_EQ(s.arena[cr].mark(), 1u);
        if (k.expected.empty()) {
            EXPECT_EQ(s.num_learnts(), 0);
            EXPECT_EQ(s.lit_value(L(k.unit)), value_true);
            EXPECT_EQ(s.level(lit_var(L(k.unit))), 0);
        } else {
            ASSERT_EQ(s.num_learnts(), 1);
            std::vector<int> got = clause_of(s, s.learnts[0]);
            std::sort(got.begin(), got.end());
            std::vector<int> want = k.expected;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
            EXPECT_NE(s.arena.tier_word(s.learnts[0]) & TierWord::vivified_bit, 0u);
        }
    }
}

// The same cases on an irredundant clause: the shorter clause takes its
// place among the irredundant clauses.
TEST(Vivification, IrredundantClausesShortenInPlace) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> problem;
        std::vector<int> clause;
        std::vector<int> expected;  // empty: a unit, 1 set at level 0
    };
    const Case cases[] = {
        {"a literal implied true", {{1, 2}, {-2, 3}}, {1, 3, 4, 5}, {1, 3}},
        {"a literal implied false", {{1, -4}}, {1, 4, 5}, {1, 5}},
        {"a conflict", {{1, 2}, {1, -2}}, {1, 4, 5}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Solver s;
        tiered(s, 6);
        s.tech.vivify_irredundant = true;
        ClauseRef cr = add_case(s, k.problem, k.clause, false);
        int before = s.num_clauses();
        s.watch_visits = 1000;
        s.vivifyRound();
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.decision_level(), 0);
        EXPECT_EQ(s.vivify_irredundant_strengthened, 1u);
        EXPECT_EQ(s.arena[cr].mark(), 1u);
        if (k.expected.empty()) {
            EXPECT_EQ(s.num_clauses(), before - 1);
            EXPECT_EQ(s.lit_value(L(1)), value_true);
        } else {
            ASSERT_EQ(s.num_clauses(), before);
            std::vector<int> got = clause_of(s, s.clauses[before - 1]);
            std::sort(got.begin(), got.end());
            std::vector<int> want = k.expected;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
            EXPECT_FALSE(s.arena[s.clauses[before - 1]].learnt());
        }
    }
}

// A round over many clauses at once, reusing the levels their shared
// prefixes assumed: the irredundant clauses keep exactly the models of the
// formula, and every learnt clause stays implied by it.
TEST(Vivification, RoundsKeepTheModels) {
    kt::Rng rng(77);
    uint64_t shortened = 0;
    for (int t = 0; t < 300; t++) {
        kt::Formula f = kt::random_small(rng, {2, 3, 3, 4, 4, 5, 6});
        if (f.vars < 4) continue;
        auto models = [&](const kt::Formula& g) {
            std::vector<char> m;
            for (uint32_t a = 0; a < (1u << g.vars); a++) m.push_back(kt::satisfies(g, a));
            return m;
        };
        const std::vector<char> before = models(f);
        Solver s;
        kt::load(s, f);
        if (!s.simplify()) continue;
        s.arena.tier_words = true;
        // Learnt clauses: random clauses that every model satisfies.
        for (int i = 0; i < 3 * f.vars; i++) {
            kt::Clause c;
            int len = 2 + (int)rng.below(4);
            for (int k = 0; k < len; k++) c.push_back(rng.literal(f.vars));
            kt::Formula one{f.vars, {c}};
            bool implied = true;
            for (size_t a = 0; a < before.size() && implied; a++) implied = !before[a] || kt::satisfies(one, (uint32_t)a);
            vec<Lit> ps;
            for (int l : c) ps.push(L(l));
            Kestrix::sort(ps);
            bool usable = implied;
            for (int k = 0; k < ps.size(); k++)
                usable &= s.lit_value(ps[k]) == value_undef && (k == 0 || lit_var(ps[k]) != lit_var(ps[k - 1]));
            if (!usable || ps.size() < 2) continue;
            ClauseRef cr = s.arena.alloc_clause(ps, true);
            s.learnts.push(cr);
            s.attachClause(cr);
            s.arena[cr].set_lbd(2);
        }
        if (s.propagate() != no_clause) continue;
        s.tech.vivify = s.tech.vivify_irredundant = true;
        s.watch_visits = 1u << 20;
        s.vivifyRound();
        ASSERT_EQ(s.decision_level(), 0);
        shortened += s.vivify_strengthened + s.vivify_irredundant_strengthened;
        ASSERT_EQ(s.inconsistency(), "");
        kt::Formula now{f.vars, {}};
        for (int i = 0; i < s.num_assigns(); i++) now.clauses.push_back({kt::to_dimacs(s.trail[i])});
        for (int i = 0; i < s.num_clauses(); i++) now.clauses.push_back(clause_of(s, s.clauses[i]));
        if (!s.ok) now.clauses.push_back({});
        ASSERT_EQ(models(now), before) << "formula " << t;
        for (int i = 0; i < s.num_learnts() && s.ok; i++) {
            kt::Formula one{f.vars, {clause_of(s, s.learnts[i])}};
            for (size_t a = 0; a < before.size(); a++) ASSERT_TRUE(!before[a] || kt::satisfies(one, (uint32_t)a)) << "formula " << t;
        }
    }
    EXPECT_GT(shortened, 100u);
}

// Each case: irredundant clauses, learnt clauses in list order (LBD 5),
// the learnt clauses after a round, and the level-0 units it derived.
TEST(Subsumption, LearntClausesSubsumedOrStrengthened) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> problem, learnt, expected;
        std::vector<int> units;
    };
    const Case cases[] = {
        {"by an irredundant clause", {{1, 2}}, {{1, 2, 3}, {-1, 3, 4}}, {{-1, 3, 4}}, {}},
        {"by a learnt clause, duplicates included", {}, {{1, 2, 3}, {2, 3}, {3, 2}}, {{2, 3}}, {}},
        {"strengthened by an irredundant clause", {{1, 2}}, {{-1, 2, 3}}, {{2, 3}}, {}},
        {"strengthened by a learnt clause", {}, {{1, 2}, {-1, 2, 4, 5}}, {{1, 2}, {2, 4, 5}}, {}},
        {"strengthened twice", {{1, 3}, {2, 3}}, {{-1, -2, 3, 4}}, {{3, 4}}, {}},
        {"strengthened to a unit", {{1, 2}}, {{-1, 2}, {5, 6, 7}}, {{5, 6, 7}}, {2}},
        {"a clause longer than every learnt one is no subsumer", {{1, 2, 3, 4}}, {{1, 2, 5}}, {{1, 2, 5}}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Solver s;
        tiered(s, 8);
        s.tech.subsume = true;
        for (auto& c : k.problem) {
            vec<Lit> ps;
            for (int l : c) ps.push(L(l));
            ASSERT_TRUE(s.addClause_(ps));
        }
        for (auto& c : k.learnt) {
            vec<Lit> ps;
            for (int l : c) ps.push(L(l));
            ClauseRef cr = s.arena.alloc_clause(ps, true);
            s.learnts.push(cr);
            s.attachClause(cr);
            s.arena[cr].set_lbd(5);
        }
        s.watch_visits = 1000;
        s.subsumeLearnts();
        ASSERT_TRUE(s.ok);
        std::vector<std::vector<int>> got;
        for (int i = 0; i < s.num_learnts(); i++) {
            got.push_back(clause_of(s, s.learnts[i]));
            std::sort(got.back().begin(), got.back().end());
        }
        EXPECT_EQ(got, k.expected);
        std::vector<int> units;
        for (int i = 0; i < s.num_assigns(); i++) units.push_back(kt::to_dimacs(s.trail[i]));
        EXPECT_EQ(units, k.units);
        EXPECT_EQ(s.inconsistency(), "");
    }
}

// 1 implies 2 and 3, which clash through (-2 -3 4) and (-2 -3 -4): 1 fails
// and -1 becomes a unit; 5 implies only 6, and stays open.  Probed again
// without new units, no literal is tried twice.
TEST(Probing, FailedRootsBecomeUnits) {
    Solver s;
    for (int i = 0; i < 6; i++) s.newVar(true, true);
    for (std::vector<int> c : std::vector<std::vector<int>>{{-1, 2}, {-1, 3}, {-2, -3, 4}, {-2, -3, -4}, {-5, 6}}) {
        vec<Lit> ps;
        for (int l : c) ps.push(L(l));
        ASSERT_TRUE(s.addClause_(ps));
    }
    s.tech.probe = true;
    s.watch_visits = 1000;
    s.probeRound();
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.decision_level(), 0);
    EXPECT_EQ(s.probe_failed, 1u);
    EXPECT_EQ(s.lit_value(L(-1)), value_true);
    EXPECT_EQ(s.lit_value(L(5)), value_undef);
    uint64_t visits = s.watch_visits;
    s.watch_visits += 1000;
    s.probeRound();
    EXPECT_EQ(s.watch_visits, visits + 1000);
    EXPECT_EQ(s.inconsistency(), "");
}

// A solver that learnt clauses without tier words takes the techniques on
// in a later solve (its arena is collected into one with tier words); each
// answer under assumptions is checked against brute force.
TEST(Techniques, SwitchedOnBetweenSolvesMatchBruteForce) {
    kt::Rng rng(31);
    auto settings = kt::technique_settings();
    for (int t = 0; t < 600; t++) {
        kt::Formula f;
        do f = kt::random_small(rng);
        while (f.vars < 3);
        Solver s;
        kt::load(s, f);
        if (!s.simplify()) continue;
        for (int round = 0; round < 3; round++) {
            if (round == 1) settings[t % settings.size()].second(s);
            std::vector<int> assumed = {rng.literal(f.vars)};
            s.assumptions.clear();
            s.assumptions.push(kt::to_lit(assumed[0]));
            lbool answer = s.solve_(nullptr);
            bool expected = kt::brute_force_sat(f, assumed);
            ASSERT_EQ(answer == value_true, expected) << "formula " << t << " round " << round;
            if (expected) {
                ASSERT_TRUE(kt::model_satisfies(s, f));
            }
            if (round > 0) {
                ASSERT_EQ(s.arena.tier_words, s.tier_words_wanted());
            }
            if (!s.ok) break;
        }
    }
}

TEST(Modes, BothModesSearchAndTheAnswerStands) {
    Solver s;
    kt::quick_modes(s);
    s.tech.mode_first = 50;
    kt::load(s, kt::pigeonhole(8, 7));
    EXPECT_EQ(kt::solve(s), value_false);
    EXPECT_GE(s.mode_switches, 2u);
    EXPECT_GT(s.stable_conflicts, 0u);
    EXPECT_LT(s.stable_conflicts, s.conflicts);
}

// The LBD averages that time focused restarts take a sample per learnt
// clause: of every one, or with focused averages only of those learnt in
// focused mode.  The last conflict, at level 0, learns nothing.
TEST(Modes, FocusedAveragesSkipStableConflicts) {
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused averages" : "averages of both modes");
        Solver s;
        kt::quick_modes(s);
        s.tech.mode_first = 50;
        s.tech.focused_averages = focused;
        kt::load(s, kt::pigeonhole(8, 7));
        EXPECT_EQ(kt::solve(s), value_false);
        ASSERT_GT(s.stable_conflicts, 0u);
        EXPECT_EQ(s.lbd_samples, s.conflicts - 1 - (focused ? s.stable_conflicts : 0));
    }
}

// x6 is true at level 0; deciding x1 sets x2 false by the reason
// {-6, -1, -2}, deciding x5 conflicts with {2, -5}.  The learnt clause is
// {-5, 2}; the variables of its literals' reasons are x1 and x6.  With
// reason bumping the scores and the queue bump x1 besides x2 and x5, never
// x6 at level 0; without it neither.
TEST(ReasonBump, TheReasonsOfTheLearntLiteralsAboveLevelZeroAreBumped) {
    for (bool queue : {false, true}) {
        for (bool reasons : {false, true}) {
            SCOPED_TRACE(std::string(queue ? "queue" : "scores") + (reasons ? ", reasons bumped" : ", clause only"));
            Solver s;
            for (int i = 0; i < 6; i++) s.newVar(true, true);
            s.tech.modes = true;
            (queue ? s.tech.focused_queue : s.tech.stable_vsids) = true;
            s.tech.reason_bump = reasons;
            s.select_heuristic();
            for (auto c : {std::vector<int>{-6, -1, -2}, std::vector<int>{6}}) {
                vec<Lit> ps;
                for (int l : c) ps.push(L(l));
                ASSERT_TRUE(s.addClause_(ps));
            }
            ASSERT_EQ(s.propagate(), no_clause);
            std::vector<uint64_t> stamps;
            if (queue)
                for (Var v = 0; v < 6; v++) stamps.push_back(s.queue_stamp[v]);
            for (int d : {1, 5}) {
                s.level_begin.push(s.trail.size());
                s.uncheckedEnqueue(L(d));
                ASSERT_EQ(s.propagate(), no_clause);
            }
            ASSERT_EQ(s.reason(1), s.clauses[0]);
            vec<Lit> ps;
            for (int l : {2, -5}) ps.push(L(l));
            ClauseRef confl = s.arena.alloc_clause(ps, false);
            vec<Lit> learnt;
            int bt = -1;
            s.analyze(confl, learnt, bt);
            ASSERT_EQ(learnt.size(), 2);
            EXPECT_EQ(learnt[0], L(-5));
            EXPECT_EQ(bt, 1);
            if (queue) s.bumpQueue();
            auto bumped = [&](int dimacs) {
                Var v = dimacs - 1;
                return queue ? s.queue_stamp[v] != stamps[v] : s.vsids_score[v] > 0;
            };
            EXPECT_TRUE(bumped(2));
            EXPECT_TRUE(bumped(5));
            EXPECT_EQ(bumped(1), reasons);
            EXPECT_FALSE(bumped(6));
            EXPECT_FALSE(bumped(3));
            for (int v = 0; v < s.num_vars(); v++) EXPECT_EQ(s.seen[v], 0) << "x" << v + 1;
            s.cancelUntil(0);
            EXPECT_EQ(s.inconsistency(), "");
        }
    }
}

// Stable mode decides by the exponential scores or focused mode by the
// queue, the other mode by learning rate; each switch hands the decision
// order from one to the other.  Stopped mid-search and resumed with the
// heuristic off, the learning-rate heap takes every unassigned variable
// back; the answers are brute force's.
TEST(Modes, EachHeuristicHandsTheOrderBackAndForth) {
    struct Case {
        const char* name;
        void (*set)(Solver&);
        bool Techniques::*flag;
        bool Solver::*active;
        bool in_stable;
    };
    const Case cases[] = {
        {"stable scores", kt::quick_stable_vsids, &Techniques::stable_vsids, &Solver::vsids_active, true},
        {"focused queue", kt::quick_queue, &Techniques::focused_queue, &Solver::queue_active, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kt::Rng rng(5);
        int stopped_active = 0;
        for (int t = 0; t < 200; t++) {
            kt::Formula f = kt::random_ksat(rng, 18, 78, 3);
            Solver s;
            k.set(s);
            kt::load(s, f);
            s.conflict_budget = 4 + t % 20;
            lbool first = s.solve_(nullptr);
            if (first == value_undef) {
                stopped_active += s.*k.active;
                ASSERT_EQ(s.inconsistency(), "") << "formula " << t;
                s.tech.*k.flag = t % 2 == 0;
                s.conflict_budget = -1;
                first = s.solve_(nullptr);
                EXPECT_EQ(s.*k.active, s.tech.*k.flag && s.stable == k.in_stable);
            }
            ASSERT_EQ(first == value_true, kt::brute_force_sat(f)) << "formula " << t;
            if (first == value_true) {
                ASSERT_TRUE(kt::model_satisfies(s, f));
            }
            ASSERT_EQ(s.inconsistency(), "") << "formula " << t;
        }
        EXPECT_GT(stopped_active, 5);
    }
}

// The queue: the variables of a conflict move to the front keeping their
// order among themselves; a decision takes the unassigned decision variable
// nearest the front, and a backjump brings the cursor back to the front-most
// variable it unassigns.
TEST(Queue, BumpedVariablesMoveToTheFrontInTheirOrder) {
    Solver s;
    s.tech.modes = s.tech.focused_queue = true;
    for (int i = 0; i < 6; i++) s.newVar(true, true);
    s.select_heuristic();
    ASSERT_TRUE(s.queue_active);
    auto order = [&] {
        std::vector<int> vs;  // front first, as DIMACS numbers
        for (Var v = s.queue_last; v != no_var; v = s.queue_prev[v]) vs.push_back(v + 1);
        return vs;
    };
    EXPECT_EQ(order(), (std::vector<int>{6, 5, 4, 3, 2, 1}));
    for (Var v : {4, 1, 3}) s.queue_bumped.push(v);  // 5, 2, 4: their stamps put 2 first
    s.bumpQueue();
    EXPECT_EQ(order(), (std::vector<int>{5, 4, 2, 6, 3, 1}));
    EXPECT_EQ(s.inconsistency(), "");

    std::vector<int> decided;
    for (int i = 0; i < 3; i++) {
        Lit p = s.pickBranchLit();
        decided.push_back(lit_var(p) + 1);
        s.level_begin.push(s.trail.size());
        s.uncheckedEnqueue(p);
    }
    EXPECT_EQ(decided, (std::vector<int>{5, 4, 2}));
    s.setDecision(5, false);  // variable 6, next in line, is passed over
    s.queue_bumped.push(1);   // assigned: moves to the front, the cursor stays
    s.bumpQueue();
    EXPECT_EQ(s.inconsistency(), "");
    EXPECT_EQ(lit_var(s.pickBranchLit()), 2);
    s.cancelUntil(1);  // unassigns 4 and 2, of which 2 is now at the front
    EXPECT_EQ(s.inconsistency(), "");
    EXPECT_EQ(lit_var(s.pickBranchLit()), 1);
}

// A focused mode whose own rule never restarts (the fast LBD average never
// a hundred times the slow one) still ends its phase with phase_restart, or
// with leave_focused: the switch brings the restart with it.  Without
// either, the first focused phase never ends.
TEST(Modes, PhasesEndWithoutTheModesOwnRestarts) {
    for (int rule = 0; rule < 3; rule++) {
        SCOPED_TRACE(rule);
        Solver s;
        kt::quick_modes(s);
        s.tech.phase_restart = rule == 1;
        s.tech.leave_focused = rule == 2;
        s.tech.focused_overrun = 0.5;
        s.tech.mode_first = 50;
        s.tech.restart_margin = 100;
        kt::load(s, kt::pigeonhole(8, 7));
        EXPECT_EQ(kt::solve(s), value_false);
        if (rule == 0) {
            EXPECT_EQ(s.mode_switches, 0u);
        } else {
            EXPECT_GE(s.mode_switches, 2u);
            EXPECT_GT(s.stable_conflicts, 0u);
        }
    }
}

// Each case: problem clauses, a decision per level (each propagated), the
// conflicting clause at the last level, and the learnt clause shrinking
// makes of it (first-UIP and minimised, it would be `plain`).
TEST(Shrinking, ALevelGivesWayToItsImplicationPointOnlyWhenTheClauseImpliesTheRest) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> problem;
        std::vector<int> decisions;
        std::vector<int> conflict;
        std::vector<int> plain, shrunk;  // the asserting literal first, then sorted
    };
    const Case cases[] = {
        {"two literals of a level, both from its decision",
         {{-1, 2}, {-1, 3}}, {1, 4}, {-2, -3, -4}, {-4, -3, -2}, {-4, -1}},
        {"the point below the level's last literal, not its decision",
         {{-1, 2}, {-2, 3}, {-2, 5}}, {1, 4}, {-3, -5, -4}, {-4, -5, -3}, {-4, -2}},
        {"a lower-level literal outside the clause blocks it",
         {{-5, -1, 2}, {-1, 3}}, {5, 1, 4}, {-2, -3, -4}, {-4, -3, -2}, {-4, -3, -2}},
        {"a lower-level literal the clause implies does not",
         {{-5, 6}, {-1, -6, 2}, {-1, 3}}, {5, 1, 4}, {-2, -3, -4, -5}, {-4, -5, -3, -2}, {-4, -5, -1}},
    };
    for (const Case& k : cases) {
        for (bool shrink : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (shrink ? ", shrunk" : ", plain"));
            Solver s;
            for (int i = 0; i < 6; i++) s.newVar(true, true);
            s.tech.shrink = shrink;
            for (auto& c : k.problem) {
                vec<Lit> ps;
                for (int l : c) ps.push(L(l));
                ASSERT_TRUE(s.addClause_(ps));
            }
            for (int d : k.decisions) {
                s.level_begin.push(s.trail.size());
                s.uncheckedEnqueue(L(d));
                ASSERT_EQ(s.propagate(), no_clause);
            }
            vec<Lit> ps;
            for (int l : k.conflict) ps.push(L(l));
            ClauseRef confl = s.arena.alloc_clause(ps, false);
            vec<Lit> learnt;
            int bt = -1;
            s.analyze(confl, learnt, bt);
            std::vector<int> got;
            for (int i = 0; i < learnt.size(); i++) got.push_back(kt::to_dimacs(learnt[i]));
            std::sort(got.begin() + 1, got.end());
            EXPECT_EQ(got, shrink ? k.shrunk : k.plain);
            EXPECT_EQ(s.shrunk_literals, (uint64_t)(k.plain.size() - (shrink ? k.shrunk.size() : k.plain.size())));
            EXPECT_EQ(bt, (int)k.decisions.size() - 1);
            for (int v = 0; v < s.num_vars(); v++) EXPECT_EQ(s.seen[v], 0) << "x" << v + 1;
        }
    }
}

// x1, x2, x3 decided in turn (x5 assumed below them in one case); the next
// decision would take x4.  A restart keeps the levels whose decisions rank
// above x4, unless work at level 0 is due, partial restarts ran long or
// nothing is left to decide.
TEST(TrailReuse, KeepsTheDecisionsThatRankAboveTheNextOne) {
    struct DueLayer : ScheduledLayer {
        bool due(const Solver&) override { return true; }
        void run(Solver&) override {}
    };
    struct Case {
        const char* name;
        std::vector<double> activity;  // x1..x6
        bool assume;                   // x5 assumed on level 1
        std::function<void(Solver&)> setup;
        int kept;
    };
    DueLayer layer;
    const Case cases[] = {
        {"the first two rank above", {0.9, 0.8, 0.3, 0.5, 0.1, 0.2}, false, nullptr, 2},
        {"none ranks above", {0.4, 0.8, 0.9, 0.5, 0.1, 0.2}, false, nullptr, 0},
        {"a tie is not above", {0.9, 0.5, 0.9, 0.5, 0.1, 0.2}, false, nullptr, 1},
        {"all rank above", {0.9, 0.8, 0.7, 0.5, 0.1, 0.2}, false, nullptr, 3},
        {"the assumption stays", {0.1, 0.8, 0.9, 0.5, 0.0, 0.2}, true, nullptr, 1},
        {"a mode switch is due", {0.9, 0.8, 0.3, 0.5, 0.1, 0.2}, false,
         [](Solver& s) {
             s.tech.modes = true;
             s.tech.mode_first = 0;
         },
         0},
        {"a layer is due", {0.9, 0.8, 0.3, 0.5, 0.1, 0.2}, false,
         [&layer](Solver& s) { s.attachLayer(LayerSlot::rephase, &layer); }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Solver s;
        for (int i = 0; i < 6; i++) s.newVar(true, true);
        s.tech.reuse_trail = true;
        for (int v = 0; v < 6; v++) s.activity[v] = k.activity[v];
        s.rebuildOrderHeap();
        if (k.setup) k.setup(s);
        std::vector<int> decisions = {1, 2, 3};
        if (k.assume) {
            s.assumptions.push(L(5));
            decisions.insert(decisions.begin(), 5);
        }
        for (int d : decisions) {
            s.level_begin.push(s.trail.size());
            s.uncheckedEnqueue(L(d));
        }
        EXPECT_EQ(s.next_decision_var(), 3);
        EXPECT_EQ(s.reuse_level(), k.kept);
        s.detachLayer(LayerSlot::rephase);
    }

    // A long run of partial restarts ends in a full one.
    Solver s;
    for (int i = 0; i < 2; i++) s.newVar(true, true);
    s.tech.reuse_trail = true;
    s.activity[0] = 1;
    s.rebuildOrderHeap();
    s.level_begin.push(0);
    s.uncheckedEnqueue(L(1));
    int partial = 0;
    while (s.reuse_level() == 1) partial++;
    EXPECT_EQ(partial, 8);
    EXPECT_EQ(s.reuse_level(), 1);

    // With every variable assigned there is nothing to rank against.
    s.level_begin.push(1);
    s.uncheckedEnqueue(L(2));
    EXPECT_EQ(s.next_decision_var(), no_var);
    EXPECT_EQ(s.reuse_level(), 0);
}
