// Threads: an interrupt or a budget stops every worker, the first answer
// stops the others, no worker's thread outlives solve, and separate solvers
// on separate threads share nothing.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "portfolio/portfolio.h"
#include "tests/support/formulas.h"
#include "tests/support/process.h"

using namespace Kestrix;
using kestrix_support::monotonic_seconds;

namespace {

// The number of threads of this process, from /proc.
int thread_count() {
    FILE* f = fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    int n = -1;
    while (fgets(line, sizeof line, f) != nullptr)
        if (sscanf(line, "Threads: %d", &n) == 1) break;
    fclose(f);
    return n;
}

// The thread count once it has come down to `expected`, or after a second.
// The kernel counts a thread until it has reaped it, which may be a moment
// after the join that waited for it returned.
int thread_count_after_joins(int expected) {
    int n = thread_count();
    for (int i = 0; i < 1000 && n != expected; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = thread_count();
    }
    return n;
}

// Far beyond what any worker solves while the tests wait.
kt::Formula hard_formula() { return kt::pigeonhole(13, 12); }

// The caller's own hooks: they count what they see, and ask for a stop once
// `stop_at` conflicts have passed through them (0: never).
struct CallerHooks : SearchHooks {
    std::atomic<uint64_t> learnt_seen{0};
    uint64_t stop_at = 0;
    void learnt(const vec<Lit>&, int) override { learnt_seen++; }
    bool terminate() override { return stop_at > 0 && learnt_seen >= stop_at; }
};

// The three ways to stop a portfolio from outside.
enum class StopBy { interrupt_call, source_flag, caller_hook };

}  // namespace

class PortfolioStopBy : public ::testing::TestWithParam<StopBy> {};

TEST_P(PortfolioStopBy, EveryWorkerStopsAndNoThreadOutlivesSolve) {
    Solver s;
    kt::load(s, hard_formula());
    ASSERT_TRUE(s.simplify());
    CallerHooks mine;
    if (GetParam() == StopBy::caller_hook) mine.stop_at = 5000;
    s.hooks = &mine;
    const int before = thread_count();
    Portfolio p(s, 4);
    std::atomic<double> stopped_at{0};
    std::thread stopper;
    if (GetParam() != StopBy::caller_hook)
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stopped_at = monotonic_seconds();
            if (GetParam() == StopBy::interrupt_call)
                p.interrupt();
            else
                s.interrupt_requested = true;  // as a signal handler of the caller does
        });
    EXPECT_EQ(p.solve(), value_undef);
    const double returned_at = monotonic_seconds();
    if (stopper.joinable()) stopper.join();
    // Stopped within seconds, not at the end of a search that would take
    // hours (a generous bound: this is no timing test).
    if (GetParam() != StopBy::caller_hook) {
        EXPECT_LT(returned_at - stopped_at, 5.0);
    }
    EXPECT_EQ(thread_count_after_joins(before), before);
    EXPECT_EQ(p.winner(), -1);
    for (int w = 0; w < 4; w++) {
        EXPECT_TRUE(p.statistics(w).started);
        EXPECT_EQ(p.statistics(w).result, value_undef);
        EXPECT_GT(p.statistics(w).conflicts, 0u) << "worker " << w << " never searched";
    }
    // Worker 0 passed its learnt clauses on to the caller's hooks, and they
    // are the caller's again.
    EXPECT_EQ(mine.learnt_seen.load(), p.statistics(0).conflicts);
    EXPECT_EQ(s.hooks, &mine);
    // The caller asked for the stop: the flag stays raised.
    EXPECT_TRUE(s.interrupt_requested);
}

INSTANTIATE_TEST_SUITE_P(Ways, PortfolioStopBy,
                         ::testing::Values(StopBy::interrupt_call, StopBy::source_flag, StopBy::caller_hook));

TEST(PortfolioStop, FlagRaisedBeforeSolveStopsAtOnce) {
    Solver s;
    kt::load(s, hard_formula());
    ASSERT_TRUE(s.simplify());
    s.interrupt_requested = true;
    Portfolio p(s, 4);
    EXPECT_EQ(p.solve(), value_undef);
    for (int w = 0; w < 4; w++) EXPECT_EQ(p.statistics(w).conflicts, 0u);
    EXPECT_TRUE(s.interrupt_requested);
}

// The source's budgets hold for each worker.
TEST(PortfolioStop, ConflictBudgetHoldsForEachWorker) {
    Solver s;
    kt::load(s, hard_formula());
    ASSERT_TRUE(s.simplify());
    s.conflict_budget = 3000;
    const int before = thread_count();
    Portfolio p(s, 4);
    EXPECT_EQ(p.solve(), value_undef);
    EXPECT_EQ(thread_count_after_joins(before), before);
    for (int w = 0; w < 4; w++) {
        EXPECT_GE(p.statistics(w).conflicts, 3000u) << "worker " << w;
        // Conflicts in a row, without a decision between them, may pass
        // the budget before the search tests it again.
        EXPECT_LE(p.statistics(w).conflicts, 3100u) << "worker " << w;
    }
}

