/* The backbone of a satisfiable random 3-SAT formula near the threshold:
 * the literals true in every model.  A first model gives the candidates;
 * each candidate still standing is tested by one call that assumes its
 * negation: unsatisfiable makes it a backbone literal (added as a unit),
 * a model drops every candidate it contradicts.  Which literals are
 * dropped by a model depends on the library, the backbone does not. */
#include <stdio.h>
#include <stdlib.h>

#include <kestrix/ipasir.h>
#include "workload.h"

static uint64_t run(session_t* s, int size, char* answer, int answer_len) {
    int vars = size ? 250 : 40;
    rng_t r = {workload_seed(5)};
    formula_t f = {0};
    int tries = 0;
    do {
        if (++tries > 20) fail("backbone: no satisfiable formula drawn");
        formula_free(&f);
        f = (formula_t){0};
        ipasir_release(s->solver);
        s->solver = ipasir_init();
        random_3sat(&f, s->solver, &r, vars, (int)(4.26 * vars));
    } while (solve(s) != 10);
    int* cand = malloc((vars + 1) * sizeof(int));
    for (int v = 1; v <= vars; v++) cand[v] = lit_true(s->solver, v) ? v : -v;
    digest_t d = {0};
    for (int v = 1; v <= vars; v++) {
        if (!cand[v]) continue;
        ipasir_assume(s->solver, -cand[v]);
        if (solve(s) == 20) {
            formula_add(&f, s->solver, &cand[v], 1);
            digest_add(&d, (uint64_t)(int64_t)cand[v]);
            continue;
        }
        if (!formula_satisfied(&f, s->solver)) fail("backbone: a model falsifies a clause");
        for (int u = v; u <= vars; u++)
            if (cand[u] && !lit_true(s->solver, cand[u])) cand[u] = 0;
    }
    snprintf(answer, answer_len, "backbone of %ld literals", d.count);
    free(cand);
    formula_free(&f);
    return d.sum ^ d.xor_;
}

const workload_t workload_backbone = {"backbone", run};
