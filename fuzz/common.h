// Shared pieces of the fuzz targets: the failure check, a reader of the
// fuzzer's bytes as small numbers, and the truth a target checks answers
// against (clause evaluation and exhaustive search over few variables).
//
// A target fails by printing what went wrong and aborting: the fuzzer takes
// the abort for a crash and keeps the input that caused it, and the replay
// program (the same target run over its corpus in the ordinary build) fails
// its test.
#ifndef KESTRIX_FUZZ_COMMON_H
#define KESTRIX_FUZZ_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#define FUZZ_CHECK(condition, ...)                                                       \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #condition); \
            fprintf(stderr, __VA_ARGS__);                                                \
            fprintf(stderr, "\n");                                                       \
            abort();                                                                     \
        }                                                                                \
    } while (0)

namespace fuzz {

// The fuzzer's input as a stream of choices; past the end every choice is 0,
// so any input, however short, decodes to something.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    size_t left() const { return (size_t)(end_ - p_); }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    // A whole number in [0, n), n >= 1, from as many bytes as n needs.
    uint32_t below(uint32_t n) {
        uint32_t x = 0;
        for (uint32_t range = 1; range < n && range != 0; range <<= 8) x = (x << 8) | byte();
        return n <= 1 ? 0 : x % n;
    }
    bool flag() { return (byte() & 1) != 0; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Clauses of DIMACS literals (+v / -v, v from 1).
typedef std::vector<std::vector<int>> Clauses;

inline bool satisfies(const Clauses& f, const std::vector<bool>& value) {
    for (const auto& c : f) {
        bool sat = false;
        for (int l : c) sat = sat || value[(size_t)abs(l)] == (l > 0);
        if (!sat) return false;
    }
    return true;
}

// Exhaustive search over the variables that occur (at most about 20 of
// them), with the literals in `assumed` forced.  Answers whether a
// satisfying assignment exists.
inline bool brute_force(const Clauses& f, const std::vector<int>& assumed = {}) {
    std::vector<int> occurring;
    std::vector<int> index;
    auto note = [&](int l) {
        size_t v = (size_t)abs(l);
        if (index.size() <= v) index.resize(v + 1, -1);
        if (index[v] < 0) {
            index[v] = (int)occurring.size();
            occurring.push_back((int)v);
        }
    };
    for (const auto& c : f)
        for (int l : c) note(l);
    for (int l : assumed) note(l);
    // Clauses as bit masks over the occurring variables: a clause holds
    // under assignment a when a meets its positive mask or misses its
    // negative mask.  A clause with both signs of a variable always holds.
    std::vector<std::pair<uint32_t, uint32_t>> masks;
    for (const auto& c : f) {
        uint32_t pos = 0, neg = 0;
        for (int l : c) (l > 0 ? pos : neg) |= 1u << index[(size_t)abs(l)];
        if ((pos & neg) == 0) masks.push_back({pos, neg});
    }
    uint32_t forced_on = 0, forced_off = 0;
    for (int l : assumed) (l > 0 ? forced_on : forced_off) |= 1u << index[(size_t)abs(l)];
    if ((forced_on & forced_off) != 0) return false;
    const uint32_t count = (uint32_t)occurring.size();
    for (uint64_t a = 0; a < ((uint64_t)1 << count); a++) {
        uint32_t x = (uint32_t)a;
        if ((x & forced_on) != forced_on || (x & forced_off) != 0) continue;
        bool all = true;
        for (const auto& m : masks)
            if ((x & m.first) == 0 && (~x & m.second) == 0) {
                all = false;
                break;
            }
        if (all) return true;
    }
    return false;
}

inline size_t occurring_variables(const Clauses& f) {
    std::vector<bool> seen;
    size_t count = 0;
    for (const auto& c : f)
        for (int l : c) {
            size_t v = (size_t)abs(l);
            if (seen.size() <= v) seen.resize(v + 1, false);
            if (!seen[v]) count++;
            seen[v] = true;
        }
    return count;
}

inline std::string show(const Clauses& f) {
    std::string s;
    for (const auto& c : f) {
        for (int l : c) s += std::to_string(l) + " ";
        s += "0\n";
    }
    return s;
}

}  // namespace fuzz

#endif
