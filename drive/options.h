// The search driver's options, registered with the option registry: the
// command lists them in its help and sets them by name, setOption sets them
// from a program, and every new DriveSettings takes their values.
#ifndef KESTRIX_DRIVE_OPTIONS_H
#define KESTRIX_DRIVE_OPTIONS_H

#include "options/options.h"

namespace KESTRIX_API Kestrix {

extern const char* const drive_category;

extern BoolOption opt_walk_rounds;
extern BoolOption opt_rephase;
extern IntOption opt_rephase_first;
extern IntOption opt_rephase_growth;
extern DoubleOption opt_walk_share;
extern IntOption opt_walk_learnt_size;
extern DoubleOption opt_learnt_floor;
extern DoubleOption opt_structured_glue;

}  // namespace Kestrix

#endif
