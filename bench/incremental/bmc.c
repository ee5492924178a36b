/* Bounded model checking, one time frame per call: a random nonlinear
 * feedback register (each latch takes its neighbour XOR another latch XOR
 * an AND of two more; the first latches also XOR an input) starts at zero,
 * and the bad state is the end of a random input trace of `depth` steps.
 * Call t adds frame t and asks, under the assumption of an activation
 * literal, whether the bad state is reached at frame t.  The first frame
 * that reaches it is the answer; the witness is replayed on the register. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kestrix/ipasir.h>
#include "workload.h"

enum { MAX_LATCHES = 64 };

typedef struct {
    int latches, inputs;
    int c[MAX_LATCHES], a[MAX_LATCHES], b[MAX_LATCHES], nb[MAX_LATCHES];
} machine_t;

static void step(const machine_t* m, const int* state, const int* in, int* next) {
    for (int i = 0; i < m->latches; i++) {
        int prev = state[(i + m->latches - 1) % m->latches];
        next[i] = prev ^ state[m->c[i]] ^ (state[m->a[i]] & (state[m->b[i]] ^ m->nb[i]));
        if (i < m->inputs) next[i] ^= in[i];
    }
}

static int gate_xor(formula_t* f, void* s, int x, int y) {
    int o = new_var(f);
    int c[4][3] = {{-o, x, y}, {-o, -x, -y}, {o, -x, y}, {o, x, -y}};
    for (int i = 0; i < 4; i++) formula_add(f, s, c[i], 3);
    return o;
}

static int gate_and(formula_t* f, void* s, int x, int y) {
    int o = new_var(f);
    int c1[2] = {-o, x}, c2[2] = {-o, y}, c3[3] = {o, -x, -y};
    formula_add(f, s, c1, 2);
    formula_add(f, s, c2, 2);
    formula_add(f, s, c3, 3);
    return o;
}

/* Adds one frame: the inputs' variables go to in_vars, the state moves on. */
static void add_frame(const machine_t* m, formula_t* f, void* s, int* state, int* in_vars) {
    int next[MAX_LATCHES];
    for (int i = 0; i < m->inputs; i++) in_vars[i] = new_var(f);
    for (int i = 0; i < m->latches; i++) {
        int prev = state[(i + m->latches - 1) % m->latches];
        int b = m->nb[i] ? -state[m->b[i]] : state[m->b[i]];
        next[i] = gate_xor(f, s, gate_xor(f, s, prev, state[m->c[i]]), gate_and(f, s, state[m->a[i]], b));
        if (i < m->inputs) next[i] = gate_xor(f, s, next[i], in_vars[i]);
    }
    memcpy(state, next, sizeof next);
}

/* Replays the model's inputs of frames 1..t; 1 when they reach the target. */
static int replay(const machine_t* m, void* s, const int* inputs, int t, const int* target) {
    int state[MAX_LATCHES] = {0}, next[MAX_LATCHES], in[MAX_LATCHES];
    for (int k = 0; k < t; k++) {
        for (int i = 0; i < m->inputs; i++) in[i] = lit_true(s, inputs[k * m->inputs + i]);
        step(m, state, in, next);
        memcpy(state, next, sizeof next);
    }
    return memcmp(state, target, m->latches * sizeof(int)) == 0;
}

static uint64_t run(session_t* s, int size, char* answer, int answer_len) {
    machine_t m = {.latches = size ? 22 : 12, .inputs = 1};
    int depth = size ? 24 : 14;
    rng_t r = {workload_seed(4)};
    for (int i = 0; i < m.latches; i++) {
        m.c[i] = rng_below(&r, m.latches), m.a[i] = rng_below(&r, m.latches);
        m.b[i] = rng_below(&r, m.latches), m.nb[i] = rng_below(&r, 2);
    }
    int target[MAX_LATCHES] = {0}, next[MAX_LATCHES], in[MAX_LATCHES];
    for (int k = 0; k < depth; k++) {
        for (int i = 0; i < m.inputs; i++) in[i] = rng_below(&r, 2);
        step(&m, target, in, next);
        memcpy(target, next, sizeof next);
    }
    formula_t f = {0};
    int zero = new_var(&f), state[MAX_LATCHES];
    int unit = -zero;
    formula_add(&f, s->solver, &unit, 1);
    for (int i = 0; i < m.latches; i++) state[i] = zero;
    int* inputs = malloc(depth * m.inputs * sizeof(int));
    int reached = 0;
    for (int t = 1; t <= depth && !reached; t++) {
        add_frame(&m, &f, s->solver, state, inputs + (t - 1) * m.inputs);
        int bad = new_var(&f);
        for (int i = 0; i < m.latches; i++) {
            int c[2] = {-bad, target[i] ? state[i] : -state[i]};
            formula_add(&f, s->solver, c, 2);
        }
        ipasir_assume(s->solver, bad);
        if (solve(s) == 10) {
            if (!formula_satisfied(&f, s->solver) || !replay(&m, s->solver, inputs, t, target))
                fail("bmc: the witness does not reach the bad state");
            reached = t;
        }
    }
    if (!reached) fail("bmc: the planted trace was not found");
    snprintf(answer, answer_len, "bad state first reached at frame %d", reached);
    free(inputs);
    formula_free(&f);
    return (uint64_t)reached;
}

const workload_t workload_bmc = {"bmc", run};
