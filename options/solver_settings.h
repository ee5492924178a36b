// The solver's twelve options set on one solver by name, not on the
// registry: a portfolio's configuration rows name the settings of their
// workers so.  Names, types and ranges are the registry's.
#ifndef KESTRIX_OPTIONS_SOLVER_SETTINGS_H
#define KESTRIX_OPTIONS_SOLVER_SETTINGS_H

#include <string>

#include "base/visibility.h"

namespace KESTRIX_API Kestrix {

class Solver;

// Sets the solver's field of option `name` from `value` ("0.5", "true");
// false, with the reason in `error` and the solver unchanged, for a name
// that is not one of the twelve or a value out of the option's range.
bool setSolverOption(Solver& s, const char* name, const char* value, std::string& error);

// Applies settings written as on the command line without dashes, separated
// by spaces: "name=value", "name" (a boolean on), "no-name" (off).  Stops at
// the first that is refused.
bool applySolverSettings(Solver& s, const char* settings, std::string& error);

}  // namespace Kestrix

#endif
