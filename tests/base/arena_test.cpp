// The clause arena: capacity sequence, clause layout and placement, waste
// accounting, copy-once relocation, hand-over of storage, and the limits of
// the 27-bit size field and the 32-bit counters.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <vector>

#include "base/arena.h"

using namespace Kestrix;

namespace {

// A literal vector built from codes.
struct Lits : vec<Lit> {
    Lits(std::initializer_list<int> codes) {
        for (int c : codes) push(lit_from_code(c));
    }
};

std::vector<int> codes_of(const Clause& c) {
    std::vector<int> v;
    for (int i = 0; i < c.size(); i++) v.push_back(c[i].code);
    return v;
}

// Stands in for a literal vector of a given length; only its length is read
// before an overlong clause is refused.
struct LengthOnly {
    int n;
    const Lit* data() const { return nullptr; }
    int size() const { return n; }
};

}  // namespace

TEST(Arena, CapacityFollowsOneSequence) {
    struct Case {
        uint32_t request;
        uint32_t capacity;
    };
    const Case cases[] = {{0, 0}, {1, 2}, {3, 4}, {4, 4}, {9, 14}, {15, 24}, {1048576, 1114192}};
    for (const Case& c : cases) {
        ClauseAllocator a(c.request);
        EXPECT_EQ(a.capacity(), c.capacity) << c.request;
        EXPECT_EQ(a.size(), 0u);
        EXPECT_EQ(a.wasted(), 0u);
        EXPECT_EQ(a.memory == nullptr, c.capacity == 0);
    }
    // Step by step from empty, each growth by one word lands on the next member.
    ClauseAllocator a;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 12; i++) {
        a.grow_capacity(a.capacity() + 1);
        seen.push_back(a.capacity());
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 4, 8, 14, 24, 40, 66, 108, 176, 288, 470, 764}));
    a.grow_capacity(5);  // already large enough
    EXPECT_EQ(a.capacity(), 764u);
}

TEST(Arena, ClausesArePlacedBackToBackWithTheirHeader) {
    ClauseAllocator a(1048576);
    Lits p({0, 3, 4});
    Lits l({7, 2});
    ClauseRef r0 = a.alloc_clause(p, false);
    ClauseRef r1 = a.alloc_clause(l, true);
    ClauseRef r2 = a.alloc_clause(p, false);
    EXPECT_EQ(r0, 0u);
    EXPECT_EQ(r1, 4u);  // problem clause: n + 1 words
    EXPECT_EQ(r2, 8u);  // learnt clause: n + 2 words
    EXPECT_EQ(a.size(), 12u);

    // Header bits from the lowest: mark (2), learnt, extra word, relocated, size (27).
    EXPECT_EQ(a.memory[r0], 3u << 5);
    EXPECT_EQ(a.memory[r1], (2u << 5) | (1u << 3) | (1u << 2));

    const Clause& c = a[r0];
    EXPECT_EQ(c.size(), 3);
    EXPECT_FALSE(c.learnt());
    EXPECT_FALSE(c.has_extra_word());
    EXPECT_FALSE(c.relocated());
    EXPECT_EQ(c.mark(), 0u);
    EXPECT_EQ(codes_of(c), (std::vector<int>{0, 3, 4}));

    const Clause& d = a[r1];
    EXPECT_TRUE(d.learnt());
    EXPECT_TRUE(d.has_extra_word());
    EXPECT_EQ(d.lbd(), 0);
    EXPECT_EQ(d.mark(), 0u);
    EXPECT_EQ(codes_of(d), (std::vector<int>{7, 2}));
}

TEST(Arena, HeaderFieldsAndExtraWordAreIndependent) {
    ClauseAllocator a;
    Lits l({1, 2, 5});
    ClauseRef r = a.alloc_clause(l, true);
    Clause& c = a[r];
    c.set_mark(1);
    c.set_lbd(-3);  // read back as signed
    c[1] = lit_from_code(9);
    EXPECT_EQ(c.mark(), 1u);
    EXPECT_EQ(c.lbd(), -3);
    EXPECT_EQ(c.size(), 3);
    EXPECT_TRUE(c.learnt());
    EXPECT_EQ(codes_of(c), (std::vector<int>{1, 9, 5}));
    c.set_mark(0);
    EXPECT_EQ(c.mark(), 0u);
    EXPECT_EQ(c.lbd(), -3);
}

