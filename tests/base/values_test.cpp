// Literal codes, three-valued truth values and the record layouts that the
// clause arena and the watch lists depend on.
#include <gtest/gtest.h>

#include "base/arena.h"
#include "base/sort.h"
#include "base/types.h"
#include "base/vec.h"
#include "solver/solver.h"

using namespace Kestrix;

// Watch lists, the arena and the trail move these records as raw bytes and
// size them by these widths.
static_assert(sizeof(Lit) == 4, "a literal is one 32-bit code");
static_assert(sizeof(lbool) == 1, "a truth value is one byte");
static_assert(sizeof(ClauseRef) == 4, "clause references are 32-bit offsets");
static_assert(sizeof(Solver::Watcher) == 8, "a watcher is two 32-bit words");
static_assert(sizeof(vec<int>) == 16, "a vec is a pointer and two 32-bit counters");

TEST(Literals, CodesFollowVariableAndSign) {
    struct Case {
        Var v;
        bool negated;
        int code;
    };
    const Case cases[] = {{0, false, 0}, {0, true, 1}, {1, false, 2}, {5, true, 11}, {1073741823, true, 2147483647}};
    for (const Case& c : cases) {
        Lit p = make_lit(c.v, c.negated);
        EXPECT_EQ(p.code, c.code);
        EXPECT_EQ(lit_index(p), c.code);
        EXPECT_EQ(lit_var(p), c.v);
        EXPECT_EQ(lit_is_negated(p), c.negated);
        EXPECT_EQ(negate(p).code, c.code ^ 1);
        EXPECT_EQ(negate(negate(p)), p);
        EXPECT_NE(negate(p), p);
    }
    EXPECT_EQ(lit_var(negate(make_lit(5, false))), 5);
    EXPECT_TRUE(lit_is_negated(negate(make_lit(5, false))));
}

TEST(Literals, NoLitAndOrder) {
    EXPECT_EQ(no_lit.code, -2);
    EXPECT_EQ(lit_var(no_lit), -1);  // arithmetic shift
    EXPECT_EQ(lit_var(no_lit), no_var);
    LessThan_default<Lit> lt;
    // A lower variable first; of one variable the positive literal first; codes compare signed.
    EXPECT_TRUE(lt(make_lit(0, true), make_lit(1, false)));
    EXPECT_TRUE(lt(make_lit(3, false), make_lit(3, true)));
    EXPECT_FALSE(lt(make_lit(3, true), make_lit(3, false)));
    EXPECT_FALSE(lt(make_lit(3, false), make_lit(3, false)));
    EXPECT_TRUE(lt(no_lit, make_lit(0, false)));
}

TEST(TruthValues, Codes) {
    EXPECT_EQ(value_true.code(), 0);
    EXPECT_EQ(value_false.code(), 1);
    EXPECT_EQ(value_undef.code(), 2);
    EXPECT_EQ(lbool_from_bool(true).code(), 0);
    EXPECT_EQ(lbool_from_bool(false).code(), 1);
}

TEST(TruthValues, EqualityTreatsBothUndefinedCodesAlike) {
    const lbool t = value_true, f = value_false, u2((uint8_t)2), u3((uint8_t)3);
    struct Case {
        lbool a, b;
        bool equal;
    };
    const Case cases[] = {
        {t, t, true},   {f, f, true},   {t, f, false},  {f, t, false},  {u2, u2, true}, {u2, u3, true},
        {u3, u2, true}, {u3, u3, true}, {u2, t, false}, {t, u2, false}, {u3, t, false}, {t, u3, false},
        {u2, f, false}, {f, u2, false}, {u3, f, false}, {f, u3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << int(c.a.code()) << " == " << int(c.b.code());
        EXPECT_EQ(c.a != c.b, !c.equal) << int(c.a.code()) << " != " << int(c.b.code());
    }
}

TEST(TruthValues, XorFlipsTheLowBit) {
    EXPECT_EQ((value_true ^ true).code(), 1);
    EXPECT_EQ((value_false ^ true).code(), 0);
    EXPECT_EQ((value_true ^ false).code(), 0);
    lbool u = value_undef ^ true;
    EXPECT_EQ(u.code(), 3);
    EXPECT_TRUE(u == value_undef);
    // An unassigned variable: neither of its literals is true or false.
    for (bool sign : {false, true}) {
        lbool v = value_undef ^ sign;
        EXPECT_FALSE(v == value_true);
        EXPECT_FALSE(v == value_false);
        EXPECT_TRUE(v == value_undef);
    }
    // The value of a literal made true: the variable stores the literal's sign bit.
    for (bool sign : {false, true}) {
        lbool stored((uint8_t)sign);
        EXPECT_TRUE((stored ^ sign) == value_true);
        EXPECT_TRUE((stored ^ !sign) == value_false);
    }
}

TEST(Min, SmallerOfTwo) {
    EXPECT_EQ(Kestrix::min(3, 3), 3);
    EXPECT_EQ(Kestrix::min(-1, 4), -1);
    EXPECT_EQ(Kestrix::min(4, -1), -1);
    EXPECT_EQ(Kestrix::min(-2147483647 - 1, 2147483647), -2147483647 - 1);
}
