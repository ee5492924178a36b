// The pipeline's calls: the layers composed around one engine (see
// pipeline.h for the incremental rules they keep).
//
// Clauses that mention a removed variable wait in a list until the next call
// (or propagate): the variables of all of them come back in one pass over
// the extension stacks, which a clause-by-clause return would repeat for
// every clause of, say, a new time frame of a model checker.
#include "pipeline/pipeline.h"

#include <string.h>

#include "portfolio/configurations.h"
#include "portfolio/portfolio.h"
#include "proof/proof.h"
#include "system/clock.h"

namespace Kestrix {

namespace {

int64_t budget_from(uint64_t counter, int64_t limit) {
    if (limit < 0) return -1;
    uint64_t end = counter + (uint64_t)limit;
    return end > (uint64_t)INT64_MAX ? -1 : (int64_t)end;
}

}  // namespace

PipelineSettings::PipelineSettings()
    : simplify(true), inprocess(true), walk(true), threads(1), seed(0), add_variables(false), grown(1.5),
      min_clauses(1) {}

PipelineSettings PipelineSettings::plain() {
    PipelineSettings s;
    s.simplify = s.inprocess = s.walk = s.add_variables = false;
    return s;
}

// The clock is read every 64 polls only: a poll comes with every conflict
// and every decision.
bool Pipeline::CallHooks::terminate() {
    if (owner->interrupt_.load(std::memory_order_relaxed)) return true;
    if (deadline > 0 && (++polls_ & 63) == 0 && wall_seconds() >= deadline) return true;
    return LayeredHooks::terminate();
}

Pipeline::Pipeline(Profile profile)
    : settings(profile == Profile::plain ? PipelineSettings::plain() : PipelineSettings()) {
    solver_.verbosity = 0;
    if (profile != Profile::plain) solver_.tech = Techniques::profile();
    budget_.owner = this;
    solver_.hooks = &budget_;
}

Pipeline::~Pipeline() {
    driver_.reset();
    in_.reset();
}

bool Pipeline::setProfile(const char* name) {
    if (strcmp(name, "default") == 0) {
        settings = PipelineSettings();
        solver_.tech = Techniques::profile();
    } else if (strcmp(name, "plain") == 0) {
        settings = PipelineSettings::plain();
        solver_.tech = Techniques();
    } else {
        return false;
    }
    return true;
}

bool Pipeline::attachProof(Proof* proof) {
    if (solver_.num_clauses() > 0 || solver_.num_assigns() > 0 || !solver_.ok || in_ != nullptr) return false;
    proof_ = proof;
    solver_.proof = proof;
    return true;
}

Inprocessor& Pipeline::inprocessor() {
    if (in_ == nullptr) {
        InprocessSettings rs = settings.rounds;
        rs.restorable = proof_ != nullptr;
        in_.reset(new Inprocessor(solver_, rs));
        for (Var v = 0; v < (Var)freezes_.size(); v++)
            if (freezes_[v] > 0) in_->freeze(v);
    }
    return *in_;
}

// ---- The formula

Var Pipeline::newVar() {
    Var v = solver_.newVar(true, true);
    freezes_.push_back(0);
    return v;
}

void Pipeline::beginFormula(int variables) {
    while (num_vars() < variables) newVar();
    if (!settings.simplify || loading_ != nullptr) return;
    loading_.reset(new Preprocessor(proof_));
    loading_->keep_extension_in_proof = proof_ != nullptr;
    loading_->interrupt = &solver_.interrupt_requested;
    loading_->use_addition = settings.add_variables;
    loading_->reserveVars(variables);
    while (loading_->num_vars() < variables) loading_->newVar();
    for (Var v = 0; v < (Var)freezes_.size() && v < variables; v++)
        if (freezes_[v] > 0) loading_->freeze(v);
}

void Pipeline::formulaClause(vec<Lit>& lits) {
    if (loading_ != nullptr)
        loading_->addClause(lits);
    else
        solver_.addClause_(lits);
}

void Pipeline::endFormula() {
    if (loading_ == nullptr) return;
    const double t0 = wall_seconds();
    loading_->run();
    loading_->load(solver_);
    // The preprocessor's own variables, if it added any, are the engine's
    // too: later variables are numbered after them.
    freezes_.resize(solver_.num_vars(), 0);
    loading_->releaseFormula();
    front_seconds_ = wall_seconds() - t0;
    front_ = loading_.get();
    inprocessor().adopt(std::move(loading_));
    rounds_ran_ = true;
    clauses_after_round_ = solver_.num_clauses();
}

bool Pipeline::addClause(vec<Lit>& lits) {
    if (!solver_.ok) return false;
    bool removed = false;
    for (int i = 0; i < lits.size() && !removed; i++) removed = in_ != nullptr && in_->eliminated(lit_var(lits[i]));
    if (removed) {
        pending_.emplace_back(lits.data(), lits.data() + lits.size());
        return true;
    }
    return solver_.addClause_(lits);
}

void Pipeline::freeze(Var v) {
    freezes_[v]++;
    if (in_ != nullptr) in_->freeze(v);
}

bool Pipeline::melt(Var v) {
    if (!frozen(v)) return false;
    if (--freezes_[v] == 0 && in_ != nullptr) in_->melt(v);
    return true;
}

void Pipeline::setPhase(Lit l) { solver_.setSavedPhase(lit_var(l), !lit_is_negated(l)); }

void Pipeline::interrupt() {
    interrupt_.store(true, std::memory_order_relaxed);
    solver_.interrupt_requested = true;
}

// ---- Giving removed variables back

// The waiting clauses and the given literals name the variables to give
// back; afterwards the waiting clauses join the formula.
bool Pipeline::giveBack(const vec<Lit>& lits) {
    if (in_ == nullptr) return solver_.ok;
    vec<Var> vars;
    for (int i = 0; i < lits.size(); i++)
        if (in_->eliminated(lit_var(lits[i]))) vars.push(lit_var(lits[i]));
    for (const std::vector<Lit>& c : pending_)
        for (Lit l : c)
            if (in_->eliminated(lit_var(l))) vars.push(lit_var(l));
    // A variable that comes back may be removed again by a later round: in
    // a sequence that extends its formula (a model checker's next time
    // frame), the variables the new clauses named are inner ones after that
    // call, and the formula the search sees stays as small as a fresh
    // simplification would leave it.  Going back and forth costs a copy of
    // the variable's clauses each way, at most once per round.
    if (vars.size() > 0) {
        stats_.restore_calls++;
        in_->restore(vars);
    }
    vec<Lit> ps;
    for (const std::vector<Lit>& c : pending_) {
        if (!solver_.ok) break;
        ps.clear();
        for (Lit l : c) ps.push(l);
        solver_.addClause_(ps);
    }
    pending_.clear();
    return solver_.ok;
}

// ---- Calls

void Pipeline::beginCall(const vec<Lit>& assumptions) {
    model_.clear();
    failed_.clear();
    portfolio_report_.clear();
    walk_model_ = false;
    assumptions.copy_to(solver_.assumptions);
    solver_.conflict_budget = budget_from(solver_.conflicts, conflict_limit_);
    solver_.decision_budget = budget_from(solver_.decisions, decision_limit_);
    solver_.propagation_budget = budget_from(solver_.propagations, propagation_limit_);
    call_conflicts_ = conflict_limit_;
    call_decisions_ = decision_limit_;
    budget_.deadline = time_limit_ > 0 ? wall_seconds() + time_limit_ : 0;
    conflict_limit_ = decision_limit_ = propagation_limit_ = -1;
    time_limit_ = 0;
    // A stop that arrived before the call (an interrupt, or a signal while
    // the formula was read) stops it at once.
    if (interrupt_.load(std::memory_order_relaxed)) solver_.interrupt_requested = true;
}

void Pipeline::endCall() {
    solver_.assumptions.clear();
    solver_.conflict_budget = solver_.decision_budget = solver_.propagation_budget = -1;
    budget_.deadline = 0;
    interrupt_.store(false, std::memory_order_relaxed);
    solver_.interrupt_requested = false;
}

bool Pipeline::simplifyDue() const {
    if (!settings.simplify || solver_.num_clauses() < settings.min_clauses) return false;
    return !rounds_ran_ || (double)solver_.num_clauses() >= settings.grown * (double)clauses_after_round_;
}

lbool Pipeline::solve(const vec<Lit>& assumptions) {
    const double t0 = wall_seconds();
    stats_.calls++;
    beginCall(assumptions);
    lbool answer = value_false;
    bool searched = false;  // the engine's final conflict is this call's only when it searched
    if (giveBack(assumptions)) {
        const uint64_t rounds_before = in_ != nullptr ? in_->stats().rounds : 0;
        if (simplifyDue() && !solver_.interrupt_requested) {
            stats_.simplify_rounds++;
            inprocessor().round();
        }
        if (solver_.ok) {
            answer = search();
            searched = true;
        }
        if (in_ != nullptr && in_->stats().rounds != rounds_before) {
            rounds_ran_ = true;
            clauses_after_round_ = solver_.num_clauses();
        }
    }
    if (answer == value_true) {
        solver_.model.copy_to(model_);
        if (in_ != nullptr) in_->extend(model_);
    } else if (answer == value_false && searched) {
        // The final conflict holds the complements of the failed assumptions;
        // a formula refuted in an earlier call fails with none of them.
        for (int i = 0; i < solver_.conflict.size(); i++) failed_.push(negate(solver_.conflict[i]));
        if (proof_ != nullptr && !proof_->lrat() && solver_.conflict.size() > 0)
            proof_->add(solver_.conflict.data(), solver_.conflict.size(), nullptr, 0);
    }
    endCall();
    stats_.seconds += wall_seconds() - t0;
    return answer;
}

Driver& Pipeline::driver() {
    if (driver_ == nullptr) {
        DriveSettings ds;
        ds.seed = settings.seed + (uint64_t)first_row_;
        driver_.reset(new Driver(solver_, ds));
    }
    return *driver_;
}

lbool Pipeline::search() {
    const int workers = Portfolio::workersFor(settings.threads);
    if ((workers > 1 || placed_) && proof_ == nullptr) return searchThreads(workers);
    if (settings.inprocess)
        inprocessor().attach();
    else if (in_ != nullptr)
        in_->detach();
    if (!settings.walk) return solver_.solve_(nullptr);
    lbool answer = driver().solve();
    walk_model_ = answer == value_true && driver_->stats().walk_model;
    return answer;
}

void Pipeline::placePortfolio(int first_row, Portfolio::Link* link) {
    first_row_ = first_row;
    link_ = link;
    placed_ = true;
}

// Worker 0 is the pipeline's engine (through its driver when walking); the
// others copy the formula and search with their own configurations and
// seeds.  What they counted joins workers_.
lbool Pipeline::searchThreads(int workers) {
    stats_.portfolio_calls++;
    if (in_ != nullptr) in_->detach();
    const int first = first_row_;
    Portfolio portfolio(solver_, workers, first);
    portfolio.link = link_;
    // The call's limits hold for the whole race, every worker's conflicts
    // and decisions together, not for each worker alone.
    solver_.conflict_budget = solver_.decision_budget = -1;
    if (call_conflicts_ >= 0) portfolio.conflict_limit = call_conflicts_ > 0 ? (uint64_t)call_conflicts_ : 1;
    if (call_decisions_ >= 0) portfolio.decision_limit = call_decisions_ > 0 ? (uint64_t)call_decisions_ : 1;
    std::vector<DriveStats> driven((size_t)workers);
    portfolio.worker_search = [&](Solver& w, int k) {
        if (!settings.walk || (first + k > 0 && !configurationWalks(first + k))) return w.solve_(nullptr);
        if (k == 0) {
            lbool answer = driver().solve();
            driven[0].walk_model = driver_->stats().walk_model && answer == value_true;
            return answer;
        }
        DriveSettings ds;
        ds.seed = settings.seed + (uint64_t)(first + k);
        Driver d(w, ds);
        lbool answer = d.solve();
        driven[(size_t)k] = d.stats();
        return answer;
    };
    lbool answer = portfolio.solve();
    workers_.parts |= Statistics::exchanging;
    for (int w = 0; w < workers; w++) {
        if (w > 0) workers_.engine.add(portfolio.statistics(w));
        workers_.exchange.add(portfolio.statistics(w));
        if (w > 0 && settings.walk) {
            workers_.parts |= Statistics::driving;
            workers_.drive.add(driven[(size_t)w]);
        }
    }
    const int winner = portfolio.winner();
    walk_model_ = answer == value_true && winner >= 0 && driven[(size_t)winner].walk_model;
    portfolio_report_ = portfolio.report();
    return answer;
}

bool Pipeline::propagate(const vec<Lit>& assumptions, vec<Lit>& implied) {
    implied.clear();
    if (!giveBack(assumptions)) return false;
    return solver_.impliedBy(assumptions, implied);
}

Statistics Pipeline::statistics() const {
    Statistics st;
    st.parts |= Statistics::pipelining;
    st.engine = Statistics::countersOf(solver_);
    st.formula = Statistics::formulaOf(solver_);
    st.pipeline.add(stats_);
    if (front_ != nullptr) {
        st.parts |= Statistics::preprocessing;
        for (int t = 0; t < technique_count; t++) st.preprocess[t].add(front_->stats((Preprocessor::Technique)t));
    }
    if (in_ != nullptr) {
        st.parts |= Statistics::inprocessing;
        st.inprocess.add(in_->stats());
        for (int t = 0; t < technique_count; t++) st.inprocess_techniques[t].add(in_->stats().techniques[t]);
    }
    if (driver_ != nullptr) {
        st.parts |= Statistics::driving;
        st.drive.add(driver_->stats());
    }
    st.add(workers_);
    return st;
}

const char* Pipeline::counterName(int i) { return Statistics::counterName(i); }

bool Pipeline::counter(const char* name, uint64_t& value) const { return statistics().find(name, value); }

}  // namespace Kestrix
