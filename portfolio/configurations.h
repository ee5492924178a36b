// The configurations of a portfolio's workers: one table row per worker.
//
// Worker 0 runs the engine exactly as the caller configured it.  Every other
// worker starts from the same settings and takes the columns of its row,
// each of them a setting that the command line also reaches, so a row can be
// rerun on its own as one single-threaded run.  Workers beyond the table
// take its rows again with other seeds and randomised initial scores, so
// that no two workers search alike.
#ifndef KESTRIX_PORTFOLIO_CONFIGURATIONS_H
#define KESTRIX_PORTFOLIO_CONFIGURATIONS_H

#include "solver/solver.h"

namespace KESTRIX_API Kestrix {

struct WorkerConfiguration {
    const char* name;
    // The solver options of the row by name, as on the command line without
    // the dashes ("no-luby rfirst=100 ..."); see options/solver_settings.h.
    const char* settings;
    // Searched through the search driver (local search and rephasing) when
    // the caller uses it; worker 0 follows the caller.
    bool walk;
};

// The rows, worker 0's ("as configured", no columns applied) first.
extern const WorkerConfiguration worker_configurations[];
extern const int worker_configuration_count;

// The name of worker w's configuration, and whether it uses the driver.
const char* configurationName(int worker);
bool configurationWalks(int worker);

// Gives worker w's solver its settings: those of `base` (the caller's
// solver), then its row's columns, then its own seed.  Called before the
// solver has variables, because initial scores are drawn at creation.
void configureWorker(Solver& worker, const Solver& base, int w);

}  // namespace Kestrix

#endif
