/* The generator, digest, clause store and counted solve of workload.h. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <kestrix/ipasir.h>
#include "workload.h"

uint64_t rng_next(rng_t* r) {
    uint64_t z = (r->state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

int rng_below(rng_t* r, int n) { return (int)(rng_next(r) % (uint64_t)n); }

uint64_t hash64(uint64_t x) {
    rng_t r = {x};
    return rng_next(&r);
}

void digest_add(digest_t* d, uint64_t item) {
    uint64_t h = hash64(item);
    d->sum += h;
    d->xor_ ^= h * 0x2545f4914f6cdd1dull;
    d->count++;
}

/* Asks for variables only: libraries differ on what ipasir_val returns for
 * a negative literal.  A variable either value suits counts as false. */
int lit_true(void* solver, int lit) {
    int val = ipasir_val(solver, abs(lit));
    return lit > 0 ? val > 0 : val <= 0;
}

int new_var(formula_t* f) { return ++f->vars; }

void formula_add(formula_t* f, void* solver, const int* clause, int n) {
    if (f->size + n + 1 > f->cap) {
        f->cap = 2 * (f->size + n + 1);
        f->lits = realloc(f->lits, f->cap * sizeof(int));
        if (!f->lits) fail("out of memory");
    }
    for (int i = 0; i < n; i++) {
        int v = abs(clause[i]);
        if (v > f->vars) f->vars = v;
        f->lits[f->size++] = clause[i];
        ipasir_add(solver, clause[i]);
    }
    f->lits[f->size++] = 0;
    ipasir_add(solver, 0);
}

int formula_satisfied(const formula_t* f, void* solver) {
    int sat = 0;
    for (long i = 0; i < f->size; i++) {
        int lit = f->lits[i];
        if (lit == 0) {
            if (!sat) return 0;
            sat = 0;
        } else if (!sat && lit_true(solver, lit)) {
            sat = 1;
        }
    }
    return 1;
}

void formula_free(formula_t* f) { free(f->lits); }

/* INCREMENTAL_SEED=N draws another instance of every workload from the same
 * generator; unset or 0, the instance of the tables in bench/README.md. */
uint64_t workload_seed(uint64_t base) {
    const char* e = getenv("INCREMENTAL_SEED");
    uint64_t n = e ? strtoull(e, NULL, 10) : 0;
    return n ? base + 1000003ull * n : base;
}

static double seconds_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

/* INCREMENTAL_TRACE=1 writes a line per call to standard error: its number,
 * its answer and its wall time, to see which calls take the time. */
int solve(session_t* s) {
    static int trace = -1;
    if (trace < 0) trace = getenv("INCREMENTAL_TRACE") != NULL;
    s->calls++;
    double t0 = trace ? seconds_now() : 0;
    int r = ipasir_solve(s->solver);
    if (trace) fprintf(stderr, "call %ld %d %.4f\n", s->calls, r, seconds_now() - t0);
    if (r != 10 && r != 20) fail("solve gave neither 10 nor 20");
    return r;
}

void fail(const char* what) {
    fprintf(stderr, "incremental: %s\n", what);
    exit(1);
}

void random_clause(rng_t* r, int vars, int* c) {
    for (int i = 0; i < 3; i++) {
        int v;
        do {
            v = 1 + rng_below(r, vars);
        } while ((i > 0 && v == abs(c[0])) || (i > 1 && v == abs(c[1])));
        c[i] = rng_below(r, 2) ? v : -v;
    }
}

void random_3sat(formula_t* f, void* solver, rng_t* r, int vars, int clauses) {
    for (int i = 0; i < clauses; i++) {
        int c[3];
        random_clause(r, vars, c);
        formula_add(f, solver, c, 3);
    }
}
