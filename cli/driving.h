// Local search and rephasing in the kestrix command: the search of the solve
// step goes through the search driver, or straight to the engine when
// --walk=false.
#ifndef KESTRIX_CLI_DRIVING_H
#define KESTRIX_CLI_DRIVING_H

#include "base/types.h"
#include "cli/output.h"
#include "cli/settings.h"

namespace Kestrix {

class Solver;
struct DriveStats;

// Searches s (simplified, at level 0) as s.solve_(nullptr) does, and reports
// the driver's rounds, flip rate and rephasing counts in `stats`.
lbool driven_search(Solver& s, const Settings& settings, Statistics& stats);

// The statistics lines of the driver (walk rounds, rephases, whether the
// model came from local search).
void report(const DriveStats& d, Statistics& stats);

}  // namespace Kestrix

#endif
