// The preprocessor's clause store, its link to the proof, the schedule of
// the techniques, loading into the engine and model reconstruction.
//
// Clauses live in one array and keep their index for life; a clause that
// changes (strengthened, rewritten) gets a new proof id in place.  Each
// literal has an occurrence list of clause indices, kept exact when a clause
// loses or gains a literal and lazily cleaned of removed clauses.  Invariant
// between techniques: no stored clause holds a fixed literal, a duplicate
// literal or a complementary pair.
#include "preprocess/preprocessor.h"

#include <algorithm>
#include <stdio.h>

#include "preprocess/options.h"
#include "proof/proof.h"
#include "solver/solver.h"
#include "system/clock.h"

namespace Kestrix {

static_assert((int)Preprocessor::technique_count == (int)Kestrix::technique_count &&
                  (int)Preprocessor::probing == (int)technique_probing &&
                  (int)Preprocessor::parity == (int)technique_parity,
              "the techniques in the order of the statistics table");

Preprocessor::Preprocessor(Proof* proof)
    : use_subsumption(opt_pre_subsumption.value),
      use_elimination(opt_pre_elimination.value),
      use_equivalence(opt_pre_equivalence.value),
      use_probing(opt_pre_probing.value),
      use_gates(opt_pre_gates.value),
      use_congruence(opt_pre_congruence.value),
      use_parity(opt_pre_parity.value),
      use_addition(false),
      rounds(opt_pre_rounds.value),
      effort(opt_pre_effort.value),
      subsumption_effort(opt_pre_subsumption_effort.value),
      elimination_effort(opt_pre_elimination_effort.value),
      equivalence_effort(opt_pre_equivalence_effort.value),
      probing_effort(opt_pre_probing_effort.value),
      congruence_effort(opt_pre_congruence_effort.value),
      parity_effort(opt_pre_parity_effort.value),
      addition_effort(opt_pre_addition_effort.value),
      addition_share(opt_pre_addition_share.value),
      parity_size(opt_pre_parity_size.value),
      min_budget(opt_pre_min_budget.value),
      max_budget(opt_pre_max_budget.value),
      elimination_max_budget(opt_pre_elimination_max_budget.value),
      elim_occurrence_limit(opt_elim_occurrence_limit.value),
      elim_clause_limit(opt_elim_clause_limit.value),
      elim_growth(opt_elim_growth.value),
      elim_structured_growth(opt_elim_structured_growth.value),
      elim_queue(opt_elim_queue.value),
      elim_dense_limit(opt_elim_dense_limit.value),
      elim_dense_max_budget(opt_pre_dense_max_budget.value),
      elim_xor_size(opt_elim_xor_size.value),
      keep_extension_in_proof(false),
      interrupt(nullptr),
      proof_(proof),
      ok_(true),
      next_id_(1),
      trail_head_(0),
      stamp_now_(0),
      current_(units),
      budget_(0),
      dense_remaining_(0),
      formula_size_(0),
      empty_id_(0),
      live_clauses_(0),
      clauses_at_start_(0),
      started_(false),
      full_passes_useful_(true) {
}

Preprocessor::~Preprocessor() {}

const char* Preprocessor::name(Technique t) { return technique_names[t]; }

Var Preprocessor::newVar() {
    Var v = num_vars();
    value_.push_back(value_undef);
    unit_id_.push_back(0);
    frozen_.push_back(0);
    status_.push_back(var_active);
    touched_.push_back(1);
    occs_.emplace_back();
    occs_.emplace_back();
    mark_.push_back(0);
    mark_.push_back(0);
    seen_.push_back(0);
    seen_.push_back(0);
    bin_of_.push_back(-1);
    bin_of_.push_back(-1);
    return v;
}

void Preprocessor::reserveVars(int n) {
    value_.reserve(n);
    unit_id_.reserve(n);
    frozen_.reserve(n);
    status_.reserve(n);
    touched_.reserve(n);
    occs_.reserve(2 * (size_t)n);
    mark_.reserve(2 * (size_t)n);
    seen_.reserve(2 * (size_t)n);
    bin_of_.reserve(2 * (size_t)n);
}

void Preprocessor::freeze(Var v) { frozen_[v] = 1; }

// ---- The proof

uint64_t Preprocessor::proofInput() { return proof_ != nullptr ? proof_->input() : next_id_++; }

uint64_t Preprocessor::proofAdd(const std::vector<Lit>& lits, const std::vector<uint64_t>& hints) {
    if (proof_ == nullptr) return next_id_++;
    return proof_->add(lits.data(), (int)lits.size(), hints.data(), (int)hints.size());
}

void Preprocessor::proofRemove(uint64_t id, const std::vector<Lit>& lits) {
    if (proof_ != nullptr) proof_->remove(id, lits.data(), (int)lits.size());
}

// ---- Input

bool Preprocessor::addClause(const vec<Lit>& lits) { return addClause(lits, proofInput()); }

bool Preprocessor::addClause(const vec<Lit>& lits, uint64_t id) {
    if (!ok_) return false;
    // Scratch buffers of the preprocessor: one allocation for all input
    // clauses instead of three per clause.
    std::vector<Lit>& original = input_original_;
    std::vector<Lit>& c = input_sorted_;
    std::vector<uint64_t>& hints = input_hints_;
    original.assign(lits.data(), lits.data() + lits.size());
    c.assign(original.begin(), original.end());
    hints.clear();
    std::sort(c.begin(), c.end());

    // Tautologies and clauses satisfied by a fixed literal go at once; fixed
    // false literals and repeated literals are dropped.
    size_t j = 0;
    for (size_t i = 0; i < c.size(); i++) {
        Lit l = c[i];
        if (i + 1 < c.size() && c[i + 1] == negate(l)) {
            proofRemove(id, original);
            return true;
        }
        if (litValue(l) == value_true) {
            proofRemove(id, original);
            return true;
        }
        if (i > 0 && c[i - 1] == l) continue;
        if (litValue(l) == value_false) {
            hints.push_back(unit_id_[lit_var(l)]);
            continue;
        }
        c[j++] = l;
    }
    c.resize(j);
    if (c.size() != original.size()) {
        hints.push_back(id);
        if (c.empty()) {
            deriveEmpty(hints);
            return false;
        }
        uint64_t normal = proofAdd(c, hints);
        proofRemove(id, original);
        id = normal;
    } else if (c.empty()) {
        // The input holds the empty clause itself.
        empty_id_ = id;
        ok_ = false;
        return false;
    }
    if (c.size() == 1) {
        assign(c[0], id);
    } else if (!started_) {
        pending_.push_back(Pending{pending_lits_.size(), (int)c.size(), id});
        pending_lits_.insert(pending_lits_.end(), c.begin(), c.end());
    } else {
        storeClause(c, id);
    }
    return true;
}

// ---- The clause store

int Preprocessor::storeClause(std::vector<Lit>& lits, uint64_t id) {
    int ci = (int)clauses_.size();
    clauses_.emplace_back();
    Clause& c = clauses_.back();
    c.id = id;
    c.removed = false;
    c.queued = false;
    c.lits.swap(lits);
    c.signature = signature_of(c.lits);
    for (Lit l : c.lits) occs_[l.code].push_back(ci);
    touchClause(c.lits);
    stamp_.push_back(0);
    live_clauses_++;
    return ci;
}

void Preprocessor::touchClause(const std::vector<Lit>& lits) {
    for (Lit l : lits) touched_[lit_var(l)] = 1;
}

void Preprocessor::removeClause(int ci) {
    Clause& c = clauses_[ci];
    assert(!c.removed);
    proofRemove(c.id, c.lits);
    touchClause(c.lits);
    c.removed = true;
    std::vector<Lit>().swap(c.lits);
    stats_[current_].clauses_removed++;
    live_clauses_--;
}

void Preprocessor::removeToExtension(int ci) {
    if (!keep_extension_in_proof) return removeClause(ci);
    Proof* proof = proof_;
    proof_ = nullptr;
    removeClause(ci);
    proof_ = proof;
}

static void erase_occurrence(std::vector<int>& list, int ci) {
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == ci) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
}

