// The search driver (see drive.h): rephasing and local search at restarts.
#include "drive/drive.h"
#include "drive/options.h"

#include <math.h>

#include "system/clock.h"

namespace Kestrix {

namespace {

// The order in which rephases take their phases.  Walks alternate with the
// other kinds; the longest trail comes back more often than the two fixed
// choices, which mainly shake the search loose.
const DriveStats::Kind cycle[] = {
    DriveStats::walk_phases, DriveStats::trail_phases, DriveStats::walk_phases, DriveStats::original_phases,
    DriveStats::walk_phases, DriveStats::trail_phases, DriveStats::walk_phases, DriveStats::inverted_phases,
};
const int cycle_length = sizeof cycle / sizeof cycle[0];

// Walk rounds are budgeted in the walker's ticks (1.5 to 2.5 nanoseconds
// each on the machine this was fitted on: a fixed part per flip and one per
// occurrence visited), so a walk that flips long clauses gets fewer flips,
// and no fewer ticks, than one on short clauses.  The engine's work comes
// from its own counters in the same unit: a fixed part per propagation, the
// watchers it looks at, and the literals of the clauses it learns (which
// stand for conflict analysis and clause-database upkeep).  Fitted on random
// 3-, 5- and 7-SAT and on structured formulas against time: within 15% on
// each.  All counters are deterministic, so the budgets are too.
const double engine_ticks_per_propagation = 67.0;
const double engine_ticks_per_watch = 0.75;
const double engine_ticks_per_learnt_literal = 370.0;
// Copying the clauses into the walker and starting it costs about 16 ticks
// per literal; a round whose budget would be less than a quarter of that
// waits, so that copying never dominates the walk by much.
const double copy_ticks_per_literal = 4.0;

// A round that improves on every round before gets this much more budget
// next time; a round without progress halves it, down to the floor.
const double progress_factor = 2.0;
const double min_walk_factor = 0.5;

// The learnt clauses seen before the driver judges a formula's structure.
const uint64_t structure_sample = 1000;

// Restores the solver's hooks and frees the driver's slots however the
// solve ends.
struct HookGuard {
    Solver& s;
    SearchHooks* previous;
    ~HookGuard() {
        s.hooks = previous;
        s.detachLayer(LayerSlot::learnt_floor);
        s.detachLayer(LayerSlot::rephase);
        s.detachLayer(LayerSlot::walk);
    }
};

}  // namespace

double Driver::engineWork(const Solver& s) {
    return engine_ticks_per_propagation * (double)s.propagations + engine_ticks_per_watch * (double)s.watch_visits +
           engine_ticks_per_learnt_literal * (double)s.analyzed_literals;
}

DriveSettings::DriveSettings()
    : walk(opt_walk_rounds.value), rephase(opt_rephase.value), seed(0), rephase_first(opt_rephase_first.value),
      rephase_growth(opt_rephase_growth.value), walk_share(opt_walk_share.value),
      walk_learnt_size(opt_walk_learnt_size.value), learnt_floor(opt_learnt_floor.value),
      structured_glue(opt_structured_glue.value) {}

Driver::Driver(Solver& solver, const DriveSettings& settings)
    : s_(solver), settings_(settings), next_rephase_(0), interval_(0), cycle_(0),
      floor_(*this, &Driver::floor_due, &Driver::raise_learnt_limit),
      rephase_(*this, &Driver::rephase_due, &Driver::take_turn), walk_(*this, &Driver::walk_due, &Driver::take_turn),
      longest_trail_(0), walk_round_seed_(0), best_falsified_(-1), walk_factor_(1.0), walk_failed_(false),
      engine_ticks_at_walk_(0), learnt_count_(0), lbd_sum_(0), length_sum_(0), found_model_(false) {}

lbool Driver::solve() {
    found_model_ = false;
    if (!s_.ok) return s_.solve_(nullptr);

    s_.savedPhases(original_);
    original_.copy_to(trail_phases_);
    longest_trail_ = 0;
    interval_ = settings_.rephase_first > 0 ? (uint64_t)settings_.rephase_first : 1;
    next_rephase_ = s_.conflicts + interval_;
    engine_ticks_at_walk_ = engineWork(s_);
    learnt_count_ = 0;
    lbd_sum_ = length_sum_ = 0;
    stats_.limit_raised = 0;  // the engine starts every solve from its first limit

    inner = s_.hooks;
    s_.hooks = this;
    lbool result;
    {
        HookGuard guard{s_, inner};
        s_.attachLayer(LayerSlot::learnt_floor, &floor_);
        s_.attachLayer(LayerSlot::rephase, &rephase_);
        s_.attachLayer(LayerSlot::walk, &walk_);
        result = s_.solve_(nullptr);
    }
    if (found_model_) {
        // The driver stopped the search itself, holding the model.
        model_.copy_to(s_.model);
        return value_true;
    }
    return result;
}

// ---- Hooks

void Driver::conflict(const Solver& solver) {
    LayeredHooks::conflict(solver);
    int n = solver.trail.size();
    if (n <= longest_trail_) return;
    longest_trail_ = n;
    for (int i = 0; i < n; i++) trail_phases_[lit_var(solver.trail[i])] = (char)!lit_is_negated(solver.trail[i]);
}

void Driver::learnt(const vec<Lit>& clause, int lbd) {
    LayeredHooks::learnt(clause, lbd);
    learnt_count_++;
    lbd_sum_ += lbd;
    length_sum_ += clause.size();
}

// ---- Learnt-clause limit (the learnt_floor slot)

// The engine reduces its learnt clauses whenever their number reaches its
// limit; the limit only grows.  Raising it at a restart delays the next
// reductions.
double Driver::learnt_floor() const { return settings_.learnt_floor * sqrt((double)s_.conflicts); }

bool Driver::floor_due() const {
    if (settings_.learnt_floor <= 0 || learnt_count_ < structure_sample) return false;
    if (lbd_sum_ > settings_.structured_glue * length_sum_) return false;
    return s_.learnt_limit < learnt_floor();
}

void Driver::raise_learnt_limit() {
    double floor = learnt_floor();
    stats_.limit_raises++;
    stats_.limit_raised += floor - s_.learnt_limit;
    s_.raiseLearntLimit(floor);
}

// ---- Rephasing (the rephase and walk slots)

bool Driver::can_walk() const { return settings_.walk && !walk_failed_; }

// The walk holds the assumptions as fixed values: only when none is false at
// level 0 (units learnt during the search count) and no two contradict each
// other; the search refutes those soon.
bool Driver::consistent(const vec<Lit>& assumptions) const {
    vec<char> seen;
    seen.grow_to(2 * s_.num_vars(), 0);
    for (int i = 0; i < assumptions.size(); i++) {
        Lit p = assumptions[i];
        if (s_.lit_value(p) == value_false || seen[lit_index(negate(p))]) return false;
        seen[lit_index(p)] = 1;
    }
    return true;
}

// The kind of the next turn.  Walks are skipped when they cannot be taken:
// some other kind always follows one in the cycle.
DriveStats::Kind Driver::next_kind() const {
    DriveStats::Kind kind = cycle[cycle_];
    return kind == DriveStats::walk_phases && !can_walk() ? cycle[(cycle_ + 1) % cycle_length] : kind;
}

bool Driver::rephase_due() const {
    return settings_.rephase && s_.conflicts >= next_rephase_ && next_kind() != DriveStats::walk_phases;
}

bool Driver::walk_due() const {
    return settings_.rephase && s_.conflicts >= next_rephase_ && next_kind() == DriveStats::walk_phases;
}

// The turn of the cycle that is due, then the next turn's conflicts.
void Driver::take_turn() {
    DriveStats::Kind kind = next_kind();
    cycle_ = (cycle_ + (kind == cycle[cycle_] ? 1 : 2)) % cycle_length;
    switch (kind) {
    case DriveStats::walk_phases:
        if (walk_round()) stats_.rephases(kind)++;
        break;
    case DriveStats::trail_phases:
        s_.setSavedPhases(trail_phases_);
        longest_trail_ = 0;
        stats_.rephases(kind)++;
        break;
    case DriveStats::original_phases:
        s_.setSavedPhases(original_);
        stats_.rephases(kind)++;
        break;
    case DriveStats::inverted_phases:
        for (Var v = 0; v < s_.num_vars(); v++) s_.setSavedPhase(v, !original_[v]);
        stats_.rephases(kind)++;
        break;
    default:
        assert(false);
    }
    if (settings_.rephase_growth > 0) interval_ += (uint64_t)settings_.rephase_growth;
    next_rephase_ = s_.conflicts + interval_;
}

// One local-search round from the saved phases, with a budget in flips that
// follows the engine's work since the last round.  True when the saved
// phases were set from the round's best assignment.
bool Driver::walk_round() {
    double t0 = wall_seconds();
    // Priced from the engine's own counts before the clauses are copied: a
    // round whose budget would not pay for the copy waits until the engine
    // has worked more (on a large formula with a slow search).
    if (s_.num_clauses() == 0 || !consistent(s_.assumptions)) return false;
    double ticks = settings_.walk_share * walk_factor_ * (engineWork(s_) - engine_ticks_at_walk_);
    if (ticks < copy_ticks_per_literal * (double)s_.problem_literals) return false;
    uint64_t budget = ticks > 1e18 ? (uint64_t)1e18 : (uint64_t)ticks;

    // The walk's copy of the clauses is extra memory: without room for it
    // the search goes on without walks rather than failing.
    try {
        walker_.load(s_, settings_.walk_learnt_size, &s_.assumptions);
        s_.savedPhases(walk_start_);
        walker_.start(walk_start_, settings_.seed * 0x9E3779B97F4A7C15ull + ++walk_round_seed_);
    } catch (const OutOfMemoryException&) {
        walker_.release();
        walk_failed_ = true;
        return false;
    }
    if (walker_.numClauses() == 0) return false;

    bool model = walker_.run(UINT64_MAX, &s_.stopping(), budget);
    stats_.walk_rounds++;
    stats_.walk_flips += walker_.flips();
    stats_.walk_ticks += walker_.ticks();
    engine_ticks_at_walk_ = engineWork(s_);

    bool improved = best_falsified_ < 0 || walker_.bestFalsified() < best_falsified_;
    bool taken = improved || walker_.bestFalsified() == best_falsified_;
    if (improved) {
        best_falsified_ = walker_.bestFalsified();
        stats_.walk_improvements++;
    }
    // Progress earns the next round a larger budget; a round without it
    // halves the budget, down to a floor.
    walk_factor_ = improved ? progress_factor : walk_factor_ * 0.5 < min_walk_factor ? min_walk_factor : walk_factor_ * 0.5;

    if (model && check_model(walker_.assignment())) {
        found_model_ = true;
        stats_.walk_model = true;
        model_.clear();
        for (Var v = 0; v < s_.num_vars(); v++) model_.push(lbool_from_bool(walker_.assignment()[v] != 0));
        s_.requestStop(StopReason::layer);
    }
    if (taken) s_.setSavedPhases(walker_.bestAssignment());
    stats_.walk_seconds += wall_seconds() - t0;
    return taken;
}

// Every problem clause of the engine has a true literal, and the level-0
// values hold.  With those, every clause of the input holds: the engine
// dropped only clauses satisfied at level 0 and literals false there.
bool Driver::check_model(const vec<char>& value) const {
    for (int i = 0; i < s_.trail.size(); i++) {
        Lit p = s_.trail[i];
        if ((value[lit_var(p)] != 0) == lit_is_negated(p)) return false;
    }
    for (int i = 0; i < s_.assumptions.size(); i++) {
        Lit p = s_.assumptions[i];
        if ((value[lit_var(p)] != 0) == lit_is_negated(p)) return false;
    }
    for (int i = 0; i < s_.clauses.size(); i++) {
        const Clause& c = s_.arena[s_.clauses[i]];
        bool sat = false;
        for (int k = 0; k < c.size() && !sat; k++) sat = (value[lit_var(c[k])] != 0) != lit_is_negated(c[k]);
        if (!sat) return false;
    }
    return true;
}

}  // namespace Kestrix
