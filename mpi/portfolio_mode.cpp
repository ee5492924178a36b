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
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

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

namespace {

// The communication loop of one process, until the job has ended.
void communicate(Job& job, ClauseLink& link, const JobSettings& js, const std::atomic<bool>& done,
                 const std::function<void()>& on_done) {
    double next_batch = wall_seconds() + js.share_period;
    bool reported = false;
    while (!job.ended()) {
        job.poll(&link, nullptr);
        if (done.load() && !reported) {
            reported = true;
            on_done();
        }
        if (job.root()) {
            if (time_limit_reached()) job.decide(JobEnd::time_limit);
            else if (interrupt_signalled()) job.decide(JobEnd::interrupted);
        } else if (interrupt_signalled() && !reported) {
            reported = true;
            job.report(outcome_interrupted, nullptr, "");
        }
        if (job.ended()) break;
        if (wall_seconds() >= next_batch) {
            link.send();
            next_batch = wall_seconds() + js.share_period;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

void run_portfolio(Job& job, const Settings& settings, const JobSettings& js, const Formula& formula,
                   Statistics& stats, JobResult& out) {
    ClauseLink link(job.comm(), tag_clauses, formula.clauses.maxVariable(), js.share_length, js.batch_words);
    PortfolioPlace place;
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
        done.store(true);
    });
    communicate(job, link, js, done, [&] { report_local(job, formula, local, failure); });
    request_stop();
    searching.join();

    ProcessCounters mine;
    const ClauseLink::Traffic& t = link.traffic();
    mine.clauses_sent = (double)t.clauses_sent;
    mine.clauses_received = (double)t.clauses_received;
    mine.clauses_dropped = (double)t.clauses_dropped;
    mine.batches_sent = (double)t.batches_sent;
    mine.batches_dropped = (double)t.batches_dropped;
    mine.bytes_sent = (double)t.bytes_sent;
    mine.conflicts = (double)stats.search.conflicts;
    mine.cpu_seconds = process_cpu_seconds();
    mine.stop_latency = wall_seconds() - job.endedAt();
    mine.peak_mb = peak_resident_mb();
    out.counters = job.finish(&link, mine);
    if (job.root() && job.winner() == 0) {
        out.answer.answer = local.answer;
        local.model.copy_to(out.answer.model);
    } else if (job.root() && job.winner() > 0) {
        out.answer.answer = job.answer() == outcome_sat ? value_true : value_false;
        job.model().copy_to(out.answer.model);
    }
}

}  // namespace Kestrix
