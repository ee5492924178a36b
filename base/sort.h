// A small in-place sort: selection sort below 16 elements, otherwise a
// partition around the middle element and recursion on both sides.  It is not
// stable; callers whose results depend on the order of equal elements rely on
// exactly this algorithm, so it must not be replaced by another sort.
#ifndef KESTRIX_BASE_SORT_H
#define KESTRIX_BASE_SORT_H

#include "base/vec.h"

namespace KESTRIX_API Kestrix {

template <class T>
struct LessThan_default {
    bool operator()(T x, T y) const { return x < y; }
};

template <class T, class LessThan>
void selection_sort(T* array, int n, LessThan less) {
    for (int i = 0; i < n - 1; i++) {
        int best = i;
        for (int j = i + 1; j < n; j++)
            if (less(array[j], array[best])) best = j;
        T tmp = array[i];
        array[i] = array[best];
        array[best] = tmp;
    }
}

template <class T, class LessThan>
void sort(T* array, int n, LessThan less) {
    if (n <= 15) {
        selection_sort(array, n, less);
        return;
    }
    T pivot = array[n / 2];
    int i = -1;
    int j = n;
    for (;;) {
        do i++;
        while (less(array[i], pivot));
        do j--;
        while (less(pivot, array[j]));
        if (i >= j) break;
        T tmp = array[i];
        array[i] = array[j];
        array[j] = tmp;
    }
    sort(array, i, less);
    sort(&array[i], n - i, less);
}

template <class T>
void sort(T* array, int n) {
    sort(array, n, LessThan_default<T>());
}

template <class T, class LessThan>
void sort(vec<T>& v, LessThan less) {
    sort(v.data(), v.size(), less);
}

template <class T>
void sort(vec<T>& v) {
    sort(v, LessThan_default<T>());
}

}  // namespace Kestrix

#endif
