// The solve step of the command over the library's pipeline: the settings
// become the pipeline's, the formula is loaded (through its preprocessor),
// simplified at the top level, optionally written out as DIMACS, solved in
// one call; the command prints what the pipeline counted.
#include "cli/solve.h"

#include <errno.h>
#include <string.h>
#include <sys/sysinfo.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/driving.h"
#include "cli/preprocessing.h"
#include "cli/signals.h"
#include "pipeline/pipeline.h"
#include "portfolio/configurations.h"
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

// The proof writer for PROOF, attached before any clause is added.  LRAT is
// written as text whatever --binary says.
std::unique_ptr<Proof> attach_proof(Pipeline& p, const Settings& settings) {
    if (settings.proof.file == nullptr) return nullptr;
    Proof::Format format = settings.proof.lrat     ? Proof::Format::lrat
                           : settings.proof.binary ? Proof::Format::drat_binary
                                                   : Proof::Format::drat_text;
    std::unique_ptr<Proof> proof(new Proof(settings.proof.file, format));
    p.attachProof(proof.get());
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

void refuse_impossible_variables(int n) {
    struct sysinfo info;
    if (sysinfo(&info) == 0) {
        double room = ((double)info.totalram + (double)info.totalswap) * (double)info.mem_unit;
        if ((double)n * bytes_per_variable > room)
            throw OutOfMemoryWhile("creating " + std::to_string(n) + " variables");
    }
}

void create_variables(Solver& s, int n) {
    refuse_impossible_variables(n);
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

namespace {

// The command's settings as the pipeline's: its layers, and the engine's
// own settings on its solver.
void configure_pipeline(Pipeline& p, const Settings& settings) {
    p.settings.simplify = settings.preprocess;
    p.settings.inprocess = settings.inprocess;
    p.settings.walk = settings.walk;
    p.settings.add_variables = settings.add_variables;
    p.settings.threads = settings.threads;
    p.settings.seed = settings.seeded ? settings.seed : 0;
    Solver& s = p.solver();
    configure_solver(s, settings);
    // The limits are the pipeline's, for its one call: with threads, of
    // every worker's conflicts and decisions together.
    s.conflict_budget = s.decision_budget = -1;
    if (settings.conflict_limit > 0) p.limitConflicts(settings.conflict_limit);
    if (settings.decision_limit > 0) p.limitDecisions(settings.decision_limit);
    if (placed) {
        p.placePortfolio(place.first_row, place.link);
        if (place.first_row > 0) configureWorker(s, s, place.first_row);
    }
}

// The formula into the pipeline, through its preprocessor when the command
// preprocesses.  Reading takes the time of feeding the clauses, the
// preprocessor's own work counts as simplification.
void load(Pipeline& p, const Settings& settings, const Formula& formula, RunReport& report) {
    const int n = formula.clauses.maxVariable();
    refuse_impossible_variables(n);
    try {
        p.beginFormula(n);
    } catch (const OutOfMemoryException&) {
        throw OutOfMemoryWhile("creating " + std::to_string(n) + " variables");
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryWhile("creating " + std::to_string(n) + " variables");
    }
    try {
        p.loadFormula(n, [&](auto add) { formula.clauses.forEachClause(add); });
    } catch (const OutOfMemoryException&) {
        throw OutOfMemoryWhile(settings.preprocess ? "preprocessing the formula" : "loading the clauses");
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryWhile(settings.preprocess ? "preprocessing the formula" : "loading the clauses");
    }
    report.read_time -= p.frontSeconds();
    report.simplify_time += p.frontSeconds();
    if (p.front() != nullptr)
        report_preprocessing(*p.front(), formula.clauses.clauses(), report, settings.quiet ? 0 : settings.verbosity);
}

// What the pipeline counted, with the parts that this run used: the
// pipeline's own calls are no part of the command's statistics, and
// inprocessing only when rounds could run.
void collect(const Pipeline& p, const Settings& settings, bool rounds, RunReport& report) {
    Statistics st = p.statistics();
    st.parts &= ~(unsigned)Statistics::pipelining;
    if (!rounds) st.parts &= ~(unsigned)Statistics::inprocessing;
    if (settings.walk) st.parts |= Statistics::driving;
    report.counters.add(st);
    report.counters.formula = st.formula;
}

}  // namespace

void solve(const Settings& settings, const Formula& formula, RunReport& report, SolveResult& result) {
    result.answer = value_undef;
    result.model.clear();
    if (formula.interrupted) return;

    std::unique_ptr<Pipeline> pipeline;
    try {
        pipeline.reset(new Pipeline);
    } catch (const OutOfMemoryException&) {
        throw OutOfMemoryWhile("starting the solver");
    }
    Pipeline& p = *pipeline;
    Solver& s = p.solver();
    std::unique_ptr<Proof> proof = attach_proof(p, settings);
    CommandHooks hooks;
    hooks.solver = &s;
    if (!settings.quiet && settings.verbosity > 0) hooks.row_interval = settings.verbosity > 1 ? 1.0 : 5.0;
    p.setHooks(&hooks);
    configure_pipeline(p, settings);
    SignalTarget signal_target(s);
    // Rounds run in a single-threaded search only: portfolio workers import
    // clauses, which must never mention a variable a round eliminated.
    bool rounds = false;

    double t0 = wall_seconds();
    try {
        load(p, settings, formula, report);
        double loaded = wall_seconds();
        report.read_time += loaded - t0;
        t0 = loaded;
        bool ok = s.simplify();
        if (settings.dimacs_path != nullptr) export_dimacs(s, settings.dimacs_path, settings.verbosity);
        double t1 = wall_seconds();
        report.simplify_time += t1 - t0;
        const int workers = Portfolio::workersFor(settings.threads);
        rounds = ok && settings.inprocess && workers == 1 && !placed;
        // The engine's rows are worker 0's: the others search silently.
        if (ok && settings.verbosity > 0 && !settings.quiet && (!placed || place.first_row == 0) && workers > 1)
            comment("progress rows: worker 0 alone, of %d workers; the statistics at the end count them all", workers);
        result.answer = ok ? p.solve(vec<Lit>()) : value_false;
        report.search_time += wall_seconds() - t1;
    } catch (const OutOfMemoryException&) {
        collect(p, settings, rounds, report);
        throw OutOfMemoryWhile("while solving");
    } catch (...) {
        collect(p, settings, rounds, report);
        throw;
    }
    collect(p, settings, rounds, report);
    if (settings.walk) report_driving(report.counters.drive, p.modelFromWalk(), report);
    for (auto& line : p.portfolioReport()) report.line(line.first, line.second);
    // A proof that could not be written in full voids the answer: an UNSAT
    // answer must never stand on a cut proof.
    if (proof != nullptr && !proof->flush()) {
        std::string why = proof->system_error() != 0 ? std::string(": ") + strerror(proof->system_error()) : "";
        throw CommandError(std::string("error writing the proof to ") + settings.proof.path + why);
    }
    // The pipeline's model covers the variables that simplification removed.
    if (result.answer == value_true) p.model().copy_to(result.model);
}

}  // namespace Kestrix
