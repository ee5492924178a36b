// Every counter of the solver and of the layers around it, in one table.
//
// Each list below is one record: a row per counter, X(type, field, name,
// unit), where `field` is the member that counts it, `name` the public name
// (the C interface and the Python package look counters up by it, the
// command prints it with spaces for the underscores) and `unit` what one of
// it is.  The records are generated from the lists: their fields, their sums
// (a portfolio adds up its workers) and a visit of every row.  A counter is
// counted where its work happens: the engine's in the engine, a layer's in
// that layer's own record; readers never count.
//
// Seconds (type double) are times, not counters: the command prints them,
// the C interface, which answers whole numbers, leaves them out.
#ifndef KESTRIX_SOLVER_STATISTICS_H
#define KESTRIX_SOLVER_STATISTICS_H

#include <stdint.h>

#include <string>

#include "base/visibility.h"

// The engine's search: fields of Solver of the same names.
#define KESTRIX_SEARCH_STATISTICS(X)                                  \
    X(uint64_t, solves, "solves", "solves")                           \
    X(uint64_t, starts, "restarts", "restarts")                       \
    X(uint64_t, decisions, "decisions", "decisions")                  \
    X(uint64_t, rnd_decisions, "random_decisions", "decisions")       \
    X(uint64_t, propagations, "propagations", "assignments")          \
    X(uint64_t, watch_visits, "watch_visits", "watchers")             \
    X(uint64_t, conflicts, "conflicts", "conflicts")                  \
    X(uint64_t, learnt_clauses, "learnt_clauses", "clauses")          \
    X(uint64_t, analyzed_literals, "analyzed_literals", "literals")   \
    X(uint64_t, minimized_literals, "minimized_literals", "literals") \
    X(uint64_t, reductions, "reductions", "reductions")               \
    X(uint64_t, collections, "garbage_collections", "collections")    \
    X(uint64_t, tier_removed, "tier_removed_clauses", "clauses")      \
    X(uint64_t, mode_switches, "mode_switches", "switches")           \
    X(uint64_t, stable_conflicts, "stable_conflicts", "conflicts")    \
    X(uint64_t, vivify_rounds, "vivify_rounds", "rounds")             \
    X(uint64_t, vivify_checked, "vivify_checked", "clauses")          \
    X(uint64_t, vivify_strengthened, "vivify_shortened", "clauses")   \
    X(uint64_t, vivify_literals, "vivify_removed_literals", "literals") \
    X(uint64_t, shrunk_literals, "shrunk_literals", "literals")         \
    X(uint64_t, reused_restarts, "reused_trail_restarts", "restarts")   \
    X(uint64_t, reused_levels, "reused_trail_levels", "levels") \
    X(uint64_t, vivify_irredundant_checked, "vivify_irredundant_checked", "clauses") \
    X(uint64_t, vivify_irredundant_strengthened, "vivify_irredundant_shortened", "clauses") \
    X(uint64_t, vivify_irredundant_literals, "vivify_irredundant_removed_literals", "literals") \
    X(uint64_t, subsume_rounds, "subsume_rounds", "rounds") \
    X(uint64_t, subsumed_learnts, "subsumed_learnts", "clauses") \
    X(uint64_t, strengthened_learnts, "strengthened_learnts", "clauses") \
    X(uint64_t, probe_rounds, "probe_rounds", "rounds") \
    X(uint64_t, probe_failed, "probe_failed_literals", "literals")

// The size of a solver's formula now, read from the solver (never summed:
// the workers of a portfolio share one formula).  G(field, name, unit,
// expression over the solver s).
#define KESTRIX_FORMULA_STATISTICS(G)                                                    \
    G(variables, "variables", "variables", (uint64_t)s.num_vars())                      \
    G(clauses, "clauses", "clauses", (uint64_t)s.num_clauses())                         \
    G(attached_learnts, "attached_learnts", "clauses", (uint64_t)s.num_learnts())       \
    G(problem_literals, "problem_literals", "literals", s.problem_literals)             \
    G(learnt_literals, "learnt_literals", "literals", s.learnt_literals)                \
    G(fixed_variables, "fixed_variables", "variables",                                  \
      (uint64_t)(s.decision_level() == 0 ? s.num_assigns() : s.level_begin[0]))

