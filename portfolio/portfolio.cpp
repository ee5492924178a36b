// The portfolio's race: building the workers, copying the formula into the
// clones, the threads, the exchange hooks, the first answer and the stop.
#include "portfolio/portfolio.h"
#include "portfolio/options.h"

#include <errno.h>
#include <sched.h>
#include <stdio.h>

#include <new>
#include <system_error>

#include "portfolio/configurations.h"
#include "system/clock.h"

namespace Kestrix {

namespace {

// The copy of a large formula polls for a stop this often (in clauses).
const int copy_poll_interval = 4096;

// More workers than this are refused: each is a thread with a full solver.
const int most_workers = 1024;

// A worker adds its decisions to the race's count once it has this many new
// ones: decisions come too fast for one shared counter each.
const uint64_t decision_report_batch = 256;

}  // namespace

// A worker is the hooks of its solver: it exports at every learnt clause,
// imports at every restart (all but worker 0) and tells the search to stop.  Worker 0 also
// passes every event on to the hooks its caller had set, and a stop asked
// by those stops every worker.
struct Portfolio::Worker : SearchHooks {
    Portfolio& portfolio;
    const int index;
    Solver* solver;                 // the source for worker 0
    std::unique_ptr<Solver> owned;  // the clone for the others
    SearchHooks* caller;            // worker 0: the source's own hooks, if any
    std::vector<uint32_t> inbox;
    vec<Lit> clause;
    WorkerStatistics stats;
    uint64_t reported_conflicts = 0;  // added to the race's counts so far
    uint64_t reported_decisions = 0;

    Worker(Portfolio& p, int w) : portfolio(p), index(w), solver(nullptr), caller(nullptr) {}

    void learnt(const vec<Lit>& c, int lbd) override {
        if (c.size() == 1 || (c.size() <= portfolio.share_max_length && lbd <= portfolio.share_max_lbd))
            portfolio.exchange_->offer(index, c);
        if (caller != nullptr) caller->learnt(c, lbd);
    }

    // Worker 0 shares what it learns but takes nothing in: its search stays
    // step for step the one the caller's solver makes alone, so the
    // portfolio contains the single-threaded run and never loses to it by
    // more than the time the other threads take from it.
    void restarted(Solver& s) override {
        if (index > 0 || portfolio.first_row_ > 0) import(s);
        if (caller != nullptr && s.ok) caller->restarted(s);
    }

    void import(Solver& s) {
        inbox.clear();
        portfolio.exchange_->collect(index, inbox);
        for (size_t at = 0; at < inbox.size() && s.ok;) {
            uint32_t size = inbox[at++];
            clause.clear();
            for (uint32_t k = 0; k < size; k++) clause.push(lit_from_code((int32_t)inbox[at++]));
            s.addClause_(clause);
            stats.imported++;
        }
    }

    bool progressRow(const Solver& s, const char* row) override {
        return caller != nullptr && caller->progressRow(s, row);
    }

    // The caller stops the portfolio by raising the source's flag, as it
    // would stop the source alone.
    bool terminate() override {
        if (portfolio.stop_.load(std::memory_order_relaxed) || portfolio.source_.interrupt_requested) return true;
        if (portfolio.limitReached(*this)) return true;
        if (caller != nullptr && caller->terminate()) {
            portfolio.interrupt();
            return true;
        }
        return false;
    }
};

namespace {

// The cores the process may run on: those of its affinity mask (which
// taskset, cgroups and batch systems narrow), or every core when the mask
// cannot be read.
unsigned usable_cores() {
    for (int size = 1024; size <= (1 << 18); size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) break;
        size_t bytes = CPU_ALLOC_SIZE(size);
        int got = sched_getaffinity(0, bytes, set);
        int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got == 0) return count > 0 ? (unsigned)count : 1;
        if (errno != EINVAL) break;  // EINVAL: a mask larger than `size` cores
    }
    return std::thread::hardware_concurrency();
}

}  // namespace

