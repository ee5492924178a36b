// The search loop and the solve driver.
//
// solve_ sets up a solve and runs search once.  search propagates; on a
// conflict it learns a clause, backjumps and asserts it; otherwise the
// schedule decides what comes before the next decision: a stop, a restart
// with the techniques that run at restarts, top-level simplification, a
// reduction of the learnt clauses.  Then the assumptions are placed and the
// next decision taken.
#include <limits.h>
#include <math.h>
#include <stdio.h>

#include "binding/host.h"
#include "proof/proof.h"
#include "solver/conversions.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {
const char* const rule = "===============================================================================";

// A restart budget of 2^31 conflicts or more (or one that is not a number)
// means no limit: written out instead of an out-of-range conversion.  A
// budget that truncates to 0 (a first interval of 0, or a geometric factor
// below 1 that has shrunk it) would restart before the first conflict every
// time and never end: every search is allowed at least one conflict.
inline int restart_limit(double conflicts) {
    if (!(conflicts > -2147483649.0 && conflicts < 2147483648.0)) return INT_MIN;
    int limit = (int)conflicts;
    return limit == 0 ? 1 : limit;
}

}  // namespace

// The sizes run in 64 bits so that every index of the int range has its
// factor; a negative index is taken as 0.
double Solver::luby_factor(double y, int index) {
    int64_t x = index < 0 ? 0 : index;
    int64_t size = 1;
    int seq = 0;
    while (size < x + 1) {
        seq++;
        size = 2 * size + 1;
    }
    while (size - 1 != x) {
        size = (size - 1) >> 1;
        seq--;
        x = x % size;
    }
    return pow(y, seq);
}

double Solver::progressEstimate() const {
    // With no variables there is nothing to cover: report 0 rather than the
    // 0/0 of the formula below.
    if (num_vars() == 0) return 0.0;
    double progress = 0;
    double F = 1.0 / num_vars();
    for (int i = 0; i <= decision_level(); i++) {
        int beg = i == 0 ? 0 : level_begin[i - 1];
        int end = i == decision_level() ? trail.size() : level_begin[i];
        progress += pow(F, i) * (end - beg);
    }
    return progress / num_vars();
}

void Solver::formatProgressRow(char* row, size_t size) const {
    int level0 = level_begin.size() == 0 ? trail.size() : level_begin[0];
    double lits_per_learnt = num_learnts() == 0 ? 0.0 : (double)learnt_literals / num_learnts();
    snprintf(row, size, "| %9d | %7d %8d %8d | %8d %8d %6.0f | %6.3f %% |", low32(conflicts),
             low32(decision_var_count) - level0, num_clauses(), low32(problem_literals), saturate(learnt_limit),
             num_learnts(), lits_per_learnt, progressEstimate() * 100);
}

// Hooks may print the row themselves, with columns of their own after it.
void Solver::print_progress_row() {
    char row[progress_row_size];
    formatProgressRow(row, sizeof row);
    if (hooks == nullptr || !hooks->progressRow(*this, row)) printf("%s\n", row);
}

bool Solver::impliedBy(const vec<Lit>& assumption_lits, vec<Lit>& implied) {
    assert(decision_level() == 0);
    implied.clear();
    if (!ok || propagate() != no_clause) return ok = false;
    const uint64_t counted = propagations, visits = watch_visits;
    // The phases stay as they are: cancelUntil saves the undone values.
    vec<char> phases;
    polarity.copy_to(phases);
    bool consistent = true;
    for (int i = 0; i < assumption_lits.size() && consistent; i++) {
        Lit p = assumption_lits[i];
        if (lit_value(p) == value_true) continue;
        if (lit_value(p) == value_false) {
            consistent = false;
            break;
        }
        new_decision_level();
        uncheckedEnqueue(p);
        consistent = propagate() == no_clause;
    }
    for (int i = decision_level() == 0 ? trail.size() : level_begin[0]; i < trail.size(); i++) implied.push(trail[i]);
    cancelUntil(0);
    phases.copy_to(polarity);
    propagations = counted;
    watch_visits = visits;
    return consistent;
}

