// Runs the preprocessor between reading and searching (see preprocessing.h).
#include "cli/preprocessing.h"

#include <stdlib.h>

#include <new>
#include <string>

#include "cli/solve.h"
#include "solver/solver.h"

namespace Kestrix {

// Passes the stored formula through a preprocessor and loads the simplified result into the
// solver. Variables are created on both sides before the clauses are fed in, and the run and the
// load follow. Times and counters go into the report, and the caller gets the preprocessor back to
// extend models.
std::unique_ptr<Preprocessor> preprocess_into(Solver& s, const Formula& formula, RunReport& report, int verbosity) {
    // Taken from the clauses, not from the header's count: a header of 10 over clauses that reach
    // only variable 7 gives n = 7.
    const int n = formula.clauses.maxVariable();
    create_variables(s, n);
    std::unique_ptr<Preprocessor> pre(new Preprocessor(s.proof));
    try {
        pre->reserveVars(n);
        while (pre->num_vars() < n) pre->newVar();
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryWhile("creating " + std::to_string(n) + " variables");
    }
    try {
        pre->interrupt = &s.interrupt_requested;
        vec<Lit> ps;
        formula.clauses.forEachClause([&](const int* lits, int size) {
            ps.clear();
            // DIMACS counts from 1 and negates by sign: 3 becomes variable 2, and -3 the same
            // variable negated.
            for (int i = 0; i < size; i++) ps.push(make_lit(abs(lits[i]) - 1, lits[i] < 0));
            pre->addClause(ps);
        });
        const double t0 = wall_seconds();
        pre->run();
        pre->load(s);
        pre->releaseFormula();
        const double seconds = wall_seconds() - t0;
        // Moves the seconds since t0 from reading to simplification, so the sum of both stays the
        // same.
        report.read_time -= seconds;
        report.simplify_time += seconds;
    } catch (const OutOfMemoryException&) {
        throw OutOfMemoryWhile("preprocessing the formula");
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryWhile("preprocessing the formula");
    }

    // With 10 variables, 2 fixed and 3 eliminated, 5 are reported.
    std::string result = std::to_string(pre->num_vars() - pre->num_fixed() - pre->num_eliminated()) +
                         " variables (" + std::to_string(pre->num_fixed()) + " fixed, " +
                         std::to_string(pre->num_eliminated()) + " eliminated), " +
                         std::to_string(pre->num_clauses()) + " clauses of two or more literals (from " +
                         std::to_string(formula.clauses.clauses()) + ")";
    if (verbosity > 0) comment("preprocessed: %s", result.c_str());
    report.line("preprocessed", result);
    report.counters.parts |= Statistics::preprocessing;
    for (int t = 0; t < Preprocessor::technique_count; t++)
        report.counters.preprocess[t].add(pre->stats((Preprocessor::Technique)t));
    return pre;
}

}  // namespace Kestrix
