// The solver option table.  Objects are defined in registration order: that
// is the order in which parseOptions offers each argument to them.
#include "options/solver_options.h"

#include <math.h>

namespace Kestrix {

// One shared category text, so help prints a single heading for all twelve.
const char* const core_category = "CORE";

namespace {
// Used as an excluded upper end, so any finite number passes but "inf" itself is refused, since it
// is not less than itself.
const double inf = HUGE_VAL;
// These intervals stand above the options because objects in one source file are initialised in
// order, and each option copies its bounds when constructed.
const DoubleBounds open_unit = {0, 1, false, false};
// Closed at both ends, because 0 is a valid setting and the default of rnd-freq.
const DoubleBounds closed_unit = {0, 1, true, true};
const DoubleBounds positive = {0, inf, false, false};
const DoubleBounds above_one = {1, inf, false, false};
}  // namespace

//                 category       name             description                                                                         default   interval
DoubleOption opt_step_size    (core_category, "step-size",     "Initial step size",                                                                0.4,      open_unit);
// "step-size" is registered earlier and so sees this option's argument first, but passes it on
// because no '=' follows its name.
DoubleOption opt_step_size_dec(core_category, "step-size-dec", "Step size decrement",                                                              0.000001, open_unit);
DoubleOption opt_min_step_size(core_category, "min-step-size", "Minimal step size",                                                                0.06,     open_unit);
DoubleOption opt_rnd_freq     (core_category, "rnd-freq",      "The frequency with which the decision heuristic tries to choose a random variable", 0,        closed_unit);
// Held as a double and strictly above 0, so a seed of 0 is refused.
DoubleOption opt_rnd_seed     (core_category, "rnd-seed",      "Used by the random variable selection",                                            91648253, positive);
// Integer bounds include both ends, so 0, 1 and 2 are accepted and 3 is too large.
IntOption    opt_ccmin_mode   (core_category, "ccmin-mode",    "Controls conflict clause minimization (0=none, 1=basic, 2=deep)",                  2,        IntBounds{0, 2});
IntOption    opt_phase_saving (core_category, "phase-saving",  "Controls the level of phase saving (0=none, 1=limited, 2=full)",                   2,        IntBounds{0, 2});
BoolOption   opt_rnd_init     (core_category, "rnd-init",      "Randomize the initial activity",                                                   false);
BoolOption   opt_luby         (core_category, "luby",          "Use the Luby restart sequence",                                                    true);
// The lower bound of 1 keeps out an interval of zero conflicts or fewer.
IntOption    opt_rfirst       (core_category, "rfirst",        "The base restart interval",                                                        100,      IntBounds{1, INT32_MAX});
// 1 itself is excluded, so the factor always stands for growth.
DoubleOption opt_rinc         (core_category, "rinc",          "Restart interval increase factor",                                                 2,        above_one);
// Has no finite upper bound, so values of 1 and more are accepted too.
DoubleOption opt_gc_frac      (core_category, "gc-frac",       "The fraction of wasted memory allowed before a garbage collection is triggered",   0.2,      positive);

}  // namespace Kestrix
