// The search of the solve step, with or without the search driver.
#include "cli/driving.h"

#include <stdio.h>

#include <string>

#include "drive/drive.h"

namespace Kestrix {

namespace {

std::string number(uint64_t x) { return std::to_string((unsigned long long)x); }

}  // namespace

void report(const DriveStats& d, Statistics& stats) {
    char rate[64];
    snprintf(rate, sizeof rate, "%.0f", d.walk_seconds > 0 ? (double)d.walk_flips / d.walk_seconds : 0.0);
    stats.line("walk rounds", number(d.walk_rounds) + " (" + number(d.walk_improvements) + " improving, " +
                                  number(d.walk_flips) + " flips, " + rate + " flips per second)");
    stats.line("rephases", number(d.rephases[DriveStats::walk_phases]) + " walk, " +
                               number(d.rephases[DriveStats::trail_phases]) + " longest trail, " +
                               number(d.rephases[DriveStats::original_phases]) + " original, " +
                               number(d.rephases[DriveStats::inverted_phases]) + " inverted");
    if (d.limit_raises > 0) stats.line("learnt-clause limit", "raised at " + number(d.limit_raises) + " restarts");
    if (d.walk_model) stats.line("model found by", "local search");
}

lbool driven_search(Solver& s, const Settings& settings, Statistics& stats) {
    if (!settings.walk) return s.solve_(nullptr);
    DriveSettings ds;
    ds.seed = settings.seeded ? settings.seed : 0;
    Driver driver(s, ds);
    struct Report {
        const Driver& d;
        Statistics& stats;
        ~Report() {
            report(d.stats(), stats);
            stats.learnt_limit_raised = d.stats().limit_raised;
        }
    } on_exit{driver, stats};
    return driver.solve();
}

}  // namespace Kestrix