int Portfolio::workersFor(int requested) {
    if (requested > 0) return requested < most_workers ? requested : most_workers;
    unsigned cores = usable_cores();
    return cores == 0 ? 1 : cores < (unsigned)most_workers ? (int)cores : most_workers;
}

// Reports the worker's new conflicts at once (they are few: an atomic
// addition costs nothing beside their analysis), its decisions in batches.
bool Portfolio::limitReached(Worker& k) {
    if (conflict_limit == 0 && decision_limit == 0) return false;
    const Solver& s = *k.solver;
    bool reached = false;
    if (conflict_limit > 0) {
        uint64_t total = conflicts_done_.load(std::memory_order_relaxed);
        if (s.conflicts > k.reported_conflicts) {
            total = conflicts_done_.fetch_add(s.conflicts - k.reported_conflicts) + s.conflicts - k.reported_conflicts;
            k.reported_conflicts = s.conflicts;
        }
        reached |= total >= conflict_limit;
    }
    if (decision_limit > 0) {
        uint64_t total = decisions_done_.load(std::memory_order_relaxed);
        if (s.decisions >= k.reported_decisions + decision_report_batch) {
            total = decisions_done_.fetch_add(s.decisions - k.reported_decisions) + s.decisions - k.reported_decisions;
            k.reported_decisions = s.decisions;
        }
        reached |= total >= decision_limit;
    }
    return reached;
}

Portfolio::Portfolio(Solver& source, int workers, int first_row)
    : share_max_length(opt_share_length.value),
      share_max_lbd(opt_share_lbd.value),
      exchange_words((uint32_t)opt_exchange_words.value),
      conflict_limit(0),
      decision_limit(0),
      link(nullptr),
      source_(source),
      first_row_(first_row < 0 ? 0 : first_row),
      stop_(false),
      winner_(-1),
      conflicts_done_(0),
      decisions_done_(0),
      solved_(false),
      answer_(value_undef),
      started_at_(0),
      readers_left_(0) {
    assert(source.decision_level() == 0);
    int n = workers < 1 ? 1 : workers > most_workers ? most_workers : workers;
    // A proof is one worker's derivation: the others' clauses would enter
    // it unjustified.  With a proof attached, the source runs alone.
    if (source.proof != nullptr) n = 1;
    solvers_.reset(new Solver*[n]);
    for (int w = 0; w < n; w++) {
        workers_.emplace_back(new Worker(*this, w));
        Worker& k = *workers_.back();
        if (w == 0) {
            k.solver = &source;
        } else {
            k.owned.reset(new Solver);
            k.solver = k.owned.get();
            configureWorker(*k.solver, source, first_row_ + w);
            k.solver->hooks = &k;
        }
        k.stats.configuration = configurationName(first_row_ + w);
        solvers_[w] = k.solver;
    }
}

// Each clone's storage goes back in a thread of its own: releasing a large
// formula's clauses and watch lists takes a good part of a second, which
// one after the other would hold up the caller's answer by that much per
// worker.
Portfolio::~Portfolio() {
    // solve joins its threads before it returns, also when it throws; none
    // can be left here.
    assert(threads_.empty());
    std::vector<std::thread> releasing;
    for (int w = 1; w < workers(); w++) {
        std::unique_ptr<Solver>& clone = workers_[w]->owned;
        try {
            releasing.emplace_back([&clone] { clone.reset(); });
        } catch (const std::exception&) {
            clone.reset();  // no thread to be had: here, then
        }
    }
    for (std::thread& t : releasing) t.join();
}

const Portfolio::WorkerStatistics& Portfolio::statistics(int worker) const { return workers_[worker]->stats; }

void Portfolio::stopAll() {
    stop_.store(true, std::memory_order_relaxed);
    for (int w = 0; w < workers(); w++) solvers_[w]->requestStop(StopReason::layer);
}

// The caller's stop: its flag on the source is raised, as if it had raised
// it itself, and stays raised.
void Portfolio::interrupt() {
    source_.interrupt_requested = true;
    stopAll();
}