// Replaces clause ci by lits, which the hints derive by unit propagation
// from clauses present; a unit result fixes its literal.
void Preprocessor::replaceClause(int ci, std::vector<Lit>& lits, const std::vector<uint64_t>& hints) {
    assert(!lits.empty());
    Clause& c = clauses_[ci];
    uint64_t id = proofAdd(lits, hints);
    proofRemove(c.id, c.lits);
    for (Lit l : lits) seen_[l.code] = 1;
    for (Lit l : c.lits)
        if (!seen_[l.code]) erase_occurrence(occs_[l.code], ci);
    for (Lit l : lits) seen_[l.code] = 0;
    for (Lit l : c.lits) seen_[l.code] = 1;
    for (Lit l : lits)
        if (!seen_[l.code]) occs_[l.code].push_back(ci);
    for (Lit l : c.lits) seen_[l.code] = 0;
    touchClause(c.lits);
    if (lits.size() < c.lits.size()) stats_[current_].literals_removed += c.lits.size() - lits.size();
    stats_[current_].clauses_added++;
    c.id = id;
    c.lits.swap(lits);
    c.signature = signature_of(c.lits);
    if (c.lits.size() == 1) {
        // A unit lives on the trail, not in the store.
        Lit unit = c.lits[0];
        erase_occurrence(occs_[unit.code], ci);
        c.removed = true;
        live_clauses_--;
        std::vector<Lit>().swap(c.lits);
        if (litValue(unit) == value_undef)
            assign(unit, id);
        else if (litValue(unit) == value_false)
            deriveEmpty({unit_id_[lit_var(unit)], id});
        return;
    }
    if (!c.queued) {
        c.queued = true;
        subsume_queue_.push_back(ci);
    }
}

