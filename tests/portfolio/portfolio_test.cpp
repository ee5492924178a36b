// The portfolio against truth: every answer with four workers compared with
// brute force or with the single engine, every model checked against the
// formula; one worker is the plain engine step for step; clauses really
// travel between workers; statistics add up and name the winner.
#include <gtest/gtest.h>
#include <sched.h>

#include "drive/drive.h"
#include "options/solver_settings.h"
#include "portfolio/configurations.h"
#include "portfolio/portfolio.h"
#include "proof/proof.h"
#include "tests/support/formulas.h"

using namespace Kestrix;

namespace {

lbool portfolio_solve(Solver& s, int workers) {
    if (!s.simplify()) return value_false;
    Portfolio p(s, workers);
    return p.solve();
}

}  // namespace

TEST(PortfolioTruth, RandomSmallFormulasMatchBruteForce) {
    kt::Rng rng(4242);
    int sat = 0, unsat = 0;
    for (int t = 0; t < 1500; t++) {
        kt::Formula f = kt::random_small(rng);
        Solver s;
        kt::load(s, f);
        lbool answer = portfolio_solve(s, 4);
        bool expected = kt::brute_force_sat(f);
        ASSERT_EQ(answer, expected ? value_true : value_false) << "formula " << t;
        if (expected) {
            ASSERT_TRUE(kt::model_satisfies(s, f)) << "formula " << t;
            sat++;
        } else {
            unsat++;
        }
        EXPECT_FALSE(s.interrupt_requested);
    }
    EXPECT_GT(sat, 300);
    EXPECT_GT(unsat, 300);
}

// Formulas near the threshold, large enough that the workers search, learn
// and share before one of them answers.  The single engine is the reference.
TEST(PortfolioTruth, ThresholdFormulasAgreeWithTheEngineAndModelsHold) {
    kt::Rng rng(99);
    int sat = 0, unsat = 0;
    uint64_t imported = 0;
    for (int t = 0; t < 40; t++) {
        int vars = 100 + 10 * (t % 6);
        kt::Formula f = kt::random_ksat(rng, vars, (int)(vars * 4.26), 3);
        lbool expected = kt::solve_alone(f);
        ASSERT_NE(expected, value_undef);

        Solver s;
        kt::load(s, f);
        ASSERT_TRUE(s.simplify() || expected == value_false);
        Portfolio p(s, 4);
        lbool answer = s.ok ? p.solve() : value_false;
        ASSERT_EQ(answer, expected) << "formula " << t;
        if (answer == value_true) {
            ASSERT_TRUE(kt::model_satisfies(s, f)) << "formula " << t << ", won by worker " << p.winner();
            sat++;
        } else {
            unsat++;
        }
        imported += p.totals().imported;
    }
    EXPECT_GT(sat, 4);
    EXPECT_GT(unsat, 4);
    EXPECT_GT(imported, 0u) << "no clause ever travelled between workers";
}

TEST(PortfolioTruth, PigeonholesAreUnsatisfiable) {
    for (int holes = 2; holes <= 7; holes++) {
        kt::Formula f = kt::pigeonhole(holes + 1, holes);
        Solver s;
        kt::load(s, f);
        EXPECT_EQ(portfolio_solve(s, 4), value_false) << holes << " holes";
        EXPECT_FALSE(s.ok);
    }
    // As many pigeons as holes: satisfiable, and the model is a placement.
    kt::Formula f = kt::pigeonhole(7, 7);
    Solver s;
    kt::load(s, f);
    ASSERT_EQ(portfolio_solve(s, 4), value_true);
    EXPECT_TRUE(kt::model_satisfies(s, f));
}

// With one worker the portfolio is the engine itself: the same search, step
// for step, on the calling thread.
TEST(Portfolio, OneWorkerIsThePlainEngine) {
    kt::Rng rng(5);
    kt::Formula f = kt::random_ksat(rng, 120, 511, 3);
    Solver plain, alone;
    kt::load(plain, f);
    kt::load(alone, f);
    lbool expected = kt::solve(plain);
    Portfolio p(alone, 1);
    ASSERT_TRUE(alone.simplify());
    EXPECT_EQ(p.solve(), expected);
    EXPECT_EQ(alone.conflicts, plain.conflicts);
    EXPECT_EQ(alone.decisions, plain.decisions);
    EXPECT_EQ(alone.propagations, plain.propagations);
    EXPECT_EQ(p.winner(), 0);
    EXPECT_EQ(alone.hooks, nullptr);
}