// The formula of the source, as it stands at level 0, into a fresh clone:
// the same variables (with their decision flags and initial phases), the
// top-level assignment as units, every problem clause.  False when a stop
// came first.
bool Portfolio::copyFormula(Solver& target) {
    const Solver& s = source_;
    for (Var v = 0; v < s.num_vars(); v++) target.newVar(!s.savedPhase(v), s.isDecision(v));
    if (!s.ok) {
        target.ok = false;
        return true;
    }
    s.assumptions.copy_to(target.assumptions);
    vec<Lit> ps;
    for (int i = 0; i < s.trail.size(); i++) {
        ps.clear();
        ps.push(s.trail[i]);
        target.addClause_(ps);
    }
    for (int i = 0; i < s.clauses.size(); i++) {
        if (i % copy_poll_interval == 0 && stop_.load(std::memory_order_relaxed)) return false;
        const Clause& c = s.arena[s.clauses[i]];
        ps.clear();
        for (int k = 0; k < c.size(); k++) ps.push(c[k]);
        target.addClause_(ps);
    }
    return true;
}

void Portfolio::finish(int w, lbool result) {
    WorkerStatistics& st = workers_[w]->stats;
    const Solver& s = *workers_[w]->solver;
    st.result = result;
    static_cast<SearchCounters&>(st) = Statistics::countersOf(s);
    st.wall_seconds = wall_seconds() - started_at_;
    const ClauseExchange::Traffic& traffic = exchange_->traffic(w);
    st.exported = traffic.published;
    st.dropped = traffic.dropped;
    st.lost = traffic.lost;
    if (result == value_undef) return;
    int none = -1;
    if (winner_.compare_exchange_strong(none, w)) stopAll();
}

// One worker's search, on its own thread.  Running out of memory takes the
// worker out of the race; the others go on.
void Portfolio::search(int w) {
    Worker& k = *workers_[w];
    Solver& s = *k.solver;
    lbool result = value_undef;
    try {
        if (stop_.load())
            result = value_undef;
        else if (!s.simplify())
            result = value_false;
        else
            result = worker_search ? worker_search(s, w) : s.solve_(nullptr);
    } catch (const OutOfMemoryException&) {
        k.stats.failed = true;
    } catch (const std::bad_alloc&) {
        k.stats.failed = true;
    } catch (...) {
        // Anything else a worker's search throws ends the race and reaches
        // the caller once every thread has been joined.
        k.stats.failed = true;
        std::lock_guard<std::mutex> held(reading_lock_);
        if (!error_) error_ = std::current_exception();
        stopAll();
    }
    finish(w, result);
}

void Portfolio::runClone(int w) {
    fesetenv(&float_env_);
    const double cpu_start = thread_cpu_seconds();
    Worker& k = *workers_[w];
    bool copied = false;
    try {
        copied = copyFormula(*k.solver);
    } catch (const OutOfMemoryException&) {
        k.stats.failed = true;
    } catch (const std::bad_alloc&) {
        k.stats.failed = true;
    }
    {
        std::lock_guard<std::mutex> held(reading_lock_);
        readers_left_--;
    }
    reading_done_.notify_all();
    if (copied) search(w);
    k.stats.cpu_seconds = thread_cpu_seconds() - cpu_start;
}

