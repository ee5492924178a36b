// Inprocessing rounds during the search, checked against truth: with a
// schedule forced eager (a restart after every conflict, a round at every
// restart) on random formulas of several shapes, the answers agree with
// exhaustive search, every model satisfies the original formula, and every
// proof (binary DRAT, text DRAT, LRAT) is accepted by the in-repo checker;
// a crafted formula on which a round eliminates what the first pass could
// not; assumptions and frozen variables across incremental solves.
#include <gtest/gtest.h>

#include <functional>

#include "preprocess/inprocess.h"
#include "preprocess/options.h"
#include "preprocess/preprocessor.h"
#include "tests/preprocess/feed.h"
#include "tests/proof/proof_support.h"

using namespace Kestrix;

namespace {

// A round after every conflict whatever changed.
InprocessSettings eager() {
    InprocessSettings e;
    e.first = 1;
    e.growth = 1.0;
    e.unit_share = 0;
    e.binary_share = 0;
    return e;
}

// Equivalences, AND and if-then-else gates under random clauses of mixed
// length: gates and equivalences give elimination and substitution work,
// the random clauses conflicts.
kt::Formula random_structured(kt::Rng& rng, int min_vars, int spread) {
    kt::Formula f;
    f.vars = min_vars + (int)rng.below((uint32_t)spread);
    kt::add_gates(rng, f, (int)rng.below((uint32_t)f.vars / 5 + 1));
    // Near the 3-SAT threshold, so that the search has conflicts to learn from.
    for (int i = 0, n = (int)(3.3 * f.vars) + (int)rng.below((uint32_t)f.vars / 2 + 1); i < n; i++) {
        kt::Clause c;
        for (int k = 0, len = rng.below(16) == 0 ? 2 : 3; k < len; k++) c.push_back(rng.literal(f.vars));
        f.clauses.push_back(c);
    }
    return f;
}

struct Outcome {
    lbool answer = value_undef;
    bool model_ok = true;
    std::string proof;
    uint64_t rounds = 0;
    uint64_t eliminated = 0;
    uint64_t skipped = 0;
};

// The formula through (optionally) the preprocessor, then the engine with
// inprocessing rounds; a model is extended by the rounds and then by the
// preprocessor, and checked against f.
Outcome run(const kt::Formula& f, const Proof::Format* format, bool preprocess,
        const InprocessSettings& settings = eager()) {
    Outcome out;
    Proof proof(kt::append_to(out.proof), format != nullptr ? *format : Proof::Format::drat_text);
    Solver s;
    s.rfirst = 1;
    s.rinc = 1.0;
    if (format != nullptr) s.proof = &proof;
    Preprocessor pre(s.proof);
    if (preprocess) {
        kt::feed(pre, f);
        pre.run();
        pre.load(s);
        pre.releaseFormula();
    } else {
        kt::load(s, f);
    }
    {
        Inprocessor in(s, settings);
        in.attach();
        out.answer = kt::solve(s);
        in.detach();
        out.rounds = in.stats().rounds;
        out.skipped = in.stats().skipped;
        out.eliminated = in.stats().vars_eliminated;
        if (out.answer == value_true) {
            vec<lbool> model;
            s.model.copy_to(model);
            in.extend(model);
            if (preprocess) pre.extend(model);
            out.model_ok = kt::model_satisfies(model, f);
        }
    }
    EXPECT_TRUE(proof.flush());
    return out;
}

}  // namespace

// Every formula is solved with each proof format in turn, with and without
// the preprocessor in front, with and without the learnt binary clauses in
// the rounds; UNSAT proofs must derive the empty clause,
// proofs of satisfiable runs must be sound step by step.
TEST(Inprocess, RandomFormulasAgreeWithBruteForceAndProofsCheck) {
    kt::Rng rng(1212);
    int sat = 0, unsat = 0;
    uint64_t rounds = 0, eliminated = 0;
    for (int t = 0; t < 1200; t++) {
        kt::Formula f = t % 3 == 0 ? kt::random_small(rng) : random_structured(rng, 10, 7);
        const bool expected = kt::brute_force_sat(f);
        const Proof::Format format = kt::all_formats[t % 3];
        for (bool preprocess : {false, true}) {
            SCOPED_TRACE("formula " + std::to_string(t) + (preprocess ? ", preprocessed, " : ", ") +
                         kt::format_name(format));
            InprocessSettings settings = eager();
            settings.learnt_binaries = t % 2 == 1;
            settings.elim_bound_growth = t % 4 >= 2 ? 4.0 : 1.0;
            Outcome r = run(f, &format, preprocess, settings);
            ASSERT_EQ(r.answer == value_true, expected) << kt::dimacs_text(f);
            ASSERT_TRUE(r.model_ok) << kt::dimacs_text(f);
            CheckResult c = format == Proof::Format::lrat ? check_lrat(kt::to_check(f), r.proof, !expected)
                                                          : check_drat(kt::to_check(f), r.proof, !expected);
            ASSERT_TRUE(c.valid) << c.reason << "\n" << kt::dimacs_text(f) << r.proof;
            rounds += r.rounds;
            eliminated += r.eliminated;
        }
        (expected ? sat : unsat)++;
    }
    EXPECT_GT(sat, 200);
    EXPECT_GT(unsat, 200);
    // The schedule really ran rounds, and they really removed variables.
    EXPECT_GT(rounds, 250u);
    EXPECT_GT(eliminated, 500u);
}

