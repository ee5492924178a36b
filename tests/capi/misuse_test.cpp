// The C interface refuses misuse with its documented error codes and stays
// usable; IPASIR ends the process with a message instead.  Also the ways a
// solve stops early: a terminate callback that answers 1 at once, an
// interrupt from another thread, conflict and decision limits.
#include <gtest/gtest.h>
#include <limits.h>

#include <atomic>
#include <functional>
#include <thread>

#include "binding/entry.h"
#include "capi/kestrix/ipasir.h"
#include "capi/kestrix/kestrix.h"
#include "tests/support/formulas.h"

namespace {

struct Handle {
    kestrix* s = kestrix_new();
    ~Handle() { kestrix_delete(s); }
    void clause(const kt::Clause& c) {
        for (int l : c) EXPECT_EQ(kestrix_add(s, l), KESTRIX_OK);
        EXPECT_EQ(kestrix_add(s, 0), KESTRIX_OK);
    }
    void formula(const kt::Formula& f) {
        for (const kt::Clause& c : f.clauses) clause(c);
    }
    uint64_t statistic(const char* name) {
        uint64_t value = 0;
        EXPECT_EQ(kestrix_statistic(s, name, &value), KESTRIX_OK);
        return value;
    }
};

const int big = KESTRIX_MAX_VARIABLE + 1;

// Each refused call answers its code, records it, and leaves the solver in
// the state it was in.
TEST(CInterface, MisuseGetsTheDocumentedCode) {
    Handle h;
    kestrix* s = h.s;
    h.clause({1, 2});
    int values[2];
    struct Case {
        const char* call;
        std::function<int()> run;
        int code;
    } before_any_answer[] = {
        {"add INT_MIN", [&] { return kestrix_add(s, INT_MIN); }, KESTRIX_ERROR_LITERAL},
        {"add beyond the largest variable", [&] { return kestrix_add(s, big); }, KESTRIX_ERROR_LITERAL},
        {"add -beyond", [&] { return kestrix_add(s, -big); }, KESTRIX_ERROR_LITERAL},
        {"assume 0", [&] { return kestrix_assume(s, 0); }, KESTRIX_ERROR_LITERAL},
        {"assume INT_MIN", [&] { return kestrix_assume(s, INT_MIN); }, KESTRIX_ERROR_LITERAL},
        {"value before a solve", [&] { return kestrix_value(s, 1) == 0 ? kestrix_last_error(s) : 1; },
         KESTRIX_ERROR_STATE},
        {"model before a solve", [&] { return kestrix_model(s, values, 2); }, KESTRIX_ERROR_STATE},
        {"failed before a solve", [&] { return kestrix_failed(s, 1); }, KESTRIX_ERROR_STATE},
        {"clause with a 0", [&] { int c[] = {1, 0, 2}; return kestrix_add_clause(s, c, 3); },
         KESTRIX_ERROR_LITERAL},
        {"clause from NULL", [&] { return kestrix_add_clause(s, nullptr, 2); }, KESTRIX_ERROR_ARGUMENT},
        {"negative learn length", [&] { return kestrix_set_learn(s, nullptr, -1, nullptr); },
         KESTRIX_ERROR_ARGUMENT},
        {"conflict limit -2", [&] { return kestrix_limit_conflicts(s, -2); }, KESTRIX_ERROR_ARGUMENT},
        {"decision limit -2", [&] { return kestrix_limit_decisions(s, -2); }, KESTRIX_ERROR_ARGUMENT},
        {"unknown statistic", [&] { uint64_t v; return kestrix_statistic(s, "nonsense", &v); },
         KESTRIX_ERROR_ARGUMENT},
        {"statistic into NULL", [&] { return kestrix_statistic(s, "conflicts", nullptr); },
         KESTRIX_ERROR_ARGUMENT},
    };
    for (const Case& c : before_any_answer) {
        EXPECT_EQ(c.run(), c.code) << c.call;
        EXPECT_EQ(kestrix_last_error(s), c.code) << c.call;
    }
    EXPECT_EQ(kestrix_variables(s), 2);  // no refused literal created a variable

    // A clause left unfinished: solve refuses and keeps it.
    EXPECT_EQ(kestrix_add(s, -1), KESTRIX_OK);
    EXPECT_EQ(kestrix_solve(s), KESTRIX_ERROR_STATE);
    int c[] = {3};
    EXPECT_EQ(kestrix_add_clause(s, c, 1), KESTRIX_ERROR_STATE);
    EXPECT_EQ(kestrix_add(s, 0), KESTRIX_OK);
    ASSERT_EQ(kestrix_solve(s), KESTRIX_SATISFIABLE);  // (1 or 2) and -1
    EXPECT_EQ(kestrix_value(s, 2), 2);

    struct Case after_sat[] = {
        {"value 0", [&] { return kestrix_value(s, 0) == 0 ? kestrix_last_error(s) : 1; }, KESTRIX_ERROR_LITERAL},
        {"value INT_MIN", [&] { return kestrix_value(s, INT_MIN) == 0 ? kestrix_last_error(s) : 1; },
         KESTRIX_ERROR_LITERAL},
        {"failed after satisfiable", [&] { return kestrix_failed(s, 1); }, KESTRIX_ERROR_STATE},
        {"model into NULL", [&] { return kestrix_model(s, nullptr, 1); }, KESTRIX_ERROR_ARGUMENT},
        {"add INT_MIN", [&] { return kestrix_add(s, INT_MIN); }, KESTRIX_ERROR_LITERAL},
        {"assume beyond", [&] { return kestrix_assume(s, big); }, KESTRIX_ERROR_LITERAL},
    };
    for (const Case& c : after_sat) {
        EXPECT_EQ(c.run(), c.code) << c.call;
        // The refusals left the answer readable.
        EXPECT_EQ(kestrix_value(s, -1), -1) << c.call;
    }
    EXPECT_EQ(kestrix_model(s, values, 2), KESTRIX_OK);
    EXPECT_EQ(values[0], -1);
    EXPECT_EQ(values[1], 2);

    // Any add or assume ends the answer.
    EXPECT_EQ(kestrix_assume(s, 1), KESTRIX_OK);
    EXPECT_EQ(kestrix_value(s, 1), 0);
    EXPECT_EQ(kestrix_last_error(s), KESTRIX_ERROR_STATE);
    ASSERT_EQ(kestrix_solve(s), KESTRIX_UNSATISFIABLE);
    EXPECT_EQ(kestrix_failed(s, 1), 1);
    EXPECT_EQ(kestrix_failed(s, 0), KESTRIX_ERROR_LITERAL);
    EXPECT_EQ(kestrix_failed(s, 9), 0);  // not an assumption
    EXPECT_EQ(kestrix_value(s, 1), 0);
    EXPECT_EQ(kestrix_last_error(s), KESTRIX_ERROR_STATE);
    EXPECT_EQ(kestrix_add(s, 5), KESTRIX_OK);
    EXPECT_EQ(kestrix_failed(s, 1), KESTRIX_ERROR_STATE);
}

TEST(CInterface, NullHandleIsRefused) {
    int v = 1;
    uint64_t n;
    EXPECT_EQ(kestrix_add(nullptr, 1), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_add_clause(nullptr, &v, 1), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_assume(nullptr, 1), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_solve(nullptr), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_value(nullptr, 1), 0);
    EXPECT_EQ(kestrix_model(nullptr, &v, 1), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_failed(nullptr, 1), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_last_error(nullptr), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_set_terminate(nullptr, nullptr, nullptr), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_set_learn(nullptr, nullptr, 0, nullptr), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_limit_conflicts(nullptr, 1), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_limit_decisions(nullptr, 1), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_interrupt(nullptr), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_variables(nullptr), KESTRIX_ERROR_HANDLE);
    EXPECT_EQ(kestrix_statistic(nullptr, "conflicts", &n), KESTRIX_ERROR_HANDLE);
    kestrix_delete(nullptr);
    EXPECT_EQ(kestrix_statistic_name(-1), nullptr);
    EXPECT_STREQ(kestrix_statistic_name(0), "solves");
    EXPECT_STRNE(kestrix_error_text(KESTRIX_ERROR_STATE), kestrix_error_text(12345));
}

// Once the formula itself is unsatisfiable every solve says so, with or
// without assumptions, and no assumption has failed.
TEST(CInterface, SolveAfterUnsatisfiableStaysUnsatisfiable) {
    Handle h;
    h.clause({1});
    h.clause({-1, 2});
    h.clause({-2});
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNSATISFIABLE);
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNSATISFIABLE);
    EXPECT_EQ(kestrix_assume(h.s, 3), KESTRIX_OK);
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNSATISFIABLE);
    EXPECT_EQ(kestrix_failed(h.s, 3), 0);
    h.clause({3, 4});
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNSATISFIABLE);

    Handle empty;
    EXPECT_EQ(kestrix_add(empty.s, 0), KESTRIX_OK);  // the empty clause
    EXPECT_EQ(kestrix_solve(empty.s), KESTRIX_UNSATISFIABLE);
}

