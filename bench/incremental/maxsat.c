/* MaxSAT by linear search from above: hard random 3-clauses, soft random
 * 2-clauses each relaxed by a fresh variable, a totalizer counting the
 * relaxed ones; every model's cost (soft clauses it falsifies) bounds the
 * next call by assuming "fewer than that many relaxed", until no model is
 * left.  The answer is the optimum cost. */
#include <stdio.h>
#include <stdlib.h>

#include <kestrix/ipasir.h>
#include "workload.h"

/* Unary counter over lits[0..n): out[j] implies at least j+1 are true and
 * the converse; returns out (n entries, malloc'd). */
static int* totalizer(formula_t* f, void* solver, const int* lits, int n) {
    int* out = malloc(n * sizeof(int));
    if (n == 1) {
        out[0] = lits[0];
        return out;
    }
    int h = n / 2;
    int* a = totalizer(f, solver, lits, h);
    int* b = totalizer(f, solver, lits + h, n - h);
    for (int j = 0; j < n; j++) out[j] = new_var(f);
    for (int i = 0; i <= h; i++) {
        for (int j = 0; j <= n - h; j++) {
            int c[3], k = 0;
            if (i + j > 0) {
                if (i) c[k++] = -a[i - 1];
                if (j) c[k++] = -b[j - 1];
                c[k++] = out[i + j - 1];
                formula_add(f, solver, c, k);
            }
            if (i + j < n) {
                k = 0;
                if (i < h) c[k++] = a[i];
                if (j < n - h) c[k++] = b[j];
                c[k++] = -out[i + j];
                formula_add(f, solver, c, k);
            }
        }
    }
    free(a);
    free(b);
    return out;
}

static int cost(void* solver, const int* soft, int n) {
    int falsified = 0;
    for (int i = 0; i < n; i++) {
        int a = soft[2 * i], b = soft[2 * i + 1];
        falsified += !lit_true(solver, a) && !lit_true(solver, b);
    }
    return falsified;
}

static uint64_t run(session_t* s, int size, char* answer, int answer_len) {
    int vars = size ? 80 : 30, softs = size ? 160 : 40;
    formula_t f = {0};
    rng_t r = {workload_seed(2)};
    random_3sat(&f, s->solver, &r, vars, 2 * vars);
    f.vars = vars;
    int* soft = malloc(2 * softs * sizeof(int));
    int* relax = malloc(softs * sizeof(int));
    for (int i = 0; i < softs; i++) {
        int a = 1 + rng_below(&r, vars), b = 1 + rng_below(&r, vars);
        soft[2 * i] = rng_below(&r, 2) ? a : -a;
        soft[2 * i + 1] = rng_below(&r, 2) ? b : -b;
        relax[i] = new_var(&f);
        int c[3] = {soft[2 * i], soft[2 * i + 1], relax[i]};
        formula_add(&f, s->solver, c, 3);
    }
    int* count = totalizer(&f, s->solver, relax, softs);
    int best = -1;
    for (;;) {
        if (best > 0) ipasir_assume(s->solver, -count[best - 1]);
        if (best == 0 || solve(s) == 20) break;
        if (!formula_satisfied(&f, s->solver)) fail("maxsat: a model falsifies a clause");
        int c = cost(s->solver, soft, softs);
        if (best >= 0 && c >= best) fail("maxsat: a bounded model is not cheaper");
        best = c;
    }
    snprintf(answer, answer_len, "optimum %d", best);
    free(soft);
    free(relax);
    free(count);
    formula_free(&f);
    return (uint64_t)best;
}

const workload_t workload_maxsat = {"maxsat", run};