lbool Portfolio::solve() {
    if (solved_) return answer_;
    solved_ = true;
    if (!source_.ok) return answer_ = value_false;

    started_at_ = wall_seconds();
    fegetenv(&float_env_);
    if (source_.interrupt_requested) stop_.store(true);  // stopped before it began
    exchange_.reset(new ClauseExchange(workers() + (link != nullptr ? 1 : 0), exchange_words));
    if (link != nullptr) link->attach(*this, *exchange_, workers());
    threads_.reserve(workers());
    SearchHooks* caller_hooks = source_.hooks;
    workers_[0]->caller = caller_hooks;
    source_.hooks = workers_[0].get();

    // The clones: each copies the formula out of the source, then searches.
    readers_left_ = 0;
    for (int w = 1; w < workers(); w++) {
        {
            std::lock_guard<std::mutex> held(reading_lock_);
            readers_left_++;
        }
        try {
            threads_.emplace_back(&Portfolio::runClone, this, w);
            workers_[w]->stats.started = true;
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> held(reading_lock_);
            readers_left_--;
            break;  // the system has no more threads to give
        }
    }
    {
        std::unique_lock<std::mutex> held(reading_lock_);
        reading_done_.wait(held, [this] { return readers_left_ == 0; });
    }

    // Worker 0, here.
    workers_[0]->stats.started = true;
    const double cpu_start = thread_cpu_seconds();
    search(0);
    workers_[0]->stats.cpu_seconds = thread_cpu_seconds() - cpu_start;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    if (link != nullptr) link->detach();
    // The winner stops every worker, the source too when its own search has
    // already ended (it won, or lost and returned first): that request was
    // for the race alone.
    source_.withdrawStop();

    source_.hooks = caller_hooks;
    int w = winner_.load();
    if (error_) std::rethrow_exception(error_);
    bool all_failed = true;
    for (int k = 0; k < workers(); k++) all_failed &= !workers_[k]->stats.started || workers_[k]->stats.failed;
    if (w < 0) {
        if (all_failed) throw OutOfMemoryException();
        return answer_ = value_undef;
    }
    answer_ = workers_[w]->stats.result;
    const Solver& won = *workers_[w]->solver;
    if (w != 0) {
        won.model.copy_to(source_.model);
        won.conflict.copy_to(source_.conflict);
        if (answer_ == value_false && won.conflict.size() == 0) source_.ok = false;
    }
    return answer_;
}

Portfolio::WorkerStatistics Portfolio::totals() const {
    WorkerStatistics t;
    t.configuration = "all workers";
    int w = winner();
    t.result = w < 0 ? value_undef : workers_[w]->stats.result;
    for (const auto& k : workers_) {
        const WorkerStatistics& s = k->stats;
        t.started |= s.started;
        t.failed |= s.failed;
        t.SearchCounters::add(s);
        t.ExchangeCounters::add(s);
        t.cpu_seconds += s.cpu_seconds;
        if (s.wall_seconds > t.wall_seconds) t.wall_seconds = s.wall_seconds;
    }
    return t;
}

std::vector<std::pair<std::string, std::string>> Portfolio::report() const {
    std::vector<std::pair<std::string, std::string>> lines;
    auto u = [](uint64_t x) { return (unsigned long long)x; };
    char label[160], text[320];
    for (int w = 0; w < workers(); w++) {
        const WorkerStatistics& s = workers_[w]->stats;
        const char* outcome = s.failed                  ? "out of memory"
                              : !s.started              ? "not started"
                              : s.result == value_true  ? "SAT"
                              : s.result == value_false ? "UNSAT"
                                                        : "stopped";
        snprintf(label, sizeof label, "worker %d (%s)", w, s.configuration);
        snprintf(text, sizeof text, "%s%s after %.3f s, %.3f s CPU; ", outcome, w == winner() ? " (won)" : "",
                 s.wall_seconds, s.cpu_seconds);
        lines.emplace_back(label, text + describeStatistics<SearchCounters>(s) + "; " +
                                      describeStatistics<ExchangeCounters>(s));
    }
    const WorkerStatistics t = totals();
    int w = winner();
    if (w >= 0)
        snprintf(label, sizeof label, "worker %d (%s)", w, workers_[w]->stats.configuration);
    else
        snprintf(label, sizeof label, "none");
    snprintf(text, sizeof text, "%d workers, winner %s; %.3f s CPU; clauses %llu exported, %llu imported",
             workers(), label, t.cpu_seconds, u(t.exported), u(t.imported));
    lines.emplace_back("portfolio", text);
    return lines;
}

}  // namespace Kestrix
