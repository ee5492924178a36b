// Kestrix::Inprocessor: simplification rounds between phases of the search.
//
// A preprocessor sees the formula once, before the search has learnt
// anything.  Later the engine knows more: units fixed at level 0 and learnt
// binary clauses let elimination, substitution and probing go much further
// than they could at the start.  The inprocessor fills the inprocess slot of
// the engine's schedule (solver/hooks.h), and watches the learnt clauses
// through the search hooks: at a restart (decision level 0, propagation
// complete) when a round is due,
// it hands the engine's irredundant clauses, its learnt binary clauses and
// its level-0 units to a fresh Preprocessor over the same variables, and
// writes the simplified formula back in place of the old one (the binaries
// follow from the formula, so they may join it as irredundant clauses).  Learnt clauses, activities, saved phases and
// the engine's restart and reduction schedules stay as they are; the learnt
// clauses that mention a variable the round eliminated or substituted are
// removed, and such variables stop being decision variables.
//
// Why the learnt clauses that stay remain sound: the preprocessor adds only
// implied clauses, removes clauses only by subsumption or exact elimination
// (the resolvents are the projection of the formula onto the remaining
// variables) and substitutes proven equivalences.  Every clause over the
// remaining variables that followed from the formula before the round
// follows from it after, and conversely; no model-changing removal (blocked
// clauses and the like) takes part.
//
// A model of the final formula becomes a model of the formula the engine had
// before the first round by replaying the rounds' extension stacks, newest
// first (extend()).  Variables that the search must keep (the assumptions of
// a solve, and whatever the caller freezes) are never eliminated; variables
// that are not decision variables when a round starts (eliminated by an
// earlier round or by the preprocessor in front) are left alone.
//
// With a proof attached every round writes its steps: the engine's clauses
// enter the round under their ids, the level-0 units under the ids of their
// unit clauses (written first where they were only implied), removed clauses
// are deletions and derived ones additions with their LRAT hints.
//
// Incremental use: clauses added to the solver after a round must not mention
// an eliminated variable (eliminated() says which) unless restore() gave it
// back first; freeze the variables that later clauses or assumptions will
// use, or restore them when they come back.
//
//   Kestrix::Inprocessor in(solver);
//   in.attach();                    // chains the hooks installed before
//   if (solver.simplify() && solver.solve_(nullptr) == Kestrix::value_true) in.extend(solver.model);
//   in.detach();
#ifndef KESTRIX_PREPROCESS_INPROCESS_H
#define KESTRIX_PREPROCESS_INPROCESS_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/types.h"
#include "base/vec.h"
#include "preprocess/preprocessor.h"
#include "solver/hooks.h"

namespace KESTRIX_API Kestrix {

class Solver;

struct InprocessSettings {
    // A round is due at a restart once `interval` conflicts have passed since
    // the previous round (or the attach); the interval starts at `first` and
    // grows by `growth` after every round.
    uint64_t first;
    double growth;
    // ... and only when the formula changed enough: new level-0 units since
    // the last round reaching `unit_share` of the active variables, or new
    // learnt binary clauses reaching `binary_share` of them.
    double unit_share;
    double binary_share;
    // Scales the preprocessor's work budgets (per round).
    double effort;
    // Elimination's occurrence and resolvent-length limits are multiplied
    // by this after every round that left no more clauses than it found, up
    // to 16 times the preprocessor's: as the formula shrinks, variables
    // with more occurrences and longer resolvents become worth eliminating.
    // 1: the same limits every round.
    double elim_bound_growth;
    int max_rounds;  // 0: no limit
    // The learnt binary clauses join the round as irredundant clauses (they
    // follow from the formula): equivalences and probing see the implications
    // the search found, subsumption strengthens with them.
    bool learnt_binaries;
    // The rounds keep the clauses of their extension stacks in the proof, so
    // that restore() can give eliminated variables back under a proof.
    bool restorable;

    // The values of the registered inprocessing options
    // (preprocess/options.h), not restorable.
    InprocessSettings();
};

// The rounds' counters (rows of the statistics table), and those of their
// techniques summed over the rounds.
struct InprocessStats : InprocessCounters {
    Preprocessor::TechniqueStats techniques[Preprocessor::technique_count];
};

class Inprocessor : public LayeredHooks, public ScheduledLayer {
public:
    explicit Inprocessor(Solver& solver, const InprocessSettings& settings = InprocessSettings());
    ~Inprocessor() override;
    Inprocessor(const Inprocessor&) = delete;
    Inprocessor& operator=(const Inprocessor&) = delete;

    // Installs the inprocessor as the solver's hooks, keeping the hooks
    // installed before (they are called for every event), and in the
    // solver's inprocess slot, which must be free; detach() puts the hooks
    // back and frees the slot.  The first round falls due `first` conflicts
    // after attach().
    void attach();
    void detach();

    void freeze(Var v);
    void melt(Var v);
    bool eliminated(Var v) const { return v < (Var)eliminated_.size() && eliminated_[v] != 0; }

    // Takes a simplifier that ran in front of the solver (its formula loaded
    // and released) as the oldest round: its eliminated variables count as
    // eliminated here, and extend() and restore() cover them.
    void adopt(std::unique_ptr<Preprocessor> pre);

    // Gives the eliminated variables among `vars` back to the solver (at
    // level 0): their clauses leave the rounds' extension stacks and are
    // added to the solver again (with a proof, as additions), with those of
    // any other eliminated variable they mention, and every variable given
    // back becomes a decision variable again.  False when the formula became
    // unsatisfiable.
    bool restore(const vec<Var>& vars);

    // Runs a round now (the solver at level 0, propagation complete); false
    // when the formula became unsatisfiable.  The schedule calls it at
    // restarts; tests and callers may call it between solves.
    bool round();

    // model: a model of the solver's formula (one value per variable); on
    // return it satisfies the formula the solver had before the first round.
    void extend(vec<lbool>& model) const;

    const InprocessStats& stats() const { return stats_; }

    // ---- Search hooks
    void learnt(const vec<Lit>& clause, int lbd) override;

    // ---- The inprocess slot of the schedule: due once `interval` conflicts
    // have passed; a round then runs if the formula changed enough.
    bool due(const Solver& solver) override;
    void run(Solver& solver) override;

private:
    bool worth_a_round() const;
    void feed(Preprocessor& pre);
    void replaceFormula(Preprocessor& pre);
    void removeLearnts();

    Solver& s_;
    InprocessSettings settings_;
    InprocessStats stats_;
    bool attached_;

    uint64_t next_round_;        // conflicts at which the next round falls due
    uint64_t interval_;
    int fixed_at_round_;         // level-0 assignments after the last round
    uint64_t binaries_;          // learnt binaries since the last round
    double elim_scale_;          // of elimination's limits, for the next round

    std::vector<char> frozen_;
    std::vector<char> eliminated_;
    std::vector<char> moved_;    // per learnt clause of the round: given to the preprocessor
    // One per round, oldest first; each keeps only its extension stack.
    std::vector<std::unique_ptr<Preprocessor>> rounds_;
};

}  // namespace Kestrix

#endif
