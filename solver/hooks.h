// Search hooks: the small door through which layers around the engine (a
// parallel portfolio exchanging clauses, the C interface's callbacks) see the
// search without changing it.  A solver without hooks (the default) takes
// exactly the same steps; with hooks it takes the same steps too, unless a
// hook adds clauses at a restart or asks the search to stop.
#ifndef KESTRIX_SOLVER_HOOKS_H
#define KESTRIX_SOLVER_HOOKS_H

#include "base/types.h"
#include "base/vec.h"

namespace KESTRIX_API Kestrix {

class Solver;

class SearchHooks {
public:
    virtual ~SearchHooks() {}
    // A conflict was found above level 0, before its analysis: the trail
    // still holds the whole assignment that led to it.  The hook must not
    // change the solver.
    virtual void conflict(const Solver& solver) { (void)solver; }
    // A clause was just learnt (the asserting literal first), with its LBD;
    // a learnt unit has LBD 1.  Called once the clause is stored and its
    // first literal asserted.
    virtual void learnt(const vec<Lit>& clause, int lbd) {
        (void)clause;
        (void)lbd;
    }
    // The search restarted and the solver is at decision level 0: the hook
    // may add clauses with addClause_.  Should that make the formula
    // unsatisfiable (ok false), the solve ends with value_false.
    virtual void restarted(Solver& solver) { (void)solver; }
    // Polled after every conflict and before every decision; true stops the
    // search as interrupt_requested does.
    virtual bool terminate() { return false; }
    // A progress row is due and verbosity is on: `row` is the row as the
    // engine formats it, without its newline.  A hook that prints the row
    // itself (with columns of its own after it) answers true; false lets the
    // engine print it.  The hook must not change the solver.
    virtual bool progressRow(const Solver& solver, const char* row) {
        (void)solver;
        (void)row;
        return false;
    }
};

// A layer of hooks over the hooks installed before it (`inner`): every
// event reaches them first, and the search stops when either asks for it.
// A layer overrides what it adds and calls these; after a restart it must
// look at solver.ok, which the inner hooks may have cleared.
class LayeredHooks : public SearchHooks {
public:
    SearchHooks* inner = nullptr;  // nullptr: none

    void conflict(const Solver& solver) override {
        if (inner != nullptr) inner->conflict(solver);
    }
    void learnt(const vec<Lit>& clause, int lbd) override {
        if (inner != nullptr) inner->learnt(clause, lbd);
    }
    void restarted(Solver& solver) override {
        if (inner != nullptr) inner->restarted(solver);
    }
    bool terminate() override { return inner != nullptr && inner->terminate(); }
    bool progressRow(const Solver& solver, const char* row) override {
        return inner != nullptr && inner->progressRow(solver, row);
    }
};

}  // namespace Kestrix

#endif
