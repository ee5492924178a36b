// A model-based random tester of the incremental interfaces: random
// sequences of adding clauses, assumptions, freezing and melting, phase
// hints, budgets, interrupts, propagation and solves, driven through the C
// interface or IPASIR with simplification and inprocessing forced to run
// often (a round at every call, rounds within calls after a handful of
// conflicts).  The model is the list of clauses added; every answer is
// compared with an exhaustive search, every model checked against every
// clause and assumption, every failed set checked to be a subset of the
// assumptions that the formula refutes, every implied literal checked to
// follow, and the DRAT proof of the whole sequence checked after every
// answer (an UNSAT answer without assumptions must end it with the empty
// clause).
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capi/kestrix/ipasir.h"
#include "capi/kestrix/kestrix.h"
#include "proof/checker.h"
#include "tests/support/formulas.h"

namespace {

using kt::Clause;
using kt::Formula;
using kt::Rng;

struct Mode {
    bool ipasir = false;
    bool proof = false;
    bool threads = false;
};

// Stops the search after a given number of polls.
struct Countdown {
    int polls = -1;  // -1: never
};

int countdown(void* data) {
    Countdown* c = static_cast<Countdown*>(data);
    if (c->polls < 0) return 0;
    return c->polls-- == 0;
}

class Sequence {
public:
    Sequence(uint64_t seed, const Mode& run, const std::string& proof_path)
        : rng_(seed), run_(run), proof_path_(proof_path) {
        s_ = run.ipasir ? static_cast<kestrix*>(ipasir_init()) : kestrix_new();
        if (run.proof) {
            binary_ = rng_.below(2) != 0;
            EXPECT_EQ(kestrix_trace_proof(s_, proof_path.c_str(), binary_), KESTRIX_OK);
        }
        // Simplification as often as it can happen.
        EXPECT_EQ(kestrix_set_option(s_, "simplify-growth", 1.0), KESTRIX_OK);
        EXPECT_EQ(kestrix_set_option(s_, "inprocess-interval", 1 + rng_.below(30)), KESTRIX_OK);
        // Every other sequence with congruence closure and parity in the
        // simplification (options of every later preprocessor).
        EXPECT_EQ(kestrix_set_option(s_, "pre-congruence", (double)(seed % 2)), KESTRIX_OK);
        EXPECT_EQ(kestrix_set_option(s_, "pre-parity", (double)(seed % 2)), KESTRIX_OK);
        if (run.threads) {
            EXPECT_EQ(kestrix_set_option(s_, "threads", 2), KESTRIX_OK);
        }
        kestrix_set_terminate(s_, &countdown_, countdown);
        f_.vars = 0;
    }
    // What the simplifier did: counters summed over the sequences.
    void count(uint64_t& rounds, uint64_t& restored) {
        uint64_t x = 0;
        kestrix_statistic(s_, "simplify_rounds", &x);
        rounds += x;
        kestrix_statistic(s_, "restored_variables", &x);
        restored += x;
    }

    ~Sequence() {
        if (run_.ipasir)
            ipasir_release(s_);
        else
            kestrix_delete(s_);
    }

    void step() {
        switch (rng_.below(10)) {
        case 0: case 1: case 2: case 3: addClause(); break;
        case 4: freezeOrMelt(); break;
        case 5: kestrix_phase(s_, rng_.literal(vars())); break;
        case 6: propagate(); break;
        default: solve(); break;
        }
    }

private:
    int vars() {
        // The variables grow up to 12 as the sequence goes on.
        if (f_.vars < 12 && (f_.vars == 0 || rng_.below(6) == 0)) f_.vars++;
        return f_.vars;
    }

    void addClause() {
        Clause c;
        int length = 1 + (int)rng_.below(4);
        if (rng_.below(40) == 0) length = 0;
        for (int i = 0; i < length; i++) c.push_back(rng_.literal(vars()));
        for (int l : c) add(l);
        add(0);
        f_.clauses.push_back(c);
    }

    void add(int lit) {
        if (run_.ipasir)
            ipasir_add(s_, lit);
        else
            EXPECT_EQ(kestrix_add(s_, lit), KESTRIX_OK);
    }

    void assume(int lit) {
        if (run_.ipasir)
            ipasir_assume(s_, lit);
        else
            EXPECT_EQ(kestrix_assume(s_, lit), KESTRIX_OK);
    }

    void freezeOrMelt() {
        int v = 1 + (int)rng_.below((uint32_t)vars());
        if ((int)freezes_.size() <= v) freezes_.resize((size_t)v + 1, 0);
        if (rng_.below(2) == 0) {
            EXPECT_EQ(kestrix_freeze(s_, v), KESTRIX_OK);
            freezes_[v]++;
        } else if (freezes_[v] > 0) {
            EXPECT_EQ(kestrix_melt(s_, -v), KESTRIX_OK);
            freezes_[v]--;
        } else {
            EXPECT_EQ(kestrix_melt(s_, v), KESTRIX_ERROR_STATE);
        }
        EXPECT_EQ(kestrix_frozen(s_, v), freezes_[v] > 0 ? 1 : 0);
    }

    std::vector<int> assumptions() {
        std::vector<int> a;
        int n = (int)rng_.below(4);
        for (int i = 0; i < n; i++) a.push_back(rng_.literal(vars()));
        return a;
    }

