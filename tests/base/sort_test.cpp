// The generic sort: results against the standard library on a table of input
// shapes across both the selection and the partition path, and the exact
// placement of equal elements where callers depend on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "base/sort.h"
#include "base/types.h"

using namespace Kestrix;

namespace {

// One row of the input table. `make` is a plain function pointer, so the lambdas below can convert
// to it only while they capture nothing; whatever they need has to arrive as a parameter.
struct Shape {
    const char* name;
    std::vector<int> (*make)(int n, std::mt19937& rng);
};

const Shape shapes[] = {
    {"equal", [](int n, std::mt19937&) { return std::vector<int>(n, 7); }},
    {"ascending",
     [](int n, std::mt19937&) {
         std::vector<int> v(n);
         for (int i = 0; i < n; i++) v[i] = i;
         return v;
     }},
    {"descending",
     [](int n, std::mt19937&) {
         std::vector<int> v(n);
         for (int i = 0; i < n; i++) v[i] = n - i;
         return v;
     }},
    {"two values",
     [](int n, std::mt19937& rng) {
         std::vector<int> v(n);
         for (int& x : v) x = (int)(rng() % 2);
         return v;
     }},
    {"random",
     [](int n, std::mt19937& rng) {
         std::vector<int> v(n);
         // The cast has to precede the subtraction because the generator's result is unsigned: 200
         // must become -300, not wrap. The values run from -500 to 499, so 20000 elements are
         // bound to contain duplicates.
         for (int& x : v) x = (int)(rng() % 1000) - 500;
         return v;
     }},
    {"organ pipe",
     [](int n, std::mt19937&) {
         std::vector<int> v(n);
         // Rises to the middle and falls again: n = 5 gives 0, 1, 2, 2, 1.
         for (int i = 0; i < n; i++) v[i] = std::min(i, n - i);
         return v;
     }},
    {"extremes",
     [](int n, std::mt19937& rng) {
         std::vector<int> v(n);
         // The minimum is written as a subtraction because 2147483648 does not fit an int. A
         // comparison done by subtracting the two extremes would overflow.
         for (int& x : v) x = rng() % 2 ? 2147483647 : -2147483647 - 1;
         return v;
     }},
};

}  // namespace

TEST(Sort, AgreesWithTheStandardSortOnEveryShapeAndSize) {
    // One generator with a fixed seed serves the whole table, so runs repeat, but adding or
    // reordering a shape or size changes the random inputs that come after it.
    std::mt19937 rng(12345);
    // 15, 16 and 17 straddle the switch from selection to partition; 0 also covers an empty
    // vector, whose data pointer may be null.
    const int sizes[] = {0, 1, 2, 3, 15, 16, 17, 31, 100, 1000, 20000};
    for (const Shape& s : shapes)
        for (int n : sizes) {
            std::vector<int> v = s.make(n, rng);
            std::vector<int> expected = v;
            std::sort(expected.begin(), expected.end());
            Kestrix::sort(v.data(), n, LessThan_default<int>());
            EXPECT_EQ(v, expected) << s.name << ", n = " << n;
        }
}

TEST(Sort, SortsOnlyTheFirstNElements) {
    int a[] = {5, 4, 3, 2, 1, 0};
    Kestrix::sort(a, 4, LessThan_default<int>());
    // The untouched tail holds the two smallest values, so a sort reaching past n would pull them
    // forward.
    EXPECT_EQ(std::vector<int>(a, a + 6), (std::vector<int>{2, 3, 4, 5, 1, 0}));
}

TEST(Sort, LiteralsByCode) {
    vec<Lit> lits;
    for (int code : {5, 2, 3, 2}) lits.push(lit_from_code(code));
    Kestrix::sort(lits);
    std::vector<int> codes;
    for (int i = 0; i < lits.size(); i++) codes.push_back(lits[i].code);
    EXPECT_EQ(codes, (std::vector<int>{2, 2, 3, 5}));
}

namespace {
// The comparator ignores the tag, which therefore shows where each of several equal keys ended up.
struct Tagged {
    int key;
    char tag;
};
struct KeyLt {
    bool operator()(const Tagged& x, const Tagged& y) const { return x.key < y.key; }
};
std::string tags(const std::vector<Tagged>& v) {
    std::string s;
    for (const Tagged& t : v) s += t.tag;
    return s;
}
}  // namespace

TEST(Sort, SelectionPathTakesTheFirstOfEqualSmallestElements) {
    // Below 16 elements: each round swaps the first smallest element into place.
    struct Case {
        std::vector<Tagged> in;
        const char* out;
    };
    // In the first case b swaps with a, giving bacd; then c, the first remaining 0, swaps with a,
    // giving bcad.
    const Case cases[] = {
        {{{1, 'a'}, {0, 'b'}, {0, 'c'}, {1, 'd'}}, "bcad"},
        {{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {0, 'e'}}, "ebdca"},
        {{{0, 'a'}, {0, 'b'}, {0, 'c'}}, "abc"},
    };
    for (const Case& c : cases) {
        std::vector<Tagged> v = c.in;
        Kestrix::sort(v.data(), (int)v.size(), KeyLt());
        EXPECT_EQ(tags(v), c.out);
    }
}

TEST(Sort, PartitionPathPlacesEqualElementsByItsSwaps) {
    // Sixteen equal keys: the first partition swaps the two halves pairwise
    // around the middle, then each half of eight is selection-sorted in place.
    std::vector<Tagged> v;
    for (int i = 0; i < 16; i++) v.push_back({0, (char)('a' + i)});
    Kestrix::sort(v.data(), 16, KeyLt());
    EXPECT_EQ(tags(v), "ponmlkjihgfedcba");
}

TEST(Sort, ComparatorIsPassedByValueAndCalledAsLess) {
    // Eighteen distinct values are enough for the partition path and leave just one valid
    // descending order.
    std::vector<int> v = {3, 1, 2, 9, 8, 7, 6, 5, 4, 10, 11, 12, 13, 14, 15, 16, 17, 0};
    Kestrix::sort(v.data(), (int)v.size(), [](int x, int y) { return x > y; });
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](int x, int y) { return x > y; }));
}
