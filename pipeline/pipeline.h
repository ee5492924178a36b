// Kestrix::Pipeline: the whole solver behind one incremental interface.
//
// The exact engine alone answers what it is asked; the layers around it
// (simplification before and between calls, inprocessing rounds at
// restarts, the search driver's local search and rephasing, a portfolio of
// threads racing on a call) make it fast.  The pipeline owns one engine and
// composes those layers for every call, so that the C interface, IPASIR,
// Python and the command all get the same solver:
//
//   receive clauses -> give back removed variables they mention -> simplify
//   when the formula grew -> search (driver, inprocessing, or the
//   portfolio) -> extend the model over removed variables -> answer.
//
// Incremental rules, which keep every answer correct however calls
// interleave:
//   - a variable in the current call's assumptions, or frozen by the caller
//     (freeze counts; melt undoes one freeze), is never eliminated or
//     substituted;
//   - a clause or an assumption that mentions a variable the simplifier
//     removed first gives it back: its clauses return from the extension
//     stack into the engine (with a proof, as additions); a later round may
//     remove it again, as it would in a fresh simplification of the formula;
//   - every model is extended over the removed variables, so it satisfies
//     every clause ever added;
//   - the failed assumptions are those of the engine's final conflict: a
//     subset of the assumptions that the formula refutes;
//   - learnt clauses, saved phases, branching scores and the simplifier's
//     rounds carry over from one call to the next; assumptions, budgets and
//     the interrupt request last one call.
// With several threads each call builds a portfolio whose workers copy the
// engine's formula (learnt clauses included) at the start; what they learn
// is shared during the call, and only worker 0 (the pipeline's own engine)
// keeps its learnt clauses afterwards.  Inprocessing then runs between
// calls only, never inside one, since workers import each other's clauses.
//
// Profiles: `full` (the default) uses every layer; `plain` is the specified
// engine alone, step for step as Solver::solve_ takes them.
//
// Proofs: a DRAT proof attached before the first clause covers the whole
// sequence of calls: every line is implied by the clauses added so far, so
// the proof as written when a call answers UNSAT without assumptions,
// checked against the clauses added up to that call, certifies it.  An UNSAT
// answer under assumptions writes the clause that negates its failed
// assumptions, implied by unit propagation from the lines before it (in
// DRAT; an LRAT proof leaves it out).
//
//   Kestrix::Pipeline p;
//   vec<Lit> c; ... p.addClause(c); ...
//   vec<Lit> assumptions; assumptions.push(make_lit(0));
//   if (p.solve(assumptions) == value_true) read p.model();
#ifndef KESTRIX_PIPELINE_PIPELINE_H
#define KESTRIX_PIPELINE_PIPELINE_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/types.h"
#include "base/vec.h"
#include "drive/drive.h"
#include "portfolio/portfolio.h"
#include "preprocess/inprocess.h"
#include "solver/hooks.h"
#include "solver/solver.h"

namespace KESTRIX_API Kestrix {

class Proof;

struct PipelineSettings {
    bool simplify;   // a simplification round at the start of a call once the formula grew
    bool inprocess;  // rounds within a call too, on the conflict schedule (one worker)
    bool walk;       // search through the driver: local search and rephasing
    int threads;     // workers racing in each call (0: one per core)
    uint64_t seed;   // of the driver's local search
    // The preprocessor in front (loadFormula) may add variables of its own
    // (bounded variable addition), numbered after the formula's: only for a
    // formula that gets no variables afterwards (with an LRAT proof it adds
    // none).  Off in both profiles.
    bool add_variables;
    // A round at the start of a call when the engine's irredundant clauses
    // number at least `grown` times those the last round left (or no round
    // ran yet) and at least `min_clauses`.
    double grown;
    int min_clauses;
    InprocessSettings rounds;

    PipelineSettings();  // the default profile
    static PipelineSettings plain();
};

// The pipeline's counters, rows of the statistics table: its calls, the
// simplification rounds at their start, the calls whose clauses or
// assumptions gave removed variables back, those that ran a portfolio, and
// the seconds inside solve.
struct PipelineStats : PipelineCounters {};

class Pipeline {
public:
    enum class Profile { full, plain };

    explicit Pipeline(Profile profile = Profile::full);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The settings of the layers; change them between calls only.
    PipelineSettings settings;
    // Chooses the settings of a profile by name ("default" or "plain");
    // false for another name.
    bool setProfile(const char* name);

    // The engine, for its counters and settings.  Its formula is the
    // simplified one: add clauses through the pipeline.
    Solver& solver() { return solver_; }
    const Solver& solver() const { return solver_; }

    // Hooks that see every call's search (learnt clauses, the terminate
    // poll); not owned; nullptr: none.
    void setHooks(SearchHooks* hooks) { budget_.inner = hooks; }

    // A proof of the whole sequence of calls; attach before the first
    // clause (false otherwise).  DRAT takes clauses at any time; LRAT
    // numbers the input clauses once, so with LRAT every clause must be
    // added before the first call (the proof fails otherwise).
    bool attachProof(Proof* proof);

