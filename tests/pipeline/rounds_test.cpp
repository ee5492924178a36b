// Simplification rounds across calls: a sequence that extends its formula
// call by call, the way a model checker adds time frames, names the newest
// frame's variables once, and those come back from the simplifier then.  A
// later round must be free to remove them again, or the formula the search
// sees keeps every frame's variables and grows call by call, where a fresh
// simplification of the same formula would have removed them.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/pipeline.h"

namespace {

using namespace Kestrix;

// A chain of frames: frame t's state is the previous one XOR an input XOR
// another, and call t asks for state t through an activation literal.
struct Frames {
    std::vector<std::vector<Lit>> clauses;
    int vars = 1;  // variable 0 is the initial state, false
    Var state = 0;

    Frames() { clauses.push_back({make_lit(0, true)}); }

    void addXor(Var x, Var a, Var b) {
        const bool signs[4][3] = {{true, false, false}, {true, true, true}, {false, true, false}, {false, false, true}};
        for (const auto& s : signs) clauses.push_back({make_lit(x, s[0]), make_lit(a, s[1]), make_lit(b, s[2])});
    }
    // The activation literal of the new frame.
    Lit next() {
        Var in = vars++, other = vars++, mid = vars++, to = vars++, bad = vars++;
        addXor(mid, state, in);
        addXor(to, mid, other);
        clauses.push_back({make_lit(bad, true), make_lit(to, false)});
        state = to;
        return make_lit(bad, false);
    }
};

void feed(Pipeline& p, const Frames& f, size_t& fed) {
    while (p.num_vars() < f.vars) p.newVar();
    for (; fed < f.clauses.size(); fed++) {
        vec<Lit> c;
        for (Lit l : f.clauses[fed]) c.push(l);
        p.addClause(c);
    }
}

int removed(const Pipeline& p) {
    int n = 0;
    for (Var v = 0; v < p.num_vars(); v++) n += p.removed(v);
    return n;
}

TEST(PipelineRounds, VariablesGivenBackAreRemovedAgainOnceInner) {
    Pipeline p;
    p.settings.grown = 1.0;  // a round at every call
    Frames f;
    size_t fed = 0;
    vec<Lit> assumptions;
    for (int t = 1; t <= 16; t++) {
        assumptions.clear();
        assumptions.push(f.next());
        feed(p, f, fed);
        ASSERT_EQ(p.solve(assumptions), value_true) << "frame " << t;
        EXPECT_EQ(p.model()[lit_var(assumptions[0])], value_true);
    }
    ASSERT_GT(p.inprocessStats()->vars_restored, 16u) << "the frames did not name removed variables";

    Pipeline fresh;
    size_t all = 0;
    feed(fresh, f, all);
    ASSERT_EQ(fresh.solve(assumptions), value_true);
    EXPECT_GE(removed(p) * 4, removed(fresh) * 3)
        << "removed " << removed(p) << " of " << p.num_vars() << " variables; a fresh round " << removed(fresh);
}

}  // namespace
