// Answers checked against exhaustive search on many small random formulas,
// under each family of settings (the search techniques among them), with and
// without assumptions.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/formulas.h"
#include "tests/support/techniques.h"

using namespace Kestrix;

namespace {

// Solvers under different configurations answer small random formulas, and each answer is compared
// with a full enumeration of assignments. One test uses a fresh solver per formula; the other
// keeps a solver through several rounds of assumptions, so state left by one round must not spoil
// the next. Both take configurations from one table in rotation and check after solving that the
// solver is back at level 0 with its marks cleared. The table helper fills entries as name, then
// function, so the field order matters.
struct Setting {
    const char* name;
    std::function<void(Solver&)> apply;
};

const std::vector<Setting> settings = kt::with_techniques<Setting>({
    {"defaults", [](Solver&) {}},
    {"no minimisation", [](Solver& s) { s.ccmin_mode = 0; }},
    {"basic minimisation", [](Solver& s) { s.ccmin_mode = 1; }},
    {"no phase saving", [](Solver& s) { s.phase_saving = 0; }},
    {"limited phase saving", [](Solver& s) { s.phase_saving = 1; }},
    {"geometric restarts", [](Solver& s) { s.use_luby = false; s.rfirst = 3; s.rinc = 1.5; }},
    {"random decisions", [](Solver& s) { s.rnd_freq = 0.5; s.random_polarity = true; }},
    {"random initial scores", [](Solver& s) { s.rnd_init = true; s.rnd_seed = 12345; }},
    {"eager collection, quick restarts", [](Solver& s) { s.gc_frac = 0.001; s.rfirst = 1; }},
    {"remove satisfied off", [](Solver& s) { s.remove_satisfied = false; }},
});
// Must stay below the table, since initialisation in a file runs top to bottom. The table's 10 own
// entries and 18 appended ones give 28, so 12000 formulas exercise each setting 428 or 429 times.
const int setting_count = (int)settings.size();

void expect_clean(const Solver& s) {
    EXPECT_EQ(s.decision_level(), 0);
    // A failed ASSERT returns only from this helper; the calling test goes on.
    for (int v = 0; v < s.num_vars(); v++) ASSERT_EQ(s.seen[v], 0);
}

}  // namespace

TEST(Truth, RandomSmallFormulasMatchBruteForce) {
    kt::Rng rng(2026);
    int sat = 0, unsat = 0;
    for (int t = 0; t < 12000; t++) {
        const Setting& setting = settings[t % setting_count];
        kt::Formula f = kt::random_small(rng);
        Solver s;
        // Applied before loading, so the setting is already in force while variables and clauses
        // are added.
        setting.apply(s);
        kt::load(s, f);
        lbool answer = kt::solve(s);
        bool expected = kt::brute_force_sat(f);
        ASSERT_EQ(answer == value_true, expected) << "formula " << t << " with " << setting.name;
        // Rejects an undecided answer on an unsatisfiable formula, which the line above would
        // accept as merely not true.
        ASSERT_EQ(answer == value_false, !expected);
        if (expected) {
            ASSERT_TRUE(kt::model_satisfies(s, f)) << "formula " << t << " with " << setting.name;
            sat++;
        } else {
            EXPECT_FALSE(s.ok);
            unsat++;
        }
        expect_clean(s);
    }
    // Both answers must be well represented for the comparison to mean much.
    EXPECT_GT(sat, 3000);
    EXPECT_GT(unsat, 3000);
}

// One solver answers a sequence of assumption sets; each answer is checked
// by brute force, and each final conflict must consist of complements of
// assumptions that on their own already make the formula unsatisfiable.
TEST(Truth, AssumptionsMatchBruteForce) {
    kt::Rng rng(77);
    int failed_assumptions = 0;
    for (int t = 0; t < 3000; t++) {
        const Setting& setting = settings[t % setting_count];
        kt::Formula f;
        // Formulas of one or two variables are redrawn from the same generator.
        do f = kt::random_small(rng);
        while (f.vars < 3);
        Solver s;
        setting.apply(s);
        kt::load(s, f);
        bool formula_sat = kt::brute_force_sat(f);
        if (!s.simplify()) {
            ASSERT_FALSE(formula_sat);
            continue;
        }
        for (int round = 0; round < 4; round++) {
            std::vector<int> assumed;
            int n = 1 + rng.below(4);
            s.assumptions.clear();
            // Draws may repeat or contradict each other: 3 with -3 makes the expected answer
            // unsatisfiable even for a satisfiable formula.
            for (int i = 0; i < n; i++) {
                assumed.push_back(rng.literal(f.vars));
                s.assumptions.push(kt::to_lit(assumed.back()));
            }
            lbool answer = s.solve_(nullptr);
            bool expected = kt::brute_force_sat(f, assumed);
            ASSERT_EQ(answer == value_true, expected) << "formula " << t << " round " << round;
            expect_clean(s);
            if (expected) {
                ASSERT_TRUE(kt::model_satisfies(s, f));
                for (int l : assumed) ASSERT_TRUE((s.model[abs(l) - 1] == value_true) == (l > 0));
                continue;
            }
            if (s.conflict.size() == 0) {
                // No assumption was needed: the formula itself is unsatisfiable.
                ASSERT_FALSE(formula_sat);
                ASSERT_FALSE(s.ok);
                // Once the formula itself is refuted, a repeated call must still answer false, and
                // further rounds would add nothing.
                ASSERT_EQ(s.solve_(nullptr), value_false);
                break;
            }
            ASSERT_TRUE(s.ok) << "a conflict under assumptions must leave ok set";
            failed_assumptions++;
            std::vector<int> implied;  // the assumptions named by the conflict
            for (int i = 0; i < s.conflict.size(); i++) {
                int c = kt::to_dimacs(s.conflict[i]);
                bool is_complement = false;
                // With 2 and -5 assumed, the conflict may hold -2 and 5; negating them back gives
                // 2 and -5 for the check below.
                for (int l : assumed) is_complement |= l == -c;
                ASSERT_TRUE(is_complement) << "conflict literal " << c << " is not a negated assumption";
                implied.push_back(-c);
            }
            // Sufficiency is required, not minimality: a conflict naming more assumptions than
            // needed passes.
            ASSERT_FALSE(kt::brute_force_sat(f, implied)) << "the conflict does not suffice";
        }
    }
    EXPECT_GT(failed_assumptions, 500);
}
