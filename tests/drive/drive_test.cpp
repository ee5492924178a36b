// The search driver: answers against brute force with every kind of
// rephasing and many local-search rounds; satisfiable and unsatisfiable
// pigeonhole and parity formulas with models checked and proofs accepted by
// the checker; models from local search; determinism; budgets, interrupts
// and hooks installed before the driver's.
#include <gtest/gtest.h>
#include <math.h>

#include "drive/drive.h"
#include "tests/proof/proof_support.h"
#include "tests/support/techniques.h"

using namespace Kestrix;

namespace {

// Rephases at almost every restart, walks with a budget as large as the
// engine's work, and restarts after very few conflicts.
DriveSettings eager_settings(uint64_t seed) {
    DriveSettings d;
    d.seed = seed;
    d.rephase_first = 1;
    d.rephase_growth = 0;
    d.walk_share = 1.0;
    return d;
}

void quick_restarts(Solver& s) { s.rfirst = 1; }

struct DriveRun {
    lbool answer;
    DriveStats stats;
    std::string proof;
    uint64_t conflicts;
    std::vector<lbool> model;
};

// Loads f and solves it with the driver, writing a proof in `format`.
DriveRun drive(const kt::Formula& f, const DriveSettings& settings, Proof::Format format = Proof::Format::drat_text,
               const std::function<void(Solver&)>& setup = nullptr, Solver* keep = nullptr) {
    DriveRun run;
    Proof proof(kt::append_to(run.proof), format);
    Solver local;
    Solver& s = keep != nullptr ? *keep : local;
    s.proof = &proof;
    if (setup) setup(s);
    kt::load(s, f);
    Driver d(s, settings);
    run.answer = s.simplify() ? d.solve() : value_false;
    proof.flush();
    s.proof = nullptr;
    run.stats = d.stats();
    run.conflicts = s.conflicts;
    run.model.assign(s.model.data(), s.model.data() + s.model.size());
    if (run.answer == value_true) {
        EXPECT_TRUE(kt::model_satisfies(s, f));
    }
    EXPECT_EQ(s.decision_level(), 0);
    EXPECT_EQ(s.hooks, nullptr);
    EXPECT_FALSE(s.interrupt_requested);
    return run;
}

kt::Formula random_small(kt::Rng& rng) { return kt::random_small(rng, {1, 2, 2, 3, 3, 3, 3, 3, 4, 4, 5}); }

}  // namespace

TEST(Drive, RandomSmallFormulasMatchBruteForce) {
    kt::Rng rng(2028);
    int sat = 0, unsat = 0, walk_models = 0;
    for (int t = 0; t < 3000; t++) {
        kt::Formula f = random_small(rng);
        // Every other run without walks, so that the other kinds of
        // rephasing come up too.
        DriveSettings settings = eager_settings(t);
        settings.walk = t % 2 == 0;
        // Every fourth with modes whose targets each rephase clears.
        auto setup = [t](Solver& s) {
            quick_restarts(s);
            if (t % 4 == 1) {
                kt::quick_modes(s);
                s.tech.rephase_target = true;
            }
        };
        DriveRun run = drive(f, settings, Proof::Format::drat_text, setup);
        bool expected = kt::brute_force_sat(f);
        ASSERT_EQ(run.answer, expected ? value_true : value_false) << "formula " << t;
        if (!expected) {
            CheckResult r = check_drat(kt::to_check(f), run.proof);
            ASSERT_TRUE(r.valid) << "formula " << t << ": " << r.reason;
        }
        (expected ? sat : unsat)++;
        walk_models += run.stats.walk_model;
    }
    EXPECT_GT(sat, 700);
    EXPECT_GT(unsat, 700);
    EXPECT_GT(walk_models, 20);
}

// Under assumptions the walk holds them fixed, so its models are models of
// the call: random small formulas with random assumptions (contradictory
// ones and ones false at level 0 among them, where no walk may run),
// against brute force, every model checked against the assumptions.
TEST(Drive, LocalSearchHoldsTheAssumptions) {
    kt::Rng rng(2031);
    int sat = 0, unsat = 0, walk_models = 0;
    for (int t = 0; t < 2000; t++) {
        kt::Formula f = random_small(rng);
        std::vector<int> assumed;
        for (int n = (int)rng.below(4); n > 0 && f.vars > 0; n--) assumed.push_back(rng.literal(f.vars));
        DriveRun run = drive(f, eager_settings(t), Proof::Format::drat_text, [&](Solver& s) {
            quick_restarts(s);
            s.assumptions.clear();
            for (int l : assumed) s.assumptions.push(make_lit(abs(l) - 1, l < 0));
        });
        bool expected = kt::brute_force_sat(f, assumed);
        ASSERT_EQ(run.answer, expected ? value_true : value_false) << "formula " << t;
        if (run.answer == value_true) {
            for (int l : assumed) ASSERT_EQ(run.model[abs(l) - 1], l > 0 ? value_true : value_false) << "formula " << t;
        }
        (expected ? sat : unsat)++;
        walk_models += run.stats.walk_model && !assumed.empty();
    }
    EXPECT_GT(sat, 500);
    EXPECT_GT(unsat, 500);
    EXPECT_GT(walk_models, 5);  // walks ran, and answered, under assumptions
}

