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
    : simplify(true), inprocess(true), walk(true), threads(1), seed(0), grown(1.5), min_clauses(1) {}

PipelineSettings PipelineSettings::plain() {
    PipelineSettings s;
    s.simplify = s.inprocess = s.walk = false;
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
    if (proof != nullptr && proof->lrat()) return false;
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
            if (freezes_[v] > 0 || returned_[v]) in_->freeze(v);
    }
    return *in_;
}

// ---- The formula

Var Pipeline::newVar() {
    Var v = solver_.newVar(true, true);
    freezes_.push_back(0);
    returned_.push_back(0);
    return v;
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
    if (--freezes_[v] == 0 && !returned_[v] && in_ != nullptr) in_->melt(v);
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
    if (vars.size() > 0) {
        stats_.restore_calls++;
        // Every variable that comes back (those named and those their
        // clauses bring along) stays frozen from now on.
        const uint64_t before = in_->stats().vars_restored;
        std::vector<char> was((size_t)solver_.num_vars(), 0);
        for (Var v = 0; v < solver_.num_vars(); v++) was[v] = in_->eliminated(v);
        in_->restore(vars);
        if (in_->stats().vars_restored != before)
            for (Var v = 0; v < solver_.num_vars(); v++)
                if (was[v] && !in_->eliminated(v)) {
                    returned_[v] = 1;
                    in_->freeze(v);
                }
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
    assumptions.copy_to(solver_.assumptions);
    solver_.conflict_budget = budget_from(solver_.conflicts, conflict_limit_);
    solver_.decision_budget = budget_from(solver_.decisions, decision_limit_);
    solver_.propagation_budget = budget_from(solver_.propagations, propagation_limit_);
    budget_.deadline = time_limit_ > 0 ? wall_seconds() + time_limit_ : 0;
    conflict_limit_ = decision_limit_ = propagation_limit_ = -1;
    time_limit_ = 0;
    solver_.interrupt_requested = interrupt_.load(std::memory_order_relaxed);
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
        if (proof_ != nullptr && solver_.conflict.size() > 0)
            proof_->add(solver_.conflict.data(), solver_.conflict.size(), nullptr, 0);
    }
    endCall();
    stats_.seconds += wall_seconds() - t0;
    return answer;
}

lbool Pipeline::search() {
    const int workers = Portfolio::workersFor(settings.threads);
    if (workers > 1 && proof_ == nullptr) return searchThreads(workers);
    if (settings.inprocess)
        inprocessor().attach();
    else if (in_ != nullptr)
        in_->detach();
    if (!settings.walk) return solver_.solve_(nullptr);
    if (driver_ == nullptr) {
        DriveSettings ds;
        ds.seed = settings.seed;
        driver_.reset(new Driver(solver_, ds));
    }
    return driver_->solve();
}

// Worker 0 is the pipeline's engine (through its driver when walking); the
// others copy the formula and search with their own configurations.
lbool Pipeline::searchThreads(int workers) {
    stats_.portfolio_calls++;
    if (in_ != nullptr) in_->detach();
    Portfolio portfolio(solver_, workers);
    std::vector<std::unique_ptr<Driver>> drivers((size_t)workers);
    portfolio.worker_search = [&](Solver& w, int k) {
        if (!settings.walk || (k > 0 && !configurationWalks(k))) return w.solve_(nullptr);
        if (k == 0) {
            if (driver_ == nullptr) {
                DriveSettings ds;
                ds.seed = settings.seed;
                driver_.reset(new Driver(solver_, ds));
            }
            return driver_->solve();
        }
        DriveSettings ds;
        ds.seed = settings.seed + (uint64_t)k;
        drivers[(size_t)k].reset(new Driver(w, ds));
        return drivers[(size_t)k]->solve();
    };
    return portfolio.solve();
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
    if (in_ != nullptr) {
        st.parts |= Statistics::inprocessing;
        st.inprocess.add(in_->stats());
        for (int t = 0; t < technique_count; t++) st.inprocess_techniques[t].add(in_->stats().techniques[t]);
    }
    if (driver_ != nullptr) {
        st.parts |= Statistics::driving;
        st.drive.add(driver_->stats());
    }
    return st;
}

const char* Pipeline::counterName(int i) { return Statistics::counterName(i); }

bool Pipeline::counter(const char* name, uint64_t& value) const { return statistics().find(name, value); }

}  // namespace Kestrix
