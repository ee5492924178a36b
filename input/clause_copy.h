// A compact copy of the clauses as read: the formula as the file holds it,
// from which the solvers are loaded and against which every model is
// checked.  All literals in one flat int32 array, each clause
// followed by a 0.  The array grows with realloc, which for large blocks
// remaps pages instead of copying them, so the peak stays near the final
// size.
#ifndef KESTRIX_INPUT_CLAUSE_COPY_H
#define KESTRIX_INPUT_CLAUSE_COPY_H

#include <stddef.h>
#include <stdint.h>

#include "base/types.h"
#include "base/vec.h"

namespace Kestrix {

class ClauseCopy {
public:
    ClauseCopy() : data_(nullptr), size_(0), cap_(0), clauses_(0), max_var_(0) {}
    ~ClauseCopy();
    ClauseCopy(const ClauseCopy&) = delete;
    ClauseCopy& operator=(const ClauseCopy&) = delete;

    // Appends one clause (DIMACS literals, non-zero).  Throws
    // OutOfMemoryException when the array cannot grow.
    void add(const int* lits, int size);
    // Gives back the unused tail of the array.
    void shrink();

    int64_t clauses() const { return clauses_; }
    size_t literals() const { return size_ - (size_t)clauses_; }
    // The largest variable any literal uses (0 without literals).
    int maxVariable() const { return max_var_; }

    // Calls f(lits, size) for every clause, in input order.
    template <class F>
    void forEachClause(F f) const {
        size_t begin = 0;
        for (size_t i = 0; i < size_; i++)
            if (data_[i] == 0) {
                f((const int*)data_ + begin, (int)(i - begin));
                begin = i + 1;
            }
    }

    // The index (from 0, in input order) of the first clause that no literal
    // satisfies under `model` (value of DIMACS variable v at model[v - 1];
    // variables beyond the model count as unassigned), or -1 when every
    // clause is satisfied.
    int64_t firstFalsified(const vec<lbool>& model) const;

private:
    void grow(size_t need);

    int32_t* data_;
    size_t size_;
    size_t cap_;
    int64_t clauses_;
    int max_var_;
};

}  // namespace Kestrix

#endif
