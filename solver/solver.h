// Kestrix::Solver: a conflict-driven clause-learning SAT solver.
//
// One object holds a whole problem and its search state: settings, the clause
// arena and clause lists, per-variable and per-literal arrays, the trail and
// the scratch vectors of conflict analysis.  The algorithms are member
// operations, one file each (variables, clauses, propagation, analysis,
// branching, search, reduction, simplification, collection, export).
//
// Typical use:
//   Kestrix::Solver s;
//   Var x = s.newVar(true, true);  ...
//   s.addClause_(lits);  ...
//   if (s.simplify() && s.solve_(nullptr) == Kestrix::value_true) read s.model
#ifndef KESTRIX_SOLVER_SOLVER_H
#define KESTRIX_SOLVER_SOLVER_H

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "base/arena.h"
#include "base/heap.h"
#include "base/stop_flag.h"
#include "base/types.h"
#include "base/vec.h"
#include "base/watches.h"
#include "binding/talvoc.h"
#include "solver/hooks.h"
#include "solver/techniques.h"

namespace KESTRIX_API Kestrix {

class Proof;

struct VarData {
    ClauseRef reason;
    int level;
};

// Saved phases.  The engine keeps a variable's saved phase in `polarity` as
// the sign of the literal the next decision on it takes: polarity_negated
// (1) tries the variable false, polarity_positive (0) true.  Everywhere
// else, the operations for layers included, a phase is a value: true tries
// the variable true.
const char polarity_positive = 0;
const char polarity_negated = 1;
inline char polarity_of(bool value) { return value ? polarity_positive : polarity_negated; }

// Why a solve stopped before it had an answer (Solver::stopReason).
enum class StopReason : uint8_t {
    none,       // it did not stop early
    interrupt,  // the caller raised interrupt_requested
    budget,     // a conflict, propagation or decision budget ran out
    terminate,  // a search hook's terminate() asked for it
    proof,      // the proof could no longer be written
    layer,      // a layer asked (requestStop): it holds the answer, or another worker does
};

class Solver {
public:
    struct Watcher {
        ClauseRef clause;
        Lit blocker;
        Watcher() : clause(no_clause), blocker(no_lit) {}
        Watcher(ClauseRef cr, Lit p) : clause(cr), blocker(p) {}
        bool operator==(const Watcher& w) const { return clause == w.clause; }
        bool operator!=(const Watcher& w) const { return clause != w.clause; }
    };

    struct WatcherDeleted {
        const ClauseAllocator* arena;
        explicit WatcherDeleted(const ClauseAllocator* a) : arena(a) {}
        bool operator()(const Watcher& w) const { return (*arena)[w.clause].mark() == 1; }
    };

    Solver();
    virtual ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // ---- Results
    vec<lbool> model;
    vec<Lit> conflict;

    // ---- Settings
    int verbosity;
    double step_size;
    double step_size_dec;
    double min_step_size;
    double rnd_freq;
    double rnd_seed;
    bool use_luby;
    int ccmin_mode;
    int phase_saving;
    bool random_polarity;
    bool rnd_init;
    double gc_frac;
    int rfirst;
    double rinc;
    int progress_report_first;
    double progress_report_growth;

    // The search techniques beyond the plain engine: all off by default,
    // so that the engine takes exactly its plain steps (solver/techniques.h).
    Techniques tech;

    // ---- Statistics (the table of every counter: solver/statistics.h)
    uint64_t solves;
    uint64_t starts;
    uint64_t decisions;
    uint64_t rnd_decisions;
    uint64_t propagations;
    uint64_t watch_visits;  // watchers looked at by propagation: its work
    uint64_t conflicts;
    uint64_t decision_var_count;
    uint64_t problem_literals;
    uint64_t learnt_literals;     // literals of the learnt clauses attached now
    uint64_t analyzed_literals;   // literals of every clause learnt, as analysis derives it
    uint64_t minimized_literals;  // the same after minimisation
    uint64_t learnt_clauses;      // clauses learnt, units included
    uint64_t reductions;          // of the learnt clauses (reduceDB, or reduceTiers)
    uint64_t collections;         // of the arena's garbage (garbageCollect)
    uint64_t tier_removed;        // learnt clauses reduceTiers removed
    uint64_t mode_switches;
    uint64_t stable_conflicts;    // conflicts in stable mode
    uint64_t vivify_rounds;
    uint64_t vivify_checked;      // clauses vivification tried
    uint64_t vivify_strengthened; // clauses it shortened
    uint64_t vivify_literals;     // literals it removed
    uint64_t shrunk_literals;     // literals shrinking removed from learnt clauses
    uint64_t reused_restarts;     // restarts that kept part of the trail
    uint64_t reused_levels;       // decision levels they kept
    uint64_t vivify_irredundant_checked;      // the same for irredundant clauses
    uint64_t vivify_irredundant_strengthened;
    uint64_t vivify_irredundant_literals;
    uint64_t subsume_rounds;      // of learnt-clause subsumption
    uint64_t subsumed_learnts;    // learnt clauses it removed
    uint64_t strengthened_learnts; // learnt clauses it shortened
    uint64_t probe_rounds;        // of failed-literal probing
    uint64_t probe_failed;        // failed literals it found