// Too large for exhaustive search: the answer must be the engine's alone,
// models must check, and the proofs too, with many rounds per run.
TEST(Inprocess, LargerFormulasAgreeWithTheEngineAndProofsCheck) {
    kt::Rng rng(77);
    int unsat = 0;
    for (int t = 0; t < 40; t++) {
        kt::Formula f = random_structured(rng, 80, 80);
        const lbool reference = kt::solve_alone(f);
        const Proof::Format format = kt::all_formats[t % 3];
        SCOPED_TRACE("formula " + std::to_string(t) + ", " + kt::format_name(format));
        InprocessSettings settings = eager();
        settings.learnt_binaries = t % 4 < 2;
        Outcome r = run(f, &format, t % 2 == 0, settings);
        ASSERT_EQ(r.answer, reference);
        ASSERT_TRUE(r.model_ok);
        CheckResult c = format == Proof::Format::lrat
                            ? check_lrat(kt::to_check(f), r.proof, reference == value_false)
                            : check_drat(kt::to_check(f), r.proof, reference == value_false);
        ASSERT_TRUE(c.valid) << c.reason;
        unsat += reference == value_false;
    }
    EXPECT_GT(unsat, 5);
    EXPECT_LT(unsat, 35);
}

// Congruence closure and parity in the rounds (every round's preprocessor
// takes the options' values), on copied circuits and XOR constraints under
// random clauses: without a proof, where the clauses' ids carry nothing,
// and with each format.
TEST(Inprocess, CongruenceAndParityInRounds) {
    struct Restore {
        bool congruence = opt_pre_congruence.value, parity = opt_pre_parity.value;
        ~Restore() {
            opt_pre_congruence.value = congruence;
            opt_pre_parity.value = parity;
        }
    } restore;
    opt_pre_congruence.value = opt_pre_parity.value = true;
    kt::Rng rng(4711);
    for (int t = 0; t < 120; t++) {
        kt::Formula f;
        f.vars = 4 + (int)rng.below(4);
        kt::add_circuit_copies(rng, f, 4 + (int)rng.below(8));
        kt::add_xors(rng, f, 2 + (int)rng.below(10), 5);
        for (int i = 0, n = 2 * f.vars; i < n; i++)
            f.clauses.push_back({rng.literal(f.vars), rng.literal(f.vars), rng.literal(f.vars)});
        const lbool reference = kt::solve_alone(f);
        const Proof::Format format = kt::all_formats[t % 3];
        SCOPED_TRACE("formula " + std::to_string(t) + ", " + kt::format_name(format));
        Outcome plain = run(f, nullptr, t % 2 == 0);
        ASSERT_EQ(plain.answer, reference);
        ASSERT_TRUE(plain.model_ok);
        Outcome r = run(f, &format, t % 2 == 0);
        ASSERT_EQ(r.answer, reference);
        ASSERT_TRUE(r.model_ok);
        CheckResult c = format == Proof::Format::lrat
                            ? check_lrat(kt::to_check(f), r.proof, reference == value_false)
                            : check_drat(kt::to_check(f), r.proof, reference == value_false);
        ASSERT_TRUE(c.valid) << c.reason << "\n" << kt::dimacs_text(f) << r.proof;
    }
}

