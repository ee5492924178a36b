// A parallel portfolio: several differently configured engines race on one
// formula, each in a thread of its own, and the first answer wins.
//
// The formula is read once, into the caller's solver, which becomes worker
// 0 and keeps the settings it has.  The other workers copy the formula out
// of it (in their own threads, at the same time) and take their settings
// from the configuration table.  While they search, every worker exports
// its learnt units and short learnt clauses of low LBD to a bounded
// exchange, and every worker but 0 imports those of the others at its
// restarts, at the top level: worker 0 stays the caller's own search, step
// for step.  When one worker answers, it asks all the others to stop
// (Solver::requestStop), which they do at their next conflict or decision,
// and the caller's interrupt flag stays as it was; solve returns
// only after every worker has ended.
//
// Typical use (the solver loaded and at level 0, as for solve_):
//   Kestrix::Portfolio p(s, 8);
//   lbool answer = p.solve();   // the model, if any, is in s.model
//
// Everything learnt is implied by the formula, so sharing is sound whatever
// configuration learnt it.  Worker 0 runs on the calling thread; when fewer
// threads can be created than asked for, the portfolio runs with those it
// got.  One solve per portfolio.
#ifndef KESTRIX_PORTFOLIO_PORTFOLIO_H
#define KESTRIX_PORTFOLIO_PORTFOLIO_H

#include <fenv.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "portfolio/exchange.h"
#include "solver/solver.h"
#include "solver/statistics.h"

namespace KESTRIX_API Kestrix {

class Portfolio {
public:
    // A link joins this portfolio to others, in other processes.  The
    // exchange gets one ring more, the link's own, into which only the link
    // writes (the clauses it received from elsewhere); the link reads the
    // workers' rings as a worker does, from a thread of its own.
    class Link {
    public:
        virtual ~Link() {}
        // The exchange exists and the workers are about to start.
        virtual void attach(Portfolio& portfolio, ClauseExchange& exchange, int ring) = 0;
        // Every worker has ended; once this returns the link no longer
        // touches the exchange or the portfolio.
        virtual void detach() = 0;
    };

    // A worker's counters, rows of the statistics table: its engine's (read
    // when it ends) and its side of the exchange (exported: written to it,
    // imported: taken from it, dropped: offered but not kept, lost: of
    // others, overwritten before this worker read them).
    struct WorkerStatistics : SearchCounters, ExchangeCounters {
        const char* configuration = "";
        bool started = false;  // the worker's thread ran
        bool failed = false;   // it ran out of memory and left the race
        lbool result = value_undef;
        double cpu_seconds = 0;
        double wall_seconds = 0;  // from the start of solve to the end of this worker
    };

    // The number of workers for a request: 0 means one per core the process
    // may run on (its affinity mask); at least 1.
    static int workersFor(int requested);

    // source: the loaded solver, at decision level 0; it must outlive the
    // portfolio.  workers: at least 1 (1 runs the source alone, on the
    // calling thread).  The other workers' solvers are built here, on the
    // calling thread, so the option values are read where they were parsed.
    // A proof needs one worker: when the source writes one, it runs alone.
    // first_row: clone w takes configuration row first_row + w.  Beyond 0
    // (a portfolio that is one of several), the source is expected to hold
    // row first_row's settings already and imports clauses like the others:
    // the single-threaded run is then some other portfolio's.
    Portfolio(Solver& source, int workers, int first_row = 0);
    ~Portfolio();
    Portfolio(const Portfolio&) = delete;
    Portfolio& operator=(const Portfolio&) = delete;

    // Races the workers.  value_true leaves the winner's model in
    // source.model, value_false under assumptions its final conflict in
    // source.conflict; value_undef when every worker was stopped or reached
    // its budget (the source's budgets hold for each worker).  Throws
    // OutOfMemoryException when every worker ran out of memory, and passes
    // on any other exception a worker's search threw (after the stop).
    lbool solve();

    // Stops every worker; safe from any thread and from a signal handler.
    // Raising the source's interrupt_requested does the same, and so does
    // the terminate hook the source had when solve began.
    void interrupt();

    int workers() const { return (int)workers_.size(); }
    int firstRow() const { return first_row_; }
    int winner() const { return winner_.load(); }  // -1: no worker answered
    const WorkerStatistics& statistics(int worker) const;
    WorkerStatistics totals() const;
    // The solver of a worker (worker 0: the source), for its counters.
    const Solver& solver(int worker) const { return *solvers_[worker]; }
    // A report as (label, text) lines: one per worker, then one of the
    // whole portfolio.
    std::vector<std::pair<std::string, std::string>> report() const;

    // What is shared: clauses of at most this length and LBD (units always).
    int share_max_length;
    int share_max_lbd;
    // Size of each worker's ring in the exchange, in words.
    uint32_t exchange_words;
    // Limits of the whole race, every worker's conflicts (decisions)
    // together; 0: none.  Once reached, every worker stops at its next
    // check and the answer is value_undef.  The count overshoots by a few
    // conflicts per worker (those of a chain that ends at its next
    // decision; a few hundred decisions per worker).  The source's own
    // budgets, unlike these, hold for each worker alone.
    uint64_t conflict_limit;
    uint64_t decision_limit;
    // How a worker searches its simplified solver, on its own thread:
    // solve_ by default; a layer around the engine (a search driver) puts
    // itself here.  It must leave the answer's model in the solver's model
    // and stop when the solver's within_budget() says so.
    std::function<lbool(Solver& solver, int worker)> worker_search;
    // Not owned; set before solve.  nullptr: none.
    Link* link;

private:
    struct Worker;

    void runClone(int w);
    void search(int w);
    void finish(int w, lbool result);
    void stopAll();
    bool copyFormula(Solver& target);
    bool limitReached(Worker& worker);

    Solver& source_;
    const int first_row_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::unique_ptr<Solver*[]> solvers_;  // fixed once built: read by interrupt
    std::unique_ptr<ClauseExchange> exchange_;
    std::vector<std::thread> threads_;

    std::atomic<bool> stop_;         // polled by every worker after each conflict
    std::atomic<int> winner_;
    std::atomic<uint64_t> conflicts_done_;  // by all workers, as far as they have reported them
    std::atomic<uint64_t> decisions_done_;
    bool solved_;
    lbool answer_;
    double started_at_;
    fenv_t float_env_;  // the caller's rounding and precision, for every worker

    // Worker 0 may change the source only once every clone has read it.
    std::mutex reading_lock_;
    std::condition_variable reading_done_;
    int readers_left_;
    std::exception_ptr error_;  // the first exception a worker's search threw, guarded by reading_lock_
};

}  // namespace Kestrix

#endif
