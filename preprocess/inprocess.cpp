// Inprocessing rounds: the engine's irredundant formula through the
// preprocessor and back, at restarts (see inprocess.h for why the learnt
// clauses that stay remain sound).
//
// A round, with the engine at level 0 and propagation complete:
//   1. every level-0 unit gets its unit clause in the proof (an implied one
//      is written from its reason), since the round deletes reasons;
//   2. a fresh Preprocessor gets the units, the irredundant clauses and the
//      learnt binary clauses under their proof ids (it drops satisfied
//      clauses and false literals itself, writing that to the proof), the
//      frozen variables frozen; the binaries come back as irredundant
//      clauses, which they may be since they follow from the formula;
//   3. it runs within its budgets;
//   4. the clauses it was given leave the engine silently (the preprocessor
//      wrote every deletion already), the learnt clauses mentioning an
//      eliminated or substituted variable leave it with a deletion;
//   5. the new units and surviving clauses go in under their ids, and the
//      removed variables stop being decision variables.
// The Preprocessor object is kept for its extension stack only.
#include "preprocess/inprocess.h"
#include "preprocess/options.h"

#include <stdio.h>

#include "proof/proof.h"
#include "solver/solver.h"
#include "system/clock.h"

namespace Kestrix {

InprocessSettings::InprocessSettings()
    : first((uint64_t)opt_inprocess_interval.value), growth(opt_inprocess_growth.value),
      unit_share(opt_inprocess_unit_share.value), binary_share(opt_inprocess_binary_share.value),
      effort(opt_inprocess_effort.value), elim_bound_growth(opt_inprocess_elim_growth.value),
      max_rounds(opt_inprocess_max_rounds.value),
      learnt_binaries(opt_inprocess_learnt_binaries.value), restorable(false) {}

Inprocessor::Inprocessor(Solver& solver, const InprocessSettings& settings)
    : s_(solver), settings_(settings), attached_(false), next_round_(0), interval_(0),
      fixed_at_round_(0), binaries_(0), elim_scale_(1.0) {}

Inprocessor::~Inprocessor() { detach(); }

void Inprocessor::attach() {
    if (attached_) return;
    inner = s_.hooks;
    s_.hooks = this;
    s_.attachLayer(LayerSlot::inprocess, this);
    attached_ = true;
    interval_ = settings_.first > 0 ? settings_.first : 1;
    next_round_ = s_.conflicts + interval_;
    fixed_at_round_ = s_.decision_level() == 0 ? s_.num_assigns() : 0;
    binaries_ = 0;
}

void Inprocessor::detach() {
    if (!attached_) return;
    // Only the hooks' owner may take them off: whoever attached after us
    // must have detached first.
    assert(s_.hooks == this);
    s_.hooks = inner;
    s_.detachLayer(LayerSlot::inprocess);
    inner = nullptr;
    attached_ = false;
}

void Inprocessor::freeze(Var v) {
    if ((Var)frozen_.size() <= v) frozen_.resize((size_t)v + 1, 0);
    frozen_[v] = 1;
}

void Inprocessor::melt(Var v) {
    if (v < (Var)frozen_.size()) frozen_[v] = 0;
}

void Inprocessor::adopt(std::unique_ptr<Preprocessor> pre) {
    eliminated_.resize((size_t)s_.num_vars(), 0);
    for (Var v = 0; v < pre->num_vars(); v++)
        if (pre->eliminated(v)) eliminated_[v] = 1;
    rounds_.insert(rounds_.begin(), std::move(pre));
}

bool Inprocessor::restore(const vec<Var>& vars) {
    std::vector<char> restoring((size_t)s_.num_vars(), 0);
    bool any = false;
    for (int i = 0; i < vars.size(); i++)
        if (eliminated(vars[i])) {
            restoring[vars[i]] = 1;
            any = true;
        }
    if (!any) return s_.ok;
    // A round's clauses may mention variables that an older round gave
    // back; the rounds are visited until none hands out another clause.
    std::vector<std::vector<Lit>> clauses;
    std::vector<uint64_t> ids;
    for (bool taken = true; taken;) {
        taken = false;
        for (size_t r = rounds_.size(); r > 0; r--) taken |= rounds_[r - 1]->restore(restoring, clauses, ids);
    }
    for (Var v = 0; v < s_.num_vars(); v++) {
        if (!restoring[v] || !eliminated_[v]) continue;
        eliminated_[v] = 0;
        stats_.vars_restored++;
        if (!s_.isDecision(v)) s_.setDecision(v, true);
    }
    vec<Lit> ps;
    for (size_t i = 0; i < clauses.size() && s_.ok; i++) {
        ps.clear();
        for (Lit l : clauses[i]) ps.push(l);
        // The clause never left the proof (restorable rounds keep it): in
        // LRAT it comes back under its id, in DRAT an addition repeats it
        // where the solver takes it back.
        uint64_t id = ids[i];
        if (s_.proof != nullptr && !s_.proof->lrat()) id = s_.proof->add(ps.data(), ps.size(), nullptr, 0);
        s_.addClause_(ps, id);
        stats_.clauses_restored++;
    }
    return s_.ok;
}

// ---- Hooks

void Inprocessor::learnt(const vec<Lit>& clause, int lbd) {
    if (clause.size() == 2) binaries_++;
    LayeredHooks::learnt(clause, lbd);
}

// ---- The schedule's slot

bool Inprocessor::due(const Solver& solver) {
    assert(&solver == &s_);
    if (solver.conflicts < next_round_) return false;
    return settings_.max_rounds == 0 || stats_.rounds < (uint64_t)settings_.max_rounds;
}

void Inprocessor::run(Solver& solver) {
    if (worth_a_round()) {
        round();
        interval_ = (uint64_t)((double)interval_ * settings_.growth);
        if (interval_ == 0) interval_ = 1;
    } else {
        stats_.skipped++;
    }
    next_round_ = solver.conflicts + interval_;
}

// Worth a round: enough new units or learnt binaries, relative to the
// variables still in play.
bool Inprocessor::worth_a_round() const {
    int active = 0;
    for (Var v = 0; v < s_.num_vars(); v++) active += s_.isDecision(v) && s_.var_value(v) == value_undef;
    if (active == 0) return false;
    double units = (double)(s_.num_assigns() - fixed_at_round_);
    return units >= settings_.unit_share * active || (double)binaries_ >= settings_.binary_share * active;
}

// ---- A round

// Step 2.
void Inprocessor::feed(Preprocessor& pre) {
    const bool ids = s_.proof != nullptr && s_.arena.id_words;
    pre.reserveVars(s_.num_vars());
    while (pre.num_vars() < s_.num_vars()) pre.newVar();
    for (Var v = 0; v < s_.num_vars(); v++)
        if (!s_.isDecision(v) || (v < (Var)frozen_.size() && frozen_[v])) pre.freeze(v);
    for (int i = 0; i < s_.assumptions.size(); i++) pre.freeze(lit_var(s_.assumptions[i]));

    vec<Lit> ps;
    for (int i = 0; i < s_.num_assigns(); i++) {
        ps.clear();
        ps.push(s_.trail[i]);
        pre.addClause(ps, ids ? s_.unit_ids[lit_var(s_.trail[i])] : 0);
    }
    for (int i = 0; i < s_.clauses.size() && pre.okay(); i++) {
        const Clause& c = s_.arena[s_.clauses[i]];
        ps.clear();
        for (int k = 0; k < c.size(); k++) ps.push(c[k]);
        pre.addClause(ps, ids ? c.id() : 0);
    }
    moved_.assign((size_t)s_.learnts.size(), 0);
    if (!settings_.learnt_binaries) return;
    for (int i = 0; i < s_.learnts.size() && pre.okay(); i++) {
        const Clause& c = s_.arena[s_.learnts[i]];
        if (c.size() != 2) continue;
        moved_[i] = 1;
        ps.clear();
        ps.push(c[0]);
        ps.push(c[1]);
        pre.addClause(ps, ids ? c.id() : 0);
    }
}

// Step 4, for the learnt clauses.
void Inprocessor::removeLearnts() {
    stats_.learnts_removed += (uint64_t)s_.removeClausesIf(s_.learnts, [&](const Clause& c, int) {
        for (int k = 0; k < c.size(); k++)
            if (eliminated_[lit_var(c[k])] != 0) {
                // A reason of a level-0 assignment has only fixed variables,
                // and fixed variables are never eliminated.
                assert(!s_.is_locked(c));
                return true;
            }
        return false;
    });
}

// Steps 4 and 5.  The preprocessor wrote the deletions of the clauses it
// was given.
void Inprocessor::replaceFormula(Preprocessor& pre) {
    s_.removeClausesIf(s_.clauses, [](const Clause&, int) { return true; }, false);
    s_.removeClausesIf(s_.learnts, [&](const Clause&, int i) { return i < (int)moved_.size() && moved_[i]; }, false);

    eliminated_.resize((size_t)s_.num_vars(), 0);
    bool newly = false;
    for (Var v = 0; v < s_.num_vars(); v++)
        if (pre.eliminated(v) && !eliminated_[v]) {
            eliminated_[v] = 1;
            newly = true;
            stats_.vars_eliminated++;
            s_.setDecision(v, false);
        }
    if (newly) removeLearnts();

    if (!pre.okay()) {
        // The preprocessor wrote the empty clause.
        s_.ok = false;
        return;
    }
    pre.load(s_);
    if (newly) s_.rebuildOrderHeap();
}

bool Inprocessor::round() {
    assert(s_.decision_level() == 0);
    if (!s_.ok) return false;
    double t0 = wall_seconds();
    const int fixed_before = s_.num_assigns();

    // Step 1: the round deletes clauses that are reasons of level-0
    // assignments, so each of those gets its unit clause first.
    s_.writeLevelZeroUnits();
    std::unique_ptr<Preprocessor> pre(new Preprocessor(s_.proof));
    pre->effort = settings_.effort;
    pre->keep_extension_in_proof = settings_.restorable;
    pre->interrupt = &s_.stopping();
    // Limits near the top of the int range stay there instead of wrapping.
    auto scaled = [this](int limit) {
        double x = limit * elim_scale_;
        return x < 2147483647.0 ? (int)x : 2147483647;
    };
    pre->elim_occurrence_limit = scaled(pre->elim_occurrence_limit);
    pre->elim_clause_limit = scaled(pre->elim_clause_limit);
    feed(*pre);
    const int clauses_before = s_.num_clauses();
    stats_.clauses_before += (uint64_t)clauses_before;
    if (pre->okay()) pre->run();
    replaceFormula(*pre);
    pre->releaseFormula();

    stats_.rounds++;
    stats_.clauses_after += (uint64_t)s_.num_clauses();
    if (s_.num_clauses() <= clauses_before) {
        const double most = 16.0;
        elim_scale_ = elim_scale_ * settings_.elim_bound_growth < most ? elim_scale_ * settings_.elim_bound_growth : most;
    }
    stats_.vars_fixed += (uint64_t)(s_.num_assigns() - fixed_before);
    for (int t = 0; t < Preprocessor::technique_count; t++)
        stats_.techniques[t].add(pre->stats((Preprocessor::Technique)t));
    // The units the round was given are not its finding.
    stats_.techniques[Preprocessor::units].vars_removed -= (uint64_t)fixed_before;
    if (s_.collection_due()) s_.garbageCollect();
    if (s_.ok) s_.checkInvariants("an inprocessing round");

    fixed_at_round_ = s_.num_assigns();
    binaries_ = 0;
    rounds_.push_back(std::move(pre));
    stats_.seconds += wall_seconds() - t0;
    return s_.ok;
}

void Inprocessor::extend(vec<lbool>& model) const {
    for (size_t i = rounds_.size(); i > 0; i--) rounds_[i - 1]->extend(model);
}

}  // namespace Kestrix
