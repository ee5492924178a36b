// The growable array: its capacity sequence, padding, release, copying, nested
// vectors that move with the outer storage, and the 32-bit capacity limit.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/vec.h"

using namespace Kestrix;

namespace {

// A one-byte element whose construction writes nothing, so that a vector of
// two thousand million of them occupies address space but (almost) no memory.
struct Lazy {
    char byte;
    Lazy() {}
    explicit Lazy(char c) : byte(c) {}
};

#if defined(__SANITIZE_ADDRESS__)
const bool under_asan = true;
#else
const bool under_asan = false;
#endif

std::vector<int> capacities_by_push(int pushes) {
    vec<int> v;
    std::vector<int> seen;
    for (int i = 0; i < pushes; i++) {
        v.push(i);
        if (seen.empty() || seen.back() != v.capacity()) seen.push_back(v.capacity());
    }
    for (int i = 0; i < pushes; i++) EXPECT_EQ(v[i], i);
    return seen;
}

}  // namespace

TEST(Vec, FreshVectorOwnsNothing) {
    vec<int> v;
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.capacity(), 0);
    v.clear();
    v.clear(true);
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_EQ(v.capacity(), 0);
}

TEST(Vec, PushesFromEmptyFollowTheGrowthSequence) {
    EXPECT_EQ(capacities_by_push(185), (std::vector<int>{2, 4, 8, 14, 22, 34, 52, 80, 122, 184, 278}));
}

TEST(Vec, ReserveTakesTheLargerOfRequestAndStep) {
    struct Case {
        int start;  // reserved first, from empty
        int request;
        int capacity;
    };
    const Case cases[] = {
        {0, 1, 2},     {0, 101, 102},  {0, 100, 100}, {10, 11, 16}, {10, 10, 10}, {10, 5, 10},
        {0, 0, 0},     {102, 103, 154}, {2, 100, 100}, {4, 101, 102},
    };
    for (const Case& c : cases) {
        vec<char> v;
        v.reserve(c.start);
        v.reserve(c.request);
        EXPECT_EQ(v.capacity(), c.capacity) << c.start << " then " << c.request;
        EXPECT_EQ(v.size(), 0);
    }
}

TEST(Vec, GrowToPadsAndNeverShrinks) {
    vec<int> v;
    v.grow_to(3);
    ASSERT_EQ(v.size(), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(v[i], 0);
    v[1] = 7;
    v.grow_to(6, -1);
    ASSERT_EQ(v.size(), 6);
    EXPECT_EQ(v[1], 7);
    for (int i = 3; i < 6; i++) EXPECT_EQ(v[i], -1);

    int cap = v.capacity();
    const int* data = v.data();
    v.grow_to(6);
    v.grow_to(2, 9);
    EXPECT_EQ(v.size(), 6);
    EXPECT_EQ(v.capacity(), cap);
    EXPECT_EQ(v.data(), data);

    vec<double> d;
    d.grow_to(4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(d[i], 0.0);
}

TEST(Vec, PopShrinkAndLast) {
    vec<int> v;
    for (int i = 0; i < 10; i++) v.push(i);
    EXPECT_EQ(v.last(), 9);
    v.pop();
    EXPECT_EQ(v.last(), 8);
    v.shrink_by(3);
    EXPECT_EQ(v.size(), 6);
    EXPECT_EQ(v.last(), 5);
    EXPECT_EQ(v.capacity(), 14);
    v.push_(42);  // room is there
    EXPECT_EQ(v.last(), 42);
}

TEST(Vec, ClearKeepsOrReleasesStorage) {
    vec<int> v;
    for (int i = 0; i < 20; i++) v.push(i);
    v.clear();
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.capacity(), 22);
    EXPECT_NE(v.data(), nullptr);
    v.clear(true);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.data(), nullptr);
    v.push(5);  // usable again after release
    EXPECT_EQ(v.capacity(), 2);
    EXPECT_EQ(v[0], 5);
}

TEST(Vec, CopyToReplacesTheTargetsContents) {
    vec<int> src, dst;
    for (int i = 0; i < 5; i++) src.push(10 * i);
    for (int i = 0; i < 30; i++) dst.push(-i);
    int dst_cap = dst.capacity();
    src.copy_to(dst);
    ASSERT_EQ(dst.size(), 5);
    EXPECT_EQ(dst.capacity(), dst_cap);  // emptied, storage kept
    for (int i = 0; i < 5; i++) EXPECT_EQ(dst[i], 10 * i);
    EXPECT_EQ(src.size(), 5);

    vec<int> empty;
    empty.copy_to(dst);
    EXPECT_EQ(dst.size(), 0);
}