    void propagate() {
        std::vector<int> a = assumptions();
        for (int l : a) kestrix_assume(s_, l);
        int consistent = kestrix_propagate(s_);
        ASSERT_GE(consistent, 0);
        std::vector<int> implied((size_t)kestrix_implied(s_, nullptr, 0));
        kestrix_implied(s_, implied.data(), implied.size());
        if (!consistent) {
            EXPECT_FALSE(kt::brute_force_sat(f_, a)) << "a conflict where the assumptions are consistent";
            return;
        }
        for (int l : implied) {
            std::vector<int> with = a;
            with.push_back(-l);
            EXPECT_FALSE(kt::brute_force_sat(f_, with)) << "propagation implied " << l << " wrongly";
        }
    }

    void setBudget() {
        switch (rng_.below(8)) {
        case 0: kestrix_limit_conflicts(s_, rng_.below(20)); break;
        case 1: kestrix_limit_decisions(s_, rng_.below(20)); break;
        case 2: kestrix_limit_propagations(s_, rng_.below(100)); break;
        case 3: kestrix_limit_time(s_, 1e-6); break;
        case 4: kestrix_interrupt(s_); break;
        case 5: countdown_.polls = (int)rng_.below(30); break;
        default: break;
        }
    }

    void solve() {
        std::vector<int> a = assumptions();
        setBudget();
        for (int l : a) assume(l);
        int answer = run_.ipasir ? ipasir_solve(s_) : kestrix_solve(s_);
        countdown_.polls = -1;
        bool expected = kt::brute_force_sat(f_, a);
        if (answer == KESTRIX_UNKNOWN) {
            checkProof(false);
            return;
        }
        ASSERT_EQ(answer, expected ? KESTRIX_SATISFIABLE : KESTRIX_UNSATISFIABLE) << "after " << f_.clauses.size()
                                                                                  << " clauses";
        if (answer == KESTRIX_SATISFIABLE) {
            uint32_t assignment = 0;
            for (int v = 1; v <= f_.vars; v++) {
                int value = run_.ipasir ? ipasir_val(s_, v) : kestrix_value(s_, v);
                if (value == v) assignment |= 1u << (v - 1);
            }
            EXPECT_TRUE(kt::satisfies(f_, assignment)) << "the model falsifies a clause";
            for (int l : a) EXPECT_EQ(kestrix_value(s_, l), l) << "the model falsifies an assumption";
        } else {
            std::vector<int> failed;
            for (int l : a)
                if ((run_.ipasir ? ipasir_failed(s_, l) : kestrix_failed(s_, l)) == 1) failed.push_back(l);
            EXPECT_FALSE(kt::brute_force_sat(f_, failed)) << "the failed assumptions are satisfiable";
            if (!failed.empty()) checkProof(true, failed);
        }
        checkProof(answer == KESTRIX_UNSATISFIABLE && !kt::brute_force_sat(f_, {}));
    }

    // The proof so far against the clauses so far; with `units`, the failed
    // assumptions of the last answer: added to the formula as unit clauses,
    // they make the empty clause follow at the end of the proof.
    void checkProof(bool refuted, const std::vector<int>& units = {}) {
        if (!run_.proof) return;
        std::ifstream in(proof_path_, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string proof = bytes.str();
        Kestrix::CheckFormula formula;
        formula.variables = f_.vars;
        auto add = [&](const Clause& c) {
            for (int l : c) formula.literals.push_back(l);
            formula.literals.push_back(0);
            formula.clauses++;
        };
        for (const Clause& c : f_.clauses) add(c);
        for (int l : units) add({l});
        if (!units.empty()) proof += binary_ ? std::string("a\0", 2) : std::string("0\n");
        Kestrix::CheckResult r = Kestrix::check_drat(formula, proof, refuted);
        EXPECT_TRUE(r.valid) << r.reason << (units.empty() ? "" : " (with the failed assumptions)");
    }

    Rng rng_;
    Mode run_;
    std::string proof_path_;
    kestrix* s_;
    Formula f_;
    std::vector<int> freezes_;
    Countdown countdown_;
    bool binary_ = false;
};

void run_sequences(const Mode& run, uint64_t first_seed, int count) {
    char dir[] = "/tmp/kestrix-calls-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string proof = std::string(dir) + "/proof";
    struct Cleanup {
        std::string file, dir;
        ~Cleanup() {
            unlink(file.c_str());
            rmdir(dir.c_str());
        }
    } cleanup{proof, dir};
    uint64_t rounds = 0, restored = 0;
    for (int k = 0; k < count; k++) {
        Sequence seq(first_seed + (uint64_t)k, run, proof);
        for (int i = 0; i < 60 && !::testing::Test::HasFailure(); i++) seq.step();
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "sequence with seed " << first_seed + (uint64_t)k;
            return;
        }
        seq.count(rounds, restored);
    }
    // The sequences exercised what they are for.
    EXPECT_GT(rounds, (uint64_t)count);
    EXPECT_GT(restored, (uint64_t)count / 4);
    printf("%llu simplification rounds, %llu variables given back\n", (unsigned long long)rounds,
           (unsigned long long)restored);
}

TEST(RandomCalls, CInterface) { run_sequences(Mode{}, 1000, 300); }

TEST(RandomCalls, Ipasir) { run_sequences(Mode{true, false, false}, 2000, 200); }

TEST(RandomCalls, WithProof) { run_sequences(Mode{false, true, false}, 3000, 200); }

TEST(RandomCalls, WithThreads) { run_sequences(Mode{false, false, true}, 4000, 60); }

}  // namespace
