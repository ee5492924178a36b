// What the kestrix command prints: comment lines ("c ..."), errors on
// standard error, the answer ("s ..." and "v ..." lines) and the statistics
// at the end.
//
// The solver prints its banner (and, at verbosity 2, its collections) with
// printf.  Standard output is replaced by a stream that puts "c " before
// every such line and passes the text on to the real standard output, where
// the command writes its own lines.  Progress rows reach the command through
// the search hooks, already formatted by the engine; the command adds the
// elapsed time and the resident memory after them.
#ifndef KESTRIX_CLI_OUTPUT_H
#define KESTRIX_CLI_OUTPUT_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "base/types.h"
#include "system/clock.h"
#include "base/vec.h"
#include "solver/statistics.h"

namespace Kestrix {

class Solver;

// A failure of the run that ends it with "kestrix: <message>" and status 1.
struct CommandError {
    std::string message;
    explicit CommandError(std::string m) : message(std::move(m)) {}
};

// Memory ran out; `doing` says where ("creating 5 variables"), and the run
// ends with "kestrix: out of memory <doing>" and status 1.
struct OutOfMemoryWhile {
    std::string doing;
    explicit OutOfMemoryWhile(std::string d) : doing(std::move(d)) {}
};

// Routes the solver's printf output through the comment stream to
// `answers`, where the command's comments and the answer go too (standard
// error when the proof takes standard output).  `quiet` drops every
// comment line.
void redirect_solver_output(bool quiet, FILE* answers = stdout);
// Puts the real standard output back (at the end of the run).
void restore_standard_output();
// Prints a progress row as the engine formatted it (Solver::formatProgressRow),
// with the elapsed time and the resident memory after it; and the wall-clock
// time of the last row printed.
void print_progress_row(const char* row);
double last_progress_row();

// The real standard output, where the answer goes.
FILE* answer_stream();

// The name errors and warnings begin with ("kestrix" unless set).
void set_program_name(const char* name);
const char* program_name();

void comment(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "kestrix: <message>" on standard error.
void error(const std::string& message);

// The answer lines: the status, and for a satisfiable formula the value of
// each of the `variables` variables (those the model lacks occur in no clause and are printed false).
void print_answer(FILE* out, lbool answer, bool with_model, const vec<lbool>& model, int variables);

// The peak resident memory of the process in MB (from getrusage).
double peak_resident_mb();
// The current resident memory in MB (0 when unknown).
double resident_mb();

// The statistics printed at the end of a run: the counters of the table
// (solver/statistics.h) of every solver and layer the run used, lines that
// layers add with `line` (after the counters, before the times), and the
// times.
class RunReport {
public:
    Statistics counters;
    double start = 0;          // wall clock at the start of the run
    double read_time = 0;
    double simplify_time = 0;  // top-level simplification and preprocessing
    double search_time = 0;

    void line(const std::string& name, const std::string& value);
    void print() const;

private:
    std::vector<std::pair<std::string, std::string>> extra_;
};

}  // namespace Kestrix

#endif