// The schedule: what runs when during a search.  Called whenever
// propagation has ended without a conflict, before the next decision; each
// technique is a "due?" test beside its action, in this order:
//
//  1. The stop: a hook's terminate(), the caller's interrupt, a stop request
//     and the budgets come first, so that nothing starts once the solve is
//     to end.
//  2. The restart, when the current interval of the restart sequence has
//     had its conflicts (with modes: when the current mode's rule says so,
//     see solver/modes.cpp).  With trail reuse, a restart with nothing to
//     do at level 0 keeps the decisions that would be taken again and goes
//     on (solver/reuse.cpp).  Back at level 0, with propagation complete, come
//     the techniques that change the formula or the phases, every one
//     after the stop test again (a technique may request the stop, or take
//     long enough for the caller's interrupt to arrive):
//       a. the search hooks' restart: clauses of other workers and a
//          caller's additions join first, so that everything after sees
//          them;
//       b. inprocessing, before anything that reads the formula: it may
//          remove and replace clauses and variables;
//       c. the learnt-clause floor, which only raises the limit read by
//          reduction below;
//       c'. vivification of learnt and irredundant clauses, on the formula
//          as simplified;
//       c''. failed-literal probing, then subsumption of learnt clauses
//          after the reductions that came since its last round;
//       c'''. the switch between focused and stable mode, before the
//          phases are set;
//       d. rephasing and e. local search (at most one of them is due at a
//          restart: they take turns in one cycle), last, so that the walk
//          copies the formula as simplified and the phases they set are the
//          ones the next decisions take.
//     Then the next interval begins (the host is polled for its interrupt)
//     and the search propagates again before it decides.
//  3. Top-level simplification, whenever the search stands at level 0: it
//     removes the clauses that the level-0 assignment satisfies (it does
//     real work only when there are new units and enough propagation has
//     passed since the last time).
//  4. Reduction of the learnt clauses, when there are as many (less the
//     level-0 assignments) as the learnt-clause limit; each one raises the
//     limit by 500.  With tiers: on the conflict schedule of the tiers, see
//     solver/tiers.cpp.  After simplification, which may already have
//     removed many of them.
// With no layers attached and no hooks, these are exactly the engine's own
// steps.
// Is any of the restart's work at level 0 (2a to 2e above, the hooks'
// restart aside) due?  Trail reuse asks before the restart undoes the trail;
// every due test of a restart technique belongs here too.
bool Solver::restart_work_due() {
    if (vivify_due() || probe_due() || subsume_due() || (tech.modes && mode_switch_due())) return true;
    for (int slot = 0; slot < layer_slot_count; slot++)
        if (layer_due((LayerSlot)slot)) return true;
    return false;
}

