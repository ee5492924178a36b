// The plain solve step: one solver, loaded from the formula, simplified at
// the top level, optionally written out as DIMACS, then searched.
#include "cli/solve.h"

#include <errno.h>
#include <string.h>
#include <sys/sysinfo.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/preprocessing.h"
#include "cli/signals.h"
#include "cli/driving.h"
#include "drive/drive.h"
#include "portfolio/configurations.h"
#include "portfolio/portfolio.h"
#include "preprocess/inprocess.h"
#include "proof/proof.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {

PortfolioPlace place;
bool placed = false;

// Rough storage of one solver variable (per-variable arrays, two watch
// lists, heap and trail entries), used to refuse a formula whose variables
// alone could never fit before trying to create them.
const double bytes_per_variable = 160.0;

// The command's view of the search: it prints the engine's progress rows
// with the time and memory after them, and on a long run a row of its own
// whenever the engine's rows (due after geometrically growing numbers of
// conflicts) have been silent for a few seconds.  Every event is passed on
// to the hooks attached before it.
class CommandHooks : public LayeredHooks {
public:
    Solver* solver = nullptr;
    double row_interval = 0;  // seconds; 0: no rows of the command's own

    bool progressRow(const Solver&, const char* row) override {
        print_progress_row(row);
        return true;
    }
    bool terminate() override {
        // The clock is read every 256 polls only.
        if (row_interval > 0 && (++polls_ & 255) == 0 && wall_seconds() - last_progress_row() >= row_interval) {
            char row[Solver::progress_row_size];
            solver->formatProgressRow(row, sizeof row);
            print_progress_row(row);
        }
        return LayeredHooks::terminate();
    }

private:
    uint64_t polls_ = 0;
};

// Makes a solver the target of the stop signals while it lives.
struct SignalTarget {
    Solver& s;
    explicit SignalTarget(Solver& solver) : s(solver) { add_signal_target(&s); }
    ~SignalTarget() { remove_signal_target(&s); }
};

void export_dimacs(Solver& s, const char* path, int verbosity) {
    FILE* f = fopen(path, "w");
    if (f == nullptr) throw CommandError(std::string("cannot write ") + path + ": " + strerror(errno));
    vec<Lit> no_assumptions;
    s.toDimacs(f, no_assumptions);
    bool failed = ferror(f) != 0;
    if (fclose(f) != 0 || failed) throw CommandError(std::string("error writing ") + path);
    if (verbosity > 0) comment("simplified formula written to %s", path);
}

// The search of the loaded solver: alone, or with --threads as worker 0 of a
// portfolio, whose other workers add their counters and a line each.  Each
// worker searches through the driver (with a seed of its own) when the
// command uses it and the worker's configuration walks.
lbool search(Solver& s, const Settings& settings, RunReport& report) {
    const int workers = Portfolio::workersFor(settings.threads);
    if (workers == 1 && !placed) return driven_search(s, settings, report);
    const int first = place.first_row;
    // The limits are the whole run's: the portfolio counts every worker's
    // conflicts and decisions together, in place of each worker's budget.
    s.conflict_budget = s.decision_budget = -1;
    Portfolio portfolio(s, workers, first);
    portfolio.link = place.link;
    portfolio.conflict_limit = (uint64_t)settings.conflict_limit;
    portfolio.decision_limit = (uint64_t)settings.decision_limit;
    std::vector<DriveStats> driven(workers);
    portfolio.worker_search = [&](Solver& w, int k) {
        if (!settings.walk || (first + k > 0 && !configurationWalks(first + k))) return w.solve_(nullptr);
        DriveSettings ds;
        ds.seed = (settings.seeded ? settings.seed : 0) + (uint64_t)(first + k);
        Driver driver(w, ds);
        lbool answer = driver.solve();
        driven[k] = driver.stats();
        return answer;
    };
    // The engine's rows are worker 0's: the others search silently.
    if (settings.verbosity > 0 && !settings.quiet && first == 0 && portfolio.workers() > 1)
        comment("progress rows: worker 0 alone, of %d workers; the statistics at the end count them all",
                portfolio.workers());
    lbool answer = portfolio.solve();
    // Worker 0 is the source, whose counters the caller reads.
    report.counters.parts |= Statistics::exchanging;
    for (int w = 0; w < workers; w++) {
        if (w > 0) report.counters.engine.add(portfolio.statistics(w));
        report.counters.exchange.add(portfolio.statistics(w));
    }
    if (settings.walk) {
        DriveStats all;
        for (const DriveStats& d : driven) all.add(d);
        all.walk_model = portfolio.winner() >= 0 && driven[portfolio.winner()].walk_model;
        report_driving(all, report);
    }
    for (auto& line : portfolio.report()) report.line(line.first, line.second);
    return answer;
}

// The proof writer for PROOF, attached before any clause is added.  LRAT is
// written as text whatever --binary says.
std::unique_ptr<Proof> attach_proof(Solver& s, const Settings& settings) {
    if (settings.proof.file == nullptr) return nullptr;
    Proof::Format format = settings.proof.lrat     ? Proof::Format::lrat
                           : settings.proof.binary ? Proof::Format::drat_binary
                                                   : Proof::Format::drat_text;
    std::unique_ptr<Proof> proof(new Proof(settings.proof.file, format));
    s.proof = proof.get();
    if (settings.verbosity > 0 && !settings.quiet)
        comment("writing a %s proof to %s",
                format == Proof::Format::lrat ? "LRAT" : format == Proof::Format::drat_binary ? "binary DRAT" : "text DRAT",
                settings.proof.path);
    return proof;
}

}  // namespace

