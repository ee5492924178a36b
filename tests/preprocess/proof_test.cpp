// Proofs through the preprocessor and the engine: on random formulas of
// several shapes every UNSAT answer comes with a proof the checker accepts in
// all three formats, and every proof of a satisfiable run is sound step by
// step (each resolvent, strengthened and rewritten clause follows, each
// deleted clause was present).
#include <gtest/gtest.h>

#include "preprocess/preprocessor.h"
#include "tests/preprocess/feed.h"
#include "tests/proof/proof_support.h"

using namespace Kestrix;

namespace {

kt::Formula random_structured(kt::Rng& rng) {
    kt::Formula f;
    f.vars = 3 + rng.below(12);
    // Equivalence chains, AND and if-then-else gates, and random clauses of
    // mixed length.
    kt::add_gates(rng, f, (int)rng.below((uint32_t)f.vars));
    for (int i = 0, n = (int)rng.below(4 * (uint32_t)f.vars); i < n; i++) {
        static const int lengths[] = {0, 1, 2, 2, 3, 3, 3, 4, 5};
        int len = lengths[rng.below(9)];
        if (len == 0 && rng.below(10) != 0) len = 3;
        kt::Clause c;
        for (int k = 0; k < len; k++) c.push_back(rng.literal(f.vars));
        f.clauses.push_back(c);
    }
    return f;
}

struct Outcome {
    lbool answer;
    std::string proof;
    bool model_ok;
};

// Copied circuits and XOR constraints, for congruence closure and parity.
kt::Formula random_circuits_and_xors(kt::Rng& rng) {
    kt::Formula f;
    f.vars = 2 + rng.below(4);
    std::pair<int, int> outs = kt::add_circuit_copies(rng, f, 1 + (int)rng.below(4));
    if (rng.below(3) != 0) f.clauses.insert(f.clauses.end(), {{outs.first, outs.second}, {-outs.first, -outs.second}});
    kt::add_xors(rng, f, (int)rng.below(6), 4);
    for (int i = 0, n = (int)rng.below(3); i < n; i++) f.clauses.push_back({rng.literal(f.vars), rng.literal(f.vars)});
    return f;
}

// Structure: congruence closure and parity, variable addition (which an
// LRAT proof leaves out), elimination from the queue with XOR gates, or
// elimination tried over the occurrence limit.
enum class Structure { none, gates, products, xor_gates, dense };

Outcome run(const kt::Formula& f, Proof::Format format, bool tiny_budgets, Structure structure = Structure::none) {
    Outcome out{value_undef, "", true};
    {
        Proof proof(kt::append_to(out.proof), format);
        Preprocessor pre(&proof);
        pre.use_congruence = pre.use_parity = structure == Structure::gates;
        pre.use_addition = structure == Structure::products;
        if (pre.use_addition) pre.elim_growth = 0;  // the small products of these formulas qualify
        if (structure == Structure::dense) {
            pre.elim_occurrence_limit = 1;  // nearly every try is one over the limit
            pre.elim_dense_limit = 100;
        }
        if (structure == Structure::xor_gates) {
            pre.elim_queue = true;
            pre.elim_xor_size = 6;
        }
        if (tiny_budgets) {
            pre.min_budget = 5;
            pre.effort = 0.01;
        }
        kt::feed(pre, f);
        pre.run();
        Solver s;
        s.proof = &proof;
        pre.load(s);
        out.answer = kt::solve(s);
        if (out.answer == value_true) {
            vec<lbool> model;
            s.model.copy_to(model);
            pre.extend(model);
            out.model_ok = kt::model_satisfies(model, f);
        }
        EXPECT_TRUE(proof.flush());
    }
    return out;
}

}  // namespace

