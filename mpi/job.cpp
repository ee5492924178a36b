// The job's outcome messages, its decision on process 0, the stop, and the
// orderly end of the traffic (see job.h).
#include "mpi/job.h"

#include <chrono>
#include <thread>

#include "cli/signals.h"
#include "mpi/link.h"
#include "system/clock.h"

namespace Kestrix {

// Gathers what the processes found, lets process 0 settle how the job ends, and shuts the message
// traffic down in order. An outcome goes through report, by message or on process 0 directly, into
// take, which may call decide; that records the end and sends the stop to the other ranks. Each
// process has to keep calling poll, which receives outcomes on process 0 and the stop elsewhere.
// ended_ marks the decision on both sides, and the first decision stands. finish comes last and is
// collective.
Job::Job(MPI_Comm comm) : comm_(comm) {
    MPI_Comm_rank(comm, &rank_);
    MPI_Comm_size(comm, &processes_);
}

// A model travels as one byte per variable: the lbool codes.
void Job::report(int outcome, const vec<lbool>* model, const std::string& message) {
    // One outcome per process, which take relies on when it counts those that gave up.
    if (reported_) return;
    reported_ = true;
    if (root()) {
        vec<lbool> copy;
        if (model != nullptr) model->copy_to(copy);
        take(0, outcome, &copy, message);
        return;
    }
    // The head carries the outcome and the length of the body that follows: a model of 3 variables
    // sends length 3 and then 3 bytes.
    int head[2] = {outcome, 0};
    std::vector<uint8_t> bytes;
    if (outcome == outcome_sat && model != nullptr) {
        for (int i = 0; i < model->size(); i++) bytes.push_back((*model)[i].code());
        head[1] = (int)bytes.size();
    } else if (outcome == outcome_failed) {
        head[1] = (int)message.size();
    }
    // Blocking sends: process 0 takes every message in, also after the end.
    MPI_Send(head, 2, MPI_INT, 0, tag_outcome, comm_);
    if (outcome == outcome_sat) MPI_Send(bytes.data(), head[1], MPI_UINT8_T, 0, tag_model, comm_);
    if (outcome == outcome_failed) MPI_Send(message.data(), head[1], MPI_CHAR, 0, tag_message, comm_);
}

void Job::take(int from, int outcome, vec<lbool>* model, const std::string& message) {
    if (ended_) return;
    switch (outcome) {
        case outcome_sat:
        case outcome_unsat:
            winner_ = from;
            answer_ = outcome;
            if (model != nullptr) model->copy_to(model_);
            decide(JobEnd::answered);
            break;
        case outcome_failed:
            failure_ = from == 0 ? message : "process " + std::to_string(from) + ": " + message;
            decide(JobEnd::failed);
            break;
        case outcome_interrupted:
            decide(JobEnd::interrupted);
            break;
        default:
            // Giving up ends the job only when all have done so: with 4 processes, at the fourth
            // report.
            if (++gave_up_ == processes_) decide(JobEnd::gave_up);
    }
}

void Job::receiveOutcome(const MPI_Status& status) {
    const int from = status.MPI_SOURCE;
    int head[2];
    MPI_Recv(head, 2, MPI_INT, from, tag_outcome, comm_, MPI_STATUS_IGNORE);
    vec<lbool> model;
    std::string message;
    if (head[0] == outcome_sat) {
        std::vector<uint8_t> bytes(head[1] > 0 ? head[1] : 1);
        // The named source and tag keep this to the body from the same sender; MPI preserves the
        // order of its messages, so head and body match.
        MPI_Recv(bytes.data(), head[1], MPI_UINT8_T, from, tag_model, comm_, MPI_STATUS_IGNORE);
        for (int i = 0; i < head[1]; i++) model.push(lbool(bytes[i]));
    } else if (head[0] == outcome_failed) {
        message.resize(head[1]);
        MPI_Recv(&message[0], head[1], MPI_CHAR, from, tag_message, comm_, MPI_STATUS_IGNORE);
    }
    take(from, head[0], &model, message);
}

void Job::poll(ClauseLink* link, const std::function<void(const MPI_Status&)>& other) {
    // A probe leaves the message in place, so each branch has to receive it, the other callback
    // included; the loop would otherwise meet it again without end.
    for (;;) {
        int waiting = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, comm_, &waiting, &status);
        if (!waiting) return;
        if (status.MPI_TAG == tag_clauses && link != nullptr) {
            link->receive(status);
        } else if (status.MPI_TAG == tag_outcome && root()) {
            receiveOutcome(status);
        } else if (status.MPI_TAG == tag_stop && !root()) {
            MPI_Recv(&stop_word_, 1, MPI_INT, 0, tag_stop, comm_, MPI_STATUS_IGNORE);
            ended_ = true;
            ended_at_ = wall_seconds();
            end_ = (JobEnd)stop_word_;
            request_stop();
        } else if (other) {
            other(status);
        } else {
            int bytes = 0;
            MPI_Get_count(&status, MPI_BYTE, &bytes);
            scratch_.resize(bytes > 0 ? bytes : 1);
            MPI_Recv(scratch_.data(), bytes, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, comm_, MPI_STATUS_IGNORE);
        }
    }
}

