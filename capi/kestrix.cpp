// The C interface over Kestrix::Pipeline (kestrix/kestrix.h).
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
#include "pipeline/settings.h"

using namespace Kestrix;

namespace Kestrix {

// Turns the 0-based literals back into signed DIMACS numbers: variable 4 negated becomes -5. A
// clause longer than learn_max_length is skipped whole, not shortened. The buffer is a member
// reused for each clause, so the pointer the callback gets holds this clause only until the next
// one is exported.
void CallbackHooks::learnt(const vec<Lit>& clause, int lbd) {
    (void)lbd;
    if (learn_callback == nullptr || clause.size() > learn_max_length) return;
    exported.clear();
    for (int i = 0; i < clause.size(); i++) {
        int v = lit_var(clause[i]) + 1;
        exported.push_back(lit_is_negated(clause[i]) ? -v : v);
    }
    // The callback is given no length; this 0 is how it finds the end of the clause.
    exported.push_back(0);
    learn_callback(learn_data, exported.data());
}

bool CallbackHooks::terminate() { return terminate_callback != nullptr && terminate_callback(terminate_data) != 0; }

}  // namespace Kestrix

namespace {

// INT_MIN has no positive counterpart in an int, so it must be ruled out before the negation. The
// helpers below negate without checking and rely on this test having passed.
bool valid_literal(int lit) { return lit != 0 && lit != INT_MIN && (lit < 0 ? -lit : lit) <= KESTRIX_MAX_VARIABLE; }

int variable_of(int lit) { return lit < 0 ? -lit : lit; }

// For example, -3 becomes variable 2 with the negated sign.
Lit engine_literal(int lit) { return make_lit(variable_of(lit) - 1, lit < 0); }

// Stores the code for kestrix_last_error and hands it back, so a caller can refuse in one
// statement. A later successful call does not reset the stored code.
int refuse(kestrix* s, int code) {
    s->last_error = code;
    return code;
}

// The checks every changing call makes: a handle, usable, not inside one of
// its own callbacks.
int usable(kestrix* s) {
    // Without a handle there is nowhere to store the code, so it is returned without refuse.
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    if (s->broken) return refuse(s, KESTRIX_ERROR_MEMORY);
    if (s->solving) return refuse(s, KESTRIX_ERROR_STATE);
    return KESTRIX_OK;
}

// Runs a change to the solver; memory running out inside it leaves the
// handle unusable.
template <class Change>
int guarded(kestrix* s, Change change) {
    // The result of the change is passed through when nothing is thrown. Both handlers are empty
    // on purpose: they fall through to the shared code below, which marks the handle broken, and
    // from then on usable refuses it.
    try {
        return change();
    } catch (const OutOfMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    s->broken = true;
    // A throw out of the search skips the reset in run_search, so the flag is cleared here.
    s->solving = false;
    return refuse(s, KESTRIX_ERROR_MEMORY);
}

// Creates the variables up to and including the DIMACS variable v.
void reach(kestrix* s, int v) {
    while (s->pipeline.num_vars() < v) s->pipeline.newVar();
}

// Any add or assume starts a new round of input: the last answer, its model
// and its failed assumptions can no longer be read.
void begin_input(kestrix* s) { s->state = kestrix::input; }

// The array has two entries per variable, one for each sign, and assign clears the marks of an
// earlier answer. Its size is fixed at this moment; variables created later lie beyond its end,
// which kestrix_failed allows for.
void record_failed(kestrix* s) {
    const vec<Lit>& failed = s->pipeline.failed();
    s->failed.assign((size_t)s->pipeline.num_vars() * 2, 0);
    for (int i = 0; i < failed.size(); i++) s->failed[lit_index(failed[i])] = 1;
}

// While solving is set, usable refuses calls made from the learn and terminate callbacks, so they
// cannot change the solver in the middle of a search. The assumptions are dropped whatever the
// answer, as they hold for one solve only.
lbool run_search(kestrix* s) {
    s->solving = true;
    lbool answer = s->pipeline.solve(s->assumptions);
    s->solving = false;
    s->assumptions.clear();
    // A proof that can be read after every answer.
    if (s->proof != nullptr) s->proof->flush();
    return answer;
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

// The hooks live in the same heap object as the pipeline, so the pointer given to setHooks stays
// good as long as the handle does.
kestrix* kestrix_new(void) {
    try {
        kestrix* s = new kestrix;
        s->pipeline.setHooks(&s->hooks);
        return s;
    } catch (const OutOfMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

void kestrix_delete(kestrix* s) { delete s; }

}  // extern "C"

// The order matters. The proof is flushed while its file is still open, and the solver's pointer
// to it is cleared before it is destroyed, because the pipeline is a member and outlives this
// body. The file is closed last.
kestrix::~kestrix() {
    if (proof != nullptr) {
        proof->flush();
        solver.proof = nullptr;
        proof.reset();
    }
    if (proof_file != nullptr) fclose(proof_file);
}

extern "C" {

// A nonzero literal only extends the clause being built, though its variable is created at once;
// the engine sees the clause when the 0 arrives. Adding 1, -3, 0 creates variables up to 3 and
// then passes on one clause of two literals. A 0 with nothing before it passes on an empty clause.
int kestrix_add(kestrix* s, int lit) {
    if (int error = usable(s)) return error;
    if (lit != 0 && !valid_literal(lit)) return refuse(s, KESTRIX_ERROR_LITERAL);
    return guarded(s, [&] {
        begin_input(s);
        if (lit != 0) {
            reach(s, variable_of(lit));
            s->clause.push(engine_literal(lit));
        } else {
            // addClause normalises its argument in place; the clause being
            // built is finished with either way.
            s->pipeline.addClause(s->clause);
            s->clause.clear();
        }
        return KESTRIX_OK;
    });
}

int kestrix_add_clause(kestrix* s, const int* lits, size_t count) {
    if (int error = usable(s)) return error;
    // A clause half built through kestrix_add must be closed first; the two ways of adding are not
    // mixed within one clause.
    if (s->clause.size() > 0) return refuse(s, KESTRIX_ERROR_STATE);
    if ((lits == nullptr && count > 0) || count > (size_t)INT_MAX) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    // All literals are checked before anything changes, so one bad literal leaves the solver and
    // the last answer as they were. The same pass finds how far the variables must reach: 2, -7, 4
    // needs seven.
    int largest = 0;
    for (size_t i = 0; i < count; i++) {
        if (!valid_literal(lits[i])) return refuse(s, KESTRIX_ERROR_LITERAL);
        if (variable_of(lits[i]) > largest) largest = variable_of(lits[i]);
    }
    return guarded(s, [&] {
        begin_input(s);
        reach(s, largest);
        vec<Lit> clause;
        for (size_t i = 0; i < count; i++) clause.push(engine_literal(lits[i]));
        s->pipeline.addClause(clause);
        return KESTRIX_OK;
    });
}

// Assumptions pile up over calls, repeated ones included, until kestrix_solve or kestrix_propagate
// uses them up.
int kestrix_assume(kestrix* s, int lit) {
    if (int error = usable(s)) return error;
    if (!valid_literal(lit)) return refuse(s, KESTRIX_ERROR_LITERAL);
    return guarded(s, [&] {
        begin_input(s);
        reach(s, variable_of(lit));
        s->assumptions.push(engine_literal(lit));
        return KESTRIX_OK;
    });
}

// The state set here decides what can be read next: values and the model after satisfiable, failed
// assumptions after unsatisfiable, neither after unknown.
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
    const vec<lbool>& model = s->pipeline.model();
    bool var_true = v <= model.size() && model[v - 1] == value_true;
    // Answers whichever of lit and -lit is true. With variable 3 false, both 3 and -3 give -3;
    // with it true, both give 3.
    return var_true == (lit > 0) ? lit : -lit;
}

int kestrix_model(kestrix* s, int* values, size_t count) {
    if (int error = usable(s)) return error;
    // The upper bound on count also keeps the conversion of the index to int below in range.
    if ((values == nullptr && count > 0) || count > (size_t)KESTRIX_MAX_VARIABLE)
        return refuse(s, KESTRIX_ERROR_ARGUMENT);
    if (s->state != kestrix::satisfiable) return refuse(s, KESTRIX_ERROR_STATE);
    const vec<lbool>& model = s->pipeline.model();
    // count may exceed the model: with two variables, both true, and a count of 4, the values are
    // 1, 2, -3, -4.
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
    // kestrix_freeze and kestrix_phase can create variables without discarding the answer, so the
    // code may lie past the end of the array; such a literal did not fail.
    size_t code = (size_t)lit_index(engine_literal(lit));
    return code < s->failed.size() && s->failed[code] ? 1 : 0;
}

// Does not go through usable, so the reason can still be read from a broken handle.
int kestrix_last_error(const kestrix* s) { return s == nullptr ? KESTRIX_ERROR_HANDLE : s->last_error; }

// The callback stays in place over later solves until it is replaced; a null one removes it.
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

namespace {

// The counted limits of the next solve: -1 for none, and nothing below.
int limit_next_solve(kestrix* s, int64_t limit, void (Pipeline::*set)(int64_t)) {
    if (int error = usable(s)) return error;
    if (limit < -1) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    (s->pipeline.*set)(limit);
    return KESTRIX_OK;
}

}  // namespace

int kestrix_limit_conflicts(kestrix* s, int64_t limit) { return limit_next_solve(s, limit, &Pipeline::limitConflicts); }

int kestrix_limit_decisions(kestrix* s, int64_t limit) { return limit_next_solve(s, limit, &Pipeline::limitDecisions); }

int kestrix_limit_propagations(kestrix* s, int64_t limit) {
    return limit_next_solve(s, limit, &Pipeline::limitPropagations);
}

int kestrix_limit_time(kestrix* s, double seconds) {
    if (int error = usable(s)) return error;
    // Written as a negated comparison so that NaN is refused along with negative numbers. Unlike
    // the counted limits, -1 is not accepted here.
    if (!(seconds >= 0) || seconds > 1e9) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    s->pipeline.limitTime(seconds);
    return KESTRIX_OK;
}

// Skips the usable check, which would refuse the call during a solve, just when an interrupt is
// wanted.
int kestrix_interrupt(kestrix* s) {
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    s->pipeline.interrupt();
    return KESTRIX_OK;
}

int kestrix_variables(kestrix* s) {
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    return s->pipeline.num_vars();
}

// Needs only a handle, so counters can also be read from a callback while the search runs.
int kestrix_statistic(kestrix* s, const char* name, uint64_t* value) {
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    if (name == nullptr || value == nullptr) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    return s->pipeline.counter(name, *value) ? KESTRIX_OK : refuse(s, KESTRIX_ERROR_ARGUMENT);
}

const char* kestrix_statistic_name(int i) { return Pipeline::counterName(i); }

int kestrix_set_profile(kestrix* s, const char* name) {
    if (int error = usable(s)) return error;
    if (name == nullptr || !s->pipeline.setProfile(name)) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    return KESTRIX_OK;
}

int kestrix_set_option(kestrix* s, const char* name, double value) {
    if (int error = usable(s)) return error;
    if (name == nullptr || !setOption(s->pipeline, name, value)) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    return KESTRIX_OK;
}

int kestrix_get_option(kestrix* s, const char* name, double* value) {
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    if (name == nullptr || value == nullptr || !getOption(s->pipeline, name, *value))
        return refuse(s, KESTRIX_ERROR_ARGUMENT);
    return KESTRIX_OK;
}

const char* kestrix_option_name(int i) { return optionName(i); }

// The sign of lit is ignored. The variable is created if need be, but no new round of input
// begins, so the last answer stays readable.
int kestrix_freeze(kestrix* s, int lit) {
    if (int error = usable(s)) return error;
    if (!valid_literal(lit)) return refuse(s, KESTRIX_ERROR_LITERAL);
    return guarded(s, [&] {
        reach(s, variable_of(lit));
        s->pipeline.freeze(variable_of(lit) - 1);
        return KESTRIX_OK;
    });
}

int kestrix_melt(kestrix* s, int lit) {
    if (int error = usable(s)) return error;
    if (!valid_literal(lit)) return refuse(s, KESTRIX_ERROR_LITERAL);
    Var v = variable_of(lit) - 1;
    // Melting creates no variables. The range test comes first so that melt is not called for a
    // variable that does not exist.
    if (v >= s->pipeline.num_vars() || !s->pipeline.melt(v)) return refuse(s, KESTRIX_ERROR_STATE);
    return KESTRIX_OK;
}

int kestrix_frozen(kestrix* s, int lit) {
    if (s == nullptr) return KESTRIX_ERROR_HANDLE;
    if (!valid_literal(lit)) return refuse(s, KESTRIX_ERROR_LITERAL);
    Var v = variable_of(lit) - 1;
    return v < s->pipeline.num_vars() && s->pipeline.frozen(v) ? 1 : 0;
}

// Here the sign matters, as it is the phase being set. Like kestrix_freeze, this keeps the last
// answer.
int kestrix_phase(kestrix* s, int lit) {
    if (int error = usable(s)) return error;
    if (!valid_literal(lit)) return refuse(s, KESTRIX_ERROR_LITERAL);
    return guarded(s, [&] {
        reach(s, variable_of(lit));
        s->pipeline.setPhase(engine_literal(lit));
        return KESTRIX_OK;
    });
}

// Discards the last answer and uses up the assumptions as a solve does, but leaves no answer of
// its own, so the state stays at input. Returns 1 when propagation is consistent and 0 when it is
// not; the literals are kept for kestrix_implied.
int kestrix_propagate(kestrix* s) {
    if (int error = usable(s)) return error;
    if (s->clause.size() > 0) return refuse(s, KESTRIX_ERROR_STATE);
    return guarded(s, [&] {
        begin_input(s);
        bool consistent = s->pipeline.propagate(s->assumptions, s->implied);
        s->assumptions.clear();
        return consistent ? 1 : 0;
    });
}

// Writes at most capacity literals but returns the full number: with five implied and room for
// three, three are written and 5 is returned. A null array with capacity 0 therefore asks for the
// size. No closing 0 is written.
int kestrix_implied(kestrix* s, int* lits, size_t capacity) {
    if (int error = usable(s)) return error;
    if (lits == nullptr && capacity > 0) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    const vec<Lit>& implied = s->implied;
    for (int i = 0; i < implied.size() && (size_t)i < capacity; i++) {
        int v = lit_var(implied[i]) + 1;
        lits[i] = lit_is_negated(implied[i]) ? -v : v;
    }
    return implied.size();
}

int kestrix_trace_proof(kestrix* s, const char* path, int binary) {
    if (int error = usable(s)) return error;
    if (path == nullptr) return refuse(s, KESTRIX_ERROR_ARGUMENT);
    // A proof can be attached once, and only while the handle has no variables and no clause being
    // built.
    if (s->proof != nullptr || s->pipeline.num_vars() > 0 || s->clause.size() > 0)
        return refuse(s, KESTRIX_ERROR_STATE);
    return guarded(s, [&] {
        FILE* f = fopen(path, "wb");
        if (f == nullptr) return refuse(s, KESTRIX_ERROR_ARGUMENT);
        std::unique_ptr<Proof> proof(new Proof(f, binary ? Proof::Format::drat_binary : Proof::Format::drat_text));
        if (!s->pipeline.attachProof(proof.get())) {
            fclose(f);
            return refuse(s, KESTRIX_ERROR_STATE);
        }
        // Only after the pipeline has accepted the proof does the handle take over both it and the
        // file, which its destructor then releases.
        s->proof = std::move(proof);
        s->proof_file = f;
        // The cast makes this return an int like the refusals above, since all returns of a lambda
        // must deduce the same type.
        return (int)KESTRIX_OK;
    });
}

}  // extern "C"
