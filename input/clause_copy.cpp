/*
 * Stores clauses back to back and later tests them against a model. add reserves room before
 * writing, and shrink may trim the array between calls, since the next add grows it again.
 * firstFalsified depends on the closing 0 of each clause to count and judge it.
 */
#include "input/clause_copy.h"

#include <stdlib.h>
#include <string.h>

namespace Kestrix {

ClauseCopy::~ClauseCopy() { free(data_); }

void ClauseCopy::grow(size_t need) {
    // Growing by half keeps reallocations few: from 1024, a need of 1600 passes 1536 and settles
    // at 2304.
    size_t cap = cap_ < 1024 ? 1024 : cap_;
    while (cap < need) cap += cap / 2;
    void* p = realloc(data_, cap * sizeof(int32_t));
    // data_ is still untouched here, so the old block stays owned and the destructor frees it.
    if (p == nullptr) throw OutOfMemoryException();
    data_ = (int32_t*)p;
    cap_ = cap;
}

void ClauseCopy::add(const int* lits, int size) {
    size_t need = size_ + (size_t)size + 1;
    if (need > cap_) grow(need);
    if (size > 0) memcpy(data_ + size_, lits, (size_t)size * sizeof(int32_t));
    for (int i = 0; i < size; i++) {
        int v = lits[i] < 0 ? -lits[i] : lits[i];
        if (v > max_var_) max_var_ = v;
    }
    size_ += (size_t)size;
    data_[size_++] = 0;
    clauses_++;
}

void ClauseCopy::shrink() {
    if (size_ == cap_ || size_ == 0) return;
    void* p = realloc(data_, size_ * sizeof(int32_t));
    if (p == nullptr) return;  // keeping the larger block is harmless
    data_ = (int32_t*)p;
    cap_ = size_;
}

int64_t ClauseCopy::firstFalsified(const vec<lbool>& model) const {
    const int n = model.size();
    int64_t index = 0;
    bool satisfied = false;
    for (size_t i = 0; i < size_; i++) {
        int32_t l = data_[i];
        if (l == 0) {
            // An empty clause arrives here with satisfied still false, so it counts as falsified
            // under every model.
            if (!satisfied) return index;
            index++;
            satisfied = false;
            continue;
        }
        if (satisfied) continue;
        int v = (l > 0 ? l : -l) - 1;
        if (v < n && model[v] == (l > 0 ? value_true : value_false)) satisfied = true;
    }
    return -1;
}

}  // namespace Kestrix
