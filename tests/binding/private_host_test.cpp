// A host that loads its interface library with local visibility: the entry
// finds the host operations in the already-loaded library instead of
// stopping.  This program links neither the stand-in host nor libkestrix.so;
// the driver module brings the stand-in with it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/support/child.h"

namespace {

typedef int (*Driver)(const char* library);

TEST(PrivateHost, EntryFindsTheOperationsInTheLoadedLibrary) {
    kt::ChildResult r = kt::run_in_child([]() -> int {
        void* driver = dlopen(KESTRIX_PRIVATE_HOST, RTLD_NOW | RTLD_LOCAL);
        if (driver == nullptr) {
            fprintf(stderr, "%s\n", dlerror());
            return 90;
        }
        // The interface library is loaded, but not where a global lookup
        // (or a weak reference) would find it.
        if (dlsym(RTLD_DEFAULT, "TalvoExpseqSelect") != nullptr) return 91;
        if (dlopen("libtalvoc.so", RTLD_NOW | RTLD_NOLOAD) == nullptr) return 92;
        auto calls = (Driver)dlsym(driver, "private_host_calls");
        if (calls == nullptr) return 93;
        return calls(KESTRIX_LIBRARY);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