Solver::Step Solver::schedule() {
    if (hooks != nullptr && hooks->terminate()) requestStop(StopReason::terminate);
    if (!within_budget()) {
        progress_estimate = progressEstimate();
        cancelUntil(0);
        return Step::stop;
    }

    if (restart_due()) {
        progress_estimate = progressEstimate();
        if (tech.reuse_trail && restart_partially()) return Step::propagate;
        cancelUntil(0);
        if (!within_budget()) return Step::stop;
        if (restarts_ < INT_MAX) restarts_++;  // endless restarts stay on the last index
        if (hooks != nullptr) {
            hooks->restarted(*this);
            if (!ok) return Step::unsatisfiable;
            checkInvariants("the hooks at a restart");
        }
        if (layer_due(LayerSlot::inprocess) && !run_layer(LayerSlot::inprocess)) return Step::unsatisfiable;
        if (layer_due(LayerSlot::learnt_floor) && !run_layer(LayerSlot::learnt_floor)) return Step::unsatisfiable;
        if (vivify_due() && within_budget()) {
            vivifyRound();
            if (!ok) return Step::unsatisfiable;
            checkInvariants("vivification");
        }
        if (probe_due() && within_budget()) {
            probeRound();
            if (!ok) return Step::unsatisfiable;
            checkInvariants("probing");
        }
        if (subsume_due() && within_budget()) {
            subsumeLearnts();
            if (!ok) return Step::unsatisfiable;
            checkInvariants("subsumption of learnt clauses");
        }
        if (tech.modes && mode_switch_due()) switch_mode();
        if (layer_due(LayerSlot::rephase) && !run_layer(LayerSlot::rephase)) return Step::unsatisfiable;
        if (layer_due(LayerSlot::walk) && !run_layer(LayerSlot::walk)) return Step::unsatisfiable;
        begin_restart_interval();
        return Step::propagate;
    }

    if (decision_level() == 0 && !simplify()) return Step::unsatisfiable;

    if (reduce_due()) {
        if (tech.tiers) {
            reduceTiers();
        } else {
            reduceDB();
            learnt_limit += 500.0;
        }
    }
    return Step::decide;
}

// Runs a layer's technique; false when it left the formula unsatisfiable.
bool Solver::run_layer(LayerSlot slot) {
    static const char* const after[layer_slot_count] = {"inprocessing", "the learnt-clause floor", "rephasing",
                                                        "local search"};
    layers_[(int)slot]->run(*this);
    if (ok) checkInvariants(after[(int)slot]);
    return ok;
}

// A new interval of the restart sequence: its conflict limit from the Luby
// (or geometric) sequence at the current restart index.
void Solver::begin_restart_interval() {
    if (kernel_ != nullptr) host_interface().TalvoCheckInterrupt(kernel_);
    double base = use_luby ? luby_factor(rinc, restarts_) : pow(rinc, restarts_);
    restart_limit_ = restart_limit(base * rfirst);
    restart_conflicts_ = 0;
    if (tech.modes) plan_restart();
    starts++;
}

lbool Solver::search() {
    int backtrack_level;
    vec<Lit> learnt_clause;
    begin_restart_interval();

    for (;;) {
        ClauseRef confl = propagate();
        if (confl != no_clause) {
            conflicts++;
            restart_conflicts_++;
            decay_step_size();
            if (decision_level() == 0) {
                if (proof != nullptr) proof_empty(confl);
                return value_false;
            }
            if (hooks != nullptr) hooks->conflict(*this);
            if (stable) {
                stable_conflicts++;
                if (tech.target_phases) update_target_phases();
            }

            learnt_clause.clear();
            analyze(confl, learnt_clause, backtrack_level);
            if (vsids_bumping) decayScores();
            if (queue_bumping) bumpQueue();
            // Written before the backjump: an LRAT chain reads the trail.
            uint64_t id = proof != nullptr ? proof_learnt(confl, learnt_clause) : 0;
            cancelUntil(backtrack_level);

            learnt_clauses++;
            if (learnt_clause.size() == 1) {
                uncheckedEnqueue(learnt_clause[0]);
            } else {
                ClauseRef cr = arena.alloc_clause(learnt_clause, true, id);
                learnts.push(cr);
                attachClause(cr);
                // The asserting literal was just unassigned, but its recorded
                // level is still the conflict level, which thus counts.
                arena[cr].set_lbd(count_levels(arena[cr]));
                if (arena.tier_words) new_learnt_used(cr);
                uncheckedEnqueue(learnt_clause[0], cr);
            }
            if (tech.modes) update_averages(learnt_clause.size() == 1 ? 1 : arena[learnts.last()].lbd());
            if (hooks != nullptr) {
                hooks->learnt(learnt_clause, learnt_clause.size() == 1 ? 1 : arena[learnts.last()].lbd());
                if (hooks->terminate()) requestStop(StopReason::terminate);
            }

            // A countdown that starts at 0 or below never reaches 0 again:
            // it stops at the bottom of the range rather than wrapping.
            if (progress_report_countdown > INT_MIN) progress_report_countdown--;
            if (progress_report_countdown == 0) {
                progress_report_interval *= progress_report_growth;
                progress_report_countdown = saturate(progress_report_interval);
                if (verbosity > 0) print_progress_row();
            }
            continue;
        }

        switch (schedule()) {
        case Step::decide:
            break;
        case Step::propagate:
            continue;
        case Step::stop:
            return value_undef;
        case Step::unsatisfiable:
            return value_false;
        }

        Lit next = no_lit;
        while (decision_level() < assumptions.size()) {
            Lit p = assumptions[decision_level()];
            if (lit_value(p) == value_true) {
                new_decision_level();
            } else if (lit_value(p) == value_false) {
                analyzeFinal(negate(p), conflict);
                return value_false;
            } else {
                next = p;
                break;
            }
        }
        if (next == no_lit) {
            decisions++;
            next = pickBranchLit();
            if (next == no_lit) return value_true;
        }
        new_decision_level();
        uncheckedEnqueue(next);
    }
}

