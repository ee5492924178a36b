// Occurrence lists with lazy deletion: one list per literal code.  Removing a
// clause only flags its two lists dirty; the watchers of removed clauses are
// swept out in bulk, one stable linear pass per dirty list, at the next
// clean_dirty().
#ifndef KESTRIX_BASE_WATCHES_H
#define KESTRIX_BASE_WATCHES_H

#include "base/types.h"
#include "base/vec.h"

namespace KESTRIX_API Kestrix {

template <class Key, class List, class Deleted>
class OccLists {
public:
    vec<List> lists;
    vec<char> dirty;
    vec<Key> dirty_literals;
    Deleted deleted;

    explicit OccLists(const Deleted& d) : deleted(d) {}
    ~OccLists() {
        dirty_literals.clear(true);
        dirty.clear(true);
        for (int i = 0; i < lists.size(); i++) lists[i].clear(true);
        lists.clear(true);
    }
    OccLists(const OccLists&) = delete;
    OccLists& operator=(const OccLists&) = delete;

    void add_literal(Key k) {
        lists.grow_to(lit_index(k) + 1);
        dirty.grow_to(lit_index(k) + 1, 0);
    }

    List& operator[](Key k) { return lists[lit_index(k)]; }
    const List& operator[](Key k) const { return lists[lit_index(k)]; }

    void mark_dirty(Key k) {
        if (dirty[lit_index(k)] == 0) {
            dirty[lit_index(k)] = 1;
            dirty_literals.push(k);
        }
    }

    void clean_list(Key k) {
        List& list = lists[lit_index(k)];
        int i, j;
        for (i = j = 0; i < list.size(); i++)
            if (!deleted(list[i])) list[j++] = list[i];
        list.shrink_by(i - j);
        dirty[lit_index(k)] = 0;
    }

    void clean_dirty() {
        for (int i = 0; i < dirty_literals.size(); i++)
            if (dirty[lit_index(dirty_literals[i])]) clean_list(dirty_literals[i]);
        dirty_literals.clear();
    }
};

}  // namespace Kestrix

#endif
