// The options of preprocessing and of the inprocessing rounds, registered
// with the option registry: the command lists them in its help and sets them
// by name, setOption sets them from a program, and every new Preprocessor
// and InprocessSettings takes their values as its defaults.
#ifndef KESTRIX_PREPROCESS_OPTIONS_H
#define KESTRIX_PREPROCESS_OPTIONS_H

#include "options/options.h"

namespace KESTRIX_API Kestrix {

extern const char* const preprocess_category;
extern const char* const inprocess_category;

extern BoolOption opt_pre_subsumption;
extern BoolOption opt_pre_elimination;
extern BoolOption opt_pre_equivalence;
extern BoolOption opt_pre_probing;
extern BoolOption opt_pre_gates;
extern BoolOption opt_pre_congruence;
extern BoolOption opt_pre_parity;
extern IntOption opt_pre_rounds;
extern DoubleOption opt_pre_effort;
extern DoubleOption opt_pre_subsumption_effort;
extern DoubleOption opt_pre_elimination_effort;
extern DoubleOption opt_pre_equivalence_effort;
extern DoubleOption opt_pre_probing_effort;
extern DoubleOption opt_pre_congruence_effort;
extern DoubleOption opt_pre_parity_effort;
extern BoolOption opt_pre_addition;
extern DoubleOption opt_pre_addition_effort;
extern DoubleOption opt_pre_addition_share;
extern IntOption opt_pre_parity_size;
extern IntOption opt_pre_min_budget;
extern IntOption opt_pre_max_budget;
extern IntOption opt_pre_elimination_max_budget;
extern IntOption opt_elim_occurrence_limit;
extern IntOption opt_elim_clause_limit;
extern IntOption opt_elim_growth;
extern BoolOption opt_elim_structured_growth;
extern BoolOption opt_elim_queue;
extern IntOption opt_elim_dense_limit;
extern IntOption opt_pre_dense_max_budget;
extern IntOption opt_elim_xor_size;

extern IntOption opt_inprocess_interval;
extern DoubleOption opt_inprocess_growth;
extern DoubleOption opt_inprocess_unit_share;
extern DoubleOption opt_inprocess_binary_share;
extern DoubleOption opt_inprocess_effort;
extern DoubleOption opt_inprocess_elim_growth;
extern IntOption opt_inprocess_max_rounds;
extern BoolOption opt_inprocess_learnt_binaries;

}  // namespace Kestrix

#endif
