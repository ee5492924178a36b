// Shared pieces of the entry point tests: a fixture that loads the built
// library with dlopen and finds talvoKestrix by name, as the host does, and
// talks to it through the stand-in host; random formulas; and the engine's
// own answer for comparison.
#ifndef KESTRIX_TESTS_BINDING_HOST_FIXTURE_H
#define KESTRIX_TESTS_BINDING_HOST_FIXTURE_H

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "host/standin.h"
#include "solver/solver.h"
#include "tests/support/formulas.h"

typedef std::vector<std::vector<int64_t>> Formula;

// The formula in the host's syntax, e.g. "[[1, -2], [2]]".
inline std::string formula_text(const Formula& f) {
    std::string s = "[";
    for (size_t i = 0; i < f.size(); i++) {
        if (i > 0) s += ", ";
        s += "[";
        for (size_t j = 0; j < f[i].size(); j++) {
            if (j > 0) s += ", ";
            s += std::to_string(f[i][j]);
        }
        s += "]";
    }
    return s + "]";
}

// A float in the host's syntax that reads back as the same double.
inline std::string float_text(double x) {
    char buffer[40];
    snprintf(buffer, sizeof buffer, "%.17g", x);
    std::string s = buffer;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Random clauses over variables 1..n with lengths 0..max_length.
inline Formula random_formula(kt::Rng& rng, int n, int clauses, int max_length) {
    Formula f(clauses);
    for (auto& c : f) {
        int length = n == 0 ? 0 : (int)rng.below((uint32_t)max_length + 1);
        for (int k = 0; k < length; k++) c.push_back(rng.literal(n));
    }
    return f;
}

inline Formula from_test_formula(const kt::Formula& t) {
    Formula f;
    for (const kt::Clause& c : t.clauses) f.emplace_back(c.begin(), c.end());
    return f;
}

// Random clauses of exactly three literals over distinct variables.
inline Formula random_3sat(kt::Rng& rng, int n, int clauses) { return from_test_formula(kt::random_ksat(rng, n, clauses, 3)); }

inline bool satisfies(const Formula& f, const std::vector<bool>& assignment) {
    for (const auto& c : f) {
        bool sat = false;
        for (int64_t l : c) sat = sat || assignment[(size_t)(l > 0 ? l : -l) - 1] == (l > 0);
        if (!sat) return false;
    }
    return true;
}

// Exhaustive check of a formula whose literals all name variables 1..n.
inline bool brute_force_satisfiable(const Formula& f, int n) {
    kt::Formula t;
    t.vars = n;
    for (const auto& c : f) t.clauses.emplace_back(c.begin(), c.end());
    return kt::brute_force_sat(t);
}

// What the host would show for the engine's own answer, driving a Solver
// directly with the default settings changed by `setup`.
inline std::string engine_answer(const Formula& f, int n, bool want_model,
                                 const std::function<void(Kestrix::Solver&)>& setup = nullptr) {
    using namespace Kestrix;
    Solver s;
    if (setup) setup(s);
    for (int v = 0; v < n; v++) s.newVar(true, true);
    for (const auto& c : f) {
        vec<Lit> lits;
        for (int64_t l : c) lits.push(make_lit((Var)((l > 0 ? l : -l) - 1), l < 0));
        s.addClause_(lits);
    }
    lbool r = s.simplify() ? s.solve_(nullptr) : value_false;
    if (r == value_false) return want_model ? "NULL" : "false";
    if (r != value_true) return "FAIL";
    if (!want_model) return "true";
    std::string out = "[";
    for (int v = 0; v < n; v++) out += std::string(v > 0 ? ", " : "") + (s.model[v] == value_true ? "true" : "false");
    return out + "]";
}

inline uint16_t x87_control_word() {
    uint16_t c;
    __asm__ volatile("fnstcw %0" : "=m"(c));
    return c;
}

inline void set_x87_control_word(uint16_t c) { __asm__ volatile("fldcw %0" : : "m"(c)); }

class HostFixture : public ::testing::Test {
protected:
    void* library = nullptr;
    Standin::ExternalFunction entry = nullptr;
    TalvoKernelVector kv = nullptr;

    void SetUp() override {
        library = dlopen(KESTRIX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        entry = (Standin::ExternalFunction)dlsym(library, "talvoKestrix");
        ASSERT_NE(entry, nullptr) << "talvoKestrix is not exported under its plain name";
        kv = Standin::new_kernel();
    }

    void TearDown() override {
        if (kv != nullptr) Standin::delete_kernel(kv);
        if (library != nullptr) dlclose(library);
    }

    HostValue value(const std::string& text) {
        std::string problem;
        HostValue v = Standin::parse(kv, text, &problem);
        if (v == nullptr) ADD_FAILURE() << "cannot read " << text << ": " << problem;
        return v;
    }

    // The argument sequence; an empty text leaves that argument (and the
    // ones after it) out.
    HostValue arguments(const std::vector<std::string>& texts) {
        std::vector<HostValue> args;
        for (const auto& t : texts) {
            if (t.empty()) break;
            args.push_back(value(t));
        }
        return Standin::expseq(kv, args);
    }

    Standin::Outcome call(const std::vector<std::string>& texts) {
        return Standin::call(kv, entry, arguments(texts));
    }

    // The answer as the host shows it, or <raised> / <interrupted> when the
    // call did not return.
    std::string answer(const std::vector<std::string>& texts) {
        Standin::Outcome o = call(texts);
        if (o.how == Standin::Outcome::raised) return "<raised>";
        if (o.how == Standin::Outcome::interrupted) return "<interrupted>";
        return Standin::show(o.value);
    }

    std::string answer(const Formula& f, int64_t n, bool want_model, const std::string& parameters = "") {
        return answer({formula_text(f), std::to_string(n), want_model ? "true" : "false", parameters});
    }
};

#endif
