// The table of worker configurations and how a row is applied.
//
// The rows spread the workers over the choices that change a search most:
// the restart schedule (Luby against geometric, short against long), how
// much of the last assignment the decisions keep (phase saving), how fast
// the branching scores learn, and a little randomness in the decisions.
// Each row was kept for what it adds to the others, measured as single runs
// on the benchmark formulas (docs/portfolio.md): the long geometric schedule
// solves factoring circuits the others do not, slow learning halves the
// time on random formulas, short restarts with limited phase saving are the
// fastest on others; rows that were never best (a fast learning rate,
// phase saving off at the default rate, random decisions with Luby
// restarts) were dropped.  Local search through the search driver solves
// the random satisfiable formulas in a fraction of the time and costs a
// little on unsatisfiable ones: all rows walk but the two slow-learning
// Luby rows, which are then the plain engine where it is strongest.
#include "portfolio/configurations.h"

#include <assert.h>
#include <math.h>

#include <string>

#include "options/solver_settings.h"

namespace Kestrix {

// Every row sets the same eight solver options, so that a row means the same
// whatever the caller's settings were.
const WorkerConfiguration worker_configurations[] = {
    {"default settings",
     "luby rfirst=100 rinc=2 phase-saving=2 step-size=0.4 min-step-size=0.06 rnd-freq=0 no-rnd-init",
     true},
    {"geometric restarts",
     "no-luby rfirst=100 rinc=1.5 phase-saving=2 step-size=0.4 min-step-size=0.06 rnd-freq=0 rnd-init",
     true},
    {"short Luby, limited phase",
     "luby rfirst=50 rinc=2 phase-saving=1 step-size=0.4 min-step-size=0.06 rnd-freq=0 rnd-init",
     true},
    {"long geometric, random",
     "no-luby rfirst=300 rinc=1.2 phase-saving=2 step-size=0.4 min-step-size=0.06 rnd-freq=0.01 rnd-init",
     true},
    {"slow learning",
     "luby rfirst=200 rinc=2 phase-saving=2 step-size=0.2 min-step-size=0.02 rnd-freq=0 rnd-init",
     false},
    {"no phase saving, slow",
     "luby rfirst=100 rinc=2 phase-saving=0 step-size=0.2 min-step-size=0.02 rnd-freq=0 rnd-init",
     false},
    {"long geometric",
     "no-luby rfirst=300 rinc=1.2 phase-saving=2 step-size=0.4 min-step-size=0.06 rnd-freq=0 rnd-init",
     true},
    {"slow learning, geometric",
     "no-luby rfirst=100 rinc=1.5 phase-saving=2 step-size=0.2 min-step-size=0.02 rnd-freq=0 rnd-init",
     true},
};
const int worker_configuration_count = sizeof worker_configurations / sizeof worker_configurations[0];

const char* configurationName(int worker) {
    return worker == 0 ? "as configured" : worker_configurations[worker % worker_configuration_count].name;
}

bool configurationWalks(int worker) { return worker_configurations[worker % worker_configuration_count].walk; }

namespace {
// A seed for worker w: a different point of the generator's range for every
// worker, always inside (0, 2147483647).
double worker_seed(double base, int w) {
    const double modulus = 2147483647.0;
    double s = isfinite(base) ? fmod(fabs(base) + 1000003.0 * w, modulus - 1.0) : 0.0;
    return s > 0 ? s : 1.0 + w;
}
}  // namespace

void configureWorker(Solver& s, const Solver& base, int w) {
    assert(s.num_vars() == 0);
    s.step_size = base.step_size;
    s.step_size_dec = base.step_size_dec;
    s.min_step_size = base.min_step_size;
    s.rnd_freq = base.rnd_freq;
    s.rnd_seed = base.rnd_seed;
    s.use_luby = base.use_luby;
    s.ccmin_mode = base.ccmin_mode;
    s.phase_saving = base.phase_saving;
    s.random_polarity = base.random_polarity;
    s.rnd_init = base.rnd_init;
    s.gc_frac = base.gc_frac;
    s.rfirst = base.rfirst;
    s.rinc = base.rinc;
    s.remove_satisfied = base.remove_satisfied;
    s.conflict_budget = base.conflict_budget;
    s.propagation_budget = base.propagation_budget;
    s.tech = base.tech;
    if (w == 0) return;

    const WorkerConfiguration& row = worker_configurations[w % worker_configuration_count];
    std::string error;
    bool applied = applySolverSettings(s, row.settings, error);
    assert(applied && "a row names solver options with values in their ranges");
    (void)applied;
    if (w >= worker_configuration_count) s.rnd_init = true;
    s.rnd_seed = worker_seed(base.rnd_seed, w);
}

}  // namespace Kestrix