// One technique of preprocessing (or of an inprocessing round); the names
// are prefixed with the phase and the technique ("preprocess_elimination_").
#define KESTRIX_TECHNIQUE_STATISTICS(X)                                      \
    X(uint64_t, clauses_removed, "clauses_removed", "clauses")               \
    X(uint64_t, literals_removed, "literals_removed", "literals")            \
    X(uint64_t, vars_removed, "variables_removed", "variables")              \
    X(uint64_t, clauses_added, "clauses_added", "clauses")                   \
    X(uint64_t, steps, "steps", "steps")                                     \
    X(uint64_t, limit_hits, "budget_hits", "rounds")                         \
    X(double, seconds, "seconds", "s")

// The techniques of preprocessing, in the order of Preprocessor::Technique.
#define KESTRIX_TECHNIQUES(T) T(units) T(subsumption) T(elimination) T(equivalences) T(probing) T(congruence) T(parity) T(addition)

// Inprocessing rounds during the search (their techniques: as above).
#define KESTRIX_INPROCESS_STATISTICS(X)                                          \
    X(uint64_t, rounds, "inprocess_rounds", "rounds")                            \
    X(uint64_t, skipped, "inprocess_skipped", "rounds")                          \
    X(uint64_t, learnts_removed, "inprocess_learnts_removed", "clauses")         \
    X(uint64_t, vars_eliminated, "inprocess_variables_eliminated", "variables")  \
    X(uint64_t, vars_fixed, "inprocess_variables_fixed", "variables")            \
    X(uint64_t, clauses_before, "inprocess_clauses_before", "clauses")           \
    X(uint64_t, clauses_after, "inprocess_clauses_after", "clauses")             \
    X(uint64_t, vars_restored, "restored_variables", "variables")                \
    X(uint64_t, clauses_restored, "restored_clauses", "clauses")                 \
    X(double, seconds, "inprocess_seconds", "s")

// The search driver: local-search rounds and rephasing.
#define KESTRIX_DRIVE_STATISTICS(X)                                     \
    X(uint64_t, walk_rounds, "walk_rounds", "rounds")                   \
    X(uint64_t, walk_improvements, "walk_improvements", "rounds")       \
    X(uint64_t, walk_flips, "walk_flips", "flips")                      \
    X(uint64_t, walk_ticks, "walk_ticks", "ticks")                      \
    X(uint64_t, walk_rephases, "walk_rephases", "rephases")             \
    X(uint64_t, trail_rephases, "trail_rephases", "rephases")           \
    X(uint64_t, original_rephases, "original_rephases", "rephases")     \
    X(uint64_t, inverted_rephases, "inverted_rephases", "rephases")     \
    X(uint64_t, limit_raises, "learnt_limit_raises", "restarts")        \
    X(double, walk_seconds, "walk_seconds", "s")

// The library's pipeline (pipeline/): its calls and what they started.
#define KESTRIX_PIPELINE_STATISTICS(X)                                   \
    X(uint64_t, calls, "calls", "calls")                                 \
    X(uint64_t, simplify_rounds, "simplify_rounds", "rounds")            \
    X(uint64_t, restore_calls, "restore_calls", "calls")                 \
    X(uint64_t, portfolio_calls, "portfolio_calls", "calls")             \
    X(double, seconds, "pipeline_seconds", "s")

// A portfolio worker's side of the clause exchange.
#define KESTRIX_EXCHANGE_STATISTICS(X)                                  \
    X(uint64_t, exported, "exported_clauses", "clauses")                \
    X(uint64_t, imported, "imported_clauses", "clauses")                \
    X(uint64_t, dropped, "dropped_clauses", "clauses")                  \
    X(uint64_t, lost, "lost_clauses", "clauses")

#define KESTRIX_STATISTIC_FIELD_(type, field, name, unit) type field = 0;
#define KESTRIX_STATISTIC_ADD_(type, field, name, unit) field += other.field;
#define KESTRIX_STATISTIC_VISIT_(type, field, name, unit) visit(name, unit, field);

// A record of the rows of LIST: the fields, add(other), and
// visit(f) calling f(name, unit, value) for every row in table order.
#define KESTRIX_STATISTICS_RECORD(Record, LIST)                    \
    struct Record {                                                \
        LIST(KESTRIX_STATISTIC_FIELD_)                             \
        void add(const Record& other) { LIST(KESTRIX_STATISTIC_ADD_) } \
        template <class F>                                         \
        void visit(F&& visit) const {                              \
            LIST(KESTRIX_STATISTIC_VISIT_)                         \
        }                                                          \
    }