void Preprocessor::deriveEmpty(const std::vector<uint64_t>& hints) {
    empty_id_ = proofAdd(std::vector<Lit>(), hints);
    ok_ = false;
}

// An entry reads, from its end backwards: its length, the witness literal,
// then the clause.  extend() walks the stack from the top.
void Preprocessor::pushExtension(Lit witness, const std::vector<Lit>& lits, uint64_t id) {
    extension_ids_.push_back(id);
    extension_.insert(extension_.end(), lits.begin(), lits.end());
    extension_.push_back(witness);
    extension_.push_back(lit_from_code((int32_t)lits.size()));
}

void Preprocessor::activeOccurrences(Lit p, std::vector<int>& out) {
    out.clear();
    std::vector<int>& list = occs_[p.code];
    size_t j = 0;
    for (size_t i = 0; i < list.size(); i++)
        if (!clauses_[list[i]].removed) list[j++] = list[i];
    list.resize(j);
    out.assign(list.begin(), list.end());
}

void Preprocessor::compactOccurrences() {
    for (std::vector<int>& list : occs_) {
        size_t j = 0;
        for (size_t i = 0; i < list.size(); i++)
            if (!clauses_[list[i]].removed) list[j++] = list[i];
        list.resize(j);
    }
}

// ---- Schedule

// A technique's budget serves all rounds: what one round leaves, the next
// may spend.
void Preprocessor::startTechnique(Technique t) {
    current_ = t;
    budget_ = remaining_[t];
}

void Preprocessor::stopTechnique(double started) {
    if (budget_ < 0) stats_[current_].limit_hits++;
    remaining_[current_] = budget_;
    stats_[current_].seconds += wall_seconds() - started;
    current_ = units;
}