void Job::decide(JobEnd why) {
    if (ended_ || !root()) return;
    ended_ = true;
    ended_at_ = wall_seconds();
    end_ = why;
    stop_word_ = (int)why;
    request_stop();
    for (int r = 1; r < processes_; r++) {
        stops_.emplace_back();
        // The send returns before it is complete, so the word it reads must outlive this call: it
        // is a member, and process 0 sets it only once.
        MPI_Isend(&stop_word_, 1, MPI_INT, r, tag_stop, comm_, &stops_.back());
    }
}

// Every message waiting is received and let go.
void Job::drain(ClauseLink*) {
    for (;;) {
        int waiting = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, comm_, &waiting, &status);
        if (!waiting) return;
        int bytes = 0;
        MPI_Get_count(&status, MPI_BYTE, &bytes);
        scratch_.resize(bytes > 0 ? bytes : 1);
        MPI_Recv(scratch_.data(), bytes, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, comm_, MPI_STATUS_IGNORE);
        if (status.MPI_TAG == tag_stop) ended_ = true;
    }
}

std::vector<ProcessCounters> Job::finish(ClauseLink* link, const ProcessCounters& mine) {
    // First every send of this process has left, while taking in what the
    // others still send; then the barrier, behind which no one sends more.
    auto sent = [&] {
        // A stop request that has completed becomes null, and MPI_Test reports a null request as
        // done, so the list can be gone over repeatedly.
        if (link != nullptr && !link->sendsDone()) return false;
        for (MPI_Request& r : stops_) {
            int flag = 0;
            MPI_Test(&r, &flag, MPI_STATUS_IGNORE);
            if (!flag) return false;
        }
        return true;
    };
    // Receiving while waiting matters: two processes that each waited for the other to take a
    // message would stand still.
    while (!sent()) {
        drain(link);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MPI_Request barrier;
    // The barrier does not block, so messages from processes that have not reached it are still
    // taken in.
    MPI_Ibarrier(comm_, &barrier);
    for (int done = 0; !done;) {
        drain(link);
        MPI_Test(&barrier, &done, MPI_STATUS_IGNORE);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    drain(link);

    static_assert(sizeof(ProcessCounters) == ProcessCounters::fields * sizeof(double), "counters are doubles");
    // Only process 0 gets the counters, in rank order; elsewhere the returned list is empty.
    std::vector<ProcessCounters> all(root() ? processes_ : 0);
    MPI_Gather(&mine, ProcessCounters::fields, MPI_DOUBLE, root() ? all.data() : nullptr, ProcessCounters::fields,
               MPI_DOUBLE, 0, comm_);
    finished_ = true;
    return all;
}

}  // namespace Kestrix
