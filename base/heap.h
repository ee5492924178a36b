// A binary max-heap of variables keyed by an outside score array, with an
// index array so that membership is one lookup and a variable whose score
// changed can be repaired in place.  Only a strictly higher score moves a
// variable up; on equal children the left one is taken.
#ifndef KESTRIX_BASE_HEAP_H
#define KESTRIX_BASE_HEAP_H

#include "base/types.h"
#include "base/vec.h"

namespace KESTRIX_API Kestrix {

struct VarOrderLt {
    const vec<double>& activity;
    explicit VarOrderLt(const vec<double>& act) : activity(act) {}
    bool operator()(Var x, Var y) const { return activity[x] > activity[y]; }
};

template <class Comp>
class Heap {
public:
    Comp lt;
    vec<int> entries;    // variables in heap order; entries[0] is the root
    vec<int> positions;  // position of each variable in entries, or -1

    explicit Heap(const Comp& c) : lt(c) {}
    ~Heap() {
        positions.clear(true);
        entries.clear(true);
    }
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    int size() const { return entries.size(); }
    bool empty() const { return entries.size() == 0; }
    bool contains(int v) const { return v < positions.size() && positions[v] >= 0; }
    int operator[](int i) const { return entries[i]; }

    void move_up(int v) { sift_up(positions[v]); }
    void move_down(int v) { sift_down(positions[v]); }

    void insert(int v) {
        positions.grow_to(v + 1, -1);
        positions[v] = entries.size();
        entries.push(v);
        sift_up(positions[v]);
    }

    int remove_top() {
        int x = entries[0];
        entries[0] = entries.last();
        positions[entries[0]] = 0;
        positions[x] = -1;
        entries.pop();
        if (entries.size() > 1) sift_down(0);
        return x;
    }

    void build(const vec<int>& list) {
        for (int i = 0; i < entries.size(); i++) positions[entries[i]] = -1;
        entries.clear();
        for (int i = 0; i < list.size(); i++) {
            positions.grow_to(list[i] + 1, -1);
            positions[list[i]] = i;
            entries.push(list[i]);
        }
        for (int i = entries.size() / 2 - 1; i >= 0; i--) sift_down(i);
    }

private:
    void sift_up(int i) {
        int x = entries[i];
        while (i > 0) {
            int p = (i - 1) >> 1;
            if (!lt(x, entries[p])) break;
            entries[i] = entries[p];
            positions[entries[i]] = i;
            i = p;
        }
        entries[i] = x;
        positions[x] = i;
    }

    void sift_down(int i) {
        int x = entries[i];
        int n = entries.size();
        while (2 * i + 1 < n) {
            int j = 2 * i + 1;
            if (2 * i + 2 < n && lt(entries[2 * i + 2], entries[2 * i + 1])) j = 2 * i + 2;
            if (!lt(entries[j], x)) break;
            entries[i] = entries[j];
            positions[entries[i]] = i;
            i = j;
        }
        entries[i] = x;
        positions[x] = i;
    }
};

}  // namespace Kestrix

#endif