    // ---- The formula
    int num_vars() const { return solver_.num_vars(); }
    Var newVar();
    // A whole formula at once, before any other clause: with `simplify`, the
    // clauses go to a preprocessor in front of the engine, which then gets
    // only the simplified formula (so the engine never holds both), and the
    // first call starts without a round of its own.  `each(add)` must call
    // add(lits, size) for every clause, DIMACS literals over variables up to
    // `variables`.  front() reads the preprocessor's results afterwards.
    template <class EachClause>
    void loadFormula(int variables, EachClause each) {
        beginFormula(variables);
        vec<Lit> ps;
        each([&](const int* lits, int size) {
            ps.clear();
            for (int i = 0; i < size; i++) ps.push(make_lit((lits[i] < 0 ? -lits[i] : lits[i]) - 1, lits[i] < 0));
            formulaClause(ps);
        });
        endFormula();
    }
    // The first step of loadFormula alone: the variables, in the engine and
    // in the preprocessor, so that a caller can tell running out of memory
    // there from running out while loading.
    void beginFormula(int variables);
    // The preprocessor of loadFormula (its extension stack and results),
    // nullptr without one.
    const Preprocessor* front() const { return front_; }
    // The seconds the preprocessor in front took to simplify and load.
    double frontSeconds() const { return front_seconds_; }
    // Adds a clause over existing variables (it may reorder `lits`).
    // False once the formula is unsatisfiable.
    bool addClause(vec<Lit>& lits);
    void freeze(Var v);
    // Undoes one freeze; false when v is not frozen.
    bool melt(Var v);
    bool frozen(Var v) const { return v < (Var)freezes_.size() && freezes_[v] > 0; }
    // The phase the next searches try first for v (until the search saves
    // another one).
    void setPhase(Lit l);

    // Places every call's portfolio inside a larger one (several processes):
    // its workers take the configuration rows from first_row on and also
    // share clauses through link (not owned).  A placed pipeline runs every
    // call as a portfolio, even of one worker.
    void placePortfolio(int first_row, Portfolio::Link* link);
    // The report of the last call's portfolio (a line per worker, then one
    // of the whole), empty when the call ran no portfolio.
    const std::vector<std::pair<std::string, std::string>>& portfolioReport() const { return portfolio_report_; }
    // The last call's model came from local search.
    bool modelFromWalk() const { return walk_model_; }

    // ---- Limits of the next call only (-1 or 0 seconds: none); with
    // threads, conflicts and decisions count every worker's together
    void limitConflicts(int64_t n) { conflict_limit_ = n; }
    void limitDecisions(int64_t n) { decision_limit_ = n; }
    void limitPropagations(int64_t n) { propagation_limit_ = n; }
    void limitTime(double seconds) { time_limit_ = seconds; }
    // Stops the running call, or the next one when none runs; safe from
    // another thread or a signal handler.
    void interrupt();

    // ---- Calls
    // value_true: model() holds a model of every clause added; value_false:
    // failed() the failed assumptions (empty when the formula alone is
    // unsatisfiable); value_undef: a limit or an interrupt stopped it.
    lbool solve(const vec<Lit>& assumptions);
    const vec<lbool>& model() const { return model_; }
    const vec<Lit>& failed() const { return failed_; }
    // The literals that unit propagation of the formula derives from the
    // assumptions (the assumptions themselves first); false, with what was
    // derived before it, when propagation meets a conflict.
    bool propagate(const vec<Lit>& assumptions, vec<Lit>& implied);

    // ---- Statistics
    const PipelineStats& stats() const { return stats_; }
    const InprocessStats* inprocessStats() const { return in_ ? &in_->stats() : nullptr; }
    const DriveStats* driveStats() const { return driver_ ? &driver_->stats() : nullptr; }
    // The counters of the engine and the layers, rows of the statistics
    // table; by name: counterName(0), counterName(1), ... until nullptr,
    // counter() false for another name.
    Statistics statistics() const;
    static const char* counterName(int i);
    bool counter(const char* name, uint64_t& value) const;
    // v was eliminated or substituted and has not come back.
    bool removed(Var v) const { return in_ != nullptr && in_->eliminated(v); }

private:
    // The per-call budget of time and the interrupt request, polled with the
    // search's terminate hook.
    class CallHooks : public LayeredHooks {
    public:
        Pipeline* owner = nullptr;
        double deadline = 0;  // wall-clock seconds; 0: none
        bool terminate() override;

    private:
        uint64_t polls_ = 0;
    };

    void formulaClause(vec<Lit>& lits);
    void endFormula();
    bool giveBack(const vec<Lit>& lits);
    void beginCall(const vec<Lit>& assumptions);
    void endCall();
    bool simplifyDue() const;
    lbool search();
    lbool searchThreads(int workers);
    Driver& driver();
    Inprocessor& inprocessor();

    Solver solver_;
    CallHooks budget_;
    std::unique_ptr<Inprocessor> in_;
    std::unique_ptr<Driver> driver_;
    std::unique_ptr<Preprocessor> loading_;  // during loadFormula
    const Preprocessor* front_ = nullptr;    // owned by in_ once loaded
    double front_seconds_ = 0;
    Proof* proof_ = nullptr;
    std::vector<int> freezes_;    // per variable: the caller's freezes
    std::atomic<bool> interrupt_{false};
    int64_t conflict_limit_ = -1;
    int64_t decision_limit_ = -1;
    int64_t propagation_limit_ = -1;
    int64_t call_conflicts_ = -1;  // the running call's limits
    int64_t call_decisions_ = -1;
    double time_limit_ = 0;
    int clauses_after_round_ = 0;
    bool rounds_ran_ = false;
    std::vector<std::vector<Lit>> pending_;
    int first_row_ = 0;
    Portfolio::Link* link_ = nullptr;
    bool placed_ = false;
    Statistics workers_;  // of the portfolio workers but the pipeline's own engine, over every call
    std::vector<std::pair<std::string, std::string>> portfolio_report_;
    bool walk_model_ = false;  // clauses waiting for removed variables to come back
    vec<lbool> model_;
    vec<Lit> failed_;
    PipelineStats stats_;
};

}  // namespace Kestrix

#endif
