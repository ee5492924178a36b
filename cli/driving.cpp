// The search of the solve step, with or without the search driver.
#include "cli/driving.h"

#include <stdio.h>

#include "drive/drive.h"

namespace Kestrix {

void report_driving(const DriveStats& d, RunReport& report) {
    // RunReport::print skips the rows of a part whose bit is unset, so without this the counters
    // added below would not show.
    report.counters.parts |= Statistics::driving;
    report.counters.drive.add(d);
    char rate[64];
    // With no walking time the rate is 0, which avoids a division by zero; 3000000 flips in 1.5
    // seconds give "2000000".
    snprintf(rate, sizeof rate, "%.0f", d.walk_seconds > 0 ? (double)d.walk_flips / d.walk_seconds : 0.0);
    report.line("walk flips per second", rate);
    if (d.walk_model) report.line("model found by", "local search");
}

lbool driven_search(Solver& s, const Settings& settings, RunReport& report) {
    if (!settings.walk) return s.solve_(nullptr);
    DriveSettings ds;
    ds.seed = settings.seeded ? settings.seed : 0;
    Driver driver(s, ds);
    lbool answer;
    try {
        answer = driver.solve();
    } catch (...) {
        // Counters reach the report before the exception travels on, since run() in main.cpp still
        // prints it after OutOfMemoryWhile.
        report_driving(driver.stats(), report);
        throw;
    }
    report_driving(driver.stats(), report);
    return answer;
}

}  // namespace Kestrix