// The default thresholds keep the answers right; thresholds that no formula
// can reach skip every round that falls due.
TEST(Inprocess, RoundsThatAreNotWorthItAreSkipped) {
    kt::Rng rng(5);
    InprocessSettings settings;
    settings.first = 10;
    settings.growth = 1.0;
    InprocessSettings never = settings;
    never.unit_share = 2.0;
    never.binary_share = 1e9;
    uint64_t rounds = 0, skipped = 0;
    for (int t = 0; t < 20; t++) {
        kt::Formula f = random_structured(rng, 120, 40);
        const lbool reference = kt::solve_alone(f);
        Outcome r = run(f, nullptr, true, settings);
        ASSERT_EQ(r.answer, reference) << t;
        ASSERT_TRUE(r.model_ok) << t;
        rounds += r.rounds;
        Outcome n = run(f, nullptr, true, never);
        ASSERT_EQ(n.answer, reference) << t;
        ASSERT_EQ(n.rounds, 0u);
        skipped += n.skipped;
    }
    EXPECT_GT(rounds, 0u);
    EXPECT_GT(skipped, 0u);
}

// x occurs in one clause of each sign more than elimination allows at
// first, and every resolvent on x is a tautology (a and -a).  With growing
// limits the second round eliminates x, which shrinks the formula by all of
// them; with fixed limits no round does.  The other variables are frozen.
// The tries over the occurrence limit, which would take x at once, are off.
TEST(Inprocess, EliminationLimitsGrowRoundByRound) {
    struct Restore {
        int dense = opt_elim_dense_limit.value;
        ~Restore() { opt_elim_dense_limit.value = dense; }
    } restore;
    opt_elim_dense_limit.value = 0;
    for (double growth : {1.0, 2.0}) {
        SCOPED_TRACE(growth);
        Solver s;
        // One more occurrence on each side than the limit allows.
        const int n = opt_elim_occurrence_limit.value + 1;
        for (int i = 0; i < 2 + 2 * n; i++) s.newVar();
        const Var x = 0, a = 1;
        for (int i = 0; i < n; i++) {
            vec<Lit> pos, neg;
            pos.push(make_lit(x));
            pos.push(make_lit(a));
            pos.push(make_lit(2 + i));
            neg.push(make_lit(x, true));
            neg.push(make_lit(a, true));
            neg.push(make_lit(2 + n + i));
            ASSERT_TRUE(s.addClause_(pos));
            ASSERT_TRUE(s.addClause_(neg));
        }
        InprocessSettings settings = eager();
        settings.elim_bound_growth = growth;
        Inprocessor in(s, settings);
        for (Var v = 1; v < s.num_vars(); v++) in.freeze(v);
        ASSERT_TRUE(in.round());
        EXPECT_FALSE(in.eliminated(x));
        ASSERT_TRUE(in.round());
        EXPECT_EQ(in.eliminated(x), growth > 1.0);
        EXPECT_EQ(s.num_clauses(), growth > 1.0 ? 0 : 2 * n);
        ASSERT_EQ(kt::solve(s), value_true);
        vec<lbool> model;
        s.model.copy_to(model);
        in.extend(model);
        for (int i = 0; i < n; i++) {
            bool pos = model[x] == value_true || model[a] == value_true || model[2 + i] == value_true;
            bool neg = model[x] == value_false || model[a] == value_false || model[2 + n + i] == value_true;
            EXPECT_TRUE(pos && neg);
        }
    }
}

