// Local search and rephasing in the kestrix command: the search of the solve
// step goes through the search driver, or straight to the engine when
// --walk=false.
#ifndef KESTRIX_CLI_WALKING_H
#define KESTRIX_CLI_WALKING_H

#include "base/types.h"
#include "cli/output.h"
#include "cli/settings.h"

namespace Kestrix {

class Solver;

// Searches s (simplified, at level 0) as s.solve_(nullptr) does, and reports
// the driver's rounds, flip rate and rephasing counts in `stats`.
lbool driven_search(Solver& s, const Settings& settings, Statistics& stats);

}  // namespace Kestrix

#endif
