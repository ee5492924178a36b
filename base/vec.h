// vec<T>: a growable array of plain records.
//
// Storage comes from realloc and elements move with it as raw bytes, so every
// element type must be movable as plain bytes (nested vecs included).  Growth
// is by about 1.5 with even capacities, keeping reallocations logarithmic.
// No operation checks bounds: these arrays sit in the solver's inner loops.
#ifndef KESTRIX_BASE_VEC_H
#define KESTRIX_BASE_VEC_H

#include <assert.h>
#include <new>
#include <stdlib.h>
#include <type_traits>

#include "base/types.h"

namespace KESTRIX_API Kestrix {

template <class T>
class vec {
    T* data_;
    int sz;
    int cap;

    vec(const vec&) = delete;
    vec& operator=(const vec&) = delete;

    static void destroy(T* from, T* to) {
        if (!std::is_trivially_destructible<T>::value)
            for (T* p = from; p != to; p++) p->~T();
    }

public:
    vec() : data_(nullptr), sz(0), cap(0) {}
    ~vec() { clear(true); }

    int size() const { return sz; }
    int capacity() const { return cap; }
    T* data() { return data_; }
    const T* data() const { return data_; }

    T& operator[](int i) {
        assert(i >= 0 && i < sz);
        return data_[i];
    }
    const T& operator[](int i) const {
        assert(i >= 0 && i < sz);
        return data_[i];
    }
    T& last() { return data_[sz - 1]; }
    const T& last() const { return data_[sz - 1]; }

    void push(const T& x) {
        if (sz == cap) {
            // x may be an element of this vector, which the growth is about
            // to move: take the copy before the storage moves.
            T copy(x);
            reserve(sz + 1);
            new (&data_[sz]) T(copy);
        } else {
            new (&data_[sz]) T(x);
        }
        sz++;
    }
    // Append where the caller reserved the room beforehand.
    void push_(const T& x) {
        assert(sz < cap);
        new (&data_[sz]) T(x);
        sz++;
    }
    void pop() {
        assert(sz > 0);
        sz--;
        destroy(data_ + sz, data_ + sz + 1);
    }
    void shrink_by(int k) {
        assert(k >= 0 && k <= sz);
        destroy(data_ + sz - k, data_ + sz);
        sz -= k;
    }

    void reserve(int n);
    void grow_to(int n) {
        if (sz >= n) return;
        reserve(n);
        for (int i = sz; i < n; i++) new (&data_[i]) T();
        sz = n;
    }
    void grow_to(int n, const T& pad) {
        if (sz >= n) return;
        // pad may be an element of this vector, as in push.
        T copy(pad);
        reserve(n);
        for (int i = sz; i < n; i++) new (&data_[i]) T(copy);
        sz = n;
    }

    void clear(bool release = false) {
        if (data_ == nullptr) return;
        destroy(data_, data_ + sz);
        sz = 0;
        if (release) {
            free(data_);
            data_ = nullptr;
            cap = 0;
        }
    }

    void copy_to(vec<T>& other) const {
        other.clear();
        other.grow_to(sz);
        for (int i = 0; i < sz; i++) other.data_[i] = data_[i];
    }
};

template <class T>
inline void vec<T>::reserve(int n) {
    if (cap >= n) return;
    // In 64 bits: n - cap + 1 passes the 32-bit range when n is the largest
    // capacity and the vector is empty.
    int64_t a = ((cap >> 1) + 2) & ~1;
    int64_t b = ((int64_t)n - cap + 1) & ~(int64_t)1;
    int64_t add = a > b ? a : b;
    if (add > 2147483647 - (int64_t)cap) throw OutOfMemoryException();
    int new_cap = (int)(cap + add);
    // Any refusal is a failure, whatever errno says; the old storage stays
    // valid and the vector unchanged, so it can still be released.
    void* p = realloc((void*)data_, (size_t)new_cap * sizeof(T));
    if (p == nullptr) throw OutOfMemoryException();
    data_ = (T*)p;
    cap = new_cap;
}

}  // namespace Kestrix

#endif
