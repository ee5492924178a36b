/* A minimal unsatisfiable subset by deletion: every clause of an
 * unsatisfiable random 3-SAT formula carries a selector; in a fixed order
 * each clause still kept is left out of one call (its selector assumed
 * false, the other kept ones assumed true), and it stays out when the rest
 * remain unsatisfiable.  The order alone fixes the result, so both
 * libraries must give the same subset.  At the end every kept clause is
 * necessary: the subset without it was satisfiable. */
#include <stdio.h>
#include <stdlib.h>

#include <kestrix/ipasir.h>
#include "workload.h"

static int solve_kept(session_t* s, const int* sel, const char* kept, int n, int left_out) {
    for (int i = 0; i < n; i++)
        if (kept[i]) ipasir_assume(s->solver, i == left_out ? -sel[i] : sel[i]);
    return solve(s);
}

static uint64_t run(session_t* s, int size, char* answer, int answer_len) {
    int vars = size ? 100 : 20;
    int n = (int)(4.8 * vars);
    rng_t r = {workload_seed(3)};
    int* sel = malloc(n * sizeof(int));
    char* kept = malloc(n);
    for (int i = 0; i < n; i++) sel[i] = vars + 1 + i;
    /* A fresh formula until one is unsatisfiable. */
    for (int tries = 0;; tries++) {
        formula_t g = {0};
        for (int i = 0; i < n; i++) {
            int c[4];
            random_clause(&r, vars, c);
            c[3] = -sel[i];
            formula_add(&g, s->solver, c, 4);
            kept[i] = 1;
        }
        formula_free(&g);
        if (solve_kept(s, sel, kept, n, -1) == 20) break;
        if (tries == 20) fail("mus: no unsatisfiable formula drawn");
        for (int i = 0; i < n; i++) ipasir_add(s->solver, -sel[i]), ipasir_add(s->solver, 0);
        for (int i = 0; i < n; i++) sel[i] += n;
    }
    digest_t d = {0};
    for (int i = 0; i < n; i++) {
        if (solve_kept(s, sel, kept, n, i) == 20) kept[i] = 0;
    }
    for (int i = 0; i < n; i++)
        if (kept[i]) digest_add(&d, (uint64_t)i);
    snprintf(answer, answer_len, "subset of %ld clauses of %d", d.count, n);
    free(sel);
    free(kept);
    return d.sum ^ d.xor_;
}

const workload_t workload_mus = {"mus", run};
