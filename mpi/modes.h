// The two ways a job searches, each run on every process: the portfolio
// (every process races its threaded portfolio, sharing clauses) and cube
// and conquer (process 0 splits the formula into cubes, every process
// solves cubes under assumptions).  Each returns once the job has ended
// and its traffic has been drained; on process 0 `answer` then holds the
// job's answer and `counters` every process's counters.
#ifndef KESTRIX_MPI_MODES_H
#define KESTRIX_MPI_MODES_H

#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/reading.h"
#include "cli/settings.h"
#include "cli/solve.h"
#include "mpi/job.h"
#include "mpi/link.h"

namespace Kestrix {

// The settings of the job beyond the command's.
struct JobSettings {
    double share_period = 0.05;  // seconds between two batches
    int share_length = 4;        // longest clause shared between processes (units always)
    uint32_t batch_words = 1u << 16;
    bool cubes = false;
    int cube_target = 0;         // cubes of the first split; 0: 16 per worker of the job
    int cube_conflicts = 20000;  // a cube's budget before it is split again
};

struct JobResult {
    SolveResult answer;
    std::vector<ProcessCounters> counters;
    std::vector<std::pair<std::string, std::string>> lines;  // for the statistics
};

void run_portfolio(Job& job, const Settings& settings, const JobSettings& js, const Formula& formula,
                   RunReport& stats, JobResult& out);
void run_cubes(Job& job, const Settings& settings, const JobSettings& js, const Formula& formula, RunReport& stats,
               JobResult& out);

// What both modes do in every turn of their communication loop, after
// taking in the messages: process 0 ends the job at its time limit or at a
// signal, any other process reports a signal; the next batch of clauses
// leaves when it is due.  Returns false once the job has ended; otherwise
// it sleeps a millisecond first.
class Turns {
public:
    Turns(Job& job, ClauseLink& link, double period);
    bool next();

private:
    Job& job_;
    ClauseLink& link_;
    const double period_;
    double next_batch_;
};

// This process's counters at the end of the search.
ProcessCounters counters_at_end(const Job& job, const ClauseLink& link, uint64_t conflicts, double busy_seconds);

// On process 0 once the job is over: the job's answer and its model.
void job_answer(const Job& job, SolveResult& out);

// The text of a failure thrown by a search, as the command would print it.
std::string failure_text(const std::exception_ptr& failure);

// This process's outcome from its local answer; a model that does not
// satisfy the input is a failure.
void report_local(Job& job, const Formula& formula, const SolveResult& local, const std::exception_ptr& failure);

}  // namespace Kestrix

#endif
