// The C interface over Kestrix::Solver (kestrix/kestrix.h).
//
// Each entry point first checks the handle, its state and its arguments and
// refuses with an error code before anything changes; only then does it
// touch the solver.  Running out of memory inside the engine throws; the
// throw is caught at the entry point, which marks the handle unusable,
// since the engine may have been left halfway through a change.
#include <limits.h>
#include <string.h>

#include <new>

#include "capi/handle.h"
#include "solver/statistics.h"

using namespace Kestrix;

namespace Kestrix {

void CallbackHooks::learnt(const vec<Lit>& clause, int lbd) {
    (void)lbd;
    if (learn_callback == nullptr || clause.size() > learn_max_length) return;
    exported.clear();
    for (int i = 0; i < clause.size(); i++) {
        int v = lit_var(clause[i]) + 1;
        exported.push_back(lit_is_negated(clause[i]) ? -v : v);
    }
    exported.push_back(0);
    learn_callback(learn_data, exported.data());
}

// The interrupt flag first: it costs one load, and an interrupted solve
// need not ask the callback.
bool CallbackHooks::terminate() {
    if (interrupt.load(std::memory_order_relaxed)) return true;
    return terminate_callback != nullptr && terminate_callback(terminate_data) != 0;
}

}  // namespace Kestrix

