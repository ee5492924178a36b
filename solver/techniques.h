// The search techniques beyond the plain engine, and their settings.
//
// One table, KESTRIX_SEARCH_TECHNIQUES, declares every setting once: the
// field of Techniques, the option's name, its value in the plain engine and
// in the profile, its range and what it does.  The struct, profile(),
// the command's options and the pipeline's settings by name are all
// generated from it, so a new technique is one row here.
//
// A default Techniques switches every technique off: the engine then takes
// exactly the steps of its plain search (Luby restarts, learnt clauses
// halved by LBD, saved phases).  profile() is the set the command, the C
// interface and Python use by default, the techniques measured to solve
// application formulas faster; each technique stays one setting away.
//
// The rows' macros:
//   BOOL(field, name, plain, profile, description)
//   INT(field, name, plain, profile, low, high, description)        low..high
//   REAL(field, name, plain, profile, low, high, description)       low..high
// A switch that turns a technique on has plain value false; a parameter has
// one value for both, used only while its technique is on.
#ifndef KESTRIX_SOLVER_TECHNIQUES_H
#define KESTRIX_SOLVER_TECHNIQUES_H

#include <stdint.h>

#include "base/visibility.h"

// clang-format off
#define KESTRIX_SEARCH_TECHNIQUES(BOOL, INT, REAL) \
    /* Tiered learnt-clause reduction (solver/tiers.cpp) instead of halving. */ \
    BOOL(tiers,               "tiers",               false, true, "Keep learnt clauses in tiers by LBD and recent use (off: halve them by LBD)") \
    INT (tier1_lbd,           "tier1-lbd",           2, 2, 1, 1000, "Learnt clauses up to this LBD are kept for good (with --tiers)") \
    INT (tier2_lbd,           "tier2-lbd",           6, 6, 1, 1000, "Learnt clauses up to this LBD are kept while they are used (with --tiers)") \
    INT (reduce_interval,     "reduce-interval",     300, 300, 1, INT32_MAX, "Conflicts between reductions of the tiers, times the square root of their number") \
    REAL(reduce_fraction,     "reduce-fraction",     0.75, 0.75, 0, 1, "Share of the unused learnt clauses beyond the kept tiers a reduction removes (with --tiers)") \
    /* Focused and stable modes (solver/modes.cpp) instead of Luby restarts. */ \
    BOOL(modes,               "modes",               false, true, "Alternate focused search (restarts by LBD averages) and stable search (rare restarts) (off: Luby restarts)") \
    INT (mode_first,          "mode-first",          1000, 1000, 1, INT32_MAX, "Conflicts of the first focused phase; later phases follow its propagation work") \
    REAL(restart_margin,      "restart-margin",      1.1, 1.1, 1, 100, "Focused search restarts when the fast LBD average exceeds the slow one by this factor") \
    INT (stable_restart_base, "stable-restart-base", 1024, 1024, 1, INT32_MAX, "Stable search: conflicts per Luby unit between restarts") \
    BOOL(target_phases,       "target-phases",       false, true, "Stable search decides the phases of its longest conflict-free trail (with --modes)") \
    BOOL(rephase_target,      "rephase-target",      false, false, "Rewriting the saved phases (a rephase) clears the target phases, so that stable search tries the new ones (with --target-phases)") \
    BOOL(restart_target,      "restart-target",      false, false, "Each stable restart clears the target phases: stable search decides the saved phases until its new trails set targets (with --target-phases)") \
    BOOL(switch_target,       "switch-target",       false, false, "Each stable phase starts without target phases: those of the last stable phase give way to the phases saved since (with --target-phases)") \
    BOOL(phase_restart,       "phase-restart",       false, false, "A mode's phase whose budget is spent restarts at once, even when its own rule would not (with --modes)") \
    BOOL(focused_averages,    "focused-averages",    false, false, "The LBD averages that time focused restarts follow focused conflicts only: the long clauses of stable search leave the next focused phase restarting (with --modes)") \
    BOOL(leave_focused,       "leave-focused",       false, true, "A focused phase that outlasts its budget by far restarts to switch; stable phases wait for their own restart (with --modes)") \
    REAL(focused_overrun,     "focused-overrun",     1, 1, 0, 1000, "Share of its own length by which a focused phase may outlast its budget waiting for its own restart (with --leave-focused)") \
    /* A move-to-front queue for focused mode (solver/queue.cpp). */ \
    BOOL(focused_queue,       "focused-queue",       false, false, "Focused search decides by a queue of the variables of the latest conflicts, moved to its front (with --modes; off: by learning rate)") \
    /* Exponential scores for stable mode (solver/vsids.cpp). */ \
    BOOL(stable_vsids,        "stable-vsids",        false, false, "Stable search decides by exponentially bumped scores (with --modes; off: by learning rate)") \
    BOOL(reason_bump,         "reason-bump",         false, false, "The exponential scores and the queue also bump the variables in the reasons of the learnt clause's literals (with --stable-vsids or --focused-queue)") \
    REAL(vsids_decay,         "vsids-decay",         0.95, 0.95, 0.5, 1, "Decay of the stable scores: the bump grows by its inverse per conflict (with --stable-vsids)") \
    /* Vivification (solver/vivification.cpp): of the learnt clauses of the   \
       kept and middle tiers, and of the irredundant clauses. */ \
    BOOL(vivify,              "vivify",              false, false, "Shorten learnt clauses of low LBD by propagation at restarts") \
    BOOL(vivify_irredundant,  "vivify-irredundant",  false, false, "Shorten irredundant clauses by propagation at restarts, a slice per round") \
    REAL(vivify_effort,       "vivify-effort",       0.1, 0.1, 0, 10, "Propagation work of vivification per unit of search work") \
    INT (vivify_interval,     "vivify-interval",     2000, 2000, 1, INT32_MAX, "Conflicts between rounds of vivification") \
    /* Shrinking of learnt clauses (solver/shrinking.cpp). */ \
    BOOL(shrink,              "shrink",              false, false, "Replace the literals of a lower level in a learnt clause by the one literal of that level implying them") \
    /* Trail reuse at restarts (solver/reuse.cpp). */ \
    BOOL(reuse_trail,         "reuse-trail",         false, false, "Restarts keep the decisions that rank above the next one") \
    /* Subsumption and strengthening of learnt clauses (solver/subsumption.cpp).  \
       Vivification, subsumption and probing each solved more generated family  \
       formulas and fewer application ones: available, not chosen. */ \
    BOOL(subsume,             "subsume",             false, false, "Remove learnt clauses that others subsume, and shorten them by one resolution, after reductions") \
    INT (subsume_reductions,  "subsume-reductions",  1, 1, 1, INT32_MAX, "Reductions of the learnt clauses between rounds of subsumption") \
    REAL(subsume_effort,      "subsume-effort",      0.1, 0.1, 0, 10, "Literals subsumption visits per unit of search work") \
    /* Failed-literal probing at restarts (solver/probing.cpp). */ \
    BOOL(probe,               "probe",               false, false, "Probe the roots of the binary implication graph for failed literals at restarts") \
    INT (probe_interval,      "probe-interval",      5000, 5000, 1, INT32_MAX, "Conflicts between rounds of probing") \
    REAL(probe_effort,        "probe-effort",        0.05, 0.05, 0, 10, "Propagation work of probing per unit of search work")
// clang-format on

namespace KESTRIX_API Kestrix {

struct Techniques {
#define KESTRIX_FIELD(field, name, plain, profile, ...) decltype(profile) field = plain;
    KESTRIX_SEARCH_TECHNIQUES(KESTRIX_FIELD, KESTRIX_FIELD, KESTRIX_FIELD)
#undef KESTRIX_FIELD
    static Techniques profile() {
        Techniques t;
#define KESTRIX_PROFILE(field, name, plain, profile, ...) t.field = profile;
        KESTRIX_SEARCH_TECHNIQUES(KESTRIX_PROFILE, KESTRIX_PROFILE, KESTRIX_PROFILE)
#undef KESTRIX_PROFILE
        return t;
    }
};

}  // namespace Kestrix

#endif
