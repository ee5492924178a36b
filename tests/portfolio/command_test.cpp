// kestrix --threads, end to end on the built command: answers checked
// against brute force and every model against the formula; a time limit and
// a signal end all workers; a proof with more than one worker is refused
// before its file is touched; bad thread counts are errors.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/cli/run.h"
#include "tests/support/formulas.h"
#include "tests/support/temp_dir.h"

using namespace cli_test;
using Threads = kestrix_support::TempDirTest;

TEST_F(Threads, AnswersAndModelsOnRandomFormulasAndPigeonholes) {
    kt::Rng rng(31);
    std::vector<std::pair<kt::Formula, bool>> cases;  // formula, satisfiable
    for (int i = 0; i < 12; i++) {
        kt::Formula f = kt::random_ksat(rng, 16, 40 + 6 * i, 3);
        cases.push_back({f, kt::brute_force_sat(f)});
    }
    cases.push_back({kt::pigeonhole(7, 6), false});
    cases.push_back({kt::pigeonhole(6, 6), true});
    for (size_t i = 0; i < cases.size(); i++) {
        std::string text = kt::dimacs_text(cases[i].first);
        std::string in = file("f" + std::to_string(i) + ".cnf", text);
        bool sat = cases[i].second;
        // Workers with the search driver (the default), and the plain engine.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--threads=4", in}, {"--threads=0", in}, {"--threads=3", "--walk=false", in}}) {
            RunResult r = run(args);
            ASSERT_EQ(r.exit_code, sat ? 10 : 20) << "formula " << i << " " << args[0] << "\n" << r.err;
            ASSERT_EQ(status_of(r.out), sat ? "SATISFIABLE" : "UNSATISFIABLE");
            if (sat) {
                EXPECT_EQ(check_model(r.out, parse_cnf(text)), "") << "formula " << i;
            }
        }
    }
}

TEST_F(Threads, StatisticsNameEveryWorkerAndTheWinner) {
    std::string in = file("php.cnf", kt::dimacs_text(kt::pigeonhole(8, 7)));
    RunResult r = run({"--threads=3", in});
    ASSERT_EQ(r.exit_code, 20) << r.err;
    for (int w = 0; w < 3; w++)
        EXPECT_NE(r.out.find("c worker " + std::to_string(w) + " ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(won)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("c portfolio: 3 workers, winner worker "), std::string::npos) << r.out;
    // One worker is the engine alone: no portfolio lines at all.
    r = run({"--threads=1", in});
    ASSERT_EQ(r.exit_code, 20);
    EXPECT_EQ(r.out.find("c portfolio:"), std::string::npos);
}

// A formula no worker finishes in the time the test waits: the limit or the
// signal ends every worker, the answer is UNKNOWN, and the process exits
// (the run helper would kill it after its timeout, and the test fails).
TEST_F(Threads, TimeLimitAndSignalEndEveryWorker) {
    std::string in = file("hard.cnf", kt::dimacs_text(kt::pigeonhole(14, 13)));
    RunOptions opt;
    opt.timeout = 60;
    RunResult r = run({"--threads=4", "--time-limit=0.5", in}, opt);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(status_of(r.out), "UNKNOWN");
    EXPECT_NE(r.out.find("c time limit reached"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("c worker 3 ("), std::string::npos) << r.out;

    opt.signal = SIGINT;
    opt.signal_after = "Search Statistics";
    r = run({"--threads=4", in}, opt);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(status_of(r.out), "UNKNOWN");
}

TEST_F(Threads, ProofNeedsOneWorkerAndItsFileIsLeftAlone) {
    std::string in = file("php.cnf", kt::dimacs_text(kt::pigeonhole(4, 3)));
    std::string proof = file("proof.drat", "keep me");
    for (const char* threads : {"--threads=2", "--threads=0"}) {
        RunResult r = run({threads, in, proof});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("a proof needs one worker"), std::string::npos) << r.err;
        EXPECT_EQ(status_of(r.out), "");
        EXPECT_EQ(read_file(proof), "keep me");
    }
}

TEST_F(Threads, BadThreadCountsAreErrors) {
    std::string in = file("f.cnf", "p cnf 1 1\n1 0\n");
    for (const char* bad : {"--threads=-1", "--threads=1025", "--threads=two"}) {
        RunResult r = run({bad, in});
        EXPECT_EQ(r.exit_code, 1) << bad;
        EXPECT_EQ(status_of(r.out), "") << bad;
        EXPECT_FALSE(r.err.empty()) << bad;
    }
}
