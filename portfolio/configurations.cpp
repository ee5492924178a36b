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

#include <math.h>

namespace Kestrix {

//   name                          luby   rfirst rinc phase step min-step rnd-freq rnd-init walk
const WorkerConfiguration worker_configurations[] = {
    {"default settings",           true,  100, 2.0, 2, 0.40, 0.06, 0.00, false, true},
    {"geometric restarts",         false, 100, 1.5, 2, 0.40, 0.06, 0.00, true,  true},
    {"short Luby, limited phase",  true,  50,  2.0, 1, 0.40, 0.06, 0.00, true,  true},
    {"long geometric, random",     false, 300, 1.2, 2, 0.40, 0.06, 0.01, true,  true},
    {"slow learning",              true,  200, 2.0, 2, 0.20, 0.02, 0.00, true,  false},
    {"no phase saving, slow",      true,  100, 2.0, 0, 0.20, 0.02, 0.00, true,  false},
    {"long geometric",             false, 300, 1.2, 2, 0.40, 0.06, 0.00, true,  true},
    {"slow learning, geometric",   false, 100, 1.5, 2, 0.20, 0.02, 0.00, true,  true},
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
    s.use_luby = row.use_luby;
    s.rfirst = row.rfirst;
    s.rinc = row.rinc;
    s.phase_saving = row.phase_saving;
    s.step_size = row.step_size;
    s.min_step_size = row.min_step_size;
    s.rnd_freq = row.rnd_freq;
    s.rnd_init = row.rnd_init || w >= worker_configuration_count;
    s.rnd_seed = worker_seed(base.rnd_seed, w);
}

}  // namespace Kestrix
