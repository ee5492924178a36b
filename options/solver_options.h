// The solver's twelve tunable parameters.  They are registered when the
// library is loaded, in the order of the table in solver_options.cpp, and
// every new Solver copies their values as its defaults.
#ifndef KESTRIX_OPTIONS_SOLVER_OPTIONS_H
#define KESTRIX_OPTIONS_SOLVER_OPTIONS_H

#include "options/options.h"

namespace KESTRIX_API Kestrix {

extern const char* const core_category;

extern DoubleOption opt_step_size;
extern DoubleOption opt_step_size_dec;
extern DoubleOption opt_min_step_size;
extern DoubleOption opt_rnd_freq;
extern DoubleOption opt_rnd_seed;
extern IntOption opt_ccmin_mode;
extern IntOption opt_phase_saving;
extern BoolOption opt_rnd_init;
extern BoolOption opt_luby;
extern IntOption opt_rfirst;
extern DoubleOption opt_rinc;
extern DoubleOption opt_gc_frac;

}  // namespace Kestrix

#endif
