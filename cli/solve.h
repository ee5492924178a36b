// The solve step of the kestrix command: from the settings and the formula
// as read to the answer and its model.
//
// It is one function so that the layers around the engine find one place:
// preprocessing goes before it, a search driver or a portfolio replaces the
// plain solver inside it, model reconstruction goes after it.  The counters
// of the search and of every layer go into the report.
#ifndef KESTRIX_CLI_SOLVE_H
#define KESTRIX_CLI_SOLVE_H

#include "base/types.h"
#include "base/vec.h"
#include "cli/output.h"
#include "cli/reading.h"
#include "cli/settings.h"
#include "portfolio/portfolio.h"

namespace Kestrix {

class Solver;

// Where the solve step's portfolio stands when it is one of several that
// search together (one per process of a distributed run): its clones take
// the configuration rows from first_row + 1 on, its first worker row
// first_row, and the link carries clauses to and from the other processes.
// Placed, the search always runs as a portfolio (of one worker with
// --threads=1) and without inprocessing, since it imports clauses.
struct PortfolioPlace {
    int first_row = 0;
    Portfolio::Link* link = nullptr;
};
// Called before solve; the place holds for every later solve.
void place_portfolio(const PortfolioPlace& place);

struct SolveResult {
    lbool answer = value_undef;
    // For value_true: DIMACS variable v at model[v - 1]; variables beyond
    // its size occur in no clause and may take any value.
    vec<lbool> model;
};

// Fills `result` (the vectors of the engine are not copied, so the caller
// owns the result object).
void solve(const Settings& settings, const Formula& formula, RunReport& report, SolveResult& result);

// Applies the command's settings to a fresh solver (verbosity, conflict
// limit, seed), before any variable exists.
void configure_solver(Solver& s, const Settings& settings);

// Creates variables 1 to n in s, refusing at once a count that could never
// fit in memory.  Throws OutOfMemoryWhile when memory runs out.
void create_variables(Solver& s, int n);

// Creates the variables the clauses use (1 up to the largest one, so that
// variable numbers stay those of the file) and adds the clauses in file
// order.  Throws OutOfMemoryWhile when memory runs out.
void load_solver(Solver& s, const Formula& formula);

}  // namespace Kestrix

#endif