lbool Solver::solve_(TalvoKernelVector kernel) {
    model.clear();
    conflict.clear();
    if (proof != nullptr) proof->end_inputs();
    if (!ok) return value_false;
    checkInvariants("the changes before a solve");
#ifndef NDEBUG
    for (int i = 0; i < assumptions.size(); i++) assert(lit_var(assumptions[i]) >= 0 && lit_var(assumptions[i]) < num_vars());
#endif
    solves++;
    stop_reason_.store((uint8_t)StopReason::none, std::memory_order_relaxed);
    stop_requested_ = false;

    learnt_limit = 2000.0;
    progress_report_interval = (double)progress_report_first;
    progress_report_countdown = saturate(progress_report_interval);

    if (verbosity > 0) {
        printf("LBD Based Clause Deletion : %d\n", 1);
        printf("Rapid Deletion : %d\n", 1);
        printf("Almost Conflict : %d\n", 1);
        printf("Anti Exploration : %d\n", 1);
        puts("============================[ Search Statistics ]==============================");
        puts("| Conflicts |          ORIGINAL         |          LEARNT          | Progress |");
        puts("|           |    Vars  Clauses Literals |    Limit  Clauses Lit/Cl |          |");
        puts(rule);
    }

    if (tier_words_wanted() && !arena.tier_words) {
        // Tier words come with the first learnt clause, or with a collection.
        if (learnts.size() == 0)
            arena.tier_words = true;
        else
            garbageCollect();
    }
    if (tech.tiers && next_reduce == 0) next_reduce = conflicts + (uint64_t)tech.reduce_interval;
    if ((tech.vivify || tech.vivify_irredundant) && next_vivify == 0) next_vivify = conflicts + (uint64_t)tech.vivify_interval;
    if (tech.probe && next_probe == 0) next_probe = conflicts + (uint64_t)tech.probe_interval;
    if (tech.subsume && next_subsume == 0) next_subsume = reductions + (uint64_t)tech.subsume_reductions;
    if (tech.modes) start_modes();
    select_heuristic();

    kernel_ = kernel;
    restarts_ = 0;
    lbool status = search();
    kernel_ = nullptr;

    if (verbosity > 0) puts(rule);

    if (status == value_true) {
        model.grow_to(num_vars());
        for (Var v = 0; v < num_vars(); v++) model[v] = assigns[v];
    } else if (status == value_false && conflict.size() == 0) {
        ok = false;
    } else if (status == value_undef && stopReason() == StopReason::none) {
        stop_reason_.store((uint8_t)(interrupt_requested ? StopReason::interrupt : StopReason::budget),
                           std::memory_order_relaxed);
    }
    stop_requested_ = false;
    cancelUntil(0);
    return status;
}

}  // namespace Kestrix
