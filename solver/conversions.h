// Explicit integer conversions used where a counter or a double is reduced to
// a 32-bit int: two's-complement truncation of the low 32 bits, and
// saturation of doubles.  Written out so that no conversion is ever left
// out of range.
#ifndef KESTRIX_SOLVER_CONVERSIONS_H
#define KESTRIX_SOLVER_CONVERSIONS_H

#include <limits.h>
#include <stdint.h>

namespace Kestrix {

// The low 32 bits of x read as a signed int.
static inline int low32(uint64_t x) {
    uint32_t low = (uint32_t)x;
    return low <= (uint32_t)INT_MAX ? (int)low : -(int)(~low) - 1;
}

// x truncated towards zero, clamped to the int range (NaN gives INT_MAX).
static inline int saturate(double x) {
    if (!(x < 2147483647.0)) return INT_MAX;
    if (!(x > -2147483648.0)) return INT_MIN;
    return (int)x;
}

}  // namespace Kestrix

#endif
