// The portfolio across processes: every process runs the command's solve
// step with its threaded portfolio on a thread of its own, placed among the
// job's configuration rows by its rank and linked to the others; the main
// thread is the only one that calls MPI: it sends and receives the clause
// batches at a fixed period, reports the local answer to process 0 and
// stops the local search when the job ends.
#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <thread>

#include "cli/answer.h"
#include "input/dimacs.h"
#include "cli/signals.h"
#include "mpi/link.h"
#include "mpi/modes.h"

namespace Kestrix {

// Runs one process's share of a portfolio job on two threads: a search thread fills in a local
// answer or a caught failure, and the calling thread runs the message loop. Each turn of that loop
// takes in messages, reports the local result once the search is done, and then lets the turn
// logic end the job, send a batch or sleep. The two threads meet at an atomic flag, and the search
// is joined before counters are gathered and the job finished.
std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const DimacsError& e) {
        return e.what();
    } catch (const CommandError& e) {
        return e.message;
    } catch (const OutOfMemoryWhile& e) {
        return "out of memory " + e.doing;
    } catch (const OutOfMemoryException&) {
        return "out of memory";
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so after the next handler it would never be
        // reached and the text would be the library's own.
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

// The order of the tests decides the outcome: a failure beats a signal, and a signal beats an
// answer, so a model found just before an interrupt is not reported.
void report_local(Job& job, const Formula& formula, const SolveResult& local, const std::exception_ptr& failure) {
    if (failure) {
        job.report(outcome_failed, nullptr, failure_text(failure));
        return;
    }
    if (interrupt_signalled()) {
        job.report(outcome_interrupted, nullptr, "");
        return;
    }
    if (local.answer == value_true) {
        try {
            check_model(formula, local);
        } catch (const CommandError& e) {
            job.report(outcome_failed, nullptr, e.message);
            return;
        }
        job.report(outcome_sat, &local.model, "");
    } else {
        job.report(local.answer == value_false ? outcome_unsat : outcome_gave_up, nullptr, "");
    }
}

Turns::Turns(Job& job, ClauseLink& link, double period)
    : job_(job), link_(link), period_(period), next_batch_(wall_seconds() + period) {}

// Expects the caller to have polled first, so that the test for the end sees what the latest
// messages changed.
bool Turns::next() {
    if (job_.root()) {
        // The time limit is tested first, so it wins when both it and a signal are seen in the
        // same turn.
        if (time_limit_reached()) job_.decide(JobEnd::time_limit);
        else if (interrupt_signalled()) job_.decide(JobEnd::interrupted);
    } else if (interrupt_signalled()) {
        job_.report(outcome_interrupted, nullptr, "");
    }
    if (job_.ended()) return false;
    if (wall_seconds() >= next_batch_) {
        link_.send();
        // Counted from now and not from the missed due time, so a late turn causes no burst: with
        // a period of 0.05, a batch due at 1.00 but sent at 1.02 puts the next at 1.07.
        next_batch_ = wall_seconds() + period_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

ProcessCounters counters_at_end(const Job& job, const ClauseLink& link, uint64_t conflicts, double busy_seconds) {
    ProcessCounters c;
    const ClauseLink::Traffic& t = link.traffic();
    c.clauses_sent = (double)t.clauses_sent;
    c.clauses_received = (double)t.clauses_received;
    c.clauses_dropped = (double)t.clauses_dropped;
    c.batches_sent = (double)t.batches_sent;
    c.batches_dropped = (double)t.batches_dropped;
    c.bytes_sent = (double)t.bytes_sent;
    c.conflicts = (double)conflicts;
    c.busy_seconds = busy_seconds;
    c.cpu_seconds = process_cpu_seconds();
    c.stop_latency = wall_seconds() - job.endedAt();
    c.peak_mb = peak_resident_mb();
    return c;
}

void job_answer(const Job& job, SolveResult& out) {
    // Elsewhere, or when the job ended without an answer, the caller's result stays untouched.
    if (!job.root() || job.end() != JobEnd::answered) return;
    out.answer = job.answer() == outcome_sat ? value_true : value_false;
    job.model().copy_to(out.model);
}

void run_portfolio(Job& job, const Settings& settings, const JobSettings& js, const Formula& formula,
                   RunReport& stats, JobResult& out) {
    ClauseLink link(job.comm(), tag_clauses, formula.clauses.maxVariable(), js.share_length, js.batch_words);
    PortfolioPlace place;
    // Gives each rank its own block of rows, provided every process has the same worker count:
    // with 4 workers, rank 2 starts at row 8.
    place.first_row = job.rank() * Portfolio::workersFor(settings.threads);
    place.link = &link;
    place_portfolio(place);

    SolveResult local;
    std::exception_ptr failure;
    std::atomic<bool> done(false);
    std::thread searching([&] {
        try {
            solve(settings, formula, stats, local);
        } catch (...) {
            failure = std::current_exception();
        }
        // Set last, after the answer or failure is written; the main thread reads those two only
        // once it sees this flag.
        done.store(true);
    });
    Turns turns(job, link, js.share_period);
    do {
        job.poll(&link, nullptr);
        if (done.load() && !job.reported()) report_local(job, formula, local, failure);
    } while (turns.next());
    // The job may have ended elsewhere while the local search still runs, so it is told to stop
    // before the join; the join also makes its statistics complete for the counters below.
    request_stop();
    searching.join();

    out.counters = job.finish(&link, counters_at_end(job, link, stats.counters.engine.conflicts, 0));
    job_answer(job, out.answer);
}

}  // namespace Kestrix
