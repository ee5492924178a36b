// A fresh folder under /tmp for one test, removed with everything in it when
// the test ends, and a way to put a file in it.
#ifndef KESTRIX_TESTS_SUPPORT_TEMP_DIR_H
#define KESTRIX_TESTS_SUPPORT_TEMP_DIR_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace kestrix_support {

class TempDirTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        char tmpl[] = "/tmp/kestrix-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (!dir.empty()) (void)system(("rm -rf '" + dir + "'").c_str());
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Writes data to the named file in the folder and returns its path.
    std::string file(const std::string& name, const std::string& data) const {
        std::string p = path(name);
        FILE* f = fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr) << p;
        if (f != nullptr) {
            fwrite(data.data(), 1, data.size(), f);
            fclose(f);
        }
        return p;
    }
};

}  // namespace kestrix_support

#endif
