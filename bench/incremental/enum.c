/* Model enumeration with blocking clauses: every assignment of the first
 * `shown` variables that extends to a model of a random 3-SAT formula, each
 * found model checked against the formula and then blocked. */
#include <stdio.h>

#include <kestrix/ipasir.h>
#include "workload.h"

static uint64_t run(session_t* s, int size, char* answer, int answer_len) {
    int vars = size ? 120 : 30, shown = size ? 15 : 8;
    formula_t f = {0};
    rng_t r = {workload_seed(1)};
    random_3sat(&f, s->solver, &r, vars, (int)(3.6 * vars));
    digest_t d = {0};
    while (solve(s) == 10) {
        if (!formula_satisfied(&f, s->solver)) fail("enum: a model falsifies a clause");
        int block[64];
        uint64_t bits = 0;
        for (int v = 1; v <= shown; v++) {
            int val = lit_true(s->solver, v);
            if (val) bits |= 1ull << v;
            block[v - 1] = val ? -v : v;
        }
        digest_add(&d, bits);
        formula_add(&f, s->solver, block, shown);
    }
    snprintf(answer, answer_len, "%ld models", d.count);
    formula_free(&f);
    return d.sum ^ d.xor_;
}

const workload_t workload_enum = {"enum", run};
