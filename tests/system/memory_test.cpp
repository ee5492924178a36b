// Memory statistics read from crafted statm and status files, the fatal
// reading of a malformed statm file (in a child), and a sanity check on the
// running process.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "system/memory.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

using namespace Kestrix;

namespace {

class MemoryFiles : public kestrix_support::TempDirTest {
protected:
    std::string write(const char* name, const std::string& content) const { return file(name, content); }
    static double mb(double pages) { return pages * getpagesize() / 1048576.0; }
};

// A status file as the kernel writes it, with a chosen VmPeak line.
std::string status_with(const std::string& peak_line) {
    return "Name:\tkestrix\nUmask:\t0022\nState:\tR (running)\nTgid:\t4242\nPid:\t4242\n"
           "VmPeakish:\t9999999 kB\nVmSwap:\t0 kB\n" +
           peak_line + "VmSize:\t   20480 kB\nVmRSS:\t    3000 kB\nThreads:\t1\n";
}

}  // namespace

TEST_F(MemoryFiles, CurrentSizeFromTheFirstStatmField) {
    struct Case {
        const char* content;
        double pages;
    };
    const Case cases[] = {
        {"256 120 80 4 0 90 0\n", 256}, {"100 1 1 1 0 1 0\n", 100}, {"0 0 0 0 0 0 0\n", 0},
        {"  7\n", 7},  // leading white space is skipped
        {"12", 12},    // no line break
        {"3000000000 1 1 1 0 1 0\n", 3000000000.0},  // beyond 32 bits (terabytes reserved)
    };
    for (const Case& c : cases) EXPECT_EQ(memUsedFrom(write("statm", c.content).c_str()), mb(c.pages)) << c.content;
    if (getpagesize() == 4096) {
        EXPECT_EQ(memUsedFrom(write("statm", "256 1 1 1 0 1 0\n").c_str()), 1.0);
        EXPECT_EQ(memUsedFrom(write("statm", "100 1 1 1 0 1 0\n").c_str()), 0.390625);
    }
}

TEST_F(MemoryFiles, MissingStatmIsZero) {
    EXPECT_EQ(memUsedFrom(path("statm").c_str()), 0.0);
    EXPECT_EQ(memUsedFrom("/nonexistent/kestrix/statm"), 0.0);
}

TEST_F(MemoryFiles, MalformedStatmEndsTheProcess) {
    for (const char* content : {"", "abc 1 2\n", "\n\n", "-"}) {
        std::string p = write("statm", content);
        kt::ChildResult r = kt::run_in_child([&] { memUsedFrom(p.c_str()); });
        EXPECT_EQ(r.status, 1) << '"' << content << '"';
        EXPECT_EQ(r.out, "ERROR! Failed to parse memory statistics from \"/proc\".\n") << '"' << content << '"';
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(MemoryFiles, PeakInWholeMegabytesOrTheCurrentSize) {
    const std::string statm = write("statm", "100 1 1 1 0 1 0\n");
    const double current = mb(100);
    struct Case {
        std::string status;
        double peak;  // 0: falls back to the current size
    };
    const Case cases[] = {
        {status_with("VmPeak:\t    2047 kB\n"), 1.0},
        {status_with("VmPeak:\t    1024 kB\n"), 1.0},
        {status_with("VmPeak:\t    1023 kB\n"), 0},  // below one megabyte
        {status_with("VmPeak:\t 3145728 kB\n"), 3072.0},
        {status_with("VmPeak: 5000000 kB\n"), 4882.0},
        {status_with("VmPeak:\t4294967296 kB\n"), 4194304.0},  // beyond 32 bits
        {status_with("VmPeak:\t21474836479 kB\n"), 20971519.0},
        {status_with(""), 0},                          // no VmPeak line
        {status_with("VmPeak:\t    abc kB\n"), 0},     // unreadable number
        {"VmPeak:\t  204800 kB\n", 200.0},             // first line
        {"Name:\tx\nVmPeak:\t  204800 kB", 200.0},     // last line, no line break
        {"Name:\tx\nVmSize:\t  204800 kB", 0},         // last line without VmPeak, no line break
        {"", 0},
    };
    for (const Case& c : cases) {
        double expected = c.peak == 0 ? current : c.peak;
        EXPECT_EQ(memUsedPeakFrom(write("status", c.status).c_str(), statm.c_str()), expected) << c.status;
    }
}

TEST_F(MemoryFiles, WithoutTheProcessFileSystemBothAreZero) {
    EXPECT_EQ(memUsedPeakFrom(path("status").c_str(), path("statm").c_str()), 0.0);
    EXPECT_EQ(memUsedFrom(path("statm").c_str()), 0.0);
}

TEST(Memory, RunningProcess) {
    if (access("/proc/self/statm", R_OK) != 0) GTEST_SKIP() << "no process file system";
    double used = memUsed();
    double peak = memUsedPeak();
    EXPECT_GT(used, 0.0);
    EXPECT_EQ(peak, (double)(long)peak);  // whole megabytes
    EXPECT_GE(peak + 1, used);            // the peak is never below the current size
    // The readings follow the process: a large untouched mapping raises both.
    void* volatile big = malloc((size_t)512 << 20);
    ASSERT_NE(big, nullptr);
    EXPECT_GE(memUsed(), used + 500);
    EXPECT_GE(memUsedPeak(), used + 500);
    free(big);
}
