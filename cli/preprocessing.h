// What the kestrix command prints of preprocessing: the size of the formula
// that the preprocessor in front of the engine left, as a comment and a line
// of the statistics (its counters reach them with the pipeline's).
#ifndef KESTRIX_CLI_PREPROCESSING_H
#define KESTRIX_CLI_PREPROCESSING_H

#include <stdint.h>

#include "cli/output.h"
#include "preprocess/preprocessor.h"

namespace Kestrix {

// clauses_read: the clauses of the input, for the comparison.
void report_preprocessing(const Preprocessor& pre, int64_t clauses_read, RunReport& report, int verbosity);

}  // namespace Kestrix

#endif