    // ---- Learning-rate branching and LBD bookkeeping
    uint64_t lbd_stamp;
    vec<uint64_t> level_stamp;
    vec<uint64_t> assigned_at;
    vec<uint64_t> participated;
    vec<uint64_t> almost_participated;
    vec<uint64_t> unassigned_at;
    vec<long double> reward_sum;
    vec<int> reward_count;

    // ---- Clause database and assignment
    bool ok;
    vec<ClauseRef> clauses;
    vec<ClauseRef> learnts;
    vec<double> activity;
    OccLists<Lit, vec<Watcher>, WatcherDeleted> watches;
    vec<lbool> assigns;
    vec<char> polarity;
    vec<char> decision_var;
    vec<Lit> trail;
    vec<int> level_begin;
    vec<VarData> vardata;
    int prop_head;
    int simplify_assigns;
    int64_t simplify_props;
    vec<Lit> assumptions;
    Heap<VarOrderLt> order_heap;
    double progress_estimate;
    bool remove_satisfied;
    ClauseAllocator arena;

    // ---- State of the search techniques (solver/modes.cpp, tiers.cpp, vivification.cpp)
    bool stable;                 // in stable mode (with modes only)
    double lbd_fast, lbd_slow;   // moving averages of learnt-clause LBD
    uint64_t lbd_samples;
    uint64_t mode_ticks_base;    // ticks of the first focused phase (0 while it lasts)
    uint64_t mode_started_ticks; // watch_visits when the current phase began
    uint64_t mode_switch_ticks;  // watch_visits at which the current phase ends
    uint64_t mode_overdue_ticks; // and after which it has outlasted its budget by far (leave_focused)
    int stable_restarts;         // index into the Luby sequence of stable restarts
    int64_t stable_limit;        // conflicts of the current stable search
    vec<char> target_phase;      // per variable: the sign bit, or 2 for none
    int target_size;             // trail length the target phases were taken from
    uint64_t next_reduce;        // conflicts at which the next tiered reduction is due
    uint64_t next_vivify;        // conflicts at which the next vivification round is due
    uint64_t vivify_ticks_mark;  // watch_visits at the end of the last round
    double vivify_share;         // of the effort, by the yield of the last rounds (learnt clauses)
    double vivify_irredundant_share;  // the same for irredundant clauses
    double vivify_ticks_per_clause;   // ticks a learnt clause took in the last passes (8 before any)
    double vivify_irredundant_ticks_per_clause;
    int vivify_cursor;           // where the next pass over the irredundant clauses begins
    vec<Lit> vivify_lits;        // scratch of vivification: the candidates' literals, ordered
    vec<int> vivify_occurrences; // per literal, its occurrences among the candidates
    vec<Lit> vivify_kept;        // the literals a shortened clause keeps
    vec<char> vivify_marks;      // per variable, while assumptionsBehind walks the reasons
    vec<Var> vivify_reached;
    uint64_t next_subsume;       // reductions at which the next subsumption round is due
    uint64_t subsume_ticks_mark; // watch_visits at the last round
    uint32_t subsume_stamp;      // scratch of subsumption: marks per literal, by stamp
    vec<uint32_t> subsume_marks;
    vec<vec<ClauseRef>> subsume_occurrences;
    uint64_t next_probe;         // conflicts at which the next probing round is due
    uint64_t probe_ticks_mark;   // watch_visits at the end of the last round
    vec<int> probe_stamps;       // per literal: level-0 assignments when it was last probed