int always(void*) { return 1; }

int count_and_continue(void* data) {
    ++*static_cast<int*>(data);
    return 0;
}

// Callbacks may read statistics but not change the solver.
int reenter(void* data) {
    kestrix* s = static_cast<kestrix*>(data);
    uint64_t conflicts;
    if (kestrix_statistic(s, "conflicts", &conflicts) != KESTRIX_OK) return 1;
    bool refused = kestrix_add(s, 1) == KESTRIX_ERROR_STATE && kestrix_solve(s) == KESTRIX_ERROR_STATE &&
                   kestrix_set_terminate(s, nullptr, nullptr) == KESTRIX_ERROR_STATE;
    return refused ? 0 : 1;
}

TEST(CInterface, TerminateCallbackStopsTheSolve) {
    Handle h;
    h.formula(kt::pigeonhole(9, 8));
    EXPECT_EQ(kestrix_set_terminate(h.s, nullptr, always), KESTRIX_OK);
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNKNOWN);
    // Stopped at the first poll: before the first decision.
    EXPECT_EQ(h.statistic("decisions"), 0u);
    EXPECT_EQ(kestrix_value(h.s, 1), 0);
    EXPECT_EQ(kestrix_failed(h.s, 1), KESTRIX_ERROR_STATE);

    int polls = 0;
    EXPECT_EQ(kestrix_set_terminate(h.s, &polls, count_and_continue), KESTRIX_OK);
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNSATISFIABLE);
    EXPECT_GE((uint64_t)polls, h.statistic("conflicts"));

    Handle r;
    r.formula(kt::pigeonhole(6, 5));
    EXPECT_EQ(kestrix_set_terminate(r.s, r.s, reenter), KESTRIX_OK);
    EXPECT_EQ(kestrix_solve(r.s), KESTRIX_UNSATISFIABLE);
}

