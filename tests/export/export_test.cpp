// DIMACS export of the solver's current problem: the exact text for the
// boundary cases, and a round trip in which the exported formula, solved
// again, keeps the answer of the original.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "solver/solver.h"
#include "tests/support/formulas.h"

using namespace Kestrix;

namespace {

std::string exported(Solver& s, const vec<Lit>& assumptions) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    s.toDimacs(f, assumptions);
    fclose(f);
    std::string text(buf, len);
    free(buf);
    return text;
}

// Literals written as in DIMACS, from 1.
Lit lit(int l) { return make_lit(abs(l) - 1, l < 0); }

void add(Solver& s, std::initializer_list<int> clause) {
    vec<Lit> ps;
    for (int l : clause) ps.push(lit(l));
    s.addClause_(ps);
}

// Stores a problem clause as given, without the sorting and level-0
// normalisation of addClause_, so that literal order and false literals
// reach the export unchanged.
void store(Solver& s, std::initializer_list<int> clause) {
    vec<Lit> ps;
    for (int l : clause) ps.push(lit(l));
    ClauseRef cr = s.arena.alloc_clause(ps, false);
    s.clauses.push(cr);
    s.attachClause(cr);
}

vec<Lit>& lits(vec<Lit>& v, std::initializer_list<int> ls) {
    for (int l : ls) v.push(lit(l));
    return v;
}

void make_vars(Solver& s, int n) {
    for (int i = 0; i < n; i++) s.newVar(true, true);
}

TEST(Export, UnsatisfiableProblemIsTwoContradictoryUnits) {
    Solver s;
    make_vars(s, 4);
    add(s, {1, 2, 3});
    add(s, {4});
    add(s, {-4});
    ASSERT_FALSE(s.ok);
    vec<Lit> a;
    EXPECT_EQ(exported(s, lits(a, {2, -3})), "p cnf 1 2\n1 0\n-1 0\n");
}

TEST(Export, NothingLeftIsAnEmptyFormula) {
    Solver none;
    vec<Lit> a;
    EXPECT_EQ(exported(none, a), "p cnf 0 0\n");

    // Variables that occur in no clause get no number; an assumption that
    // names no variable has no place in a formula and is left out.
    Solver s;
    make_vars(s, 5);
    a.push(no_lit);
    EXPECT_EQ(exported(s, a), "p cnf 0 0\n");
}

TEST(Export, VariablesAreNumberedByFirstAppearance) {
    Solver s;
    make_vars(s, 8);
    store(s, {3, 5});
    store(s, {-5, 1});
    vec<Lit> a;
    EXPECT_EQ(exported(s, lits(a, {-8})), "p cnf 4 3\n-4 0\n1 2 0\n-2 3 0\n");
}

// Level-0 values set after the clauses were stored (not propagated, so the
// clauses are still there): satisfied clauses vanish, false literals are
// dropped, a clause with only false literals is the line "0"; assumptions
// are written whatever their value and share the numbering of the clauses.
TEST(Export, CurrentAssignmentSimplifiesTheClauses) {
    Solver s;
    make_vars(s, 9);
    store(s, {2, 1, 3});    // 1 true: left out
    store(s, {4, -1, 5});   // -1 false: "4 5"
    store(s, {-1, -6});     // all false: "0"
    store(s, {5, -7, 8});
    s.uncheckedEnqueue(lit(1));
    s.uncheckedEnqueue(lit(6));
    s.uncheckedEnqueue(lit(-9));
    vec<Lit> a;
    EXPECT_EQ(exported(s, lits(a, {-1, 7, 9, 2})),
              "p cnf 7 7\n"
              "-5 0\n3 0\n6 0\n7 0\n"
              "1 2 0\n"
              "0\n"
              "2 -3 4 0\n");
}

