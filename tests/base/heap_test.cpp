// The variable order heap: its edge cases, the exact tie rules, and long
// random runs of every operation checked against a plain set of members.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "base/heap.h"

using namespace Kestrix;

namespace {

struct Scores {
    vec<double> activity;
    explicit Scores(std::initializer_list<double> a) {
        for (double x : a) activity.push(x);
    }
};

std::vector<int> entries_of(const Heap<VarOrderLt>& h) {
    std::vector<int> v;
    for (int i = 0; i < h.size(); i++) v.push_back(h[i]);
    return v;
}

// Index consistency both ways and heap order; members exactly `members`.
void expect_valid(const Heap<VarOrderLt>& h, const vec<double>& act, const std::set<int>& members) {
    ASSERT_EQ(h.size(), (int)members.size());
    ASSERT_EQ(h.empty(), members.empty());
    for (int i = 0; i < h.size(); i++) {
        ASSERT_EQ(h.positions[h[i]], i);
        if (i > 0) {
            ASSERT_FALSE(act[h[i]] > act[h[(i - 1) >> 1]]) << "position " << i;
        }
    }
    for (int v = 0; v < h.positions.size(); v++) {
        ASSERT_EQ(h.contains(v), members.count(v) == 1) << v;
        if (h.positions[v] >= 0) {
            ASSERT_EQ(h[h.positions[v]], v);
        } else {
            ASSERT_EQ(h.positions[v], -1);
        }
    }
}

}  // namespace

TEST(Heap, SingleEntryRemovedLeavesItAbsent) {
    Scores s{1.0, 2.0, 3.0};
    Heap<VarOrderLt> h{VarOrderLt(s.activity)};
    h.insert(1);
    EXPECT_EQ(h.remove_top(), 1);
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.positions[1], -1);
    EXPECT_FALSE(h.contains(1));
}

