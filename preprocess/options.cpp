// The option table of preprocessing and inprocessing (see options.h).
#include "preprocess/options.h"

#include <math.h>

namespace Kestrix {

// The category strings and the bounds stand above the options because namespace-scope objects of
// one file are initialised in order of definition, and the option definitions below use them.
const char* const preprocess_category = "PREPROCESS";
const char* const inprocess_category = "INPROCESS";

namespace {
// The flags say whether each end belongs to the range: here both are open, so a factor of zero or
// infinity is out of range.
const DoubleBounds positive = {0, HUGE_VAL, false, false};
// Closed at both ends: pre-addition-share has 0.0 as its default and needs the lower end.
const DoubleBounds share = {0, 1, true, true};
// 1 is allowed and means no growth; inprocess-elim-growth defaults to it. Nothing below 1 is, so
// an interval or limit multiplied by such a factor does not shrink.
const DoubleBounds growth = {1, HUGE_VAL, true, false};
// For options where 0 has a meaning of its own, such as no limit for inprocess-max-rounds or never
// for elim-dense-limit.
const IntBounds natural = {0, INT32_MAX};
const IntBounds counting = {1, INT32_MAX};
// An XOR over n variables takes 2^(n-1) clauses, 4 for three variables and 2048 for twelve, so
// each step up doubles the clauses behind one constraint. Over two variables it is just an
// equivalence.
const IntBounds parity_sizes = {3, 12};
const IntBounds xor_sizes = {2, 6};
}  // namespace

//                                     category             name                        description                                                                             default  bounds
BoolOption opt_pre_subsumption        (layer_option, preprocess_category, "pre-subsumption",        "Remove subsumed clauses and strengthen clauses by self-subsuming resolution",        true);
BoolOption opt_pre_elimination        (layer_option, preprocess_category, "pre-elimination",        "Eliminate variables by clause distribution",                                          true);
BoolOption opt_pre_equivalence        (layer_option, preprocess_category, "pre-equivalence",        "Substitute equivalent literals",                                                     true);
BoolOption opt_pre_probing            (layer_option, preprocess_category, "pre-probing",            "Fix failed literals found by probing",                                               true);
BoolOption opt_pre_gates              (layer_option, preprocess_category, "pre-gates",              "Eliminate variables defined by gates with the gate's clauses only",                  true);
BoolOption opt_pre_congruence         (layer_option, preprocess_category, "pre-congruence",         "Merge the outputs of gates of one kind over equivalent inputs",                      false);
BoolOption opt_pre_parity             (layer_option, preprocess_category, "pre-parity",             "Derive units and equivalences by Gaussian elimination over XOR constraints",         false);
IntOption opt_pre_rounds              (layer_option, preprocess_category, "pre-rounds",             "Passes over all techniques, at most",                                                3,         counting);
DoubleOption opt_pre_effort           (layer_option, preprocess_category, "pre-effort",             "Scales every budget of the techniques",                                              1.0,       positive);
DoubleOption opt_pre_subsumption_effort(layer_option, preprocess_category, "pre-subsumption-effort", "Subsumption's budget, in steps per literal of the formula",                          40.0,      positive);
DoubleOption opt_pre_elimination_effort(layer_option, preprocess_category, "pre-elimination-effort", "Elimination's budget, in steps per literal of the formula",                          100.0,     positive);
// substituteEquivalences() first spends two steps per binary clause and two per variable: 1000
// binaries over 600 variables cost 3200. If that is refused, nothing is substituted. A refusal at
// a later component ends the search, but the components already mapped are still substituted, and
// substitute() charges for its rewriting without stopping on a refusal.
DoubleOption opt_pre_equivalence_effort(layer_option, preprocess_category, "pre-equivalence-effort", "The equivalences' budget, in steps per literal of the formula",                      20.0,      positive);
DoubleOption opt_pre_probing_effort   (layer_option, preprocess_category, "pre-probing-effort",     "Probing's budget, in steps per literal of the formula",                              40.0,      positive);
DoubleOption opt_pre_congruence_effort(layer_option, preprocess_category, "pre-congruence-effort", "Congruence closure's budget, in steps per literal of the formula",                  10.0,      positive);
DoubleOption opt_pre_parity_effort    (layer_option, preprocess_category, "pre-parity-effort",      "Gaussian elimination's budget, in steps per literal of the formula",                 20.0,      positive);
BoolOption opt_pre_addition          (layer_option, preprocess_category, "pre-addition",           "Replace products of clauses by fewer clauses over a new variable (the command only; not with LRAT proofs)", false);
DoubleOption opt_pre_addition_effort  (layer_option, preprocess_category, "pre-addition-effort",    "Variable addition's budget, in steps per literal of the formula",                    20.0,      positive);
DoubleOption opt_pre_addition_share   (layer_option, preprocess_category, "pre-addition-share",     "Variable addition only where it would remove at least this share of the clauses",     0.0,       share);
IntOption opt_pre_parity_size         (layer_option, preprocess_category, "pre-parity-size",        "XOR constraints of more variables are neither extracted nor derived",                6,         parity_sizes);
// A floor under the per-literal budgets: at 40 steps per literal and an effort of 1, it matters
// for formulas of fewer than 2500 literals.
IntOption opt_pre_min_budget          (layer_option, preprocess_category, "pre-min-budget",         "Steps every technique may take whatever the size of the formula",                    100000,    natural);
IntOption opt_pre_max_budget          (layer_option, preprocess_category, "pre-max-budget",         "Steps no technique exceeds whatever the size of the formula",                        100000000, natural);
// At 100 steps per literal and an effort of 1, elimination reaches this ceiling at 1000000
// literals.
IntOption opt_pre_elimination_max_budget(layer_option, preprocess_category, "pre-elimination-max-budget", "Steps elimination never exceeds whatever the size of the formula",        100000000, natural);
// Both sides must exceed the limit to rule a variable out: at 16, one with 20 and 3 occurrences is
// still a candidate, one with 20 and 17 is not. Inprocessing rounds multiply this limit and
// elim-clause-limit by their current scale.
IntOption opt_elim_occurrence_limit   (layer_option, preprocess_category, "elim-occurrence-limit",  "Variables with more occurrences than this on both sides are not eliminated",         16,        natural);
IntOption opt_elim_clause_limit       (layer_option, preprocess_category, "elim-clause-limit",      "Resolvents longer than this block an elimination",                                   24,        counting);
// With 8, an elimination that removes 10 clauses may add up to 18 resolvents.
IntOption opt_elim_growth             (layer_option, preprocess_category, "elim-growth",            "Resolvents allowed beyond the clauses an elimination removes",                       8,         natural);
BoolOption opt_elim_structured_growth (layer_option, preprocess_category, "elim-structured-growth", "No growth allowance for a link of a chain of binary implications: a variable with binary clauses on both sides whose every pair of clauses resolves to a new clause is eliminated only without growth", true);
BoolOption opt_elim_queue              (layer_option, preprocess_category, "elim-queue",             "Eliminate from a queue by occurrences in rounds of growing allowance (off: in passes)", false);
IntOption opt_elim_dense_limit        (layer_option, preprocess_category, "elim-dense-limit",       "Variables over the occurrence limit with at most this many occurrences on one side are tried last, from a queue, without growth (0: never)", 128, natural);
IntOption opt_pre_dense_max_budget    (layer_option, preprocess_category, "pre-dense-max-budget",   "Steps those tries never exceed whatever the size of the formula",                    1000000000, natural);
IntOption opt_elim_xor_size           (layer_option, preprocess_category, "elim-xor-size",          "XOR constraints over up to this many variables serve elimination as gates",          2,         xor_sizes);

// Counted from attach(), and tested at restarts. With the defaults and no skipped round, rounds
// fall due at the earliest after 10000, 30000 and 70000 conflicts, the interval going from 10000
// to 20000 to 40000.
IntOption opt_inprocess_interval      (layer_option, inprocess_category, "inprocess-interval",      "Conflicts before the first inprocessing round",                                      10000,     counting);
// Applied only when a scheduled round really ran; a skipped one leaves the interval as it was.
DoubleOption opt_inprocess_growth     (layer_option, inprocess_category, "inprocess-growth",        "Factor of the interval between rounds after every round",                            2.0,       growth);
// Reaching either this share or the binary one is enough. With 5000 active variables, 0.01 asks
// for 50 new units; a share of 0 is met without any.
DoubleOption opt_inprocess_unit_share (layer_option, inprocess_category, "inprocess-unit-share",    "A round is worth it after new units for this share of the active variables",         0.01,      share);
// The count restarts only after a round, so binaries learnt before a skipped one still count
// towards the next. It runs even when inprocess-learnt-binaries is off.
DoubleOption opt_inprocess_binary_share(layer_option, inprocess_category, "inprocess-binary-share", "A round is worth it after new learnt binary clauses for this share of them",                            0.02,      share);
DoubleOption opt_inprocess_effort     (layer_option, inprocess_category, "inprocess-effort",        "Scales the preprocessing budgets of every round",                                    1.0,       positive);
// Also applied when a round leaves the clause count unchanged. The scale stops at 16: with a
// factor of 2 it goes 1, 2, 4, 8, 16, which takes an occurrence limit of 16 up to 256.
DoubleOption opt_inprocess_elim_growth(layer_option, inprocess_category, "inprocess-elim-growth", "Factor of elimination's occurrence and resolvent limits after every round that shrank the formula", 1.0, growth);
// due() compares this with the rounds that ran, including direct calls of round(); skipped ones do
// not count. A direct call is not held to the limit.
IntOption opt_inprocess_max_rounds    (layer_option, inprocess_category, "inprocess-max-rounds",    "Rounds at most (0: no limit)",                                                       0,         natural);
// When off, feed() marks no learnt clause as moved, so the binaries stay in the engine as learnt
// clauses unless they mention a variable the round removed.
BoolOption opt_inprocess_learnt_binaries(layer_option, inprocess_category, "inprocess-learnt-binaries", "Learnt binary clauses join the rounds as irredundant clauses",                   false);

}  // namespace Kestrix
