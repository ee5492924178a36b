// Fuzz target: the C interface and IPASIR, as a model-based sequence test.
//
// An input is a sequence of calls on one handle over at most 10 variables:
// adding literals and whole clauses, assuming, solving, reading values, the
// model and failed assumptions, limits, interrupts, the terminate and learn
// callbacks, the variable count and statistics, and misuse of every kind
// (invalid literals, calls in the wrong state), which the C interface must
// refuse with its error code and without a change.  The first byte chooses
// the C interface or IPASIR; IPASIR has no error channel and ends the
// process on misuse, so there the sequence keeps to valid calls.
//
// Beside the handle the target keeps its own model of it (the clauses, the
// clause being built, the pending assumptions and limits, the last answer)
// and checks every answer against it: each solve against an exhaustive
// search, each model against the clauses and assumptions, the failed
// assumptions against the formula, each learnt clause as a consequence of
// the formula.
#include <limits.h>
#include <string.h>

#include <algorithm>

#include "capi/kestrix/ipasir.h"
#include "capi/kestrix/kestrix.h"
#include "fuzz/common.h"

namespace {

// Turns the fuzzer's bytes into calls on one solver handle and compares each result with a simple
// record of what the handle should hold. The entry point builds a Sequence, whose run() draws
// operations through one() and ends with a closing solve. An operation calls the handle first and
// updates the Model only once the call is accepted, because later expectations are computed from
// the Model alone. solve() is where the threads meet: it settles the verdict, then hands over to
// check_learnt, check_model and check_failed. The callbacks write into Terminate and Learn, which
// the Sequence owns beside the handle.
const int max_vars = 10;

// A countdown that the handle polls through a raw pointer. It carries on from one solve to the
// next until set_terminate resets it.
struct Terminate {
    int64_t polls_left = -1;  // -1: never asks to stop
    static int poll(void* data) {
        Terminate* t = static_cast<Terminate*>(data);
        if (t->polls_left < 0) return 0;
        // The count stays at 0 once spent, so a stop request is repeated at later polls. With
        // polls_left = 2, two polls answer 0 and the third and later ones answer 1.
        if (t->polls_left == 0) return 1;
        t->polls_left--;
        return 0;
    }
};

// Collects the exported clauses during a solve. They are copied without their closing 0, so that
// the checking can wait until the solve has returned.
struct Learn {
    int max_length = 0;
    std::vector<std::vector<int>> clauses;
    static void take(void* data, int* clause) {
        Learn* l = static_cast<Learn*>(data);
        std::vector<int> c;
        while (*clause != 0) c.push_back(*clause++);
        l->clauses.push_back(c);
    }
};

// The target's model of one handle.
struct Model {
    // Only finished clauses count as the formula. An empty one is kept too and makes every later
    // solve unsatisfiable.
    fuzz::Clauses clauses;
    std::vector<int> building;
    std::vector<int> assumed;
    // Decides which reads are valid: values need sat, failed assumptions need unsat. An accepted
    // literal, clause or assumption takes it back to input.
    enum { input, sat, unsat, unknown } state = input;
    // The largest variable number named, not how many were used: naming only 7 gives 7.
    // Assumptions count as well as clauses.
    int variables = 0;
    bool may_stop = false;  // a limit, an interrupt or the callback may end the next solve
    // Kept because a solve uses up its assumptions, while the model and the failed literals are
    // still checked against them afterwards.
    std::vector<int> last_assumed;

    void name(int lit) { variables = std::max(variables, abs(lit)); }
};

// Owns one handle: s_ for the C interface or handle_ for IPASIR, the other staying null. Helpers
// without a test of ipasir_, such as add_clause, limit and misuse, use s_ and may only be reached
// in C mode.
class Sequence {
public:
    Sequence(fuzz::Bytes& in, bool ipasir) : in_(in), ipasir_(ipasir) {
        if (ipasir_) {
            handle_ = ipasir_init();
        } else {
            s_ = kestrix_new();
            FUZZ_CHECK(s_ != nullptr, "kestrix_new failed");
        }
    }
    // The handle goes first: members are destroyed after this body, so terminate_ and learn_
    // outlive the handle that holds pointers to them.
    ~Sequence() {
        if (ipasir_)
            ipasir_release(handle_);
        else
            kestrix_delete(s_);
    }

