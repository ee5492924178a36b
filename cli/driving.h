// What the kestrix command prints of local search and rephasing beside the
// driver's counters: the flip rate, and whether local search found the
// model.
#ifndef KESTRIX_CLI_DRIVING_H
#define KESTRIX_CLI_DRIVING_H

#include "cli/output.h"
#include "solver/statistics.h"

namespace Kestrix {

// d: the driver's counters, summed over a portfolio's workers.
void report_driving(const DriveCounters& d, bool walk_model, RunReport& report);

}  // namespace Kestrix

#endif
