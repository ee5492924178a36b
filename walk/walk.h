// Walker: stochastic local search by a probability distribution over break
// counts.
//
// The walker holds a total assignment of a clause set and repeats one step:
// pick a falsified clause at random, then flip one of its variables, chosen
// with a probability that falls steeply with the variable's break count (the
// number of clauses the flip would falsify).  It never looks at make counts;
// the falsified clause it starts from guarantees that every flip repairs at
// least that clause.  The shape of the distribution depends on the length of
// the picked clause: polynomial for short clauses, exponential with a base
// growing with the length for longer ones.
//
// Bookkeeping is incremental, so that a flip costs time proportional to the
// occurrences of the flipped variable: every clause keeps the number of its
// true literals and the XOR of their variables, which is the critical
// variable itself when only one is left, packed into one word; every variable keeps
// its break count; the falsified clauses sit in a list with each clause's
// position in it.
//
// The walker keeps the best assignment seen (fewest falsified clauses), so a
// caller can reset a CDCL engine's saved phases to it.  Everything is
// deterministic from the seed.
#ifndef KESTRIX_WALK_WALK_H
#define KESTRIX_WALK_WALK_H

#include <stdint.h>

#include "base/stop_flag.h"
#include "base/types.h"
#include "base/vec.h"

namespace KESTRIX_API Kestrix {

class Solver;

class Walker {
public:
    Walker();

    // ---- The clause set
    // Starts a new clause set over `vars` variables, all of them free.
    void reset(int vars);
    // Adds a clause of free variables (duplicates dropped, a tautology
    // ignored).  An empty clause makes the set unsatisfiable for the walker.
    void addClause(const Lit* lits, int size);
    // The clause set of a solver at decision level 0: its problem clauses
    // and its learnt clauses of at most `learnt_size` literals, with the
    // level-0 assignment applied (satisfied clauses left out, false literals
    // dropped).  Variables assigned at level 0 keep their value, and so do
    // the literals of `held` (the assumptions of the solver's next search),
    // which must agree with the level-0 values and with each other.
    void load(const Solver& s, int learnt_size, const vec<Lit>* held = nullptr);
    int numVars() const { return value_.size(); }
    int numClauses() const { return clause_begin_.size() - 1; }
    int numLiterals() const { return lits_.size(); }
    // Gives back all storage; the walker is then empty, as after reset(0).
    void release();
    // Fixes v to a value: it is never flipped.  Used for level-0 values.
    void fix(Var v, bool value);

    // ---- The walk
    // Sets the starting assignment from phases as values (nonzero: the
    // variable is true), such as Solver::savedPhases gives; fixed variables
    // keep their value.  Must be called after the clause set is complete and
    // before run.
    void start(const vec<char>& phases, uint64_t seed);
    // Flips until no clause is falsified, `max_flips` flips are done, the
    // ticks since start reach `max_ticks`, or *stop becomes true (polled
    // every few thousand flips).  True when the current assignment satisfies
    // every clause.
    bool run(uint64_t max_flips, const StopFlag* stop = nullptr, uint64_t max_ticks = UINT64_MAX);

    // ---- Results
    int falsified() const { return falsified_count_ + (has_empty_ ? 1 : 0); }
    // Fewest falsified clauses since start, and that assignment: value 1 true.
    int bestFalsified() const { return best_falsified_; }
    const vec<char>& bestAssignment() const { return best_; }
    const vec<char>& assignment() const { return value_; }
    uint64_t flips() const { return flips_; }
    // Work since start, in clause and occurrence entries visited plus a fixed
    // charge per flip (flip_ticks, the cost of the pick and the bookkeeping
    // around the loops): a flip costs its fixed part and the occurrences of
    // the flipped variable.  Deterministic, so a caller may budget with it.
    uint64_t ticks() const { return ticks_; }
    static const int flip_ticks = 24;

    // Up to this many occurrences per variable on average, a flip keeps its
    // books without branches (the cheaper flip when a variable occurs in few
    // clauses); beyond, it takes branches on the rare events.
    static const int lean_occurrences = 64;

    // Debug check of all incremental counters against a recount.
    bool consistent() const;

    // The word of a clause: 32 bits when its count and variables fit, else 64.
    enum Layout { state32, state64 };

private:
    bool lit_true(Lit p) const { return (value_[lit_var(p)] ^ (char)lit_is_negated(p)) != 0; }
    void build_occurrences();
    void choose_layout();
    template <int L, bool Lean>
    void walk(uint64_t max_flips, const StopFlag* stop, uint64_t max_ticks);
    Lit pick3(const Lit* lits, const int* breaks, uint32_t r32) const;
    Lit pick(const Lit* lits, int size, const int* breaks, uint32_t r32);
    void record_best(const Var* since_end);

    // Clauses as ranges of one literal array.
    vec<Lit> lits_;
    vec<int> clause_begin_;  // numClauses() + 1 entries
    int max_size_;           // of a clause
    bool has_empty_;

    // Occurrences of each literal code, as ranges of one clause-index array;
    // the rows of a variable's two literals are neighbours.
    vec<int> occ_begin_;
    vec<int> occ_;
    bool occurrences_built_;

    vec<char> value_;
    vec<char> fixed_;
    Layout layout_;
    bool lean_;  // the flip without branches (see lean_occurrences)
    vec<uint32_t> state32_;        // per clause: true count - 1 above the XOR of the true variables
    vec<uint64_t> state64_;        // the same, when they do not fit in 32 bits
    vec<int> breaks_;              // per variable, and zeros up to a power of two
    vec<uint32_t> lost_, gained_;  // the break-count changes of a flip
    vec<int> falsified_;           // indices of the falsified clauses, in a prefix
    int falsified_count_;
    vec<int> position_;            // each falsified clause's index in falsified_ (others: stale)

    // Selection probabilities by clause length (rows) and break count.
    static const int max_length = 8;
    static const int max_break = 32;
    double weight_[max_length + 1][max_break + 1];
    vec<double> weights_;  // of the literals of the picked clause
    uint32_t short_weight_[max_break + 1];  // for three literals, in units of 2^-30

    // Best assignment: best_ agrees with value_ except on the variables in
    // the first since_best_count_ entries of since_best_, unless that list
    // overflowed (then best_ is refreshed by a full copy at the next
    // improvement).
    vec<char> best_;
    vec<Var> since_best_;
    int since_best_count_;
    bool since_best_overflow_;
    int best_falsified_;

    uint64_t rng_;
    uint32_t next_r_, after_next_r_;  // drawn ahead: the clause picks of the next two flips
    uint64_t flips_;
    uint64_t ticks_;
};

}  // namespace Kestrix

#endif