    void run() {
        // The cap bounds the cost of a long input, since each solve also runs an exhaustive
        // search.
        for (int step = 0; step < 200 && !in_.empty(); step++) one();
        // End with a solve of everything added, so every input is checked.
        if (!m_.building.empty()) add(0);
        solve();
    }

private:
    fuzz::Bytes& in_;
    bool ipasir_;
    kestrix* s_ = nullptr;
    void* handle_ = nullptr;
    Model m_;
    Terminate terminate_;
    bool terminate_set_ = false;
    Learn learn_;
    bool learn_set_ = false;
    // This and interrupt_pending_ cover one accepted solve and are then cleared, whereas the
    // terminate callback stays installed.
    bool limit_set_ = false;
    bool interrupt_pending_ = false;

    int lit() {
        int v = 1 + (int)in_.below(max_vars);
        return in_.flag() ? -v : v;
    }
    int invalid_lit() {
        // INT_MIN is included because it has no positive counterpart in int, so taking its
        // absolute value would overflow.
        static const int bad[] = {INT_MIN, KESTRIX_MAX_VARIABLE + 1, -KESTRIX_MAX_VARIABLE - 1, INT_MAX};
        return bad[in_.below(4)];
    }

    // For the C interface only, as it reads the last error from s_. Callers leave m_ untouched
    // after a refusal, so a change the handle made anyway can show up in a later check.
    void expect_refused(int got, int code, const char* call) {
        FUZZ_CHECK(got == code, "%s answered %d, %d expected", call, got, code);
        FUZZ_CHECK(kestrix_last_error(s_) == code, "%s: last error %d, %d expected", call, kestrix_last_error(s_), code);
    }

    void add(int l) {
        if (ipasir_) {
            ipasir_add(handle_, l);
        } else {
            int r = kestrix_add(s_, l);
            FUZZ_CHECK(r == KESTRIX_OK, "kestrix_add(%d) answered %d", l, r);
        }
        // Even a single literal of an unfinished clause ends the validity of the last answer.
        m_.state = Model::input;
        if (l == 0) {
            // A 0 with nothing being built records an empty clause.
            m_.clauses.push_back(m_.building);
            m_.building.clear();
        } else {
            m_.building.push_back(l);
            m_.name(l);
        }
    }

    void add_clause() {
        std::vector<int> c(in_.below(6));
        for (int& l : c) l = lit();
        int kind = (int)in_.below(8);
        // The length is passed separately here, so a 0 inside the array is an invalid literal and
        // not a terminator.
        if (kind == 0 && !c.empty()) c[in_.below((uint32_t)c.size())] = 0;
        if (kind == 1 && !c.empty()) c[in_.below((uint32_t)c.size())] = invalid_lit();
        int r = kestrix_add_clause(s_, c.data(), c.size());
        // The order of these two tests is the expected precedence: with a clause still open, a bad
        // literal must also be answered with the state error.
        if (!m_.building.empty()) return expect_refused(r, KESTRIX_ERROR_STATE, "kestrix_add_clause");
        if ((kind == 0 || kind == 1) && !c.empty()) return expect_refused(r, KESTRIX_ERROR_LITERAL, "kestrix_add_clause");
        FUZZ_CHECK(r == KESTRIX_OK, "kestrix_add_clause answered %d", r);
        m_.state = Model::input;
        // Variables are named only after acceptance, as a refused clause must not raise the
        // variable count.
        for (int l : c) m_.name(l);
        m_.clauses.push_back(c);
    }

    // Allowed while a clause is open, which it leaves as it is. Duplicates and opposite literals
    // are passed on as drawn.
    void assume(int l) {
        if (ipasir_) {
            ipasir_assume(handle_, l);
        } else {
            int r = kestrix_assume(s_, l);
            FUZZ_CHECK(r == KESTRIX_OK, "kestrix_assume(%d) answered %d", l, r);
        }
        m_.state = Model::input;
        m_.assumed.push_back(l);
        m_.name(l);
    }

