// A fixed 64-bit xorshift generator shared by the tests and the
// microbenchmarks, so that generated formulas and decisions are the same on
// every machine (the standard library's distributions are not).
#ifndef KESTRIX_TESTS_SUPPORT_RNG_H
#define KESTRIX_TESTS_SUPPORT_RNG_H

#include <stdint.h>

namespace kestrix_support {

struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // A whole number in [0, n), for n > 0.
    uint32_t below(uint32_t n) { return (uint32_t)(next() % n); }
    // A double in [0, 1).
    double fraction() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }
    // A DIMACS literal over variables 1..vars, either sign.
    int literal(int vars) {
        int v = 1 + (int)below((uint32_t)vars);
        return below(2) ? v : -v;
    }
};

}  // namespace kestrix_support

#endif