TEST(Export, ClauseWriterSharesItsNumbering) {
    Solver s;
    make_vars(s, 6);
    store(s, {4, -6});
    store(s, {-2, 6, 3});
    store(s, {5, 1});
    s.uncheckedEnqueue(lit(-3));
    s.uncheckedEnqueue(lit(1));
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    vec<Var> map;
    Var next = 0;
    for (int i = 0; i < s.clauses.size(); i++) s.toDimacs(f, s.arena[s.clauses[i]], map, next);
    fclose(f);
    EXPECT_EQ(std::string(buf, len), "1 -2 0\n-3 2 0\n");
    free(buf);
    EXPECT_EQ(next, 3);
    ASSERT_EQ(map.size(), 6);
    EXPECT_EQ(map[3], 0);
    EXPECT_EQ(map[5], 1);
    EXPECT_EQ(map[1], 2);
    EXPECT_EQ(map[2], -1);
    EXPECT_EQ(map[0], -1);
}

TEST(Export, NamedFileAndClosingMessage) {
    Solver s;
    make_vars(s, 3);
    add(s, {1, -2});
    add(s, {2, 3});
    vec<Lit> a;
    lits(a, {-3});
    char tmpl[] = "/tmp/kestrix-export-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);

    ::testing::internal::CaptureStdout();
    s.toDimacs(tmpl, a);
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    std::string text = exported(s, a);
    EXPECT_EQ(text, "p cnf 3 3\n-3 0\n1 -2 0\n2 3 0\n");
    FILE* f = fopen(tmpl, "r");
    ASSERT_NE(f, nullptr);
    char buf[256];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), text);

    s.verbosity = 1;
    ::testing::internal::CaptureStdout();
    s.toDimacs(tmpl, a);
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Wrote 3 clauses with 3 variables.\n");
    unlink(tmpl);

    EXPECT_EXIT(s.toDimacs("/nonexistent-dir/f.cnf", a), ::testing::ExitedWithCode(1),
                "could not open file /nonexistent-dir/f.cnf\n");
}

// ---- round trip

using kt::Formula;

Formula parse(const std::string& text) {
    Formula f{0, {}};
    std::istringstream in(text);
    std::string p, cnf;
    long count;
    in >> p >> cnf >> f.vars >> count;
    std::vector<int> c;
    for (int l; in >> l;) {
        if (l == 0) {
            f.clauses.push_back(c);
            c.clear();
        } else {
            c.push_back(l);
        }
    }
    EXPECT_EQ((long)f.clauses.size(), count);
    return f;
}

// Loads f into a fresh solver, simplifies, and answers; `text` receives
// the export taken after simplification.
lbool solve(const Formula& f, std::string* text) {
    Solver s;
    make_vars(s, f.vars);
    for (auto& c : f.clauses) {
        vec<Lit> ps;
        for (int l : c) ps.push(lit(l));
        s.addClause_(ps);
    }
    bool ok = s.simplify();
    if (text != nullptr) {
        vec<Lit> none;
        *text = exported(s, none);
    }
    return ok ? s.solve_(nullptr) : value_false;
}

TEST(Export, RoundTripKeepsTheAnswer) {
    std::mt19937 rng(2024);
    int answers[2] = {0, 0};
    for (int t = 0; t < 1500; t++) {
        Formula f{1 + (int)(rng() % 12), {}};
        int m = (int)(rng() % (4 * f.vars + 2));
        for (int i = 0; i < m; i++) {
            // Short clauses are frequent, so that units fix and satisfy a
            // good part of the formula before it is written.
            int len = 1 + (int)(rng() % 4);
            std::vector<int> c;
            for (int k = 0; k < len; k++) c.push_back((1 + (int)(rng() % f.vars)) * (rng() & 1 ? 1 : -1));
            f.clauses.push_back(c);
        }
        std::string text;
        lbool first = solve(f, &text);
        bool expect = kt::brute_force_sat(f);
        ASSERT_EQ(first == value_true, expect) << t;
        Formula g = parse(text);
        ASSERT_LE(g.vars, f.vars) << text;
        for (auto& c : g.clauses)
            for (int l : c) ASSERT_TRUE(l != 0 && abs(l) <= g.vars) << text;
        ASSERT_EQ(kt::brute_force_sat(g), expect) << t << "\n" << text;
        ASSERT_EQ(solve(g, nullptr) == value_true, expect) << t << "\n" << text;
        answers[expect]++;
    }
    EXPECT_GT(answers[0], 100);
    EXPECT_GT(answers[1], 100);
}

}  // namespace
