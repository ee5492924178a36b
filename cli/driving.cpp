// The command's lines on the search driver (see driving.h).
#include "cli/driving.h"

#include <stdio.h>

namespace Kestrix {

void report_driving(const DriveCounters& d, bool walk_model, RunReport& report) {
    char rate[64];
    snprintf(rate, sizeof rate, "%.0f", d.walk_seconds > 0 ? (double)d.walk_flips / d.walk_seconds : 0.0);
    report.line("walk flips per second", rate);
    if (walk_model) report.line("model found by", "local search");
}

}  // namespace Kestrix