TEST(Arena, AlwaysExtraWordGivesProblemClausesTheirAbstraction) {
    ClauseAllocator a;
    a.always_extra_word = true;
    // Variables 0, 33 and 5: bits 0, 1 (33 mod 32) and 5.
    Lits p({make_lit(0).code, make_lit(33, true).code, make_lit(5).code});
    ClauseRef r = a.alloc_clause(p, false);
    EXPECT_TRUE(a[r].has_extra_word());
    EXPECT_FALSE(a[r].learnt());
    EXPECT_EQ(a[r].abstraction(), (1u << 0) | (1u << 1) | (1u << 5));
    EXPECT_EQ(a.size(), 5u);
}

TEST(Arena, FreeingCountsWordsAsWasted) {
    ClauseAllocator a;
    Lits l({0, 2, 4, 6});
    ClauseRef p = a.alloc_clause(l, false);
    ClauseRef q = a.alloc_clause(l, true);
    ASSERT_EQ(a.size(), 11u);
    a[q].set_mark(1);
    a.free_clause(q);
    EXPECT_EQ(a.wasted(), 6u);  // the learnt clause's extra word included
    a[p].set_mark(1);
    a.free_clause(p);
    EXPECT_EQ(a.wasted(), 11u);
    EXPECT_EQ(a.size(), 11u);
    EXPECT_EQ(a[p].size(), 4);  // the header is left alone
}

TEST(Arena, RelocationCopiesOnceAndForwardsAfterwards) {
    ClauseAllocator from;
    Lits p({0, 3, 4});
    Lits l({6, 9});
    ClauseRef rp = from.alloc_clause(p, false);
    ClauseRef rl = from.alloc_clause(l, true);
    from[rl].set_lbd(7);
    from[rl].set_mark(1);

    ClauseAllocator to;
    // Second-hand references in the order a collection would meet them.
    ClauseRef refs[] = {rl, rp, rl, rp, rl};
    for (ClauseRef& r : refs) from.relocate_clause(r, to);

    EXPECT_EQ(refs[0], 0u);
    EXPECT_EQ(refs[1], 4u);
    for (int i = 2; i < 5; i++) EXPECT_EQ(refs[i], refs[i % 2]) << i;
    EXPECT_EQ(to.size(), 8u);  // one copy each

    const Clause& cl = to[refs[0]];
    EXPECT_TRUE(cl.learnt());
    EXPECT_EQ(cl.lbd(), 7);
    EXPECT_EQ(cl.mark(), 1u);
    EXPECT_FALSE(cl.relocated());
    EXPECT_EQ(codes_of(cl), (std::vector<int>{6, 9}));
    const Clause& cp = to[refs[1]];
    EXPECT_FALSE(cp.learnt());
    EXPECT_FALSE(cp.has_extra_word());
    EXPECT_EQ(cp.mark(), 0u);
    EXPECT_EQ(codes_of(cp), (std::vector<int>{0, 3, 4}));

    // The originals forward to their copies and keep size and extra word readable.
    EXPECT_TRUE(from[rl].relocated());
    EXPECT_EQ(from[rl].relocation(), refs[0]);
    EXPECT_EQ(from[rl].size(), 2);
    EXPECT_EQ(from[rl].lbd(), 7);
    EXPECT_TRUE(from[rp].relocated());
    EXPECT_EQ(from[rp].relocation(), refs[1]);
}

TEST(Arena, RelocatedShapeFollowsTheTargetsFlag) {
    Lits p({make_lit(2).code, make_lit(40, true).code});
    {
        ClauseAllocator from, to;
        to.always_extra_word = true;
        ClauseRef r = from.alloc_clause(p, false);
        from.relocate_clause(r, to);
        EXPECT_TRUE(to[r].has_extra_word());
        EXPECT_EQ(to[r].abstraction(), (1u << 2) | (1u << 8));
        EXPECT_EQ(to.size(), 4u);
    }
    {
        ClauseAllocator from, to;
        from.always_extra_word = true;
        ClauseRef r = from.alloc_clause(p, false);
        from.relocate_clause(r, to);
        EXPECT_FALSE(to[r].has_extra_word());
        EXPECT_EQ(to.size(), 3u);
        EXPECT_EQ(codes_of(to[r]), (std::vector<int>{make_lit(2).code, make_lit(40, true).code}));
    }
}

