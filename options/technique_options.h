// The options of the engine's search techniques, one per row of the
// technique table (solver/techniques.h), registered with the layers'
// options: the command lists them under SEARCH and sets them in every
// command-line form, setOption sets them from a program.  Their defaults
// are the profile's values.
#ifndef KESTRIX_OPTIONS_TECHNIQUE_OPTIONS_H
#define KESTRIX_OPTIONS_TECHNIQUE_OPTIONS_H

#include <functional>

#include "options/options.h"
#include "solver/techniques.h"

namespace KESTRIX_API Kestrix {

extern const char* const search_category;

// The techniques as the options now say.  `on` decides each switch from its
// option (the command's plain profile turns off those not given).
Techniques techniquesFromOptions(const std::function<bool(const BoolOption&)>& on);

}  // namespace Kestrix

#endif
