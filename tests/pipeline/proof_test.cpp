// Proofs of a sequence of calls in both formats, checked independently:
// calls that assume variables the simplifier removed bring their clauses
// back, and every line written stays valid; a formula made unsatisfiable by
// an assumption-free call ends the proof with the empty clause.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/pipeline.h"
#include "proof/checker.h"
#include "proof/proof.h"
#include "tests/support/formulas.h"

namespace {

using namespace Kestrix;

Kestrix::CheckFormula check_formula(const kt::Formula& f) {
    Kestrix::CheckFormula c;
    c.variables = f.vars;
    for (const kt::Clause& clause : f.clauses) {
        for (int l : clause) c.literals.push_back(l);
        c.literals.push_back(0);
        c.clauses++;
    }
    return c;
}

// Solves a random formula again and again, assuming variables that the
// first call's simplification (or the preprocessor in front, when the
// formula is loaded at once) removed; answers how many came back.
uint64_t solve_assuming_removed(Pipeline& p, const kt::Formula& f, kt::Rng& rng) {
    vec<Lit> ps;
    if (rng.below(2)) {
        p.loadFormula(f.vars, [&](auto add) {
            for (const kt::Clause& c : f.clauses) add(c.data(), (int)c.size());
        });
        EXPECT_NE(p.front(), nullptr);
    } else {
        while (p.num_vars() < f.vars) p.newVar();
        for (const kt::Clause& c : f.clauses) {
            ps.clear();
            for (int l : c) ps.push(kt::to_lit(l));
            p.addClause(ps);
        }
    }
    vec<Lit> none;
    if (p.solve(none) != value_true) return 0;
    for (int call = 0; call < 20; call++) {
        vec<Lit> assumptions;
        for (Var v = 0; v < p.num_vars() && assumptions.size() < 3; v++)
            if (p.removed(v) && rng.below(2)) assumptions.push(make_lit(v, rng.below(2) != 0));
        lbool answer = p.solve(assumptions);
        std::vector<int> assumed;
        for (int i = 0; i < assumptions.size(); i++) assumed.push_back(kt::to_dimacs(assumptions[i]));
        EXPECT_EQ(answer == value_true, kt::brute_force_sat(f, assumed));
    }
    return p.inprocessStats() != nullptr ? p.inprocessStats()->vars_restored : 0;
}

TEST(PipelineProofs, CallsThatBringVariablesBackStayValid) {
    uint64_t restored = 0;
    for (Proof::Format format : {Proof::Format::drat_text, Proof::Format::drat_binary, Proof::Format::lrat}) {
        for (uint64_t seed = 0; seed < 30; seed++) {
            kt::Rng rng(seed);
            kt::Formula f = kt::random_ksat(rng, 12, 30 + (int)rng.below(20), 3);
            std::string bytes;
            Proof proof([&](const char* b, size_t n) { bytes.append(b, n); return true; }, format);
            Pipeline p;
            ASSERT_TRUE(p.attachProof(&proof));
            restored += solve_assuming_removed(p, f, rng);
            ASSERT_TRUE(proof.flush());
            CheckResult r = format == Proof::Format::lrat ? check_lrat(check_formula(f), bytes, false)
                                                          : check_drat(check_formula(f), bytes, false);
            EXPECT_TRUE(r.valid) << "seed " << seed << ": " << r.reason;
        }
    }
    EXPECT_GT(restored, 30u);
}

TEST(PipelineProofs, UnsatisfiableAfterSeveralCallsEndsWithTheEmptyClause) {
    kt::Formula f = kt::pigeonhole(6, 5);
    std::string bytes;
    Proof proof([&](const char* b, size_t n) { bytes.append(b, n); return true; }, Proof::Format::drat_text);
    Pipeline p;
    ASSERT_TRUE(p.attachProof(&proof));
    kt::Formula given;
    given.vars = f.vars;
    vec<Lit> ps, assumptions;
    while (p.num_vars() < f.vars) p.newVar();
    // The clauses arrive over several calls, each solved under assumptions.
    for (size_t i = 0; i < f.clauses.size(); i++) {
        ps.clear();
        for (int l : f.clauses[i]) ps.push(kt::to_lit(l));
        p.addClause(ps);
        given.clauses.push_back(f.clauses[i]);
        if (i % 10 == 9) {
            assumptions.clear();
            assumptions.push(make_lit((Var)(i % f.vars)));
            p.solve(assumptions);
        }
    }
    vec<Lit> none;
    ASSERT_EQ(p.solve(none), value_false);
    ASSERT_TRUE(proof.flush());
    CheckResult r = check_drat(check_formula(given), bytes, true);
    EXPECT_TRUE(r.valid) << r.reason;
}

}  // namespace