    int value(int l) { return ipasir_ ? ipasir_val(handle_, l) : kestrix_value(s_, l); }
    int failed(int l) { return ipasir_ ? ipasir_failed(handle_, l) : kestrix_failed(s_, l); }

    void solve() {
        // Clauses from an earlier solve may have been exported under a larger length limit and
        // would fail the check against the present one.
        learn_.clauses.clear();
        // The KESTRIX_ constants are used for both interfaces below, so they have to equal the
        // IPASIR answer codes.
        int r = ipasir_ ? ipasir_solve(handle_) : kestrix_solve(s_);
        // A refused solve uses nothing up: assumptions, limits and a pending interrupt remain for
        // the next one.
        if (!ipasir_ && !m_.building.empty()) return expect_refused(r, KESTRIX_ERROR_STATE, "kestrix_solve");
        // Reading polls_left after the solve is sound, because poll never takes it from 0 down to
        // -1.
        const bool may_stop = limit_set_ || interrupt_pending_ || (terminate_set_ && terminate_.polls_left >= 0);
        // With max_vars at 10 there are at most 1024 assignments to try.
        const bool truth = fuzz::brute_force(m_.clauses, m_.assumed);
        // Being stoppable only permits UNKNOWN. A solve that answers in spite of a limit must
        // still be right.
        if (r == KESTRIX_UNKNOWN) {
            FUZZ_CHECK(may_stop, "UNKNOWN with nothing that could stop the solve");
            m_.state = Model::unknown;
        } else {
            FUZZ_CHECK(r == KESTRIX_SATISFIABLE || r == KESTRIX_UNSATISFIABLE, "solve answered %d", r);
            FUZZ_CHECK((r == KESTRIX_SATISFIABLE) == truth, "solve answered %d, the truth is %s, %zu assumptions", r,
                       truth ? "SAT" : "UNSAT", m_.assumed.size());
            m_.state = r == KESTRIX_SATISFIABLE ? Model::sat : Model::unsat;
        }
        // Also done after UNKNOWN, since clauses may have been exported before the stop.
        for (const auto& c : learn_.clauses) check_learnt(c);
        // Must come before the clear and before the checks below, which read last_assumed.
        m_.last_assumed = m_.assumed;
        m_.assumed.clear();
        limit_set_ = interrupt_pending_ = false;
        if (m_.state == Model::sat) check_model();
        if (m_.state == Model::unsat) check_failed();
    }

    void check_learnt(const std::vector<int>& c) {
        FUZZ_CHECK((int)c.size() <= learn_.max_length, "learnt clause of %zu literals exported, limit %d", c.size(),
                   learn_.max_length);
        std::vector<int> negation;
        for (int l : c) {
            FUZZ_CHECK(l != 0 && abs(l) <= m_.variables, "learnt literal %d", l);
            negation.push_back(-l);
        }
        // A clause follows when the formula with all its literals negated is unsatisfiable. From
        // (1 2) and (-1 2), the clause (2) passes because adding -2 leaves no solution. The
        // assumptions are left out on purpose: a clause that held only under them would be wrong
        // for later solves.
        FUZZ_CHECK(!fuzz::brute_force(m_.clauses, negation), "an exported learnt clause does not follow from the formula");
    }

    void check_model() {
        std::vector<bool> v((size_t)max_vars + 1, false);
        for (int x = 1; x <= max_vars; x++) {
            int got = value(x);
            FUZZ_CHECK(got == x || got == -x, "value(%d) = %d", x, got);
            v[(size_t)x] = got == x;
            // Both signs must return the same literal: if variable 3 is false, value(3) and
            // value(-3) are both -3.
            FUZZ_CHECK(value(-x) == got, "value(-%d) = %d, value(%d) = %d", x, value(-x), x, got);
            if (x > m_.variables) FUZZ_CHECK(got == -x, "variable %d never named but true", x);
        }
        FUZZ_CHECK(fuzz::satisfies(m_.clauses, v), "the model does not satisfy the clauses");
        for (int a : m_.last_assumed) FUZZ_CHECK(v[(size_t)abs(a)] == (a > 0), "assumption %d false in the model", a);
    }