// x occurs in 20 clauses of each sign, too many for the first pass to
// eliminate it.  Every clause with x positive also holds u, and so does every
// clause of a pigeonhole formula (5 into 4): the search, deciding -u first,
// learns the unit u, which satisfies those clauses; the next round finds x
// pure and eliminates it.  Around them a satisfiable random 3-SAT pool that
// the other clauses draw on (each satisfied by the pool's planted model).
TEST(Inprocess, UnitsLearntDuringSearchLetARoundEliminateMore) {
    kt::Rng rng(99);
    std::vector<char> planted;
    kt::Formula f = kt::planted_ksat(rng, 40, 150, 3, &planted);
    auto pool = [&](bool agree) {
        int v = 1 + (int)rng.below(40);
        bool positive = agree ? planted[v - 1] != 0 : rng.below(2) != 0;
        return positive ? v : -v;
    };
    kt::Formula php = kt::pigeonhole(5, 4);
    const int base = f.vars;
    const int u = base + php.vars + 1, x = u + 1;
    for (kt::Clause c : php.clauses) {
        for (int& l : c) l += l > 0 ? base : -base;
        c.push_back(u);
        f.clauses.push_back(c);
    }
    f.vars = x;
    for (int i = 0; i < 20; i++) {
        f.clauses.push_back({x, u, pool(false), pool(false)});
        f.clauses.push_back({-x, pool(true), pool(false)});
        f.clauses.push_back({-u, pool(true), pool(false)});
    }
    for (Proof::Format format : kt::all_formats) {
        SCOPED_TRACE(kt::format_name(format));
        std::string text;
        Proof proof(kt::append_to(text), format);
        Solver s;
        s.proof = &proof;
        Preprocessor pre(&proof);
        kt::feed(pre, f);
        pre.run();
        ASSERT_FALSE(pre.eliminated(x - 1));
        ASSERT_EQ(pre.fixedValue(u - 1), value_undef);
        pre.load(s);
        pre.releaseFormula();

        Inprocessor in(s, eager());
        // Search, -u decided first, until u is a level-0 unit; then a round.
        struct StopWhenFixed : SearchHooks {
            const Solver* s;
            Var v;
            bool terminate() override { return s->var_value(v) != value_undef && s->level(v) == 0; }
        } stop;
        stop.s = &s;
        stop.v = u - 1;
        s.hooks = &stop;
        s.activity[u - 1] = 1e30;
        s.rebuildOrderHeap();
        ASSERT_EQ(kt::solve(s), value_undef);
        s.hooks = nullptr;
        s.interrupt_requested = false;
        ASSERT_EQ(s.var_value(u - 1), value_true);
        ASSERT_TRUE(in.round());
        EXPECT_TRUE(in.eliminated(x - 1));
        EXPECT_FALSE(s.decision_var[x - 1]);
        for (int i = 0; i < s.num_clauses(); i++) {
            const Clause& c = s.arena[s.clauses[i]];
            for (int k = 0; k < c.size(); k++) ASSERT_NE(lit_var(c[k]), x - 1);
        }
        for (int i = 0; i < s.num_learnts(); i++) {
            const Clause& c = s.arena[s.learnts[i]];
            for (int k = 0; k < c.size(); k++) ASSERT_FALSE(in.eliminated(lit_var(c[k])));
        }

        ASSERT_EQ(s.solve_(nullptr), value_true);
        vec<lbool> model;
        s.model.copy_to(model);
        in.extend(model);
        pre.extend(model);
        EXPECT_TRUE(kt::model_satisfies(model, f));
        ASSERT_TRUE(proof.flush());
        CheckResult c = format == Proof::Format::lrat ? check_lrat(kt::to_check(f), text, false)
                                                      : check_drat(kt::to_check(f), text, false);
        EXPECT_TRUE(c.valid) << c.reason;
    }
}

// Incremental solves under assumptions over a frozen set, with clauses over
// frozen variables added between solves: the assumptions and the frozen
// variables are never eliminated, and every answer matches exhaustive
// search of the formula so far under the assumptions.
TEST(Inprocess, AssumptionsAndFrozenVariablesAcrossSolves) {
    kt::Rng rng(4242);
    int sat = 0, unsat = 0;
    for (int t = 0; t < 200; t++) {
        SCOPED_TRACE(t);
        kt::Formula f = random_structured(rng, 8, 8);
        const int frozen = 1 + (int)rng.below(4);  // variables 1..frozen
        Solver s;
        s.rfirst = 1;
        s.rinc = 1.0;
        kt::load(s, f);
        Inprocessor in(s, eager());
        for (int v = 0; v < frozen; v++) in.freeze(v);
        in.attach();
        for (int solve = 0; solve < 4; solve++) {
            std::vector<int> assumed;
            s.assumptions.clear();
            for (int v = 1; v <= frozen; v++)
                if (rng.below(2)) {
                    int l = rng.below(2) ? v : -v;
                    assumed.push_back(l);
                    s.assumptions.push(kt::to_lit(l));
                }
            lbool answer = kt::solve(s);
            const bool expected = kt::brute_force_sat(f, assumed);
            ASSERT_EQ(answer == value_true, expected) << kt::dimacs_text(f);
            for (int v = 0; v < frozen; v++) ASSERT_FALSE(in.eliminated(v));
            if (answer == value_true) {
                vec<lbool> model;
                s.model.copy_to(model);
                in.extend(model);
                ASSERT_TRUE(kt::model_satisfies(model, f));
                for (int l : assumed) ASSERT_EQ(model[abs(l) - 1] == value_true, l > 0);
                sat++;
            } else {
                unsat++;
                if (!s.ok) break;  // unsatisfiable without assumptions: no later solve differs
            }
            // A clause over frozen variables joins the formula.
            kt::Clause c;
            vec<Lit> ps;
            for (int k = 0, n = 1 + (int)rng.below(2); k < n; k++) {
                int l = rng.below(2) ? 1 + (int)rng.below((uint32_t)frozen) : -(1 + (int)rng.below((uint32_t)frozen));
                c.push_back(l);
                ps.push(kt::to_lit(l));
            }
            f.clauses.push_back(c);
            s.addClause_(ps);
        }
        in.detach();
    }
    EXPECT_GT(sat, 60);
    EXPECT_GT(unsat, 100);
}