bool Preprocessor::run() {
    started_ = true;
    if (!ok_) return false;
    clauses_at_start_ = live_clauses_ + (int)pending_.size();

    double started = wall_seconds();
    current_ = units;
    storePending();
    propagateUnits();
    stats_[units].seconds += wall_seconds() - started;

    // The budgets follow the formula that the techniques work on: after
    // the units, which may have removed most of it (a puzzle's clues).
    formula_size_ = 0;
    for (const Clause& c : clauses_)
        if (!c.removed) formula_size_ += (int64_t)c.lits.size();
    const double efforts[technique_count] = {0.0,           subsumption_effort, elimination_effort, equivalence_effort,
                                             probing_effort, congruence_effort, parity_effort, addition_effort};
    auto budget = [this](double steps_per_literal, int64_t most) {
        return std::min((int64_t)(steps_per_literal * effort * (double)formula_size_) + min_budget, most);
    };
    for (int t = 0; t < technique_count; t++)
        remaining_[t] = budget(efforts[t], t == elimination ? elimination_max_budget : max_budget);
    dense_remaining_ = budget(elimination_effort, elim_dense_max_budget);

    for (int round = 0; ok_ && round < rounds && !interrupted(); round++) {
        uint64_t before = 0;
        for (const TechniqueStats& s : stats_) before += s.clauses_removed + s.literals_removed + s.vars_removed;

        struct Step {
            bool enabled;
            Technique technique;
            bool (Preprocessor::*apply)();
        };
        // The structural techniques go first: they find the equivalences that
        // the equivalence step then substitutes, before elimination takes
        // the gates apart.
        const Step steps[] = {
            {use_parity, parity, &Preprocessor::eliminateParities},
            {use_congruence, congruence, &Preprocessor::closeCongruences},
            {use_equivalence, equivalence, &Preprocessor::substituteEquivalences},
            {use_probing, probing, &Preprocessor::probeFailedLiterals},
            {use_subsumption, subsumption, &Preprocessor::subsumeAll},
            {use_elimination, elimination, &Preprocessor::eliminateVariables},
        };
        for (const Step& step : steps) {
            if (!step.enabled || !ok_ || interrupted() || remaining_[step.technique] < 0) continue;
            double t0 = wall_seconds();
            startTechnique(step.technique);
            (this->*step.apply)();
            if (ok_) propagateUnits();
            stopTechnique(t0);
        }

        uint64_t after = 0;
        for (const TechniqueStats& s : stats_) after += s.clauses_removed + s.literals_removed + s.vars_removed;
        if (after == before) break;
    }
    // Once, after the rounds: elimination would take the new variables out
    // again, where a product was only a little larger than its replacement.
    // LRAT has no step for a new variable's clauses: none are added then.
    if (use_addition && ok_ && !interrupted() && (proof_ == nullptr || !proof_->lrat())) {
        double t0 = wall_seconds();
        startTechnique(addition);
        addVariables();
        if (ok_) propagateUnits();
        stopTechnique(t0);
    }
    return ok_;
}

// ---- Loading and reconstruction

void Preprocessor::load(Solver& s) const {
    assert(s.proof == proof_);
    while (s.num_vars() < num_vars()) s.newVar(true, true);
    vec<Lit> ps;
    if (!ok_) {
        s.addClause_(ps, empty_id_);
        return;
    }
    for (Lit p : trail_) {
        // A solver simplified in place keeps its own units (and their ids).
        if (s.decision_level() == 0 && s.lit_value(p) == value_true) continue;
        ps.clear();
        ps.push(p);
        if (!s.addClause_(ps, unit_id_[lit_var(p)])) return;
    }
    for (const Clause& c : clauses_) {
        if (c.removed) continue;
        ps.clear();
        for (Lit l : c.lits) ps.push(l);
        if (!s.addClause_(ps, c.id)) return;
    }
    // Input clauses still waiting, when run() was never called.
    for (const Pending& c : pending_) {
        ps.clear();
        for (int k = 0; k < c.size; k++) ps.push(pending_lits_[c.start + (size_t)k]);
        if (!s.addClause_(ps, c.id)) return;
    }
    // Eliminated variables occur nowhere: the search need not decide them.
    bool changed = false;
    for (Var v = 0; v < num_vars(); v++)
        if (eliminated(v) && s.isDecision(v)) {
            s.setDecision(v, false);
            changed = true;
        }
    if (changed) s.rebuildOrderHeap();
    s.checkInvariants("loading a preprocessed formula");
}