    // Gathers the literals reported as failed and requires that they alone contradict the formula.
    // After assuming 3 and -3 on an empty formula both must be reported, as either one by itself
    // is satisfiable. If the formula is unsatisfiable without assumptions, an empty set passes.
    void check_failed() {
        std::vector<int> core;
        for (int x = 1; x <= max_vars; x++)
            for (int l : {x, -x}) {
                int f = failed(l);
                FUZZ_CHECK(f == 0 || f == 1, "failed(%d) = %d", l, f);
                if (f == 0) continue;
                bool assumed = false;
                // The sign has to match: having assumed 4 does not allow -4 to be reported.
                for (int a : m_.last_assumed) assumed = assumed || a == l;
                FUZZ_CHECK(assumed, "failed(%d) but %d was not assumed", l, l);
                core.push_back(l);
            }
        FUZZ_CHECK(!fuzz::brute_force(m_.clauses, core), "the failed assumptions are satisfiable with the formula");
    }

    // Calls that are valid in every state and change nothing checkable.
    void set_terminate() {
        bool on = in_.below(4) != 0;
        // A callback installed with -1 never asks to stop, so UNKNOWN remains an error under it.
        terminate_.polls_left = on && in_.flag() ? (int64_t)in_.below(20) : -1;
        terminate_set_ = on;
        if (ipasir_) {
            ipasir_set_terminate(handle_, on ? &terminate_ : nullptr, on ? Terminate::poll : nullptr);
        } else {
            int r = kestrix_set_terminate(s_, on ? &terminate_ : nullptr, on ? Terminate::poll : nullptr);
            FUZZ_CHECK(r == KESTRIX_OK, "kestrix_set_terminate answered %d", r);
        }
    }

    void set_learn() {
        bool on = in_.below(4) != 0;
        int max_length = (int)in_.below(7);
        if (ipasir_) {
            ipasir_set_learn(handle_, on ? &learn_ : nullptr, max_length, on ? Learn::take : nullptr);
        } else {
            int r = kestrix_set_learn(s_, on ? &learn_ : nullptr, max_length, on ? Learn::take : nullptr);
            FUZZ_CHECK(r == KESTRIX_OK, "kestrix_set_learn answered %d", r);
            // Made after the valid call, so the refused length must leave the setting just
            // accepted in force.
            expect_refused(kestrix_set_learn(s_, &learn_, -1 - (int)in_.below(3), Learn::take), KESTRIX_ERROR_ARGUMENT,
                           "kestrix_set_learn with a negative length");
        }
        learn_.max_length = max_length;
        learn_set_ = on;
    }

    void limit() {
        int64_t n = (int64_t)in_.below(8) - 2;  // -2 .. 5
        bool conflicts = in_.flag();
        int r = conflicts ? kestrix_limit_conflicts(s_, n) : kestrix_limit_decisions(s_, n);
        if (n < -1) return expect_refused(r, KESTRIX_ERROR_ARGUMENT, "kestrix_limit_*");
        FUZZ_CHECK(r == KESTRIX_OK, "kestrix_limit_* answered %d", r);
        // A value of -1 is accepted but does not clear the flag, since a limit of the other kind
        // may still be set. The flag then merely tolerates an UNKNOWN.
        if (n >= 0) limit_set_ = true;
    }