TEST(Vec, PushOfOwnElementWhileGrowing) {
    // The pushed value is an element of the vector that the growth moves.
    vec<int> v;
    v.push(17);
    v.push(18);
    ASSERT_EQ(v.size(), v.capacity());
    for (int i = 0; i < 200; i++) v.push(v[i % 2]);
    for (int i = 0; i < 202; i++) EXPECT_EQ(v[i], 17 + i % 2) << i;
    v.push(v.last());
    EXPECT_EQ(v.last(), 18);
}

TEST(Vec, GrowToPaddedWithOwnElementWhileGrowing) {
    // The pad is an element of the vector that the growth moves.  A block
    // allocated behind the storage after each round keeps the allocator from
    // growing it in place, so every round moves it, and the allocator's own
    // bookkeeping overwrites the start of the freed block.
    std::vector<std::unique_ptr<char[]>> blockers;
    vec<int> v;
    v.push(17);
    for (int n = 3; n <= 4000; n = n * 2 + 1) {
        ASSERT_LT(v.capacity(), n);
        v.grow_to(n, v[0]);
        blockers.emplace_back(new char[16]);
        for (int i = 0; i < n; i++) ASSERT_EQ(v[i], 17) << "size " << n << ", position " << i;
    }
    vec<double> d;
    d.push(0.5);
    d.push(-2.0);
    blockers.emplace_back(new char[16]);
    d.grow_to(100, d[0]);
    for (int i = 0; i < 100; i++) ASSERT_EQ(d[i], i == 1 ? -2.0 : 0.5) << i;
}

TEST(Vec, NestedVectorsMoveWithTheOuterStorage) {
    vec<vec<int>> outer;
    outer.grow_to(1);
    EXPECT_EQ(outer[0].data(), nullptr);
    EXPECT_EQ(outer[0].capacity(), 0);
    for (int i = 0; i < 50; i++) outer[0].push(i);
    const int* inner_data = outer[0].data();
    for (int n = 2; n <= 300; n++) {  // many reallocations of the outer array
        outer.grow_to(n);
        outer[n - 1].push(n);
    }
    EXPECT_EQ(outer[0].data(), inner_data);  // the inner storage itself never moved
    ASSERT_EQ(outer[0].size(), 50);
    for (int i = 0; i < 50; i++) EXPECT_EQ(outer[0][i], i);
    for (int n = 2; n <= 300; n++) {
        ASSERT_EQ(outer[n - 1].size(), 1);
        EXPECT_EQ(outer[n - 1][0], n);
    }
}

TEST(VecLimit, ReservingTheLargestCountFromEmptyOverflows) {
    // From an empty vector the request rounds up to 2^31, one past the limit.
    vec<Lazy> v;
    EXPECT_THROW(v.reserve(2147483647), OutOfMemoryException);
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.data(), nullptr);
    EXPECT_THROW(v.grow_to(2147483647), OutOfMemoryException);
    EXPECT_EQ(v.size(), 0);
}

TEST(VecLimit, StepPastTheLimitThrowsEvenWhenOneMoreWouldFit) {
    // 1,431,655,764 is the smallest even capacity whose 1.5-fold step passes
    // 2147483647; the full vector cannot take one more element although it
    // would still fit.
    struct Case {
        int capacity;
        int full_size;
    };
    const Case cases[] = {{1431655764, 1431655764}, {2147483646, 2147483646}, {2147483000, 2147483000}};
    for (const Case& c : cases) {
        vec<Lazy> v;
        // The storage is address space only, but a small machine may still
        // refuse to grant it; then there is nothing to test here.
        try {
            v.reserve(c.capacity);
        } catch (const OutOfMemoryException&) {
            GTEST_SKIP() << "the machine refuses " << c.capacity << " bytes";
        }
        ASSERT_EQ(v.capacity(), c.capacity);
        v.grow_to(c.full_size);
        v[0].byte = 'k';
        EXPECT_THROW(v.push(Lazy(0)), OutOfMemoryException) << c.capacity;
        EXPECT_THROW(v.reserve(c.capacity + 1), OutOfMemoryException) << c.capacity;
        EXPECT_EQ(v.size(), c.full_size);
        EXPECT_EQ(v.capacity(), c.capacity);
        EXPECT_EQ(v[0].byte, 'k');
    }
}

TEST(VecLimit, LargestStepBelowTheLimitStillGrows) {
    // Growing here copies 1.4 GB under the address sanitizer's reallocation,
    // which (unlike the system allocator's) cannot remap the pages.
    if (under_asan) GTEST_SKIP() << "needs a remapping realloc";
    vec<Lazy> v;
    try {
        v.reserve(1431655762);
    } catch (const OutOfMemoryException&) {
        GTEST_SKIP() << "the machine refuses 1.4 GB";
    }
    v.grow_to(1431655762);
    v.push(Lazy(0));
    EXPECT_EQ(v.capacity(), 2147483644);
    EXPECT_EQ(v.size(), 1431655763);
}
