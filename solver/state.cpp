// Construction and destruction of a Solver, and its pseudo-random generator.
#include <math.h>

#include "options/solver_options.h"
#include "solver/solver.h"

namespace Kestrix {

int min(int a, int b) { return a < b ? a : b; }

namespace {
// Initial arena reservation; the growth rule turns it into 1,114,192 words.
const uint32_t initial_arena_words = 1048576;
}  // namespace

Solver::Solver()
    : verbosity(0),
      step_size(opt_step_size.value),
      step_size_dec(opt_step_size_dec.value),
      min_step_size(opt_min_step_size.value),
      rnd_freq(opt_rnd_freq.value),
      rnd_seed(opt_rnd_seed.value),
      use_luby(opt_luby.value),
      ccmin_mode(opt_ccmin_mode.value),
      phase_saving(opt_phase_saving.value),
      random_polarity(false),
      rnd_init(opt_rnd_init.value),
      gc_frac(opt_gc_frac.value),
      rfirst(opt_rfirst.value),
      rinc(opt_rinc.value),
      progress_report_first(100),
      progress_report_growth(1.5),
      solves(0),
      starts(0),
      decisions(0),
      rnd_decisions(0),
      propagations(0),
      watch_visits(0),
      conflicts(0),
      decision_var_count(0),
      problem_literals(0),
      learnt_literals(0),
      analyzed_literals(0),
      minimized_literals(0),
      learnt_clauses(0),
      reductions(0),
      collections(0),
      tier_removed(0),
      mode_switches(0),
      stable_conflicts(0),
      vivify_rounds(0),
      vivify_checked(0),
      vivify_strengthened(0),
      vivify_literals(0),
      shrunk_literals(0),
      reused_restarts(0),
      reused_levels(0),
      vivify_irredundant_checked(0),
      vivify_irredundant_strengthened(0),
      vivify_irredundant_literals(0),
      subsume_rounds(0),
      subsumed_learnts(0),
      strengthened_learnts(0),
      probe_rounds(0),
      probe_failed(0),
      lbd_stamp(0),
      ok(true),
      watches(WatcherDeleted(&arena)),
      prop_head(0),
      simplify_assigns(-1),
      simplify_props(0),
      order_heap(VarOrderLt(activity)),
      progress_estimate(0.0),
      remove_satisfied(true),
      arena(initial_arena_words),
      stable(false),
      lbd_fast(0),
      lbd_slow(0),
      lbd_samples(0),
      mode_ticks_base(0),
      mode_started_ticks(0),
      mode_switch_ticks(0),
      mode_overdue_ticks(0),
      stable_restarts(0),
      stable_limit(0),
      target_size(0),
      next_reduce(0),
      next_vivify(0),
      vivify_ticks_mark(0),
      vivify_share(1.0),
      vivify_irredundant_share(1.0),
      vivify_ticks_per_clause(8),
      vivify_irredundant_ticks_per_clause(8),
      vivify_cursor(0),
      next_subsume(0),
      subsume_ticks_mark(0),
      subsume_stamp(0),
      next_probe(0),
      probe_ticks_mark(0),
      vsids_inc(1.0),
      vsids_heap(VarOrderLt(vsids_score)),
      vsids_active(false),
      vsids_bumping(false),
      queue_first(no_var),
      queue_last(no_var),
      queue_search(no_var),
      queue_stamps(0),
      queue_active(false),
      queue_bumping(false),
      learnt_limit(0),
      progress_report_interval(0),
      progress_report_countdown(0),
      conflict_budget(-1),
      propagation_budget(-1),
      decision_budget(-1),
      interrupt_requested(false),
      hooks(nullptr),
      proof(nullptr),
      proof_stamp(0),
      kernel_(nullptr),
      restarts_(0),
      restart_limit_(-1),
      restart_conflicts_(0),
      reuse_run_(0),
      stop_reason_((uint8_t)StopReason::none),
      stop_requested_(false, &interrupt_requested) {
    for (ScheduledLayer*& l : layers_) l = nullptr;
}

// Members are released in the reverse of their declaration order.
Solver::~Solver() {}

// A multiplicative congruential generator modulo 2^31 - 1.  A seed for which
// the plain step has no defined result (zero, negative, not finite, or so
// large that the quotient passes 32 bits) is first brought into
// (0, 2147483647), so every seed gives a value in [0, 1) and a state that
// goes on producing values.  Every other seed follows the plain sequence.
double Solver::random_fraction(double& seed) {
    const double modulus = 2147483647.0;
    if (!(seed > 0 && seed * 1389796 / modulus < 2147483648.0)) {
        double s = isfinite(seed) ? fmod(fabs(seed), modulus) : 0.0;
        seed = s > 0 ? s : 91648253.0;
    }
    seed *= 1389796;
    int q = (int)(seed / modulus);  // in range, by the test above
    seed -= q * modulus;
    // Rounding of a non-integer state can leave it a hair outside the range.
    if (seed < 0) seed += modulus;
    if (seed >= modulus) seed -= modulus;
    return seed / modulus;
}

}  // namespace Kestrix