    // Reads in the wrong state, and invalid literals: refused, no change.
    void misuse() {
        switch (in_.below(6)) {
        case 0:
            expect_refused(kestrix_add(s_, invalid_lit()), KESTRIX_ERROR_LITERAL, "kestrix_add(invalid)");
            break;
        case 1: {
            // Unlike in kestrix_add, where it closes the clause, 0 is not a valid assumption.
            int bad = in_.flag() ? 0 : invalid_lit();
            expect_refused(kestrix_assume(s_, bad), KESTRIX_ERROR_LITERAL, "kestrix_assume(invalid)");
            break;
        }
        case 2:
            if (m_.state != Model::sat) {
                // The return value carries no error code here, so 0 together with the last error
                // marks the refusal.
                FUZZ_CHECK(kestrix_value(s_, lit()) == 0, "kestrix_value without a model answered a literal");
                FUZZ_CHECK(kestrix_last_error(s_) == KESTRIX_ERROR_STATE, "kestrix_value: last error %d",
                           kestrix_last_error(s_));
            } else {
                FUZZ_CHECK(kestrix_value(s_, 0) == 0 && kestrix_last_error(s_) == KESTRIX_ERROR_LITERAL,
                           "kestrix_value(0) not refused");
            }
            break;
        case 3:
            if (m_.state != Model::unsat)
                expect_refused(kestrix_failed(s_, lit()), KESTRIX_ERROR_STATE, "kestrix_failed without UNSAT");
            else
                expect_refused(kestrix_failed(s_, invalid_lit()), KESTRIX_ERROR_LITERAL, "kestrix_failed(invalid)");
            break;
        case 4: {
            int values[max_vars + 2];
            // Draws 0 to 12, which just fits the array and can go past the named variables, where
            // both ways of reading must still agree.
            size_t count = in_.below(max_vars + 3);
            int r = kestrix_model(s_, values, count);
            if (m_.state != Model::sat) return expect_refused(r, KESTRIX_ERROR_STATE, "kestrix_model without a model");
            FUZZ_CHECK(r == KESTRIX_OK, "kestrix_model answered %d", r);
            for (size_t i = 0; i < count; i++)
                FUZZ_CHECK(values[i] == kestrix_value(s_, (int)i + 1), "kestrix_model and kestrix_value differ on %zu",
                           i + 1);
            expect_refused(kestrix_model(s_, nullptr, 1), KESTRIX_ERROR_ARGUMENT, "kestrix_model(NULL, 1)");
            break;
        }
        default: {
            FUZZ_CHECK(kestrix_variables(s_) == m_.variables, "kestrix_variables = %d, %d named",
                       kestrix_variables(s_), m_.variables);
            uint64_t value = 0;
            // The list of names ends at the first null.
            for (int i = 0; const char* name = kestrix_statistic_name(i); i++)
                FUZZ_CHECK(kestrix_statistic(s_, name, &value) == KESTRIX_OK, "statistic %s refused", name);
            FUZZ_CHECK(kestrix_statistic(s_, "variables", &value) == KESTRIX_OK && value == (uint64_t)m_.variables,
                       "statistic variables = %llu", (unsigned long long)value);
            expect_refused(kestrix_statistic(s_, "no such statistic", &value), KESTRIX_ERROR_ARGUMENT,
                           "kestrix_statistic(unknown)");
            break;
        }
        }
    }

    // Draws one of 16 operations, repeated case labels giving the common ones more weight. Where
    // an operation exists only in the C interface, IPASIR adds or assumes something instead.
    void one() {
        const int op = (int)in_.below(16);
        switch (op) {
        case 0: case 1: case 2: case 3:
            add(in_.below(3) == 0 ? 0 : lit());
            break;
        case 4:
            if (ipasir_) add(0); else add_clause();
            break;
        case 5: case 6:
            assume(lit());
            break;
        case 7: case 8:
            // IPASIR refuses to solve with an unfinished clause by ending
            // the process: finish it first.
            if (ipasir_ && !m_.building.empty()) add(0);
            // In C mode an open clause is left open, so that the refusal is exercised too.
            solve();
            break;
        case 9:
            set_terminate();
            break;
        case 10:
            set_learn();
            break;
        case 11:
            if (ipasir_) assume(lit()); else limit();
            break;
        case 12:
            if (ipasir_) {
                add(lit());
            } else {
                kestrix_interrupt(s_);
                // The interrupt arrives between solves, so the next accepted solve is the one
                // allowed to stop.
                interrupt_pending_ = true;
            }
            break;
        case 13:
            // Reading again after the checks of the solve: the answer stands
            // until the next add or assume.
            if (m_.state == Model::sat) check_model();
            if (m_.state == Model::unsat) check_failed();
            break;
        default:
            if (ipasir_) add(lit()); else misuse();
            break;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Bytes in(data, size);
    // One value in four selects IPASIR. The temporary Sequence below is destroyed at the end of
    // its statement, so each input releases its handle before returning.
    const bool ipasir = in.below(4) == 0;
    Sequence(in, ipasir).run();
    return 0;
}