// Formulas near the threshold, long enough for every kind of rephasing:
// the answers of the plain engine, models checked, proofs accepted.
TEST(Drive, RandomThreeSatAgreesWithThePlainEngine) {
    kt::Rng rng(404);
    DriveStats total;
    int sat = 0, unsat = 0;
    for (int t = 0; t < 16; t++) {
        kt::Formula f = kt::random_ksat(rng, 80 + 5 * t, (int)((80 + 5 * t) * 4.26), 3);
        Solver plain;
        kt::load(plain, f);
        lbool expected = kt::solve(plain);
        DriveSettings settings = eager_settings(t);
        settings.walk = t % 2 == 0;
        DriveRun run = drive(f, settings, Proof::Format::drat_text, quick_restarts);
        ASSERT_EQ(run.answer, expected) << "formula " << t;
        CheckResult r = check_drat(kt::to_check(f), run.proof, expected == value_false);
        ASSERT_TRUE(r.valid) << "formula " << t << ": " << r.reason;
        (expected == value_true ? sat : unsat)++;
        for (int k = 0; k < DriveStats::kinds; k++) total.rephases(k) += run.stats.rephases(k);
    }
    EXPECT_GT(sat, 2);
    EXPECT_GT(unsat, 2);
    for (int k = 0; k < DriveStats::kinds; k++) EXPECT_GT(total.rephases(k), 10u) << "kind " << k;
}

TEST(Drive, PigeonholeAndParityWithModelsAndProofs) {
    kt::Rng rng(31);
    struct Case {
        const char* name;
        kt::Formula f;
        bool sat;
    };
    const Case cases[] = {
        {"pigeonhole 9 into 9", kt::pigeonhole(9, 9), true},
        {"pigeonhole 8 into 7", kt::pigeonhole(8, 7), false},
        {"parity of 60, consistent", kt::parity(rng, 60, true), true},
        {"parity of 14, contradictory", kt::parity(rng, 14, false), false},
    };
    for (const Case& c : cases) {
        for (int eager = 0; eager < 2; eager++) {
            for (Proof::Format format : {Proof::Format::drat_binary, Proof::Format::lrat}) {
                std::string what = std::string(c.name) + (eager ? ", eager" : ", defaults") + ", " + kt::format_name(format);
                DriveRun run = drive(c.f, eager ? eager_settings(5) : DriveSettings(), format,
                                     eager ? quick_restarts : nullptr);
                ASSERT_EQ(run.answer, c.sat ? value_true : value_false) << what;
                // Every lemma holds on a satisfiable run as well.
                CheckResult r = kt::check(c.f, kt::ProofRun{run.answer, run.proof, 0, 0, 0}, format, !c.sat);
                ASSERT_TRUE(r.valid) << what << ": " << r.reason;
                if (eager && run.conflicts > 10) {
                    EXPECT_GT(run.stats.walk_rounds, 0u) << what;
                }
            }
        }
    }
}

TEST(Drive, LocalSearchAnswersPlantedFormulasAndRepeatsItself) {
    kt::Rng rng(8);
    kt::Formula f = kt::planted_ksat(rng, 400, 1640, 3);
    DriveSettings settings;
    settings.rephase_first = 200;
    settings.walk_share = 0.2;  // the first round pays for the clause copy
    settings.seed = 77;
    DriveRun a = drive(f, settings);
    DriveRun b = drive(f, settings);
    ASSERT_EQ(a.answer, value_true);
    EXPECT_TRUE(a.stats.walk_model);
    EXPECT_EQ(a.conflicts, b.conflicts);
    EXPECT_EQ(a.stats.walk_flips, b.stats.walk_flips);
    EXPECT_EQ(a.stats.walk_rounds, b.stats.walk_rounds);
}

// Without progress the walk takes a small share of the work, on short and
// long clauses alike: its ticks against the engine's, both deterministic.
TEST(Drive, LocalSearchKeepsToItsShareOfTheWork) {
    kt::Rng rng(21);
    struct Case {
        const char* name;
        kt::Formula f;
    };
    const Case cases[] = {
        {"3-SAT", kt::random_ksat(rng, 200, 1000, 3)},
        {"7-SAT", kt::random_ksat(rng, 30, 4000, 7)},
        {"pigeonhole", kt::pigeonhole(8, 7)},
    };
    for (const Case& c : cases) {
        DriveSettings settings;
        settings.rephase_first = 100;
        settings.rephase_growth = 500;
        Solver s;
        DriveRun run = drive(c.f, settings, Proof::Format::drat_text, nullptr, &s);
        ASSERT_EQ(run.answer, value_false) << c.name;
        EXPECT_GE(run.stats.walk_rounds, 3u) << c.name;
        EXPECT_GT(run.stats.walk_ticks, 0u) << c.name;
        EXPECT_LT((double)run.stats.walk_ticks, 0.2 * Driver::engineWork(s)) << c.name;
    }
}