void place_portfolio(const PortfolioPlace& p) {
    place = p;
    placed = true;
}

void configure_solver(Solver& s, const Settings& settings) {
    s.verbosity = settings.quiet ? 0 : settings.verbosity;
    s.tech = settings.techniques;
    if (settings.conflict_limit > 0) s.conflict_budget = settings.conflict_limit;
    if (settings.decision_limit > 0) s.decision_budget = settings.decision_limit;
    if (settings.seeded) {
        // Random initial scores and an occasional random decision, all
        // drawn from the seed; the generator needs a state in 1..2^31-2.
        s.rnd_seed = 1.0 + (double)(settings.seed % 2147483646u);
        s.rnd_init = true;
        if (!settings.rnd_freq_given) s.rnd_freq = 0.001;
    }
}

void create_variables(Solver& s, int n) {
    struct sysinfo info;
    if (sysinfo(&info) == 0) {
        double room = ((double)info.totalram + (double)info.totalswap) * (double)info.mem_unit;
        if ((double)n * bytes_per_variable > room)
            throw OutOfMemoryWhile("creating " + std::to_string(n) + " variables");
    }
    try {
        while (s.num_vars() < n) s.newVar(true, true);
    } catch (const OutOfMemoryException&) {
        throw OutOfMemoryWhile("creating " + std::to_string(n) + " variables");
    }
}

void load_solver(Solver& s, const Formula& formula) {
    create_variables(s, formula.clauses.maxVariable());
    try {
        vec<Lit> ps;
        formula.clauses.forEachClause([&](const int* lits, int size) {
            ps.clear();
            for (int i = 0; i < size; i++) ps.push(make_lit(abs(lits[i]) - 1, lits[i] < 0));
            s.addClause_(ps);
        });
    } catch (const OutOfMemoryException&) {
        throw OutOfMemoryWhile("loading the clauses");
    }
}

void solve(const Settings& settings, const Formula& formula, RunReport& report, SolveResult& result) {
    result.answer = value_undef;
    result.model.clear();
    if (formula.interrupted) return;

    std::unique_ptr<Solver> solver;
    try {
        solver.reset(new Solver);
    } catch (const OutOfMemoryException&) {
        throw OutOfMemoryWhile("starting the solver");
    }
    Solver& s = *solver;
    std::unique_ptr<Proof> proof = attach_proof(s, settings);
    CommandHooks hooks;
    hooks.inner = s.hooks;
    hooks.solver = &s;
    if (!settings.quiet && settings.verbosity > 0) hooks.row_interval = settings.verbosity > 1 ? 1.0 : 5.0;
    s.hooks = &hooks;
    configure_solver(s, settings);
    if (placed && place.first_row > 0) configureWorker(s, s, place.first_row);
    SignalTarget signal_target(s);
    std::unique_ptr<Preprocessor> pre;
    std::unique_ptr<Inprocessor> inprocessor;
    auto collect = [&]() {
        report.counters.engine.add(Statistics::countersOf(s));
        report.counters.formula = Statistics::formulaOf(s);
        if (inprocessor != nullptr) {
            report.counters.parts |= Statistics::inprocessing;
            report.counters.inprocess.add(inprocessor->stats());
            for (int t = 0; t < technique_count; t++)
                report.counters.inprocess_techniques[t].add(inprocessor->stats().techniques[t]);
        }
    };

    double t0 = wall_seconds();
    try {
        if (settings.preprocess)
            pre = preprocess_into(s, formula, report, settings.quiet ? 0 : settings.verbosity);
        else
            load_solver(s, formula);
        double loaded = wall_seconds();
        report.read_time += loaded - t0;
        t0 = loaded;
        bool ok = s.simplify();
        if (settings.dimacs_path != nullptr) export_dimacs(s, settings.dimacs_path, settings.verbosity);
        double t1 = wall_seconds();
        report.simplify_time += t1 - t0;
        // Inprocessing rounds in the single-threaded search only: portfolio
        // workers import clauses, which must never mention a variable a
        // round eliminated.
        if (ok && settings.inprocess && Portfolio::workersFor(settings.threads) == 1 && !placed) {
            inprocessor.reset(new Inprocessor(s));
            inprocessor->attach();
        }
        result.answer = ok ? search(s, settings, report) : value_false;
        report.search_time += wall_seconds() - t1;
        if (inprocessor != nullptr) inprocessor->detach();
    } catch (const OutOfMemoryException&) {
        collect();
        throw OutOfMemoryWhile("while solving");
    } catch (...) {
        collect();
        throw;
    }
    collect();
    // A proof that could not be written in full voids the answer: an UNSAT
    // answer must never stand on a cut proof.
    if (proof != nullptr && !proof->flush()) {
        std::string why = proof->system_error() != 0 ? std::string(": ") + strerror(proof->system_error()) : "";
        throw CommandError(std::string("error writing the proof to ") + settings.proof.path + why);
    }
    if (result.answer == value_true) {
        s.model.copy_to(result.model);
        // The rounds' extensions first (newest first), then the preprocessor's.
        if (inprocessor != nullptr) inprocessor->extend(result.model);
        if (pre != nullptr) pre->extend(result.model);
    }
}

}  // namespace Kestrix
