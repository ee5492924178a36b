/* Shared pieces of the incremental workloads: a seeded generator, an order-
 * free digest of answers, a clause store that adds to the solver and can
 * check a model, and the counters every workload reports.
 *
 * The workloads speak IPASIR only, so that the same source, linked once
 * against each library, runs the same sequence of calls on both. */
#ifndef BENCH_INCREMENTAL_WORKLOAD_H
#define BENCH_INCREMENTAL_WORKLOAD_H

#include <stdint.h>

/* splitmix64: small, fast and the same on every platform. */
typedef struct {
    uint64_t state;
} rng_t;
uint64_t rng_next(rng_t* r);
int rng_below(rng_t* r, int n);
/* A workload's generator seed: `base`, or another one per INCREMENTAL_SEED. */
uint64_t workload_seed(uint64_t base);

/* A digest that does not depend on the order of the items added. */
typedef struct {
    uint64_t sum, xor_;
    long count;
} digest_t;
uint64_t hash64(uint64_t x);
void digest_add(digest_t* d, uint64_t item);

/* Clauses kept beside the solver, for checking models. */
typedef struct {
    int* lits; /* clauses, each ended by 0 */
    long size, cap;
    int vars;
} formula_t;
void formula_add(formula_t* f, void* solver, const int* clause, int n);
int formula_satisfied(const formula_t* f, void* solver);
void formula_free(formula_t* f);
int new_var(formula_t* f);
int lit_true(void* solver, int lit);

/* Solver calls counted; a failed check ends the program. */
typedef struct {
    void* solver;
    long calls;
} session_t;
int solve(session_t* s);
void fail(const char* what);

/* Random 3-clauses over variables 1..vars: one into c[0..3), or `clauses`
 * of them added. */
void random_clause(rng_t* r, int vars, int* c);
void random_3sat(formula_t* f, void* solver, rng_t* r, int vars, int clauses);

/* Each workload returns its answer's digest; size 0 is the smoke size. */
typedef struct {
    const char* name;
    uint64_t (*run)(session_t* s, int size, char* answer, int answer_len);
} workload_t;
extern const workload_t workload_enum, workload_maxsat, workload_mus, workload_bmc, workload_backbone;

#endif