TEST(Portfolio, StatisticsAddUpAndNameTheWinner) {
    kt::Formula f = kt::pigeonhole(8, 7);
    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    Portfolio p(s, 3);
    ASSERT_EQ(p.solve(), value_false);
    ASSERT_GE(p.winner(), 0);
    ASSERT_LT(p.winner(), 3);
    EXPECT_EQ(p.statistics(p.winner()).result, value_false);
    uint64_t conflicts = 0, exported = 0, imported = 0;
    for (int w = 0; w < 3; w++) {
        const Portfolio::WorkerStatistics& st = p.statistics(w);
        EXPECT_TRUE(st.started);
        EXPECT_FALSE(st.failed);
        EXPECT_GT(st.conflicts, 0u);
        EXPECT_LE(st.wall_seconds, p.totals().wall_seconds);
        conflicts += st.conflicts;
        EXPECT_LE(st.learnt_clauses, st.conflicts);
        exported += st.exported;
        imported += st.imported;
    }
    EXPECT_EQ(p.totals().conflicts, conflicts);
    EXPECT_EQ(p.totals().exported, exported);
    EXPECT_EQ(p.totals().imported, imported);
    EXPECT_EQ(p.statistics(0).conflicts, s.conflicts);
    auto lines = p.report();
    ASSERT_EQ(lines.size(), 4u);
    for (int w = 0; w < 3; w++) {
        EXPECT_EQ(lines[w].first.find("worker " + std::to_string(w) + " ("), 0u) << lines[w].first;
        EXPECT_EQ(lines[w].second.find("(won)") != std::string::npos, w == p.winner()) << lines[w].second;
    }
    EXPECT_EQ(lines[3].first, "portfolio");
    EXPECT_NE(lines[3].second.find("winner worker " + std::to_string(p.winner())), std::string::npos)
        << lines[3].second;
}

// The source's assumptions hold for every worker; an answer under them is
// no answer about the formula.
TEST(Portfolio, AssumptionsHoldForEveryWorker) {
    kt::Formula f = kt::pigeonhole(6, 6);  // satisfiable
    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    // Pigeons 1 and 2 both in hole 1: impossible.
    s.assumptions.push(kt::to_lit(1));
    s.assumptions.push(kt::to_lit(7));
    Portfolio p(s, 4);
    EXPECT_EQ(p.solve(), value_false);
    EXPECT_TRUE(s.ok);
    EXPECT_GT(s.conflict.size(), 0);
}

TEST(Portfolio, UnsatisfiableSourceAnswersAtOnce) {
    Solver s;
    kt::load(s, kt::Formula{1, {{1}, {-1}}});
    EXPECT_FALSE(s.ok);
    Portfolio p(s, 4);
    EXPECT_EQ(p.solve(), value_false);
    EXPECT_EQ(p.winner(), -1);
}