// With rephasing off the driver is invisible: the engine's own search.
TEST(Drive, WithoutRephasingOrLimitFloorTheSearchIsThePlainOne) {
    kt::Rng rng(12);
    kt::Formula f = kt::random_ksat(rng, 150, 639, 3);
    Solver plain;
    kt::load(plain, f);
    lbool expected = kt::solve(plain);
    DriveSettings off;
    off.rephase = false;
    off.learnt_floor = 0;
    Solver s;
    DriveRun run = drive(f, off, Proof::Format::drat_text, nullptr, &s);
    EXPECT_EQ(run.answer, expected);
    EXPECT_EQ(s.conflicts, plain.conflicts);
    EXPECT_EQ(s.decisions, plain.decisions);
    EXPECT_EQ(s.propagations, plain.propagations);
    EXPECT_EQ(run.stats.walk_rounds, 0u);
}

// The learnt-clause floor: raised on a structured formula, whose learnt
// clauses have several literals per level, and never on uniform random
// 3-SAT or when switched off.  What the driver added is accounted for, so
// the limit less the raises is the engine's own, grown in whole steps.
TEST(Drive, RaisesTheLearntLimitOnStructuredFormulasOnly) {
    kt::Rng rng(40);
    struct Case {
        const char* name;
        kt::Formula f;
        double floor;
        bool raised;
    };
    const Case cases[] = {
        {"pigeonhole 9 into 8", kt::pigeonhole(9, 8), 60, true},
        {"pigeonhole 9 into 8, floor off", kt::pigeonhole(9, 8), 0, false},
        {"random 3-SAT", kt::random_ksat(rng, 200, 852, 3), 60, false},
    };
    for (const Case& c : cases) {
        DriveSettings settings;
        settings.learnt_floor = c.floor;
        Solver s;
        DriveRun run = drive(c.f, settings, Proof::Format::drat_text, nullptr, &s);
        ASSERT_EQ(run.answer, value_false) << c.name;
        ASSERT_GT(run.conflicts, 5000u) << c.name;
        EXPECT_EQ(run.stats.limit_raises > 0, c.raised) << c.name;
        EXPECT_EQ(run.stats.limit_raised > 0, c.raised) << c.name;
        double steps = (s.learnt_limit - run.stats.limit_raised - 2000.0) / 500.0;
        EXPECT_GE(steps, 0.0) << c.name;
        EXPECT_NEAR(steps, floor(steps + 0.5), 1e-6) << c.name;
    }
}

namespace {

// Hooks installed before the driver: counted, and able to stop the search.
struct CountingHooks : SearchHooks {
    uint64_t conflicts = 0, learnts = 0, restarts = 0;
    uint64_t stop_after = 0;  // 0: never
    void conflict(const Solver&) override { conflicts++; }
    void learnt(const vec<Lit>&, int) override { learnts++; }
    void restarted(Solver&) override { restarts++; }
    bool terminate() override { return stop_after != 0 && learnts >= stop_after; }
};

}  // namespace

TEST(Drive, HonoursBudgetsInterruptsAndEarlierHooks) {
    kt::Formula hard = kt::pigeonhole(9, 8);  // many thousand conflicts
    struct Case {
        const char* name;
        std::function<void(Solver&, CountingHooks&)> setup;
    };
    const Case cases[] = {
        {"conflict budget", [](Solver& s, CountingHooks&) { s.conflict_budget = 3000; }},
        {"interrupt", [](Solver& s, CountingHooks&) { s.interrupt_requested = true; }},
        {"terminate", [](Solver&, CountingHooks& h) { h.stop_after = 2500; }},
    };
    for (const Case& c : cases) {
        Solver s;
        CountingHooks h;
        s.hooks = &h;
        c.setup(s, h);
        kt::load(s, hard);
        ASSERT_TRUE(s.simplify());
        Driver d(s, eager_settings(1));
        EXPECT_EQ(d.solve(), value_undef) << c.name;
        EXPECT_EQ(s.hooks, &h) << c.name;
        // The engine looks at its budget before decisions: conflicts that
        // follow each other without one may pass it by a few.
        EXPECT_LE(s.conflicts, 3010u) << c.name;
        EXPECT_EQ(h.conflicts, s.conflicts) << c.name;
        EXPECT_EQ(h.learnts, s.conflicts) << c.name;
        if (s.conflicts > 0) {
            EXPECT_GT(h.restarts, 10u) << c.name;
            EXPECT_GT(d.stats().walk_rounds, 0u) << c.name;
        }
    }
}
