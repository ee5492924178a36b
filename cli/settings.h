// The settings of one run of the kestrix command, read from its command line:
//   kestrix [options] [INPUT [PROOF]]
//
// Options come in the forms users of SAT solvers expect: long ones
// (--name=value; booleans --name, --no-name, --name=true|false), the short
// ones of the table in settings.cpp (-q, -v, -n, -t N, -w FILE, -h), and the
// single-dash forms of the option registry (-name=value, -name, -no-name).
// Every option of the registry (the solver's own and the command's) and of
// the layers' list (those the capability folders define) is reachable in
// all these forms without further code.
#ifndef KESTRIX_CLI_SETTINGS_H
#define KESTRIX_CLI_SETTINGS_H

#include <stdint.h>
#include <stdio.h>

#include "solver/techniques.h"

namespace Kestrix {

// Where and in which format the proof of unsatisfiability goes.  The file is
// open (and emptied) before any work; the solve step attaches a proof
// writer to the solver when `file` is not null.
struct ProofTarget {
    FILE* file = nullptr;
    const char* path = nullptr;
    bool binary = true;  // binary DRAT / LRAT encoding; false: text
    bool lrat = false;   // LRAT (clause identifiers and hints) instead of DRAT
    // PROOF was "-": the proof goes to standard output, and everything the
    // command would print there (comments and the answer) to standard error.
    bool to_stdout = false;
};

struct Settings {
    const char* input_path = nullptr;  // null: standard input
    // The answer file of -w: open since the start, emptied only when the
    // answer is written.
    const char* witness_path = nullptr;
    FILE* witness = nullptr;
    ProofTarget proof;

    bool quiet = false;       // -q: only the 's' and 'v' lines
    int verbosity = 1;        // 0 statistics only, 1 banner and progress, 2 and more: more detail
    bool print_model = true;  // the 'v' lines
    double time_limit = 0;    // seconds, 0: none
    int64_t conflict_limit = 0;  // of the whole run, every worker's conflicts together; 0: none
    int64_t decision_limit = 0;  // the same for decisions
    int threads = 1;          // --threads: workers of the solve step (0: one per core)
    const char* dimacs_path = nullptr;  // write the simplified formula here
    bool preprocess = true;   // simplify the formula before the search
    bool inprocess = true;    // and again between phases of the search (with preprocess only)
    bool add_variables = false;  // bounded variable addition while preprocessing (with preprocess only)
    bool walk = true;         // local search and rephasing between phases of the search
    bool relaxed = false;     // accept a wrong clause count and a missing final 0
    bool seeded = false;      // --seed given
    uint32_t seed = 0;
    bool rnd_freq_given = false;  // -rnd-freq given: --seed leaves it alone
    Techniques techniques = Techniques::profile();  // of the engine's search
    // Set before parsing by a program that writes no proof: PROOF is then
    // refused before its file is touched.
    bool proof_allowed = true;
};

// Reads the command line into `settings` and opens the output files.
// Returns -1 when the run goes ahead, otherwise the exit status to end with
// (0 after --help or --version, 1 after an error, which is already printed).
int parse_command_line(int argc, char** argv, Settings& settings);

// Closes the files parse_command_line opened.
void close_outputs(Settings& settings);

}  // namespace Kestrix

#endif
