// An incremental client through IPASIR, checked against truth: rounds of new
// clauses and assumptions on small random formulas, every answer compared
// with an exhaustive search, every model checked against the clauses and the
// assumptions, every failed set a subset of the assumptions that is itself
// unsatisfiable with the formula.  Learnt clauses handed to the learn
// callback are checked to follow from the formula.
#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <vector>

#include "capi/kestrix/ipasir.h"
#include "capi/kestrix/kestrix.h"
#include "tests/support/formulas.h"

namespace {

using kt::Clause;
using kt::Formula;

struct Learnt {
    int max_length = 0;
    std::vector<Clause> clauses;
};

void collect(void* data, int32_t* clause) {
    Learnt* l = static_cast<Learnt*>(data);
    Clause c;
    while (*clause != 0) c.push_back(*clause++);
    l->clauses.push_back(c);
}

// The formula implies the clause: no assignment satisfies the formula and
// falsifies every literal of the clause.
bool implied(const Formula& f, const Clause& c) {
    std::vector<int> negated;
    for (int l : c) negated.push_back(-l);
    return !kt::brute_force_sat(f, negated);
}

void add_clause(void* s, Formula& f, const Clause& c) {
    for (int l : c) ipasir_add(s, l);
    ipasir_add(s, 0);
    f.clauses.push_back(c);
}

// One solve under the given assumptions, its answer checked; answers it.
int checked_solve(void* s, const Formula& f, const std::vector<int>& assumed) {
    for (int l : assumed) ipasir_assume(s, l);
    int answer = ipasir_solve(s);
    bool expected = kt::brute_force_sat(f, assumed);
    EXPECT_EQ(answer, expected ? 10 : 20);
    if (answer == 10) {
        uint32_t assignment = 0;
        for (int v = 1; v <= f.vars; v++) {
            int value = ipasir_val(s, v);
            EXPECT_TRUE(value == v || value == -v);
            EXPECT_EQ(ipasir_val(s, -v), value);  // the true one of v and -v, either way
            if (value == v) assignment |= 1u << (v - 1);
        }
        EXPECT_TRUE(kt::satisfies(f, assignment));
        for (int l : assumed) EXPECT_EQ(ipasir_val(s, l), l);
    } else if (answer == 20) {
        std::vector<int> failed;
        for (int l : assumed)
            if (ipasir_failed(s, l) && std::find(failed.begin(), failed.end(), l) == failed.end())
                failed.push_back(l);
        EXPECT_FALSE(kt::brute_force_sat(f, failed));
    }
    return answer;
}

TEST(Ipasir, IncrementalRoundsMatchBruteForce) {
    int answers[21] = {};
    for (int seed = 1; seed <= 60; seed++) {
        kt::Rng rng(seed);
        Formula f;
        f.vars = 4 + (int)rng.below(9);  // up to 12 variables
        void* s = ipasir_init();
        Learnt learnt;
        learnt.max_length = 1 + (int)rng.below(4);
        ipasir_set_learn(s, &learnt, learnt.max_length, collect);
        for (int round = 0; round < 12; round++) {
            int new_clauses = (int)rng.below(2 + f.vars / 2);
            for (int i = 0; i < new_clauses; i++) {
                Clause c;
                int length = 1 + (int)rng.below(4);
                for (int k = 0; k < length; k++) c.push_back(rng.literal(f.vars));  // repeats allowed
                add_clause(s, f, c);
            }
            // Assumptions may repeat, contradict each other or the formula.
            std::vector<int> assumed;
            int count = (int)rng.below(5);
            for (int i = 0; i < count; i++) assumed.push_back(rng.literal(f.vars));
            answers[checked_solve(s, f, assumed)]++;
            // Assumptions last one solve: the same solver without them.
            answers[checked_solve(s, f, {})]++;
        }
        for (const Clause& c : learnt.clauses) {
            EXPECT_LE((int)c.size(), learnt.max_length);
            EXPECT_TRUE(implied(f, c));
        }
        ipasir_release(s);
    }
    // The rounds reach both answers many times.
    EXPECT_GT(answers[10], 100);
    EXPECT_GT(answers[20], 100);
}

// Variables exist once named; one the formula never named reads false.
TEST(Ipasir, VariablesComeIntoExistenceWhenUsed) {
    void* s = ipasir_init();
    ipasir_add(s, 7);
    ipasir_add(s, 0);
    ipasir_assume(s, -12);
    EXPECT_EQ(ipasir_solve(s), 10);
    EXPECT_EQ(ipasir_val(s, 7), 7);
    EXPECT_EQ(ipasir_val(s, 12), -12);
    EXPECT_EQ(ipasir_val(s, -3), -3);  // 3 is false, so -3 holds
    EXPECT_EQ(ipasir_val(s, 1000), -1000);  // beyond every named variable
    EXPECT_EQ(kestrix_variables(static_cast<kestrix*>(s)), 12);
    ipasir_release(s);
}

TEST(Ipasir, SignatureNamesTheVersion) {
    EXPECT_EQ(std::string(ipasir_signature()), std::string("kestrix ") + kestrix_version());
}

}  // namespace