namespace {

bool valid_literal(int lit) { return lit != 0 && lit != INT_MIN && (lit < 0 ? -lit : lit) <= KESTRIX_MAX_VARIABLE; }

int variable_of(int lit) { return lit < 0 ? -lit : lit; }

Lit engine_literal(int lit) { return make_lit(variable_of(lit) - 1, lit < 0); }

int refuse(kestrix* s, int code) {
    s->last_error = code;
    return code;
}

// The checks every changing call makes: a handle, usable, not inside one of
// its own callbacks.
int usable(kestrix* s) {
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    if (s->broken) return refuse(s, KESTRIX_ERROR_MEMORY);
    if (s->solving) return refuse(s, KESTRIX_ERROR_STATE);
    return KESTRIX_OK;
}

// Runs a change to the solver; memory running out inside it leaves the
// handle unusable.
template <class Change>
int guarded(kestrix* s, Change change) {
    try {
        return change();
    } catch (const OutOfMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    s->broken = true;
    s->solving = false;
    return refuse(s, KESTRIX_ERROR_MEMORY);
}

// Creates the variables up to and including the DIMACS variable v.
void reach(Solver& solver, int v) {
    while (solver.num_vars() < v) solver.newVar(true, true);
}

// Any add or assume starts a new round of input: the last answer, its model
// and its failed assumptions can no longer be read.
void begin_input(kestrix* s) { s->state = kestrix::input; }

void record_failed(kestrix* s) {
    Solver& solver = s->solver;
    s->failed.assign((size_t)solver.num_vars() * 2, 0);
    // The final conflict holds the complements of the failed assumptions.
    for (int i = 0; i < solver.conflict.size(); i++) s->failed[lit_index(negate(solver.conflict[i]))] = 1;
}

int64_t budget_from(uint64_t counter, int64_t limit) {
    if (limit < 0) return -1;
    uint64_t end = counter + (uint64_t)limit;
    return end > (uint64_t)INT64_MAX ? -1 : (int64_t)end;
}

lbool run_search(kestrix* s) {
    Solver& solver = s->solver;
    solver.assumptions.clear();
    for (int i = 0; i < s->assumptions.size(); i++) solver.assumptions.push(s->assumptions[i]);
    s->assumptions.clear();
    solver.conflict_budget = budget_from(solver.conflicts, s->conflict_limit);
    solver.decision_budget = budget_from(solver.decisions, s->decision_limit);
    s->conflict_limit = s->decision_limit = -1;
    solver.interrupt_requested = false;

    s->solving = true;
    lbool answer = solver.solve_(nullptr);
    s->solving = false;

    solver.conflict_budget = solver.decision_budget = -1;
    solver.interrupt_requested = false;
    s->hooks.interrupt.store(false);
    solver.assumptions.clear();
    return answer;
}

// The statistics table's rows for this solver: its engine's counters and
// its formula's size (the rows of layers it does not use read 0).
Statistics statistics_of(const Solver& solver) {
    Statistics st;
    st.engine = Statistics::countersOf(solver);
    st.formula = Statistics::formulaOf(solver);
    return st;
}

}  // namespace

extern "C" {

const char* kestrix_version(void) { return KESTRIX_VERSION_STRING; }

const char* kestrix_error_text(int code) {
    switch (code) {
    case KESTRIX_OK: return "no error";
    case KESTRIX_ERROR_HANDLE: return "the solver handle is NULL";
    case KESTRIX_ERROR_LITERAL: return "invalid literal";
    case KESTRIX_ERROR_STATE: return "not allowed in the solver's current state";
    case KESTRIX_ERROR_ARGUMENT: return "argument out of range";
    case KESTRIX_ERROR_MEMORY: return "out of memory";
    default: return "unknown error code";
    }
}

kestrix* kestrix_new(void) {
    try {
        kestrix* s = new kestrix;
        s->solver.verbosity = 0;
        s->solver.hooks = &s->hooks;
        return s;
    } catch (const OutOfMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

void kestrix_delete(kestrix* s) { delete s; }

int kestrix_add(kestrix* s, int lit) {
    if (int error = usable(s)) return error;
    if (lit != 0 && !valid_literal(lit)) return refuse(s, KESTRIX_ERROR_LITERAL);
    return guarded(s, [&] {
        begin_input(s);
        if (lit != 0) {
            reach(s->solver, variable_of(lit));
            s->clause.push(engine_literal(lit));
        } else {
            // addClause_ normalises its argument in place; the clause being
            // built is finished with either way.
            s->solver.addClause_(s->clause);
            s->clause.clear();
        }
        return KESTRIX_OK;
    });
}

int kestrix_add_clause(kestrix* s, const int* lits, size_t count) {
    if (int error = usable(s)) return error;
    if (s->clause.size() > 0) return refuse(s, KESTRIX_ERROR_STATE);
    if ((lits == nullptr && count > 0) || count > (size_t)INT_MAX) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    int largest = 0;
    for (size_t i = 0; i < count; i++) {
        if (!valid_literal(lits[i])) return refuse(s, KESTRIX_ERROR_LITERAL);
        if (variable_of(lits[i]) > largest) largest = variable_of(lits[i]);
    }
    return guarded(s, [&] {
        begin_input(s);
        reach(s->solver, largest);
        vec<Lit> clause;
        for (size_t i = 0; i < count; i++) clause.push(engine_literal(lits[i]));
        s->solver.addClause_(clause);
        return KESTRIX_OK;
    });
}

int kestrix_assume(kestrix* s, int lit) {
    if (int error = usable(s)) return error;
    if (!valid_literal(lit)) return refuse(s, KESTRIX_ERROR_LITERAL);
    return guarded(s, [&] {
        begin_input(s);
        reach(s->solver, variable_of(lit));
        s->assumptions.push(engine_literal(lit));
        return KESTRIX_OK;
    });
}

int kestrix_solve(kestrix* s) {
    if (int error = usable(s)) return error;
    if (s->clause.size() > 0) return refuse(s, KESTRIX_ERROR_STATE);
    return guarded(s, [&] {
        lbool answer = run_search(s);
        if (answer == value_true) {
            s->state = kestrix::satisfiable;
            return KESTRIX_SATISFIABLE;
        }
        if (answer == value_false) {
            s->state = kestrix::unsatisfiable;
            record_failed(s);
            return KESTRIX_UNSATISFIABLE;
        }
        s->state = kestrix::unknown;
        return KESTRIX_UNKNOWN;
    });
}

int kestrix_value(kestrix* s, int lit) {
    // Answers are literals, so a refusal answers 0 and leaves its code to
    // kestrix_last_error.
    if (usable(s) != KESTRIX_OK) return 0;
    if (!valid_literal(lit)) {
        refuse(s, KESTRIX_ERROR_LITERAL);
        return 0;
    }
    if (s->state != kestrix::satisfiable) {
        refuse(s, KESTRIX_ERROR_STATE);
        return 0;
    }
    int v = variable_of(lit);
    // A variable the formula never named is false; so is the unassigned
    // value that cannot occur in a complete model.
    bool var_true = v <= s->solver.model.size() && s->solver.model[v - 1] == value_true;
    return var_true == (lit > 0) ? lit : -lit;
}

int kestrix_model(kestrix* s, int* values, size_t count) {
    if (int error = usable(s)) return error;
    if ((values == nullptr && count > 0) || count > (size_t)KESTRIX_MAX_VARIABLE)
        return refuse(s, KESTRIX_ERROR_ARGUMENT);
    if (s->state != kestrix::satisfiable) return refuse(s, KESTRIX_ERROR_STATE);
    const vec<lbool>& model = s->solver.model;
    for (size_t i = 0; i < count; i++) {
        int v = (int)i + 1;
        values[i] = (int)i < model.size() && model[(int)i] == value_true ? v : -v;
    }
    return KESTRIX_OK;
}

int kestrix_failed(kestrix* s, int lit) {
    if (int error = usable(s)) return error;
    if (!valid_literal(lit)) return refuse(s, KESTRIX_ERROR_LITERAL);
    if (s->state != kestrix::unsatisfiable) return refuse(s, KESTRIX_ERROR_STATE);
    size_t code = (size_t)lit_index(engine_literal(lit));
    return code < s->failed.size() && s->failed[code] ? 1 : 0;
}

int kestrix_last_error(const kestrix* s) { return s == nullptr ? KESTRIX_ERROR_HANDLE : s->last_error; }

int kestrix_set_terminate(kestrix* s, void* data, int (*terminate)(void* data)) {
    if (int error = usable(s)) return error;
    s->hooks.terminate_data = data;
    s->hooks.terminate_callback = terminate;
    return KESTRIX_OK;
}

int kestrix_set_learn(kestrix* s, void* data, int max_length, void (*learn)(void* data, int* clause)) {
    if (int error = usable(s)) return error;
    if (max_length < 0) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    s->hooks.learn_data = data;
    s->hooks.learn_callback = learn;
    s->hooks.learn_max_length = max_length;
    return KESTRIX_OK;
}

int kestrix_limit_conflicts(kestrix* s, int64_t limit) {
    if (int error = usable(s)) return error;
    if (limit < -1) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    s->conflict_limit = limit;
    return KESTRIX_OK;
}

int kestrix_limit_decisions(kestrix* s, int64_t limit) {
    if (int error = usable(s)) return error;
    if (limit < -1) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    s->decision_limit = limit;
    return KESTRIX_OK;
}

int kestrix_interrupt(kestrix* s) {
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    s->hooks.interrupt.store(true);
    return KESTRIX_OK;
}

int kestrix_variables(kestrix* s) {
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    return s->solver.num_vars();
}

int kestrix_statistic(kestrix* s, const char* name, uint64_t* value) {
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    if (name == nullptr || value == nullptr) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    try {
        if (statistics_of(s->solver).find(name, *value)) return KESTRIX_OK;
    } catch (const std::bad_alloc&) {
        return refuse(s, KESTRIX_ERROR_MEMORY);
    }
    return refuse(s, KESTRIX_ERROR_ARGUMENT);
}

const char* kestrix_statistic_name(int i) {
    try {
        return Statistics::counterName(i);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // extern "C"
