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

// Searches s (simplified, at level 0) as s.solve_(nullptr) does, and adds the
// driver's counters to the report.
lbool driven_search(Solver& s, const Settings& settings, RunReport& report);

// Adds the counters of a driver's run (of all a portfolio's drivers) to the
// report, and the lines the counters do not tell: the flip rate, and
// whether the model came from local search.
void report_driving(const DriveStats& d, RunReport& report);

}  // namespace Kestrix

#endif
