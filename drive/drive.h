// Driver: the exact engine's search with local search and rephasing woven in.
//
// The engine runs one solve_ from start to end, so its restart sequence and
// learnt-clause limit stay its own.  The driver watches the search through
// the search hooks, and fills three slots of the engine's schedule (see
// solver/hooks.h): at restarts that fall due on a schedule of growing
// conflict intervals it rewrites the engine's saved phases (the rephase and
// walk slots, which take turns), taking in turn
//
//   walk      the best assignment of a local-search round started from the
//             saved phases, when that round did at least as well as any
//             before (the walk's budget follows the engine's work since the
//             previous round, so it takes a bounded share of the run),
//   trail     the phases of the longest trail since the last such rephase,
//   original  the phases the search started with,
//   inverted  their complement.
//
// On structured formulas the driver also keeps a larger learnt-clause
// database than the engine's own schedule would (the learnt_floor slot): at
// restarts it raises the
// engine's learnt-clause limit to a floor that grows with the square root of
// the conflicts (the engine's own limit grows at about three quarters of
// the default floor).  A formula counts as structured while the learnt
// clauses' mean LBD is at most five eighths of their mean length, that is
// while they gather several literals per decision level.  On uniform random
// formulas the ratio is two thirds or more (about 0.68 on 3-SAT near the
// threshold, 0.79 on 5-SAT, 0.85 on 7-SAT); there a larger database only
// slows propagation down, and the engine keeps its own limit.
//
// A walk round that satisfies every clause ends the search: its model is
// checked against the engine's clauses and reported as the answer.  Under
// assumptions the walk holds them as fixed values, so that its model is one
// of the call (with assumptions that contradict each other or the level-0
// values there is no walk: the search refutes them soon).  Local
// search adds no clause and removes none, so a proof that the engine writes
// stays valid.  The driver honours the engine's budgets and stop, ends the
// search with a stop request of its own when it has the model, and is
// deterministic from its seed.
#ifndef KESTRIX_DRIVE_DRIVE_H
#define KESTRIX_DRIVE_DRIVE_H

#include <stdint.h>

#include "solver/hooks.h"
#include "solver/solver.h"
#include "solver/statistics.h"
#include "walk/walk.h"

namespace KESTRIX_API Kestrix {

struct DriveSettings {
    bool walk;              // local-search rounds (off: rephasing only)
    bool rephase;           // any rewriting of the saved phases at all
    uint64_t seed;          // of the local search
    int rephase_first;      // conflicts before the first rephase
    int rephase_growth;     // conflicts added to the interval at each rephase
    double walk_share;      // walk work per unit of engine work (in ticks), without progress
    int walk_learnt_size;   // learnt clauses up to this size join the walk
    double learnt_floor;    // learnt-clause limit of at least this times sqrt(conflicts) (0: the engine's own)
    double structured_glue; // structured while mean LBD <= this times mean learnt length

    // The values of the driver's registered options (drive/options.h), seed 0.
    DriveSettings();
};

// The driver's counters (rows of the statistics table) and what a run of it
// tells besides.
struct DriveStats : DriveCounters {
    enum Kind { walk_phases, trail_phases, original_phases, inverted_phases, kinds };
    bool walk_model = false;    // the answer came from local search
    double limit_raised = 0;    // the sum of the learnt-clause limit's raises, in the last solve only

    // The rephases of one kind.
    uint64_t& rephases(int kind) {
        return kind == walk_phases ? walk_rephases : kind == trail_phases ? trail_rephases
               : kind == original_phases ? original_rephases : inverted_rephases;
    }
    uint64_t rephases(int kind) const { return const_cast<DriveStats*>(this)->rephases(kind); }
};

class Driver : public LayeredHooks {
public:
    explicit Driver(Solver& solver, const DriveSettings& settings = DriveSettings());

    // Solves as solver.solve_(nullptr) does (call simplify first), with the
    // same meaning of the answer and of solver.model.  Hooks already
    // installed on the solver keep being called; the driver's slots of the
    // schedule must be free, and are free again afterwards.  The driver runs
    // inside the library's own commands, never under the host, whose
    // interrupt polling it therefore does not take.
    lbool solve();

    const DriveStats& stats() const { return stats_; }
    // The engine's work so far in the walker's ticks (see drive.cpp), from
    // its deterministic counters: the unit of the walk budgets.
    static double engineWork(const Solver& s);

    // ---- Search hooks
    void conflict(const Solver& solver) override;
    void learnt(const vec<Lit>& clause, int lbd) override;

private:
    // One of the driver's techniques in its slot of the engine's schedule.
    class Technique : public ScheduledLayer {
    public:
        Technique(Driver& d, bool (Driver::*due)() const, void (Driver::*run)()) : d_(d), due_(due), run_(run) {}
        bool due(const Solver&) override { return (d_.*due_)(); }
        void run(Solver&) override { (d_.*run_)(); }

    private:
        Driver& d_;
        bool (Driver::*due_)() const;
        void (Driver::*run_)();
    };

    bool floor_due() const;
    void raise_learnt_limit();
    bool can_walk() const;
    bool consistent(const vec<Lit>& assumptions) const;
    DriveStats::Kind next_kind() const;
    bool rephase_due() const;
    bool walk_due() const;
    void take_turn();
    bool walk_round();
    bool check_model(const vec<char>& value) const;
    double learnt_floor() const;

    Solver& s_;
    DriveSettings settings_;
    DriveStats stats_;

    // Schedule, in conflicts, and the position in the cycle of kinds.
    uint64_t next_rephase_;
    uint64_t interval_;
    int cycle_;

    Technique floor_, rephase_, walk_;

    // Phases (values, 1: true) of the start, and of the longest trail since
    // it was last used; the saved phases a walk starts from.
    vec<char> original_;
    vec<char> trail_phases_;
    int longest_trail_;
    vec<char> walk_start_;

    Walker walker_;
    uint64_t walk_round_seed_;
    int best_falsified_;             // fewest falsified clauses of any round
    double walk_factor_;             // of the share: grows on progress
    bool walk_failed_;               // no memory for the walk's clauses
    double engine_ticks_at_walk_;    // engine work at the end of the last round

    // Sums over the clauses learnt in this solve, which tell structure.
    uint64_t learnt_count_;
    double lbd_sum_;
    double length_sum_;

    bool found_model_;
    vec<lbool> model_;
};

}  // namespace Kestrix

#endif
