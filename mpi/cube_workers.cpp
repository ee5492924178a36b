// The cube workers of one process: a solver per thread, loaded once, that
// solves cubes under assumptions with a conflict budget and shares what it
// learns through the process's exchange (see cubes.h).
#include <new>

#include "cli/signals.h"
#include "cli/solve.h"
#include "mpi/cubes.h"
#include "portfolio/configurations.h"
#include "portfolio/options.h"
#include "solver/solver.h"
#include "system/clock.h"

namespace Kestrix {

struct CubeWorkers::Worker : SearchHooks {
    CubeWorkers& owner;
    const int index;
    Solver solver;
    std::vector<uint32_t> inbox;
    vec<Lit> clause;
    double busy = 0;

    // The solver keeps a pointer to this object, so a worker must not move once built; pool_ holds
    // it by unique_ptr for that reason.
    Worker(CubeWorkers& o, int w) : owner(o), index(w) { solver.hooks = this; }

    void learnt(const vec<Lit>& c, int lbd) override {
        // What the threaded portfolio would share: units, and short clauses of low LBD.
        if (c.size() == 1 || (c.size() <= opt_share_length.value && lbd <= opt_share_lbd.value)) owner.exchange_->offer(index, c);
    }
    void restarted(Solver& s) override {
        inbox.clear();
        owner.exchange_->collect(index, inbox);
        // The inbox is a flat run of clauses, each a length and then that many literal codes: 2,
        // 6, 9 is one clause of the codes 6 and 9. Once a clause makes ok false the rest cannot
        // matter.
        for (size_t at = 0; at < inbox.size() && s.ok;) {
            uint32_t size = inbox[at++];
            clause.clear();
            for (uint32_t k = 0; k < size; k++) clause.push(lit_from_code((int32_t)inbox[at++]));
            s.addClause_(clause);
        }
    }
};

CubeWorkers::CubeWorkers(const Settings& settings, const Formula& formula, int workers, int first_row, int budget)
    : settings_(settings), formula_(formula), workers_(workers), first_row_(first_row), budget_(budget) {
    // One ring per worker and one for the link.
    exchange_.reset(new ClauseExchange(workers + 1, 1u << 16));
    // This solver gets no clauses; it carries the settings each worker's configuration starts
    // from. With 4 threads, rank 2 begins at row 8 and uses rows 8 to 11.
    Solver base;
    configure_solver(base, settings);
    for (int w = 0; w < workers; w++) {
        pool_.emplace_back(new Worker(*this, w));
        Solver& s = pool_.back()->solver;
        configureWorker(s, base, first_row + w);
        s.verbosity = 0;
        add_signal_target(&s);
    }
    // Threads start only when the whole pool stands, since run indexes pool_ while emplace_back
    // could still move its storage.
    for (int w = 0; w < workers; w++) threads_.emplace_back(&CubeWorkers::run, this, w);
}

CubeWorkers::~CubeWorkers() {
    stop();
    for (auto& k : pool_) remove_signal_target(&k->solver);
}

void CubeWorkers::stop() {
    {
        std::lock_guard<std::mutex> held(lock_);
        stopping_ = true;
    }
    // Breaks off running searches; a final cube has no budget, so the join could otherwise last
    // until its search ended.
    for (auto& k : pool_) k->solver.interrupt_requested = true;
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void CubeWorkers::give(Cube cube) {
    {
        std::lock_guard<std::mutex> held(lock_);
        todo_.push_back(std::move(cube));
    }
    wake_.notify_one();
}

void CubeWorkers::take(std::vector<CubeResult>& out) {
    std::lock_guard<std::mutex> held(lock_);
    for (CubeResult& r : results_) out.push_back(std::move(r));
    results_.clear();
}

int CubeWorkers::idle() const {
    std::lock_guard<std::mutex> held(lock_);
    return workers_ - busy_ - (int)todo_.size();
}

uint64_t CubeWorkers::conflicts() const {
    uint64_t n = 0;
    for (auto& k : pool_) n += k->solver.conflicts;
    return n;
}

double CubeWorkers::busySeconds() const {
    double t = 0;
    for (auto& k : pool_) t += k->busy;
    return t;
}

CubeResult CubeWorkers::solve(Worker& k, const Cube& cube) {
    Solver& s = k.solver;
    CubeResult r;
    r.id = cube.id;
    s.assumptions.clear();
    for (Lit p : cube.lits) s.assumptions.push(p);
    // The solver's conflict count runs on from cube to cube, so the limit is absolute: after 5000
    // conflicts a budget of 2000 gives 7000. A final cube gets -1, no limit.
    s.conflict_budget = cube.final ? -1 : (int64_t)(s.conflicts + (uint64_t)budget_);
    lbool answer = s.ok ? s.solve_(nullptr) : value_false;
    if (answer == value_true) {
        r.kind = CubeResult::satisfiable;
        for (int i = 0; i < s.model.size(); i++) r.model.push_back(s.model[i]);
    } else if (answer == value_false && s.conflict.size() == 0) {
        r.kind = CubeResult::unsatisfiable;  // without any assumption
    } else if (answer == value_false) {
        r.kind = CubeResult::refuted;
        for (int i = 0; i < s.conflict.size(); i++) r.clause.push_back(s.conflict[i]);
    } else {
        r.kind = CubeResult::hard;
    }
    return r;
}

void CubeWorkers::run(int w) {
    Worker& k = *pool_[w];
    // The formula goes in at once, while process 0 still splits it.
    try {
        load_solver(k.solver, formula_);
        if (!k.solver.simplify()) k.solver.ok = false;
    } catch (...) {
        // An exception leaving the thread function would end the process, so it travels as a
        // result with id -1.
        CubeResult r;
        r.kind = CubeResult::failed;
        r.failure = std::current_exception();
        std::lock_guard<std::mutex> held(lock_);
        results_.push_back(std::move(r));
        return;
    }
    for (;;) {
        Cube cube;
        {
            std::unique_lock<std::mutex> held(lock_);
            wake_.wait(held, [&] { return stopping_ || !todo_.empty(); });
            if (stopping_) return;
            cube = std::move(todo_.front());
            todo_.pop_front();
            busy_++;
        }
        CubeResult r;
        const double t0 = wall_seconds();
        try {
            r = solve(k, cube);
        } catch (...) {
            r.kind = CubeResult::failed;
            r.id = cube.id;
            r.failure = std::current_exception();
        }
        k.busy += wall_seconds() - t0;
        std::lock_guard<std::mutex> held(lock_);
        // busy_ falls in the same locked step that files the result, so idle cannot show a worker
        // as free before its result can be taken.
        busy_--;
        // A search the stop cut short says nothing.
        if (!(stopping_ && r.kind == CubeResult::hard)) results_.push_back(std::move(r));
    }
}

}  // namespace Kestrix