namespace KESTRIX_API Kestrix {

class Solver;

KESTRIX_STATISTICS_RECORD(SearchCounters, KESTRIX_SEARCH_STATISTICS);
KESTRIX_STATISTICS_RECORD(TechniqueCounters, KESTRIX_TECHNIQUE_STATISTICS);
KESTRIX_STATISTICS_RECORD(InprocessCounters, KESTRIX_INPROCESS_STATISTICS);
KESTRIX_STATISTICS_RECORD(DriveCounters, KESTRIX_DRIVE_STATISTICS);
KESTRIX_STATISTICS_RECORD(ExchangeCounters, KESTRIX_EXCHANGE_STATISTICS);
KESTRIX_STATISTICS_RECORD(PipelineCounters, KESTRIX_PIPELINE_STATISTICS);

#define KESTRIX_FORMULA_FIELD_(field, name, unit, expression) uint64_t field = 0;
#define KESTRIX_FORMULA_VISIT_(field, name, unit, expression) visit(name, unit, field);
struct FormulaGauges {
    KESTRIX_FORMULA_STATISTICS(KESTRIX_FORMULA_FIELD_)
    template <class F>
    void visit(F&& visit) const {
        KESTRIX_FORMULA_STATISTICS(KESTRIX_FORMULA_VISIT_)
    }
};

#define KESTRIX_TECHNIQUE_ENUM_(t) technique_##t,
enum { KESTRIX_TECHNIQUES(KESTRIX_TECHNIQUE_ENUM_) technique_count };
// "units", "subsumption", ... by technique.
extern const char* const technique_names[technique_count];

// The counters of one run: of the engine (summed over a portfolio's
// workers) and of every layer, with the parts that took part.
struct Statistics {
    enum Part : unsigned {
        search = 1,
        preprocessing = 2,
        inprocessing = 4,
        driving = 8,
        exchanging = 16,
        formula_size = 32,
        pipelining = 64,
    };
    unsigned parts = search | formula_size;

    SearchCounters engine;
    FormulaGauges formula;
    TechniqueCounters preprocess[technique_count];
    InprocessCounters inprocess;
    TechniqueCounters inprocess_techniques[technique_count];
    DriveCounters drive;
    ExchangeCounters exchange;
    PipelineCounters pipeline;

    // The engine's counters and the formula's size, read from a solver.
    static SearchCounters countersOf(const Solver& s);
    static FormulaGauges formulaOf(const Solver& s);

    // Adds the counters of `other` (the formula's size is not summed) and
    // its parts.
    void add(const Statistics& other);

    // Calls f(part, group, name, unit, value) for every row in table order,
    // value an uint64_t or a double.  `group` tells rows that belong
    // together apart: "" for the rows of a part that stand alone, otherwise
    // the label of a technique ("preprocess elimination"), whose rows the
    // `name` then carries with the technique's prefix.
    template <class F>
    void visit(F&& f) const {
        auto rows = [&](Part part, const char* group, const std::string& prefix) {
            return [&f, part, group, prefix](const char* name, const char* unit, auto value) {
                f(part, group, prefix + name, unit, value);
            };
        };
        engine.visit(rows(search, "", ""));
        formula.visit(rows(formula_size, "", ""));
        for (int t = 0; t < technique_count; t++)
            preprocess[t].visit(rows(preprocessing, preprocess_groups[t], std::string("preprocess_") +
                                                                              technique_names[t] + "_"));
        inprocess.visit(rows(inprocessing, "", ""));
        for (int t = 0; t < technique_count; t++)
            inprocess_techniques[t].visit(rows(inprocessing, inprocess_groups[t],
                                               std::string("inprocess_") + technique_names[t] + "_"));
        drive.visit(rows(driving, "", ""));
        exchange.visit(rows(exchanging, "", ""));
        pipeline.visit(rows(pipelining, "", ""));
    }

    // The counter (a row of whole numbers) of that name; false when there is
    // none.
    bool find(const std::string& name, uint64_t& value) const;
    // The names of every row of whole numbers, in table order; nullptr past
    // the last.
    static const char* counterName(int i);

private:
    static const char* const preprocess_groups[technique_count];
    static const char* const inprocess_groups[technique_count];
};

// A row as a printed label: its name with spaces for the underscores.
std::string statisticLabel(const std::string& name);
// Appends "<value> <label>" to a list of rows ("12 conflicts, 3 restarts"):
// seconds as "0.012 s" alone.
void appendStatistic(std::string& list, const std::string& name, uint64_t value);
void appendStatistic(std::string& list, const std::string& name, double seconds);

// Every row of a record, as such a list.
template <class Record>
std::string describeStatistics(const Record& record) {
    std::string list;
    record.visit([&](const char* name, const char*, auto value) { appendStatistic(list, name, value); });
    return list;
}

}  // namespace Kestrix

#endif
