#include <gtest/gtest.h>
#include <random>
#include "solver/solver.h"
using namespace Kestrix;

static bool brute(int n, const std::vector<std::vector<int>>& cls) {
    for (uint32_t m = 0; m < (1u << n); m++) {
        bool all = true;
        for (auto& c : cls) {
            bool sat = false;
            for (int l : c) { int v = abs(l) - 1; bool val = (m >> v) & 1; if ((l > 0) == val) { sat = true; break; } }
            if (!sat) { all = false; break; }
        }
        if (all) return true;
    }
    return false;
}

TEST(Truth, Smoke) {
    std::mt19937 rng(1);
    for (int t = 0; t < 3000; t++) {
        int n = 1 + rng() % 12;
        int m = rng() % (5 * n + 1);
        std::vector<std::vector<int>> cls;
        for (int i = 0; i < m; i++) {
            int len = rng() % 6;
            std::vector<int> c;
            for (int k = 0; k < len; k++) { int v = 1 + rng() % n; c.push_back(rng() % 2 ? v : -v); }
            cls.push_back(c);
        }
        Solver s;
        for (int i = 0; i < n; i++) s.newVar(true, true);
        for (auto& c : cls) { vec<Lit> ps; for (int l : c) ps.push(make_lit(abs(l) - 1, l < 0)); s.addClause_(ps); }
        lbool r = s.simplify() ? s.solve_(nullptr) : value_false;
        bool expect = brute(n, cls);
        ASSERT_EQ(r == value_true, expect) << t;
        if (r == value_true)
            for (auto& c : cls) { bool sat = false; for (int l : c) if ((s.model[abs(l)-1] == value_true) == (l > 0)) sat = true; ASSERT_TRUE(sat); }
    }
}
