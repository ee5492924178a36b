// The end of a run of the command: why it stopped, the check of a model
// against the input, and the answer on standard output and in the answer
// file.
#ifndef KESTRIX_CLI_ANSWER_H
#define KESTRIX_CLI_ANSWER_H

#include <functional>

#include "cli/reading.h"
#include "cli/settings.h"
#include "cli/solve.h"

namespace Kestrix {

// A comment that says why a run without an answer stopped (the time limit,
// a signal, the conflict or decision limit).
void report_stop(const Settings& settings, const Formula& formula, lbool answer);

// For a satisfiable answer, throws CommandError unless the model satisfies
// every clause of the input.
void check_model(const Formula& formula, const SolveResult& result);

// The answer in the answer file of -w, which is emptied only now (and keeps
// the model under -n), then on standard output.  Returns the exit status
// of the answer (10, 20, 0).
int write_answer(const Settings& settings, const SolveResult& result, int variables);

// Runs `run` and returns its status; a failure it throws (a format error of
// the input, a CommandError, running out of memory) is printed as the
// command prints it and returns 1.
int run_reporting_errors(const std::function<int()>& run);

}  // namespace Kestrix

#endif
