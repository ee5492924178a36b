// Reading the formula: the whole DIMACS input goes into a Formula (the
// clause store, in file order) before any solver exists, so that every later
// layer — a preprocessor, several solvers of a portfolio — takes the formula
// from one read.
#ifndef KESTRIX_CLI_READING_H
#define KESTRIX_CLI_READING_H

#include <string>

#include "input/clause_copy.h"
#include "cli/settings.h"

namespace Kestrix {

struct Formula {
    ClauseCopy clauses;
    int variables = 0;        // declared by the header
    std::string name;         // of the input, for messages
    bool interrupted = false; // a signal or the time limit ended the read
};

// Reads the input of `settings` into `formula`.  A format violation or an
// unreadable file is a DimacsError (its message names file and line); an
// interrupted read leaves formula.interrupted set.  Running out of memory
// throws OutOfMemoryException or std::bad_alloc.
void read_formula(const Settings& settings, Formula& formula);

}  // namespace Kestrix

#endif
