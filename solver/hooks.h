// The engine's door to its layers: what a layer around the engine (local
// search and rephasing, inprocessing, a parallel portfolio, the C
// interface's callbacks, the command) may see, what it may change, and when.
//
// There are two kinds of layer.  Search hooks (SearchHooks) watch the search
// event by event and may ask it to stop; at a restart they may also add
// clauses.  Scheduled layers (ScheduledLayer) are techniques that the engine
// runs at restarts, each in its named slot of the engine's schedule
// (Solver::schedule, solver/search.cpp), which fixes their order whatever
// order they were attached in.  A solver with neither (the default) takes
// exactly the engine's own steps.
//
// The contract.
//   - A layer changes the engine only through its operations for layers
//     (solver.h, "Operations for layers"): decision flags (setDecision),
//     saved phases (setSavedPhase), the learnt-clause limit
//     (raiseLearntLimit), the formula (addClause_, removeClausesIf,
//     writeLevelZeroUnits, rebuildOrderHeap) and stop requests
//     (requestStop).  It never writes the engine's arrays, counters or
//     limits itself; reading them is free.
//   - It changes the engine only when it is called to at decision level 0,
//     with propagation complete: in SearchHooks::restarted, in
//     ScheduledLayer::run, or between solves.  The other hooks must not
//     change the solver at all (requestStop excepted, which is safe from
//     any thread at any time).
//   - Whatever it does, it leaves the engine consistent
//     (Solver::inconsistency); the checked build verifies that after every
//     restart hook and every run, and aborts otherwise.
//   - It never raises or clears interrupt_requested: that flag is the
//     caller's.  To end a solve it calls requestStop with a reason; the
//     next solve starts without it.
//   - If it makes the formula unsatisfiable (ok false), the solve ends with
//     value_false.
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
    // first literal asserted.  The hook must not change the solver.
    virtual void learnt(const vec<Lit>& clause, int lbd) {
        (void)clause;
        (void)lbd;
    }
    // The search restarted and the solver is at decision level 0 with
    // propagation complete, before the scheduled layers of this restart:
    // the hook may add clauses with addClause_ (clauses of other workers,
    // a caller's additions).
    virtual void restarted(Solver& solver) { (void)solver; }
    // Polled after every conflict and before every decision; true stops the
    // search (StopReason::terminate).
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

// The slots of the schedule that layers fill, in the order the engine runs
// them at a restart (Solver::schedule says why).
enum class LayerSlot {
    inprocess,     // simplification of the formula (preprocess/inprocess.h)
    learnt_floor,  // a larger learnt-clause limit on structured formulas (drive/)
    rephase,       // saved phases reset from the longest trail, the start, or its inverse (drive/)
    walk,          // saved phases from a round of local search (drive/, walk/)
};
const int layer_slot_count = 4;

// A technique that the engine runs at restarts in its slot.  Both calls
// come at decision level 0 with propagation complete, within the solve's
// budgets; run() only when due() said so just before.
class ScheduledLayer {
public:
    virtual ~ScheduledLayer() {}
    // Should it run at this restart?  Must not change the solver.
    virtual bool due(const Solver& solver) = 0;
    // Runs it, changing the engine through its operations for layers.
    virtual void run(Solver& solver) = 0;
};

}  // namespace Kestrix

#endif
