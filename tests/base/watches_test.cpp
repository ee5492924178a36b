// Watch lists with lazy removal, over a real arena: dirty marking, bulk
// cleaning of exactly the dirty lists, order of the surviving watchers.
#include <gtest/gtest.h>

#include <vector>

#include "base/arena.h"
#include "base/watches.h"
#include "solver/solver.h"

using namespace Kestrix;

namespace {

typedef Solver::Watcher Watcher;
typedef OccLists<Lit, vec<Watcher>, Solver::WatcherDeleted> Watches;

// Four variables' lists and a handful of stored clauses to name in them.
struct Fixture {
    ClauseAllocator arena;
    Watches watches;
    std::vector<ClauseRef> refs;

    explicit Fixture(int clause_count) : watches(Solver::WatcherDeleted(&arena)) {
        for (Var v = 0; v < 4; v++) {
            watches.add_literal(make_lit(v, false));
            watches.add_literal(make_lit(v, true));
        }
        vec<Lit> lits;
        lits.push(make_lit(0));
        lits.push(make_lit(1));
        for (int i = 0; i < clause_count; i++) refs.push_back(arena.alloc_clause(lits, i % 2 == 1));
    }
    void remove(int i) { arena[refs[i]].set_mark(1); }
    void watch(Lit p, int i) { watches[p].push(Watcher(refs[i], make_lit(i))); }
    std::vector<int> listed(Lit p) {  // indices of the clauses in p's list, in order
        std::vector<int> out;
        vec<Watcher>& ws = watches[p];
        for (int k = 0; k < ws.size(); k++)
            for (size_t i = 0; i < refs.size(); i++)
                if (ws[k].clause == refs[i]) {
                    out.push_back((int)i);
                    EXPECT_EQ(ws[k].blocker, make_lit((int)i));  // the record moved whole
                }
        return out;
    }
};

}  // namespace

TEST(Watches, AddLiteralGrowsListsAndFlags) {
    ClauseAllocator arena;
    Watches w{Solver::WatcherDeleted(&arena)};
    w.add_literal(make_lit(0, false));
    EXPECT_EQ(w.lists.size(), 1);
    EXPECT_EQ(w.dirty.size(), 1);
    w.add_literal(make_lit(0, true));
    w.add_literal(make_lit(5, true));  // a far literal opens every list before it
    EXPECT_EQ(w.lists.size(), 12);
    EXPECT_EQ(w.dirty.size(), 12);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(w.lists[i].size(), 0);
        EXPECT_EQ(w.dirty[i], 0);
    }
    w.add_literal(make_lit(1, false));  // never shrinks
    EXPECT_EQ(w.lists.size(), 12);
}

TEST(Watches, WatchersAreEqualByClauseOnly) {
    EXPECT_EQ(Watcher(5, make_lit(1)), Watcher(5, make_lit(2)));
    EXPECT_NE(Watcher(5, make_lit(1)), Watcher(6, make_lit(1)));
}

TEST(Watches, MarkingTwiceRecordsOnce) {
    Fixture f(1);
    Lit p = make_lit(2, true);
    f.watches.mark_dirty(p);
    f.watches.mark_dirty(p);
    f.watches.mark_dirty(make_lit(0));
    ASSERT_EQ(f.watches.dirty_literals.size(), 2);
    EXPECT_EQ(f.watches.dirty_literals[0], p);
    EXPECT_EQ(f.watches.dirty_literals[1], make_lit(0));
    EXPECT_EQ(f.watches.dirty[lit_index(p)], 1);
}

TEST(Watches, CleaningSweepsOnlyTheDirtyLists) {
    Fixture f(8);
    const Lit all_dead = make_lit(0), all_live = make_lit(0, true), mixed = make_lit(1),
              untouched = make_lit(1, true);
    for (int i : {1, 3}) f.watch(all_dead, i);
    for (int i : {0, 2, 4}) f.watch(all_live, i);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7}) f.watch(mixed, i);
    for (int i : {1, 3, 5}) f.watch(untouched, i);  // dead watchers, but not flagged
    for (int i : {1, 3, 5, 6}) f.remove(i);

    f.watches.mark_dirty(mixed);
    f.watches.mark_dirty(all_dead);
    f.watches.mark_dirty(all_live);
    f.watches.mark_dirty(mixed);
    int dirty_capacity = f.watches.dirty_literals.capacity();
    f.watches.clean_dirty();

    EXPECT_EQ(f.listed(all_dead), (std::vector<int>{}));
    EXPECT_EQ(f.listed(all_live), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(f.listed(mixed), (std::vector<int>{0, 2, 4, 7}));
    EXPECT_EQ(f.listed(untouched), (std::vector<int>{1, 3, 5}));
    for (int i = 0; i < f.watches.dirty.size(); i++) EXPECT_EQ(f.watches.dirty[i], 0) << i;
    EXPECT_EQ(f.watches.dirty_literals.size(), 0);
    EXPECT_EQ(f.watches.dirty_literals.capacity(), dirty_capacity);  // storage kept

    // A later round starts from a clean record.
    f.watches.mark_dirty(untouched);
    f.watches.clean_dirty();
    EXPECT_EQ(f.listed(untouched), (std::vector<int>{}));
}

TEST(Watches, ListCleanedDirectlyIsSkippedByTheBulkPass) {
    Fixture f(4);
    const Lit p = make_lit(3), q = make_lit(3, true);
    for (int i : {0, 1, 2}) f.watch(p, i);
    f.watches.mark_dirty(p);
    f.watches.mark_dirty(q);
    f.watches.clean_list(p);  // flag dropped, record still names p
    EXPECT_EQ(f.watches.dirty[lit_index(p)], 0);
    f.remove(0);  // dies after its list was cleaned
    f.watches.clean_dirty();
    EXPECT_EQ(f.listed(p), (std::vector<int>{0, 1, 2}));  // not cleaned a second time
    EXPECT_EQ(f.watches.dirty_literals.size(), 0);
}
