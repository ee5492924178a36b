// The job: the processes of one distributed run and the few messages that
// decide it.
//
// Every process reports its outcome to process 0 (an answer, with the
// model of a satisfiable one; a failure with its message; that it gave up
// or was interrupted).  Process 0 decides the job: the first answer it
// sees wins (of several in one poll, the lowest process), a failure or a
// signal anywhere ends the job without an answer, and so does its own time
// limit or every process giving up.  It then sends a stop to every other
// process, whose communication thread stops the local search.  At the end
// every process drains what is still in flight, meets the others at a
// barrier and hands its counters to process 0, which reports them.
#ifndef KESTRIX_MPI_JOB_H
#define KESTRIX_MPI_JOB_H

#include <mpi.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "base/types.h"
#include "base/vec.h"

namespace Kestrix {

class ClauseLink;

enum JobTag { tag_clauses = 1, tag_outcome, tag_model, tag_message, tag_stop, tag_request, tag_cube, tag_result };

// What a process reports; also the exit status of the job.
enum Outcome { outcome_sat = 10, outcome_unsat = 20, outcome_gave_up = 0, outcome_failed = 1, outcome_interrupted = 2 };

// Why the job ended.
enum class JobEnd { running, answered, time_limit, interrupted, failed, gave_up };

// One process's counters, as the job reports them.
struct ProcessCounters {
    double clauses_sent = 0, clauses_received = 0, clauses_dropped = 0;
    double batches_sent = 0, batches_dropped = 0, bytes_sent = 0;
    double conflicts = 0, cubes_solved = 0, cubes_refuted = 0, cubes_split = 0;
    double cpu_seconds = 0, stop_latency = 0, peak_mb = 0, busy_seconds = 0;
    static const int fields = 14;
};

class Job {
public:
    explicit Job(MPI_Comm comm);

    MPI_Comm comm() const { return comm_; }
    int rank() const { return rank_; }
    int processes() const { return processes_; }
    bool root() const { return rank_ == 0; }

    // Between begin and the end of finish every process takes part in the
    // job's traffic: a process that fails in between must abort the job,
    // since the others would wait for it.
    void begin() { begun_ = true; }
    bool inProgress() const { return begun_ && !finished_; }

    // This process's outcome; `model` for outcome_sat (DIMACS variable v at
    // model[v - 1]), `message` for outcome_failed.  Once per process.
    void report(int outcome, const vec<lbool>* model, const std::string& message);
    bool reported() const { return reported_; }

    // Takes in every message waiting: outcomes and stops here, clause
    // batches to `link` (when not null), any other tag to `other`.
    void poll(ClauseLink* link, const std::function<void(const MPI_Status&)>& other);

    // Process 0: ends the job now for `why`, stopping every process.
    void decide(JobEnd why);
    // The job has ended: decided here (process 0) or stopped by process 0.
    bool ended() const { return ended_; }
    double endedAt() const { return ended_at_; }

    // After the end: waits for every message in flight, meets the others,
    // and gathers the counters on process 0 (elsewhere the result is empty).
    std::vector<ProcessCounters> finish(ClauseLink* link, const ProcessCounters& mine);

    // Process 0, once ended: why, the winner and its answer.
    JobEnd end() const { return end_; }
    int winner() const { return winner_; }
    int answer() const { return answer_; }
    const vec<lbool>& model() const { return model_; }
    const std::string& failure() const { return failure_; }

private:
    void take(int from, int outcome, vec<lbool>* model, const std::string& message);
    void receiveOutcome(const MPI_Status& status);
    void drain(ClauseLink* link);

    MPI_Comm comm_;
    int rank_, processes_;
    bool begun_ = false, finished_ = false;
    bool reported_ = false;
    bool ended_ = false;
    double ended_at_ = 0;
    JobEnd end_ = JobEnd::running;
    int winner_ = -1;
    int answer_ = 0;
    int gave_up_ = 0;
    vec<lbool> model_;
    std::string failure_;
    int stop_word_ = 0;
    std::vector<MPI_Request> stops_;
    std::vector<char> scratch_;
};

}  // namespace Kestrix

#endif
