// Preprocessing in the kestrix command: the formula as read goes through the
// preprocessor, whose simplified formula is what the solver gets; after a
// satisfiable search the preprocessor extends the solver's model to the
// variables it removed.
#ifndef KESTRIX_CLI_PREPROCESSING_H
#define KESTRIX_CLI_PREPROCESSING_H

#include <memory>

#include "cli/output.h"
#include "cli/reading.h"
#include "preprocess/preprocessor.h"

namespace Kestrix {

// Feeds the formula to a preprocessor (writing to s.proof, when attached),
// runs it, loads the result into s and adds its counters to `report`.
// Feeding the clauses counts as reading (as loading a solver does); running
// the preprocessor and loading its result count as simplification.  The returned object
// extends models.  Throws OutOfMemoryWhile when memory runs out.
std::unique_ptr<Preprocessor> preprocess_into(Solver& s, const Formula& formula, RunReport& report, int verbosity);

}  // namespace Kestrix

#endif