    // Exponential scores of stable mode (solver/vsids.cpp)
    vec<double> vsids_score;
    double vsids_inc;            // what the next bump adds
    Heap<VarOrderLt> vsids_heap; // the decision order while vsids_active
    bool vsids_active;           // decisions by the scores (stable mode with tech.stable_vsids)
    bool vsids_bumping;          // scores kept in both modes (modes with tech.stable_vsids)

    // Move-to-front queue of focused mode (solver/queue.cpp)
    vec<Var> queue_prev, queue_next;  // the links, towards the back and the front; no_var at the ends
    vec<uint64_t> queue_stamp;   // per variable: grows from the back of the queue to its front
    Var queue_first, queue_last; // the back and the front
    Var queue_search;            // no unassigned decision variable in front of it (while queue_active)
    uint64_t queue_stamps;       // the last stamp given
    vec<Var> queue_bumped;       // the variables of the current conflict's analysis
    bool queue_active;           // decisions by the queue (focused mode with tech.focused_queue)
    bool queue_bumping;          // queue kept in both modes (modes with tech.focused_queue)

    // ---- Scratch space of conflict analysis
    vec<char> seen;
    vec<Lit> minimize_stack;
    vec<Lit> to_clear;
    vec<char> shrink_mark;   // shrinking: the variables of the level walked
    vec<Var> shrink_marked;
    vec<Lit> shrink_lits;

    // ---- Search schedule and limits
    double learnt_limit;
    double progress_report_interval;
    int progress_report_countdown;
    int64_t conflict_budget;
    int64_t propagation_budget;
    int64_t decision_budget;  // on the decisions counter; -1: none
    // The caller's stop: raised by the caller (from another thread or a
    // signal handler if need be), never raised or cleared by the engine or
    // its layers, which stop a solve with requestStop instead.
    StopFlag interrupt_requested;
    SearchHooks* hooks;  // not owned; nullptr: none

    // ---- Proof of unsatisfiability
    // Not owned; nullptr: none.  Attached by setting it before the first
    // clause is added.  Once the proof fails to be written, the search stops
    // for StopReason::proof.  The bookkeeping below is used only
    // with a proof.
    Proof* proof;
    vec<uint64_t> unit_ids;  // LRAT: id of each level-0 variable's unit clause, 0 while unwritten
    vec<uint64_t> proof_marks;
    uint64_t proof_stamp;
    vec<uint64_t> proof_hints;
    vec<uint64_t> proof_chain;
    vec<Lit> proof_clause;
    vec<Var> proof_stack;
    vec<int> proof_next;

    // ---- Accessors
    int num_vars() const { return vardata.size(); }
    int num_clauses() const { return clauses.size(); }
    int num_learnts() const { return learnts.size(); }
    int num_assigns() const { return trail.size(); }
    int decision_level() const { return level_begin.size(); }
    lbool var_value(Var v) const { return assigns[v]; }
    lbool lit_value(Lit p) const { return assigns[lit_var(p)] ^ lit_is_negated(p); }
    int level(Var v) const { return vardata[v].level; }
    ClauseRef reason(Var v) const { return vardata[v].reason; }

    static double random_fraction(double& seed);

    // ---- Variables
    Var newVar(bool phase = true, bool decision = true);
    // The decision order is the heap of the heuristic in use, or the queue.
    void add_to_decision_order(Var v) {
        if (queue_active) {
            if (queue_stamp[v] > queue_stamp[queue_search]) queue_search = v;
            return;
        }
        Heap<VarOrderLt>& heap = vsids_active ? vsids_heap : order_heap;
        if (!heap.contains(v) && decision_var[v]) heap.insert(v);
    }

    // ---- Clauses
    // With a proof attached, the clause is registered as the next input
    // clause; the second form is for a clause the caller registered (or
    // derived) itself under the given id.
    bool addClause_(vec<Lit>& ps);
    bool addClause_(vec<Lit>& ps, uint64_t id);
    void attachClause(ClauseRef cr);
    void detachClause(ClauseRef cr, bool strict = false);
    void removeClause(ClauseRef cr);
    bool satisfied(const Clause& c) const;
    bool is_locked(const Clause& c) const {
        Var v = lit_var(c[0]);
        return lit_value(c[0]) == value_true && reason(v) != no_clause && &arena[reason(v)] == &c;
    }

