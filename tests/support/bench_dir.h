// The shared benchmark formulas: where they are, and what a test that needs
// them does when they are missing.  The build looks for the folder beside the
// repository (or beside the main checkout of a worktree) and passes it as
// KESTRIX_BENCH_DIR; the environment variable of the same name overrides it.
// A missing folder skips the test with the reason, unless the environment
// named the folder: then the run asked for it, and its absence is a failure.
#ifndef KESTRIX_TESTS_SUPPORT_BENCH_DIR_H
#define KESTRIX_TESTS_SUPPORT_BENCH_DIR_H

#include <gtest/gtest.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace kestrix_support {

inline const char* bench_dir_from_environment() {
    const char* env = getenv("KESTRIX_BENCH_DIR");
    return env != nullptr && *env != '\0' ? env : nullptr;
}

inline std::string bench_dir() {
    const char* env = bench_dir_from_environment();
    return env != nullptr ? env : KESTRIX_BENCH_DIR;
}

// Why the folder cannot be used, or "" when it can.
inline std::string bench_dir_problem() {
    std::string manifest = bench_dir() + "/MANIFEST";
    if (access(manifest.c_str(), R_OK) == 0) return "";
    return "no benchmark folder: " + manifest + " cannot be read (" + strerror(errno) +
           "); set KESTRIX_BENCH_DIR to the folder of the shared benchmark formulas";
}

}  // namespace kestrix_support

// Opens a test that needs the benchmark folder.
#define KESTRIX_REQUIRE_BENCH_DIR()                                               \
    do {                                                                          \
        std::string why_ = kestrix_support::bench_dir_problem();                  \
        if (!why_.empty()) {                                                      \
            fprintf(stderr, "%s\n", why_.c_str());                                \
            if (kestrix_support::bench_dir_from_environment() != nullptr) FAIL() << why_; \
            GTEST_SKIP() << why_;                                                 \
        }                                                                         \
    } while (0)

#endif