void Preprocessor::extend(vec<lbool>& model) const {
    if (model.size() < num_vars()) model.grow_to(num_vars(), value_false);
    // Reconstruction starts from a full assignment.
    for (int v = 0; v < model.size(); v++)
        if (model[v] != value_true && model[v] != value_false) model[v] = value_false;
    for (Var v = 0; v < num_vars(); v++)
        if (value_[v] != value_undef) model[v] = value_[v];
    int i = (int)extension_.size();
    while (i > 0) {
        int size = extension_[i - 1].code;
        Lit witness = extension_[i - 2];
        int begin = i - 2 - size;
        bool satisfied = false;
        for (int k = begin; k < i - 2 && !satisfied; k++) {
            Lit l = extension_[k];
            satisfied = (model[lit_var(l)] ^ lit_is_negated(l)) == value_true;
        }
        if (!satisfied) model[lit_var(witness)] = lbool_from_bool(!lit_is_negated(witness));
        i = begin;
    }
}

bool Preprocessor::restore(std::vector<char>& restoring, std::vector<std::vector<Lit>>& out,
                           std::vector<uint64_t>& ids) {
    bool taken = false;
    std::vector<size_t> starts;  // of every entry, from the top of the stack down
    std::vector<Lit> kept;
    std::vector<uint64_t> kept_ids;
    for (bool changed = true; changed;) {
        changed = false;
        starts.clear();
        for (size_t i = extension_.size(); i > 0;) {
            i -= 2 + (size_t)extension_[i - 1].code;
            starts.push_back(i);
        }
        // The survivors are copied from the bottom up, keeping their order.
        kept.clear();
        kept.reserve(extension_.size());
        kept_ids.clear();
        for (size_t k = starts.size(); k > 0; k--) {
            const uint64_t id = extension_ids_[starts.size() - k];
            const size_t first = starts[k - 1];
            const size_t end = k > 1 ? starts[k - 2] : extension_.size();
            const size_t clause_end = end - 2;  // the witness and the length follow the clause
            bool mentions = false;
            for (size_t j = first; j < clause_end && !mentions; j++) mentions = restoring[lit_var(extension_[j])] != 0;
            if (!mentions) {
                kept.insert(kept.end(), extension_.begin() + (long)first, extension_.begin() + (long)end);
                kept_ids.push_back(id);
                continue;
            }
            out.emplace_back(extension_.begin() + (long)first, extension_.begin() + (long)clause_end);
            ids.push_back(id);
            taken = true;
            for (size_t j = first; j < clause_end; j++) {
                Var v = lit_var(extension_[j]);
                if (!restoring[v]) changed = true;
                restoring[v] = 1;
            }
        }
        extension_.swap(kept);
        extension_ids_.swap(kept_ids);
    }
    for (Var v = 0; v < num_vars(); v++)
        if (restoring[v] && eliminated(v)) status_[v] = var_active;
    return taken;
}

// ---- Results

void Preprocessor::releaseFormula() {
    std::vector<Clause>().swap(clauses_);
    std::vector<Lit>().swap(pending_lits_);
    std::vector<Pending>().swap(pending_);
    std::vector<std::vector<int>>().swap(occs_);
    std::vector<int>().swap(stamp_);
    std::vector<int>().swap(subsume_queue_);
    std::vector<uint64_t>().swap(unit_id_);
    std::vector<char>().swap(mark_);
    std::vector<char>().swap(seen_);
    std::vector<char>().swap(touched_);
    std::vector<int>().swap(bin_of_);
    std::vector<int>().swap(addition_count_);
    std::vector<char>().swap(addition_used_);
    std::vector<Lit>().swap(probe_trail_);
    std::vector<int>().swap(probe_reason_);
    std::vector<lbool>().swap(probe_value_);
    std::vector<char>().swap(gate_pos_);
    std::vector<char>().swap(gate_neg_);
    std::vector<std::pair<uint64_t, Var>>().swap(elim_heap_);
    std::vector<char>().swap(elim_queued_);
    std::vector<uint64_t>().swap(elim_key_);
}

int Preprocessor::num_eliminated() const {
    int n = 0;
    for (Var v = 0; v < num_vars(); v++) n += eliminated(v);
    return n;
}

}  // namespace Kestrix
