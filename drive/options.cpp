// The option table of the search driver (see options.h).
#include "drive/options.h"

#include <math.h>

namespace Kestrix {

// Builds the driver's tunables as global option objects, each holding a default and the range it
// may take. The constructor of DriveSettings copies their values once, so a later change reaches
// only settings constructed afterwards.
const char* const drive_category = "DRIVE";

namespace {
// Zero has to stay in range: floor_due takes a learnt floor of 0 as off.
const DoubleBounds non_negative = {0, HUGE_VAL, true, false};
const IntBounds natural = {0, INT32_MAX};
}  // namespace

//                     category        name                description                                                                          default  bounds
BoolOption opt_walk_rounds       (layer_option, drive_category, "walk-rounds",      "Local-search rounds among the rephases (off: rephasing only)",                          true);
BoolOption opt_rephase           (layer_option, drive_category, "rephase",          "Rewrite the saved phases at restarts on a schedule",                                    true);
IntOption opt_rephase_first      (layer_option, drive_category, "rephase-first",    "Conflicts before the first rephase",                                                    1000,  IntBounds{1, INT32_MAX});
// With the defaults, a first turn taken at 1000 conflicts lengthens the interval to 11000, so the
// next falls due at 12000.
IntOption opt_rephase_growth     (layer_option, drive_category, "rephase-growth",   "Conflicts added to the interval between rephases at each rephase",                      10000, natural);
// The driver's walk factor runs from 0.5 to 2, so 0.02 means 1% to 4% of the engine's ticks.
DoubleOption opt_walk_share      (layer_option, drive_category, "walk-share",       "Local-search work per unit of search work, without progress",                           0.02,  non_negative);
IntOption opt_walk_learnt_size   (layer_option, drive_category, "walk-learnt-size", "Learnt clauses up to this size join the local search",                                  0,     natural);
DoubleOption opt_learnt_floor    (layer_option, drive_category, "learnt-floor",     "Learnt-clause limit of at least this times the root of the conflicts (0: the engine's)", 60.0, non_negative);
// Mean LBD 5 at mean length 8 just counts as structured, since 0.625 * 8 = 5.
DoubleOption opt_structured_glue (layer_option, drive_category, "structured-glue",  "Structured while the mean LBD is at most this times the mean learnt length",             0.625, non_negative);

}  // namespace Kestrix
