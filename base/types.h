// Variables, literals and three-valued truth values.
//
// A variable is a dense index from 0.  A literal packs a variable and a sign
// into one code, 2*v + negated, so that per-literal arrays can be indexed by
// the code directly and a literal's complement is one XOR away.  A truth value
// is one byte whose bit 1 means "undefined", which lets the value of a literal
// be read as the variable's value XOR the literal's sign bit.
#ifndef KESTRIX_BASE_TYPES_H
#define KESTRIX_BASE_TYPES_H

#include <stdint.h>

#include "base/visibility.h"

namespace KESTRIX_API Kestrix {

typedef int32_t Var;
const Var no_var = -1;

struct Lit {
    int32_t code;

    bool operator==(Lit other) const { return code == other.code; }
    bool operator!=(Lit other) const { return code != other.code; }
    bool operator<(Lit other) const { return code < other.code; }
};

inline Lit make_lit(Var v, bool negated = false) {
    Lit p;
    p.code = v + v + (int32_t)negated;
    return p;
}
inline Lit lit_from_code(int32_t code) {
    Lit p;
    p.code = code;
    return p;
}
inline Var lit_var(Lit p) { return p.code >> 1; }
inline bool lit_is_negated(Lit p) { return (p.code & 1) != 0; }
inline Lit negate(Lit p) { return lit_from_code(p.code ^ 1); }
inline int lit_index(Lit p) { return p.code; }

const Lit no_lit = {-2};

// Truth value.  Codes 0 (true), 1 (false); 2 and 3 both mean undefined.
class lbool {
    uint8_t value_;

public:
    constexpr explicit lbool(uint8_t v) : value_(v) {}
    constexpr lbool() : value_(2) {}

    uint8_t code() const { return value_; }

    // An undefined operand equals any undefined value; defined values compare
    // by code.
    bool operator==(lbool b) const {
        return ((b.value_ & 2) & (value_ & 2)) | (!(b.value_ & 2) & (value_ == b.value_));
    }
    bool operator!=(lbool b) const { return !(*this == b); }
    lbool operator^(bool b) const { return lbool((uint8_t)(value_ ^ (uint8_t)b)); }
};

constexpr lbool value_true((uint8_t)0);
constexpr lbool value_false((uint8_t)1);
constexpr lbool value_undef((uint8_t)2);

inline lbool lbool_from_bool(bool b) { return lbool((uint8_t)!b); }

// Thrown whenever storage cannot be obtained or a 32-bit size or capacity
// would overflow.  It is the only exception the solver throws.
class OutOfMemoryException {};

int min(int a, int b);

}  // namespace Kestrix

#endif
