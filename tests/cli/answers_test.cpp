// Checks against truth: the command's answers on the shared benchmark
// formulas marked easy and on the bundled examples agree with the answers
// settled beforehand, and every model printed satisfies its formula.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/cli/run.h"
#include "tests/support/bench_dir.h"

using namespace cli_test;

namespace {

struct Job {
    std::string path;
    std::string expected;  // SAT, UNSAT or unknown
    RunResult result;
};

// Fills in each job's result in place; the vector must not be resized meanwhile, since the workers
// index into it without a lock.
void run_all(std::vector<Job>& jobs) {
    // At most four at once: the machine may be shared.
    unsigned workers = std::min(4u, std::max(2u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next(0);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; w++)
        pool.emplace_back([&] {
            // The atomic increment hands each index to exactly one worker; with 3 jobs, a worker
            // that draws 3 or more stops.
            for (size_t i; (i = next++) < jobs.size();) {
                RunOptions opt;
                opt.timeout = 300;
                jobs[i].result = run({"-verb=0", jobs[i].path}, opt);
            }
        });
    // Joining comes before the locals captured by reference go away and before the caller reads
    // the results.
    for (auto& t : pool) t.join();
}

// Called after run_all, on the test's own thread. A failed ASSERT leaves only this call, so the
// remaining jobs are still checked.
void check(const Job& job) {
    SCOPED_TRACE(job.path);
    const RunResult& r = job.result;
    ASSERT_FALSE(r.timed_out);
    std::string status = status_of(r.out);
    if (job.expected == "SAT") {
        EXPECT_EQ(status, "SATISFIABLE");
        EXPECT_EQ(r.exit_code, 10);
    } else if (job.expected == "UNSAT") {
        EXPECT_EQ(status, "UNSATISFIABLE");
        EXPECT_EQ(r.exit_code, 20);
    }
    EXPECT_EQ(r.err, "");
    // Tested on the printed status, not the expected one, so a job listed as unknown still has its
    // model verified.
    if (status == "SATISFIABLE") {
        EXPECT_EQ(check_model(r.out, parse_cnf(read_file(job.path))), "");
    }
}

// Reads lines of the form "path expected class", with paths relative to dir; a null wanted_class
// keeps every class.
std::vector<Job> listed(const std::string& dir, const std::string& list, const char* wanted_class) {
    std::vector<Job> jobs;
    for (auto& line : lines_of(read_file(dir + "/" + list))) {
        std::istringstream in(line);
        std::string path, expected, cls;
        if (line.empty() || line[0] == '#' || !(in >> path >> expected)) continue;
        in >> cls;
        // A missing third field leaves cls empty, which a wanted class such as "easy" rejects.
        if (wanted_class != nullptr && cls != wanted_class) continue;
        jobs.push_back({dir + "/" + path, expected, {}});
    }
    return jobs;
}

TEST(Answers, EasyBenchmarkFormulas) {
    KESTRIX_REQUIRE_BENCH_DIR();
    const std::string dir = kestrix_support::bench_dir();
    std::vector<Job> jobs = listed(dir, "MANIFEST", "easy");
    // Without a minimum, a list that matched nothing would pass with no formula checked.
    ASSERT_GT(jobs.size(), 100u);
    run_all(jobs);
    for (auto& job : jobs) check(job);
}

TEST(Answers, BundledExamples) {
    std::vector<Job> jobs = listed(KESTRIX_EXAMPLES_DIR, "EXPECTED", nullptr);
    ASSERT_GE(jobs.size(), 2u);
    run_all(jobs);
    for (auto& job : jobs) check(job);
}

}  // namespace