// 0 workers means one per core the process may run on: narrowing the
// affinity mask (as taskset does) narrows the count.
TEST(Portfolio, WorkerCounts) {
    EXPECT_EQ(Portfolio::workersFor(3), 3);
    EXPECT_EQ(Portfolio::workersFor(1), 1);
    EXPECT_EQ(Portfolio::workersFor(1 << 30), 1024);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(Portfolio::workersFor(0), CPU_COUNT(&all));
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &all)) cores.push_back(c);
    for (size_t keep = 1; keep <= 2 && keep < cores.size(); keep++) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < keep; i++) CPU_SET(cores[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(Portfolio::workersFor(0), (int)keep);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// The race's limits count every worker's conflicts (decisions) together:
// the run stops with no answer near the limit, not at workers times it.
TEST(Portfolio, LimitsCountTheWholeRace) {
    const int workers = 4;
    for (bool conflicts : {true, false}) {
        SCOPED_TRACE(conflicts ? "conflicts" : "decisions");
        const uint64_t limit = conflicts ? 2000 : 20000;
        Solver s;
        kt::load(s, kt::pigeonhole(11, 10));
        ASSERT_TRUE(s.simplify());
        Portfolio p(s, workers);
        (conflicts ? p.conflict_limit : p.decision_limit) = limit;
        EXPECT_EQ(p.solve(), value_undef);
        EXPECT_FALSE(s.interrupt_requested);
        uint64_t done = conflicts ? p.totals().conflicts : p.totals().decisions;
        EXPECT_GE(done, limit);
        EXPECT_LE(done, limit + limit / 10);  // the per-worker count would be about 4 * limit
    }
}

// A proof is one worker's derivation: with a proof attached, the source runs
// alone and the proof is the engine's own.
TEST(Portfolio, ProofNeedsOneWorker) {
    size_t bytes = 0;
    Proof proof([&bytes](const char*, size_t n) { bytes += n; return true; }, Proof::Format::drat_text);
    Solver s;
    s.proof = &proof;
    kt::load(s, kt::pigeonhole(5, 4));
    Portfolio p(s, 4);
    EXPECT_EQ(p.workers(), 1);
    ASSERT_TRUE(s.simplify());
    EXPECT_EQ(p.solve(), value_false);
    proof.flush();
    EXPECT_GT(bytes, 0u);
}

// A layer around each worker's search (as a search driver is): it puts its
// own hooks in front of the portfolio's and passes every event on.  Every
// worker runs it once, on its own solver; clauses still travel and the
// answers stay right.
TEST(Portfolio, LayerAroundEachWorker) {
    struct Layer : SearchHooks {
        SearchHooks* inner;
        uint64_t learnt_seen = 0;
        explicit Layer(SearchHooks* h) : inner(h) {}
        void learnt(const vec<Lit>& c, int lbd) override {
            learnt_seen++;
            inner->learnt(c, lbd);
        }
        void restarted(Solver& s) override { inner->restarted(s); }
        bool terminate() override { return inner->terminate(); }
    };
    kt::Rng rng(17);
    uint64_t imported = 0;
    for (int t = 0; t < 8; t++) {
        kt::Formula f = kt::random_ksat(rng, 130, 554, 3);
        lbool expected = kt::solve_alone(f);
        Solver s;
        kt::load(s, f);
        if (!s.simplify()) {
            ASSERT_EQ(expected, value_false);
            continue;
        }
        Portfolio p(s, 4);
        std::vector<int> runs(4, 0);
        std::vector<uint64_t> seen(4, 0);
        std::vector<const Solver*> solvers(4, nullptr);
        p.worker_search = [&](Solver& w, int k) {
            Layer layer(w.hooks);
            w.hooks = &layer;
            lbool r = w.solve_(nullptr);
            w.hooks = layer.inner;
            runs[k]++;
            seen[k] = layer.learnt_seen;
            solvers[k] = &w;
            return r;
        };
        ASSERT_EQ(p.solve(), expected) << "formula " << t;
        if (expected == value_true) {
            ASSERT_TRUE(kt::model_satisfies(s, f));
        }
        for (int k = 0; k < 4; k++) {
            if (runs[k] == 0) continue;  // stopped before it began its search
            EXPECT_EQ(runs[k], 1);
            EXPECT_EQ(solvers[k], &p.solver(k));
            EXPECT_EQ(seen[k], p.statistics(k).learnt_clauses);
        }
        EXPECT_EQ(runs[p.winner()], 1);
        imported += p.totals().imported;
    }
    EXPECT_GT(imported, 0u);
}

// Every worker searching through the search driver (local search and
// rephasing), each with a seed of its own, as the command runs them.
TEST(PortfolioTruth, DriverInEveryWorker) {
    kt::Rng rng(23);
    int sat = 0;
    for (int t = 0; t < 16; t++) {
        kt::Formula f = kt::random_ksat(rng, 120, 500 + 4 * t, 3);
        lbool expected = kt::solve_alone(f);
        Solver s;
        kt::load(s, f);
        if (!s.simplify()) {
            ASSERT_EQ(expected, value_false);
            continue;
        }
        Portfolio p(s, 4);
        p.worker_search = [](Solver& w, int k) {
            DriveSettings ds;
            ds.seed = (uint64_t)k;
            Driver driver(w, ds);
            return driver.solve();
        };
        ASSERT_EQ(p.solve(), expected) << "formula " << t;
        if (expected == value_true) {
            ASSERT_TRUE(kt::model_satisfies(s, f)) << "formula " << t << ", won by worker " << p.winner();
            sat++;
        }
    }
    EXPECT_GT(sat, 2);
}

// A link writes into a ring of its own, which every worker reads, worker 0
// too once the portfolio stands beyond row 0.  The formula is
// unsatisfiable, so every clause is implied by it, and the link offers two
// contradicting units: the first worker to import them answers at once.
TEST(Portfolio, LinkedRingReachesTheWorkers) {
    struct FakeLink : Portfolio::Link {
        int attached = 0, detached = 0, ring = -1;
        void attach(Portfolio& p, ClauseExchange& x, int r) override {
            attached++;
            ring = r;
            EXPECT_EQ(r, p.workers());
            vec<Lit> unit;
            unit.push(make_lit(0, false));
            x.offer(r, unit);
            unit[0] = make_lit(0, true);
            x.offer(r, unit);
        }
        void detach() override { detached++; }
    };
    // Two workers at row 0: worker 1 takes the units in, worker 0 never.
    // One worker at row 8: that worker is the source, and imports.
    struct Case {
        int first_row, workers;
    };
    for (Case c : {Case{0, 2}, Case{8, 1}}) {
        SCOPED_TRACE(c.first_row);
        kt::Formula f = kt::pigeonhole(10, 9);
        Solver s;
        kt::load(s, f);
        ASSERT_TRUE(s.simplify());
        FakeLink link;
        Portfolio p(s, c.workers, c.first_row);
        p.link = &link;
        ASSERT_EQ(p.solve(), value_false);
        EXPECT_EQ(link.attached, 1);
        EXPECT_EQ(link.detached, 1);
        EXPECT_EQ(link.ring, c.workers);
        const int last = c.workers - 1;
        EXPECT_GT(p.statistics(last).imported, 0u);
        EXPECT_STREQ(p.statistics(last).configuration, configurationName(c.first_row + last));
        if (c.first_row == 0) {
            EXPECT_EQ(p.statistics(0).imported, 0u) << "worker 0 of row 0 only gives";
        }
    }
}

// The configuration rows name their settings as the command line does; each
// applies cleanly, and a worker gets its row's values.  A setting the
// solver's options refuse changes nothing.
TEST(PortfolioConfigurations, RowsNameTheirSolverSettings) {
    for (int r = 0; r < worker_configuration_count; r++) {
        Solver s;
        std::string error;
        EXPECT_TRUE(applySolverSettings(s, worker_configurations[r].settings, error))
            << worker_configurations[r].name << ": " << error;
    }
    Solver base, worker;
    base.rnd_seed = 7;
    configureWorker(worker, base, 1);  // "geometric restarts"
    EXPECT_FALSE(worker.use_luby);
    EXPECT_EQ(worker.rinc, 1.5);
    EXPECT_EQ(worker.rfirst, 100);
    EXPECT_TRUE(worker.rnd_init);
    EXPECT_NE(worker.rnd_seed, base.rnd_seed);

    struct Case {
        const char* settings;
        const char* error;
    };
    const Case refused[] = {
        {"rfirst=0", "an integer from 1"},
        {"rinc=1", "a number in (1"},
        {"step-size=nan", "a number in (0, 1)"},
        {"luby=maybe", "true or false"},
        {"no-rfirst", "an integer"},
        {"walk-share=0.1", "unknown solver option 'walk-share'"},
    };
    for (const Case& c : refused) {
        Solver s;
        std::string error;
        const int rfirst = s.rfirst;
        const double rinc = s.rinc, step = s.step_size;
        EXPECT_FALSE(applySolverSettings(s, c.settings, error)) << c.settings;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.settings << ": " << error;
        EXPECT_EQ(s.rfirst, rfirst);
        EXPECT_EQ(s.rinc, rinc);
        EXPECT_EQ(s.step_size, step);
        EXPECT_TRUE(s.use_luby);
    }
}
