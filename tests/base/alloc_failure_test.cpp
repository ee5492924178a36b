// A reallocation that yields no storage, whatever errno says, is thrown as
// OutOfMemoryException, and the container it happened to is left unchanged
// and releasable.
//
// This executable is linked with realloc, malloc and calloc wrapped
// (-Wl,--wrap=...; the compiler may turn a reallocation of a pointer known to
// be null into malloc, or into calloc when zeros are stored next), so a test
// can make the next allocation fail with an errno of its choice; the real
// allocator is also driven to refuse an absurd request.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "base/arena.h"
#include "base/vec.h"

using namespace Kestrix;

extern "C" void* __real_realloc(void* p, size_t n);
extern "C" void* __real_malloc(size_t n);
extern "C" void* __real_calloc(size_t k, size_t n);

namespace {
bool fail_next = false;
int fail_errno = 0;

bool refuse() {
    if (!fail_next) return false;
    fail_next = false;
    errno = fail_errno;
    return true;
}
}  // namespace

extern "C" void* __wrap_realloc(void* p, size_t n) { return refuse() ? nullptr : __real_realloc(p, n); }
extern "C" void* __wrap_malloc(size_t n) { return refuse() ? nullptr : __real_malloc(n); }
extern "C" void* __wrap_calloc(size_t k, size_t n) { return refuse() ? nullptr : __real_calloc(k, n); }

#if defined(__SANITIZE_ADDRESS__)
// Let the sanitizer's allocator answer an impossible request with null, as
// the system allocator does, instead of ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

const int errnos[] = {ENOMEM, 0, EINVAL, EAGAIN, EPERM};

void fail_next_with(int e) {
    fail_next = true;
    fail_errno = e;
}

struct Huge {
    char bytes[1 << 20];
};

}  // namespace

TEST(AllocationFailure, VecThrowsWhateverErrnoSays) {
    for (int e : errnos) {
        vec<int> v;
        for (int i = 0; i < 8; i++) v.push(i);
        const int* data = v.data();
        fail_next_with(e);
        EXPECT_THROW(v.push(8), OutOfMemoryException) << strerror(e);
        EXPECT_FALSE(fail_next) << "growth did not reallocate";
        EXPECT_EQ(v.size(), 8);
        EXPECT_EQ(v.capacity(), 8);
        EXPECT_EQ(v.data(), data);
        for (int i = 0; i < 8; i++) EXPECT_EQ(v[i], i);
        v.push(8);  // the next attempt succeeds normally
        EXPECT_EQ(v.capacity(), 14);

        vec<double> fresh;
        fail_next_with(e);
        EXPECT_THROW(fresh.grow_to(10), OutOfMemoryException) << strerror(e);
        EXPECT_EQ(fresh.data(), nullptr);
        EXPECT_EQ(fresh.size(), 0);
        EXPECT_EQ(fresh.capacity(), 0);
    }
}

TEST(AllocationFailure, ArenaThrowsWhateverErrnoSays) {
    for (int e : errnos) {
        fail_next_with(e);
        EXPECT_THROW(ClauseAllocator a(1048576), OutOfMemoryException) << strerror(e);

        ClauseAllocator a(4);
        vec<Lit> lits;
        for (int i = 0; i < 3; i++) lits.push(make_lit(i));
        ClauseRef r = a.alloc_clause(lits, false);
        uint32_t* memory = a.memory;
        fail_next_with(e);
        EXPECT_THROW(a.alloc_clause(lits, true), OutOfMemoryException) << strerror(e);
        EXPECT_EQ(a.memory, memory);
        EXPECT_EQ(a.size(), 4u);
        EXPECT_EQ(a.capacity(), 4u);
        EXPECT_EQ(a[r].size(), 3);
        EXPECT_EQ(a[r][2], make_lit(2));
        ClauseRef s = a.alloc_clause(lits, true);
        EXPECT_EQ(s, 4u);
    }
}

TEST(AllocationFailure, AbsurdRequestToTheRealAllocator) {
    // 2^30 elements of a megabyte each: far beyond the address space.
    vec<Huge> v;
    v.grow_to(2);
    v[1].bytes[5] = 'x';
    EXPECT_THROW(v.reserve(1 << 30), OutOfMemoryException);
    EXPECT_EQ(v.size(), 2);
    EXPECT_EQ(v.capacity(), 2);
    EXPECT_EQ(v[1].bytes[5], 'x');
}