TEST(Heap, MembershipBeyondTheIndexArray) {
    Scores s{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Heap<VarOrderLt> h{VarOrderLt(s.activity)};
    EXPECT_FALSE(h.contains(0));
    EXPECT_FALSE(h.contains(1000000));
    h.insert(7);  // the skipped variables stay absent
    ASSERT_EQ(h.positions.size(), 8);
    for (int v = 0; v < 7; v++) {
        EXPECT_EQ(h.positions[v], -1);
        EXPECT_FALSE(h.contains(v));
    }
    EXPECT_TRUE(h.contains(7));
    EXPECT_FALSE(h.contains(8));
    h.insert(3);  // does not shrink the index array
    EXPECT_EQ(h.positions.size(), 8);
}

TEST(Heap, EqualScoresNeverMove) {
    Scores s{5, 5, 5, 5, 5, 5};
    Heap<VarOrderLt> h{VarOrderLt(s.activity)};
    for (int v : {4, 2, 0, 5, 1, 3}) h.insert(v);
    EXPECT_EQ(entries_of(h), (std::vector<int>{4, 2, 0, 5, 1, 3}));
    h.move_up(3);
    h.move_down(4);
    EXPECT_EQ(entries_of(h), (std::vector<int>{4, 2, 0, 5, 1, 3}));
}

TEST(Heap, SiftDownTakesTheLeftChildOnATie) {
    // Root 0 over equal children 1 and 2; the last entry 3 replaces the root
    // and must sink to the left.
    Scores s{10, 5, 5, 1};
    Heap<VarOrderLt> h{VarOrderLt(s.activity)};
    for (int v : {0, 1, 2, 3}) h.insert(v);
    ASSERT_EQ(entries_of(h), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(h.remove_top(), 0);
    EXPECT_EQ(entries_of(h), (std::vector<int>{1, 3, 2}));
    // With the right child strictly higher, the right one is taken.
    Scores t{10, 5, 6, 1};
    Heap<VarOrderLt> g{VarOrderLt(t.activity)};
    for (int v : {0, 1, 2, 3}) g.insert(v);
    EXPECT_EQ(g.remove_top(), 0);
    EXPECT_EQ(entries_of(g), (std::vector<int>{2, 1, 3}));
}

TEST(Heap, RepairAfterScoreChanges) {
    Scores s{1, 2, 3, 4, 5, 6, 7};
    Heap<VarOrderLt> h{VarOrderLt(s.activity)};
    for (int v = 0; v < 7; v++) h.insert(v);
    std::vector<int> before = entries_of(h);
    h.move_down(3);  // unchanged score: nothing moves
    EXPECT_EQ(entries_of(h), before);
    s.activity[0] = 100;
    h.move_up(0);
    EXPECT_EQ(h[0], 0);
    s.activity[0] = -1;
    h.move_down(0);
    EXPECT_EQ(h[0], 6);
    expect_valid(h, s.activity, {0, 1, 2, 3, 4, 5, 6});
}

TEST(Heap, BuildReplacesTheMembers) {
    Scores s{1, 2, 3, 4, 5, 6};
    Heap<VarOrderLt> h{VarOrderLt(s.activity)};
    for (int v = 0; v < 6; v++) h.insert(v);
    int cap = h.entries.capacity();
    vec<int> none;
    h.build(none);
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.entries.capacity(), cap);  // storage kept
    expect_valid(h, s.activity, {});

    vec<int> some;
    for (int v : {1, 4, 2}) some.push(v);
    h.build(some);
    EXPECT_EQ(entries_of(h), (std::vector<int>{4, 1, 2}));
    expect_valid(h, s.activity, {1, 2, 4});
    EXPECT_EQ(h.positions.size(), 6);  // never grown by build beyond need

    // A heap that never held the variables takes them by build alone.
    Heap<VarOrderLt> fresh{VarOrderLt(s.activity)};
    fresh.build(some);
    EXPECT_EQ(entries_of(fresh), (std::vector<int>{4, 1, 2}));
    expect_valid(fresh, s.activity, {1, 2, 4});
    EXPECT_FALSE(fresh.contains(5));
}

TEST(Heap, RandomOperationsAgainstAReferenceSet) {
    // Few distinct scores, so that ties are common.
    std::mt19937 rng(2024);
    for (int run = 0; run < 20; run++) {
        const int n = 1 + (int)(rng() % 200);
        vec<double> act;
        for (int v = 0; v < n; v++) act.push((double)(rng() % 8));
        Heap<VarOrderLt> h{VarOrderLt(act)};
        std::set<int> members;
        for (int step = 0; step < 4000; step++) {
            int v = (int)(rng() % n);
            switch (rng() % 6) {
            case 0:
            case 1:
                if (!h.contains(v)) {
                    h.insert(v);
                    members.insert(v);
                }
                break;
            case 2:
                if (!h.empty()) {
                    double best = -1e300;
                    for (int m : members) best = std::max(best, act[m]);
                    int top = h.remove_top();
                    ASSERT_EQ(members.count(top), 1u);
                    ASSERT_EQ(act[top], best);
                    members.erase(top);
                }
                break;
            case 3:  // a reward: the score rises
                if (h.contains(v)) {
                    act[v] += (double)(rng() % 3);
                    h.move_up(v);
                }
                break;
            case 4:  // a decay: the score falls or stays
                if (h.contains(v)) {
                    act[v] -= (double)(rng() % 3);
                    h.move_down(v);
                }
                break;
            case 5:
                if (rng() % 50 == 0) {
                    vec<int> list;
                    members.clear();
                    for (int u = 0; u < h.positions.size(); u++)
                        if (rng() % 2) {
                            list.push(u);
                            members.insert(u);
                        }
                    h.build(list);
                }
                break;
            }
            expect_valid(h, act, members);
            if (testing::Test::HasFatalFailure()) return;
        }
        // Draining gives the scores in non-increasing order.
        double prev = 1e300;
        while (!h.empty()) {
            int top = h.remove_top();
            ASSERT_LE(act[top], prev);
            prev = act[top];
        }
    }
}