TEST(Arena, MoveToHandsOverStorageAndCounters) {
    ClauseAllocator from(100), to(1000);
    from.always_extra_word = true;
    Lits l({0, 2, 4});
    ClauseRef r = from.alloc_clause(l, true);
    from.free_clause(from.alloc_clause(l, false));
    uint32_t* memory = from.memory;
    uint32_t size = from.size(), capacity = from.capacity(), wasted = from.wasted();

    from.move_to(to);  // the target's own storage is released (the leak checker watches)
    EXPECT_EQ(from.memory, nullptr);
    EXPECT_EQ(from.size(), 0u);
    EXPECT_EQ(from.capacity(), 0u);
    EXPECT_EQ(from.wasted(), 0u);
    EXPECT_EQ(to.memory, memory);
    EXPECT_EQ(to.size(), size);
    EXPECT_EQ(to.capacity(), capacity);
    EXPECT_EQ(to.wasted(), wasted);
    EXPECT_TRUE(to.always_extra_word);
    EXPECT_EQ(codes_of(to[r]), (std::vector<int>{0, 2, 4}));

    ClauseAllocator back;
    back.always_extra_word = true;
    to.always_extra_word = false;
    to.move_to(back);
    EXPECT_FALSE(back.always_extra_word);
    EXPECT_EQ(back.memory, memory);
}

TEST(ArenaLimit, OverlongClauseIsRefusedUnchanged) {
    ClauseAllocator a(10);
    Lits l({0, 2});
    a.alloc_clause(l, false);
    for (int n : {134217728, 134217729, 1 << 30, 2147483647}) {
        for (bool learnt : {false, true}) {
            EXPECT_THROW(a.alloc_clause(LengthOnly{n}, learnt), OutOfMemoryException) << n;
            EXPECT_EQ(a.size(), 3u);
            EXPECT_EQ(a.capacity(), 14u);
            EXPECT_EQ(a.wasted(), 0u);
        }
    }
    EXPECT_EQ(codes_of(a[0]), (std::vector<int>{0, 2}));
}

TEST(ArenaLimit, LongestClauseFitsTheSizeField) {
    // 134,217,727 literals read from untouched zero pages; the arena itself
    // takes half a gigabyte.
    const size_t n = max_clause_size;
    ASSERT_EQ(n, 134217727u);
    void* zeros = mmap(nullptr, n * sizeof(Lit), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    struct View {
        const Lit* p;
        int n;
        const Lit* data() const { return p; }
        int size() const { return n; }
    };
    {
        ClauseAllocator a;
        ClauseRef r = a.alloc_clause(View{(const Lit*)zeros, (int)n}, true);
        EXPECT_EQ(a[r].size(), (int)n);
        EXPECT_TRUE(a[r].learnt());
        EXPECT_EQ(a[r].lbd(), 0);
        EXPECT_EQ(a[r].mark(), 0u);
        EXPECT_EQ(a.size(), (uint32_t)n + 2);
    }
    munmap(zeros, n * sizeof(Lit));
}

TEST(ArenaLimit, CapacityCounterWrapIsAFailure) {
    // Requests above the last member of the sequence below 2^32 (4,280,241,450)
    // cannot be met; the step that wraps is refused before anything is
    // allocated.
    for (uint32_t request : {4280241451u, 4294967295u}) {
        EXPECT_THROW(ClauseAllocator a(request), OutOfMemoryException) << request;
        ClauseAllocator b(100);
        EXPECT_THROW(b.grow_capacity(request), OutOfMemoryException) << request;
        EXPECT_EQ(b.capacity(), 108u);
        EXPECT_NE(b.memory, nullptr);
    }
}