TEST(CInterface, LimitsApplyToOneSolve) {
    Handle h;
    h.formula(kt::pigeonhole(9, 8));
    EXPECT_EQ(kestrix_limit_decisions(h.s, 25), KESTRIX_OK);
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNKNOWN);
    EXPECT_EQ(h.statistic("decisions"), 25u);  // exactly

    uint64_t before = h.statistic("conflicts");
    EXPECT_EQ(kestrix_limit_conflicts(h.s, 100), KESTRIX_OK);
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNKNOWN);
    uint64_t spent = h.statistic("conflicts") - before;
    EXPECT_GE(spent, 100u);
    EXPECT_LE(spent, 110u);  // a conflict can follow at once on the one before

    EXPECT_EQ(kestrix_limit_conflicts(h.s, 0), KESTRIX_OK);
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNKNOWN);

    // The next solve has no limit again.
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNSATISFIABLE);
    EXPECT_EQ(h.statistic("solves"), 4u);
}

int count_atomically(void* data) {
    ++*static_cast<std::atomic<int>*>(data);
    return 0;
}

// kestrix_interrupt from another thread stops a long solve; one sent while
// no solve runs stops the next solve, and only that one.
TEST(CInterface, InterruptStopsTheRunningSolve) {
    Handle h;
    h.formula(kt::pigeonhole(13, 12));  // far beyond this test's patience
    EXPECT_EQ(kestrix_interrupt(h.s), KESTRIX_OK);
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNKNOWN);
    EXPECT_EQ(h.statistic("decisions"), 0u);

    std::atomic<int> polls{0};
    EXPECT_EQ(kestrix_set_terminate(h.s, &polls, count_atomically), KESTRIX_OK);
    std::thread stopper([&] {
        // Wait until the search is well under way, then stop it.
        while (polls.load() < 1000) std::this_thread::yield();
        kestrix_interrupt(h.s);
    });
    EXPECT_EQ(kestrix_solve(h.s), KESTRIX_UNKNOWN);
    stopper.join();
    EXPECT_GE(polls.load(), 1000);

    Handle easy;
    easy.clause({1, 2});
    EXPECT_EQ(kestrix_solve(easy.s), KESTRIX_SATISFIABLE);
}

// IPASIR has no error channel: misuse ends the process with one line.
TEST(IpasirDeathTest, MisuseAbortsWithAMessage) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    struct Case {
        const char* call;
        std::function<void(void*)> run;
        const char* message;
    } cases[] = {
        {"add INT_MIN", [](void* s) { ipasir_add(s, INT_MIN); }, "ipasir_add\\(-2147483648\\): invalid literal"},
        {"assume 0", [](void* s) { ipasir_assume(s, 0); }, "ipasir_assume\\(0\\): invalid literal"},
        {"val before a solve", [](void* s) { ipasir_val(s, 1); }, "ipasir_val\\(1\\): not allowed"},
        {"failed before a solve", [](void* s) { ipasir_failed(s, 1); }, "ipasir_failed\\(1\\): not allowed"},
        {"solve with an unfinished clause",
         [](void* s) {
             ipasir_add(s, 1);
             ipasir_solve(s);
         },
         "ipasir_solve: not allowed"},
        {"val after unsatisfiable",
         [](void* s) {
             ipasir_add(s, 0);
             ipasir_solve(s);
             ipasir_val(s, 1);
         },
         "ipasir_val\\(1\\): not allowed"},
        {"failed after satisfiable",
         [](void* s) {
             ipasir_solve(s);
             ipasir_failed(s, 1);
         },
         "ipasir_failed\\(1\\): not allowed"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                void* s = ipasir_init();
                c.run(s);
            },
            c.message)
            << c.call;
    }
}

// This program has no host library: the host entry, reached anyway, stops
// with a message instead of calling through a null pointer.
TEST(HostEntryDeathTest, WithoutTheHostLibraryStopsWithAMessage) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    int kernel = 0, args = 0;
    EXPECT_DEATH(talvoKestrix(reinterpret_cast<TalvoKernelVector>(&kernel), reinterpret_cast<HostValue>(&args)),
                 "talvoKestrix: the host's interface library \\(libtalvoc\\) is not loaded");
}

}  // namespace