    // ---- Propagation
    void uncheckedEnqueue(Lit p, ClauseRef from = no_clause);
    ClauseRef propagate();
    void apply_anti_exploration(Var v);

    // ---- Conflict analysis
    void analyze(ClauseRef confl, vec<Lit>& out_learnt, int& out_btlevel);
    bool litRedundant(Lit p, uint32_t abstract_levels);
    void analyzeFinal(Lit p, vec<Lit>& out_conflict);
    uint32_t abstract_level(Var v) const { return 1u << (level(v) & 31); }
    int count_levels(const Clause& c);
    void shrinkLearnt(vec<Lit>& learnt);
    bool shrink_level(int lvl, vec<Lit>& lits, uint32_t abstract_levels);

    // ---- Branching
    Lit pickBranchLit();
    void cancelUntil(int level);
    void rebuildOrderHeap();
    // The sign of a decision on v: random, the target phase in stable mode,
    // or the saved phase.
    bool decision_sign(Var v) {
        if (random_polarity) return random_fraction(rnd_seed) < 0.5;
        if (stable && tech.target_phases && target_phase[v] != 2) return target_phase[v] != 0;
        return polarity[v] != 0;
    }

    // ---- Exponential scores (solver/vsids.cpp)
    void bumpScore(Var v);
    void decayScores();
    Var next_scored_var();
    Lit pickScoredLit();
    void select_heuristic();

    // ---- Move-to-front queue (solver/queue.cpp)
    void queue_append(Var v);
    void queue_to_front(Var v);
    void bumpQueue();
    Var next_queued_var();
    Lit pickQueuedLit();
    std::string queue_inconsistency() const;
    void decay_step_size() {
        if (step_size > min_step_size) step_size -= step_size_dec;
    }

    // ---- Search
    lbool solve_(TalvoKernelVector kernel);
    lbool search();
    static double luby_factor(double y, int x);
    double progressEstimate() const;
    // The progress row the search prints (without its newline) into a
    // buffer of `size` bytes; progress_row_size always suffices.
    static const size_t progress_row_size = 160;
    void formatProgressRow(char* row, size_t size) const;
    // From level 0: assumes each literal in turn on a level of its own and
    // propagates; `implied` receives every literal assigned above level 0,
    // in trail order (the assumptions that were not already true included).
    // False when the assumptions conflict with the formula (`implied` then
    // holds what was assigned before the conflict).  Returns to level 0 and
    // changes no clause, counter or saved phase.
    bool impliedBy(const vec<Lit>& assumption_lits, vec<Lit>& implied);
    // False once the caller's interrupt, a stop request or a budget ends
    // the solve.
    bool within_budget() const {
        return !stop_requested_ && (conflict_budget < 0 || conflicts < (uint64_t)conflict_budget) &&
               (propagation_budget < 0 || propagations < (uint64_t)propagation_budget) &&
               (decision_budget < 0 || decisions < (uint64_t)decision_budget);
    }

    // ---- Modes: restarts, switching, target phases (solver/modes.cpp)
    void start_modes();
    void update_averages(int lbd);
    void plan_restart();
    bool mode_switch_due() const { return mode_ticks_base == 0 ? conflicts >= (uint64_t)tech.mode_first : watch_visits >= mode_switch_ticks; }
    bool mode_switch_overdue() const {
        return mode_ticks_base == 0 ? conflicts >= mode_first_overdue() : watch_visits >= mode_overdue_ticks;
    }
    uint64_t mode_first_overdue() const;
    void switch_mode();
    void update_target_phases();
    void clear_target_phases();

    // ---- Trail reuse (solver/reuse.cpp)
    // The variable the next decision would take (no_var: none left), and
    // how many levels a restart now would keep (0: a full restart).
    Var next_decision_var();
    int reuse_level();

    // ---- Tiers (solver/tiers.cpp)
    bool tier_words_wanted() const { return tech.tiers || tech.vivify; }
    void use_learnt(ClauseRef cr);
    void new_learnt_used(ClauseRef cr);
    void reduceTiers();

    // ---- Vivification (solver/vivification.cpp)
    bool vivify_due() const {
        return ((tech.vivify && arena.tier_words) || tech.vivify_irredundant) && conflicts >= next_vivify;
    }
    void vivifyRound();
    void vivifyPass(vec<ClauseRef>& list, uint64_t budget);
    void keepSharedPrefix(const Lit* lits, int n);
    void assumptionsBehind(ClauseRef from, vec<Lit>& out);
    ClauseRef vivifyClause(ClauseRef cr, const Lit* lits, int n);

