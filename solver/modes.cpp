// Two modes of search, taken in turn.
//
// Focused mode restarts often: whenever the recent learnt clauses are worse
// than usual, that is when a fast moving average of their LBD exceeds a slow
// one by a margin (with focused_averages both averages follow focused
// conflicts only).  It explores: short runs, each from fresh decisions.
// Stable mode restarts rarely, after a number of conflicts that follows the
// Luby sequence times a base ("reluctant doubling"), and decides the target
// phases: the signs of the longest conflict-free trail seen since its last
// restart, so that it keeps returning to its best partial assignment.
// A variable keeps its target until a longer trail assigns it again, so
// targets outlive the restart and the phase that set them.  Two options
// drop them earlier: restart_target at every stable restart and
// switch_target whenever stable mode begins; until the new trails set
// targets, the saved phases (and thus the rephases) decide.
//
// The first focused phase lasts a number of conflicts; the propagation ticks
// it took become the unit of the later phases, phase n lasting n^2 units
// (ticks count the same work in both modes, where conflicts would not:
// stable conflicts come after much longer trails).  Mode switches happen at
// restarts; with phase_restart a phase whose budget is spent restarts at
// once, since the rule of its mode may never restart (see restart_due).
// With leave_focused only focused mode does, and only once it has outlasted
// its budget by the share focused_overrun of its length: on formulas whose
// LBDs keep falling the focused rule may not restart for the rest of the
// run, and the search would never reach stable mode; where it restarts
// often, the phase still ends at one of its own restarts.
#include "solver/solver.h"

namespace Kestrix {

namespace {
const double fast_alpha = 1.0 / 32;
const double slow_alpha = 1.0 / 4096;
const char no_phase = 2;

// A phase's length grown by the share allowed past it, saturated.
uint64_t overrun(uint64_t length, double share) {
    double extra = share * (double)length;
    return extra < 9e18 ? length + (uint64_t)extra : UINT64_MAX / 2;
}
}  // namespace

uint64_t Solver::mode_first_overdue() const { return overrun((uint64_t)tech.mode_first, tech.focused_overrun); }

// A target belongs to the solve that found it: the next solve (new clauses,
// other assumptions) starts from the saved phases, which hold the last
// model or the last trail, rather than from a trail the earlier search has
// long left behind.  On the first solve every target is unset already.
void Solver::start_modes() {
    if (mode_ticks_base == 0 && mode_started_ticks == 0) mode_started_ticks = watch_visits;
    target_phase.grow_to(num_vars(), no_phase);
    clear_target_phases();
}

void Solver::clear_target_phases() {
    for (int v = 0; v < target_phase.size(); v++) target_phase[v] = no_phase;
    target_size = 0;
}

// Exponential moving averages whose weight starts at 1 and falls to its
// floor, so that the first samples are not averaged with a made-up zero.
// Only focused mode reads them.  With focused_averages they take focused
// conflicts only: stable search, restarting rarely, learns clauses of far
// higher LBD, and a slow average raised by them would keep the fast one
// below its margin for thousands of conflicts of the next focused phase,
// which would then hardly restart at all.
void Solver::update_averages(int lbd) {
    if (stable && tech.focused_averages) return;
    lbd_samples++;
    double fast = 1.0 / (double)lbd_samples;
    double slow = fast;
    if (fast < fast_alpha) fast = fast_alpha;
    if (slow < slow_alpha) slow = slow_alpha;
    lbd_fast += fast * ((double)lbd - lbd_fast);
    lbd_slow += slow * ((double)lbd - lbd_slow);
}

// Before each search: its conflict limit in stable mode, and a fresh target.
void Solver::plan_restart() {
    if (!stable) return;
    stable_limit = (int64_t)(luby_factor(2, stable_restarts) * tech.stable_restart_base);
    if (stable_restarts < (1 << 30)) stable_restarts++;
    if (tech.restart_target)
        clear_target_phases();
    else
        target_size = 0;
}

void Solver::switch_mode() {
    uint64_t spent = watch_visits - mode_started_ticks;
    if (mode_ticks_base == 0) mode_ticks_base = spent > 0 ? spent : 1;
    mode_switches++;
    stable = !stable;
    uint64_t phase = mode_switches + 1;
    mode_started_ticks = watch_visits;
    uint64_t length = mode_ticks_base * phase * phase;
    mode_switch_ticks = watch_visits + length;
    mode_overdue_ticks = watch_visits + overrun(length, tech.focused_overrun);
    target_size = 0;
    if (stable && tech.switch_target) clear_target_phases();
    select_heuristic();
}

// At a conflict in stable mode: every level below the conflict level was
// propagated without a conflict; if that prefix of the trail is the longest
// since the last restart, its signs become the target phases.
void Solver::update_target_phases() {
    int n = level_begin.last();
    if (n <= target_size) return;
    for (int i = 0; i < n; i++) target_phase[lit_var(trail[i])] = (char)lit_is_negated(trail[i]);
    target_size = n;
}

}  // namespace Kestrix