// Runs `count` formulas of `shape` through the preprocessor and the search in
// every proof format: each answer right, each model checked, each proof
// checked.  Both answers must show up at least `each` times.
static void check_proofs(kt::Formula (*shape)(kt::Rng&), uint64_t seed, int count, int each, Structure structure) {
    kt::Rng rng(seed);
    int unsat = 0, sat = 0;
    for (int t = 0; t < count; t++) {
        kt::Formula f = shape(rng);
        bool expected = kt::brute_force_sat(f);
        for (Proof::Format format : kt::all_formats) {
            Outcome out = run(f, format, t % 5 == 4, structure);
            ASSERT_EQ(out.answer == value_true, expected) << "formula " << t;
            ASSERT_TRUE(out.model_ok) << "formula " << t;
            CheckResult r = format == Proof::Format::lrat ? check_lrat(kt::to_check(f), out.proof, !expected)
                                                          : check_drat(kt::to_check(f), out.proof, !expected);
            ASSERT_TRUE(r.valid) << "formula " << t << ", " << kt::format_name(format) << ": " << r.reason << "\n"
                                 << kt::dimacs_text(f) << out.proof;
        }
        (expected ? sat : unsat)++;
    }
    EXPECT_GT(sat, each);
    EXPECT_GT(unsat, each);
}

TEST(PreprocessProof, EveryAnswerComesWithACheckedProof) { check_proofs(random_structured, 31337, 3000, 700, Structure::none); }

TEST(PreprocessProof, CongruenceAndParityProofsCheck) {
    check_proofs(random_circuits_and_xors, 2718, 2000, 400, Structure::gates);
}

// The same formulas without parity reasoning: elimination from the queue
// takes the XOR constraints apart as gates.
TEST(PreprocessProof, XorGateEliminationProofsCheck) {
    check_proofs(random_circuits_and_xors, 1618, 1000, 200, Structure::xor_gates);
}

TEST(PreprocessProof, EliminationOverTheOccurrenceLimitProofsCheck) {
    check_proofs(random_circuits_and_xors, 1414, 1000, 200, Structure::dense);
}

TEST(PreprocessProof, VariableAdditionProofsCheck) { check_proofs(kt::random_products, 1618, 2000, 400, Structure::products); }

// Formulas too large for exhaustive search, where the engine has to search
// after preprocessing: the answer must agree with the engine alone, and the
// proof must check.
TEST(PreprocessProof, LargerFormulasAgreeWithTheEngineAndCheck) {
    kt::Rng rng(8);
    int unsat = 0;
    for (int t = 0; t < 60; t++) {
        kt::Formula f = kt::random_ksat(rng, 40 + (int)rng.below(30), 0, 3);
        double ratio = 0.8 + 0.1 * (double)rng.below(8);
        // A circuit of AND gates and equivalences under random 3-clauses
        // near the threshold.
        for (int v = 4; v <= f.vars; v += 3) {
            int a = rng.literal(v - 1), b = rng.literal(v - 1);
            f.clauses.push_back({-v, a});
            f.clauses.push_back({-v, b});
            f.clauses.push_back({v, -a, -b});
            if (v + 1 > f.vars) continue;
            f.clauses.push_back({-(v + 1), v});
            f.clauses.push_back({v + 1, -v});
        }
        kt::Formula extra = kt::random_ksat(rng, f.vars, (int)(ratio * f.vars), 3);
        f.clauses.insert(f.clauses.end(), extra.clauses.begin(), extra.clauses.end());
        Solver plain;
        kt::load(plain, f);
        lbool expected = kt::solve(plain);
        for (Proof::Format format : kt::all_formats) {
            Outcome out = run(f, format, false);
            ASSERT_EQ(out.answer, expected) << "formula " << t;
            ASSERT_TRUE(out.model_ok) << "formula " << t;
            bool is_unsat = expected == value_false;
            CheckResult r = format == Proof::Format::lrat ? check_lrat(kt::to_check(f), out.proof, is_unsat)
                                                          : check_drat(kt::to_check(f), out.proof, is_unsat);
            ASSERT_TRUE(r.valid) << "formula " << t << ", " << kt::format_name(format) << ": " << r.reason;
        }
        unsat += expected == value_false;
    }
    EXPECT_GT(unsat, 10);
    EXPECT_LT(unsat, 50);
}