    // ---- Subsumption of learnt clauses (solver/subsumption.cpp)
    bool subsume_due() const { return tech.subsume && reductions >= next_subsume; }
    void subsumeLearnts();
    bool subsumption_candidate(const Clause& c) const;
    ClauseRef subsumeOrStrengthen(ClauseRef d, int64_t& budget);

    // ---- Failed-literal probing (solver/probing.cpp)
    bool probe_due() const { return tech.probe && conflicts >= next_probe; }
    void probeRound();

    // ---- Reduction, simplification, collection
    void reduceDB();
    bool simplify();
    void removeSatisfied(vec<ClauseRef>& list);
    virtual void garbageCollect();
    void relocAll(ClauseAllocator& target);
    bool collection_due() const { return (double)arena.wasted() > (double)arena.size() * gc_frac; }

    // ---- DIMACS export
    void toDimacs(const char* file_name, const vec<Lit>& assumption_lits);
    void toDimacs(FILE* out, const vec<Lit>& assumption_lits);
    void toDimacs(FILE* out, Clause& clause, vec<Var>& var_map, Var& next_number);

    // ---- Proof steps (proof/solver_steps.cpp), called only with a proof attached
    bool proof_ids();
    void proof_begin_clause(const vec<Lit>& ps);
    void proof_justify(Var v);
    uint64_t proof_shortened(uint64_t id, const vec<Lit>& shortened);
    void proof_unit(Var v, uint64_t id);
    uint64_t proof_unit_id(Var v);
    uint64_t proof_learnt(ClauseRef confl, const vec<Lit>& learnt);
    void proof_empty(ClauseRef confl);
    void proof_remove(ClauseRef cr);

    // ---- Operations for layers (solver/layers.cpp; the contract is in hooks.h)
    // Decision flags.  setDecision keeps decision_var_count right, and a new
    // decision variable joins the decision order; a variable that stops
    // being one may stay in the order, where decisions pass over it, until
    // rebuildOrderHeap (after many changes) drops it.
    bool isDecision(Var v) const { return decision_var[v] != 0; }
    void setDecision(Var v, bool decision);
    // Saved phases as values: true means that the next decision on v tries
    // it true (see polarity_of).
    bool savedPhase(Var v) const { return polarity[v] == polarity_positive; }
    void setSavedPhase(Var v, bool value) { polarity[v] = polarity_of(value); }
    void savedPhases(vec<char>& values) const;     // one value per variable, 1: true
    void setSavedPhases(const vec<char>& values);  // the same form
    // The learnt-clause limit, as reduction reads it: raised to `limit` when
    // that is higher, otherwise left alone (a lower limit would drop clauses
    // the engine just decided to keep).  A solve starts from its own.
    void raiseLearntLimit(double limit) {
        if (limit > learnt_limit) learnt_limit = limit;
    }
    // The formula between searches, at level 0.  addClause_ extends it;
    // removeClausesIf removes the clauses of `list` (clauses or learnts) for
    // which drop(clause, index) holds, keeping the others in order, and with
    // a proof writes their deletions unless `write_deletions` is false (the
    // caller wrote them).  A removed reason leaves its variable assigned.
    template <class Drop>
    int removeClausesIf(vec<ClauseRef>& list, Drop drop, bool write_deletions = true);
    // With a proof, every level-0 assignment gets its unit clause written
    // (LRAT: under its id), so that the clauses it came from may go.
    void writeLevelZeroUnits();
    // Stop requests: ends the current solve at its next budget test, for
    // `reason` (the first reason asked for stands).  Safe from any thread
    // and from a signal handler.  A solve starts without any, and its
    // stopReason() says why it stopped early, if it did.
    void requestStop(StopReason reason);
    // Lowers a stop request that arrived after its solve had ended (another
    // thread's, too late for it), so that work between solves is not cut
    // short by it; the caller's interrupt flag stays as it is.
    void withdrawStop() { stop_requested_ = false; }
    StopReason stopReason() const { return (StopReason)stop_reason_.load(std::memory_order_relaxed); }
    // Raised while the solve is to stop, for the caller's interrupt or a
    // request: the flag long work of a layer polls (walks, inprocessing).
    const StopFlag& stopping() const { return stop_requested_; }
    // The layers of the schedule, one per slot, not owned; attach when the
    // slot is free, detach before the layer goes.
    void attachLayer(LayerSlot slot, ScheduledLayer* layer);
    void detachLayer(LayerSlot slot);
    ScheduledLayer* layer(LayerSlot slot) const { return layers_[(int)slot]; }