// Worker 0 takes nothing in from the others: under the same budget it makes
// exactly the plain engine's search while three other workers share.
TEST(PortfolioStop, WorkerZeroIsThePlainEngineStepForStep) {
    kt::Rng rng(8);
    kt::Formula f = kt::random_ksat(rng, 250, 1065, 3);  // beyond 4000 conflicts, learning short clauses
    Solver plain;
    kt::load(plain, f);
    ASSERT_TRUE(plain.simplify());
    plain.conflict_budget = 4000;
    EXPECT_EQ(plain.solve_(nullptr), value_undef);

    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    s.conflict_budget = 4000;
    Portfolio p(s, 4);
    EXPECT_EQ(p.solve(), value_undef);
    EXPECT_EQ(s.conflicts, plain.conflicts);
    EXPECT_EQ(s.decisions, plain.decisions);
    EXPECT_EQ(s.propagations, plain.propagations);
    EXPECT_EQ(p.statistics(0).imported, 0u);
    EXPECT_GT(p.statistics(0).exported, 0u);
    uint64_t others = 0;
    for (int w = 1; w < 4; w++) others += p.statistics(w).imported;
    EXPECT_GT(others, 0u);
}

// Whoever wins the race, the caller's own flag is clear again afterwards
// (the stop of the losers was no stop the caller asked for) and its hooks
// are back.
TEST(PortfolioStop, AnswerRestoresTheCaller) {
    kt::Formula f = kt::pigeonhole(11, 11);
    Solver s;
    kt::load(s, f);
    ASSERT_TRUE(s.simplify());
    CallerHooks mine;
    s.hooks = &mine;
    const int before = thread_count();
    Portfolio p(s, 4);
    ASSERT_EQ(p.solve(), value_true);
    EXPECT_TRUE(kt::model_satisfies(s, f));
    EXPECT_EQ(thread_count_after_joins(before), before);
    EXPECT_FALSE(s.interrupt_requested);
    EXPECT_FALSE(s.stopping());
    EXPECT_EQ(s.hooks, &mine);
    int answered = 0;
    for (int w = 0; w < 4; w++) answered += p.statistics(w).result != value_undef;
    EXPECT_GE(answered, 1);
    EXPECT_EQ(p.statistics(p.winner()).result, value_true);
}

// The stop that ends the losers ends the race only: after it, work that polls
// the engine's stop flag between calls (a simplification round) runs in full.
// Small formulas, raced again and again, so that every worker wins some.
TEST(PortfolioStop, NoStopOutlivesTheRace) {
    kt::Rng rng(17);
    for (int round = 0; round < 40; round++) {
        kt::Formula f = kt::planted_ksat(rng, 40, 160, 3);
        Solver s;
        kt::load(s, f);
        ASSERT_TRUE(s.simplify());
        Portfolio p(s, 2);
        ASSERT_EQ(p.solve(), value_true);
        ASSERT_FALSE(s.stopping()) << "after race " << round << ", won by worker " << p.winner();
    }
}

// One solver per thread, nothing shared: eight threads build, load and solve
// their own formulas at once, each answer checked by brute force.
TEST(ThreadSafety, OneSolverPerThread) {
    const int threads = 8;
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([t, &wrong] {
            kt::Rng rng(1000 + t);
            for (int i = 0; i < 60; i++) {
                kt::Formula f = kt::random_ksat(rng, 14, 60, 3);
                Solver s;
                s.rnd_init = t % 2 == 1;
                kt::load(s, f);
                lbool answer = kt::solve(s);
                bool expected = kt::brute_force_sat(f);
                if ((answer == value_true) != expected || (expected && !kt::model_satisfies(s, f))) wrong[t]++;
            }
        });
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// An exception from one worker's search stops the race and reaches the
// caller, after every thread has ended; the caller's hooks are back.
TEST(PortfolioStop, WorkerExceptionReachesTheCaller) {
    Solver s;
    kt::load(s, hard_formula());
    ASSERT_TRUE(s.simplify());
    const int before = thread_count();
    Portfolio p(s, 4);
    p.worker_search = [](Solver& w, int k) {
        if (k == 2) throw std::runtime_error("worker 2 gave up");
        return w.solve_(nullptr);
    };
    try {
        p.solve();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "worker 2 gave up");
    }
    EXPECT_EQ(thread_count_after_joins(before), before);
    EXPECT_EQ(s.hooks, nullptr);
    EXPECT_FALSE(s.interrupt_requested);
    EXPECT_TRUE(p.statistics(2).failed);
}