    // ---- Consistency (solver/consistency.cpp)
    // The first broken invariant of the engine in words (decision flags
    // against the decision order and decision_var_count, the trail and its
    // levels, reasons, clause lists and watches, complete propagation);
    // empty when every one holds.  A pass over the whole solver.
    std::string inconsistency() const;
    // Aborts with a message naming `after` when inconsistency() finds one.
    void assertConsistent(const char* after) const;
    // The check the engine runs after every action of a layer, after
    // top-level simplification and after collection: in the checked build
    // (KESTRIX_CHECKED) assertConsistent, otherwise nothing at all.
    void checkInvariants(const char* after) const {
#ifdef KESTRIX_CHECKED
        assertConsistent(after);
#else
        (void)after;
#endif
    }

private:
    // What the search does between a propagation without conflict and the
    // next decision (solver/search.cpp).
    enum class Step { decide, propagate, stop, unsatisfiable };
    Step schedule();
    // Restarts: by the restart sequence, or with modes by the current mode's
    // rule, and with phase_restart whenever the mode's phase is over: the
    // switch comes with a restart, which a mode's own rule may never give
    // (focused restarts wait for worse learnt clauses; on formulas where LBDs
    // keep falling none comes).  With leave_focused only a focused phase
    // restarts of itself, once it has outlasted its budget by the share
    // focused_overrun of its length: where focused restarts come often, the
    // switch waits for the next one as before.
    bool restart_due() const {
        if (!tech.modes) return restart_limit_ >= 0 && restart_conflicts_ >= restart_limit_;
        if (tech.phase_restart && mode_switch_due()) return true;
        if (stable) return restart_conflicts_ >= stable_limit;
        if (tech.leave_focused && mode_switch_overdue()) return true;
        return restart_conflicts_ >= 2 && lbd_fast > tech.restart_margin * lbd_slow;
    }
    bool reduce_due() const {
        return tech.tiers ? conflicts >= next_reduce : (double)(learnts.size() - num_assigns()) >= learnt_limit;
    }
    bool layer_due(LayerSlot slot) const {
        ScheduledLayer* l = layers_[(int)slot];
        return l != nullptr && within_budget() && l->due(*this);
    }
    bool run_layer(LayerSlot slot);
    bool restart_work_due();
    bool restart_partially();  // trail reuse (solver/reuse.cpp)
    void begin_restart_interval();
    void print_progress_row();
    // Opens a decision level.  Assumptions already true open levels without
    // a decision, so the level can pass the number of variables; the
    // per-level stamps then grow with it.
    void new_decision_level() {
        level_begin.push(num_assigns());
        if (decision_level() >= level_stamp.size()) level_stamp.grow_to(decision_level() + 1, 0);
    }

    // Restart bookkeeping of the current solve.
    TalvoKernelVector kernel_;  // polled for the host's interrupt at every restart
    int restarts_;              // restarts so far: the index into the restart sequence
    int restart_limit_;         // conflicts of the current interval; negative: no limit
    int64_t restart_conflicts_; // conflicts in it so far
    int reuse_run_;             // partial restarts since the last full one

    // Stop requests (requestStop); stop_requested_ also reads the caller's
    // interrupt_requested.
    std::atomic<uint8_t> stop_reason_;
    StopFlag stop_requested_;

    ScheduledLayer* layers_[layer_slot_count];
};

template <class Drop>
int Solver::removeClausesIf(vec<ClauseRef>& list, Drop drop, bool write_deletions) {
    assert(decision_level() == 0);
    Proof* kept = proof;
    if (!write_deletions) proof = nullptr;
    int i, j;
    for (i = j = 0; i < list.size(); i++) {
        if (drop(arena[list[i]], i))
            removeClause(list[i]);
        else
            list[j++] = list[i];
    }
    list.shrink_by(i - j);
    proof = kept;
    return i - j;
}

}  // namespace Kestrix

#endif
