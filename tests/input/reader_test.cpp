// The DIMACS reader in-process: the same clauses and the same messages
// whatever the block size, so that no token or comment is mishandled where
// it crosses the end of a block; and the model check of the clause copy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "input/clause_copy.h"
#include "input/dimacs.h"
#include "tests/support/rng.h"

using namespace Kestrix;

namespace {

struct Recorder : DimacsHandler {
    std::string log;
    void header(int vars, int64_t clauses) override {
        log += "p " + std::to_string(vars) + " " + std::to_string(clauses) + "\n";
    }
    void clause(const int* lits, int size) override {
        for (int i = 0; i < size; i++) log += std::to_string(lits[i]) + " ";
        log += "0\n";
    }
};

class Reader : public ::testing::Test {
protected:
    std::string path;
    void SetUp() override {
        char tmpl[] = "/tmp/kestrix-reader-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
    }
    void TearDown() override { unlink(path.c_str()); }

    // The clauses read, or the error message with the path taken out.
    std::string read(const std::string& text, size_t block) {
        std::ofstream(path, std::ios::binary) << text;
        Recorder r;
        try {
            InputSource in(path.c_str());
            DimacsParser parser(in, block);
            parser.parse(r);
        } catch (const DimacsError& e) {
            std::string m = e.what();
            return "error" + m.substr(path.size());
        }
        return r.log;
    }
};

TEST_F(Reader, BlockSizeChangesNothing) {
    const std::vector<std::string> inputs = {
        "c a comment long enough to span several blocks of a few bytes\r\n"
        "p cnf 123456 4\n1 -22 333 0 -4444\n 55555\t-123456 0\n"
        "c another\n\n  c indented\n0\n7 -7 00012 0\nc trailing comment",
        "p cnf 5 1\n1 2 3 4 -5 0",
        // Errors, each found after a block boundary for small blocks.
        "p cnf 5 2\n1 2 0\n123 0\n",
        "p cnf 5 1\n1 -2345x 0\n",
        "p cnf 5 1\n1 - 0\n",
        "p cnf 5 2\n1 2 0\n-3\n",
        "p cnf 5 1\n1 0\n2 0\n",
        "p cnf 5 3\n1 0\nc\n",
        "c\nc\np  cnf 5\t1 junk\n",
    };
    for (auto& text : inputs) {
        SCOPED_TRACE(text);
        std::string whole = read(text, 1 << 20);
        for (size_t block : {1, 2, 3, 5, 7, 13}) EXPECT_EQ(read(text, block), whole) << "block " << block;
    }
    EXPECT_EQ(read(inputs[0], 1 << 20), "p 123456 4\n1 -22 333 0\n-4444 55555 -123456 0\n0\n7 -7 12 0\n");
}

// Damaged input of every kind (flipped, inserted and deleted bytes, cut
// files) either reads as a well-formed formula or fails with a DimacsError
// naming the file and a line; never anything else.  In the sanitizer build
// this also shows that no byte sequence makes the reader touch memory it
// does not own.
struct Checker : DimacsHandler {
    int vars = -1;
    int64_t declared = -1, clauses = 0;
    bool ok = true;
    void header(int v, int64_t c) override {
        ok &= vars == -1 && v >= 0 && c >= 0;
        vars = v;
        declared = c;
    }
    void clause(const int* lits, int size) override {
        ok &= vars >= 0 && size >= 0;
        for (int i = 0; i < size; i++) ok &= lits[i] != 0 && lits[i] >= -vars && lits[i] <= vars;
        clauses++;
    }
};

TEST_F(Reader, DamagedInputIsReadOrRefusedCleanly) {
    const std::string seed_text =
        "c a formula to damage\np cnf 12 6\n1 -2 3 0\n-4 5 0\nc between\n6 -7 8 9 -10 0\n11 12 0\n0\n-1 -12 0\n";
    kestrix_support::Rng rng(99);
    const char alphabet[] = "0123456789- \n\tcp\rx%";
    int read_whole = 0, refused = 0;
    for (int t = 0; t < 3000; t++) {
        std::string text = seed_text;
        int edits = 1 + (int)rng.below(4);
        for (int e = 0; e < edits && !text.empty(); e++) {
            size_t at = rng.below((uint32_t)text.size());
            switch (rng.below(4)) {
            case 0: text[at] = alphabet[rng.below(sizeof alphabet - 1)]; break;
            case 1: text.insert(at, 1, alphabet[rng.below(sizeof alphabet - 1)]); break;
            case 2: text.erase(at, 1 + rng.below(3)); break;
            case 3: text.resize(at); break;
            }
        }
        if (rng.below(8) == 0) text.insert(rng.below((uint32_t)text.size() + 1), 1, (char)rng.below(256));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        Checker c;
        try {
            InputSource in(path.c_str());
            DimacsParser parser(in, 1 + rng.below(16));
            parser.parse(c);
            ASSERT_TRUE(c.ok) << text;
            ASSERT_EQ(c.clauses, c.declared) << text;
            read_whole++;
        } catch (const DimacsError& e) {
            std::string m = e.what();
            ASSERT_EQ(m.compare(0, path.size() + 1, path + ":"), 0) << m;
            size_t digits = m.find_first_not_of("0123456789", path.size() + 1);
            ASSERT_TRUE(digits > path.size() + 1 && m.compare(digits, 2, ": ") == 0) << m;
            ASSERT_TRUE(c.ok) << text;
            refused++;
        }
    }
    // Both outcomes must be common for the damage to mean something.
    EXPECT_GT(read_whole, 100);
    EXPECT_GT(refused, 1000);
}

TEST(ClauseCopy, FindsTheFirstFalsifiedClause) {
    ClauseCopy copy;
    const std::vector<std::vector<int>> clauses = {{1, -2}, {2, 3}, {-1, -3}, {}};
    for (size_t i = 0; i + 1 < clauses.size(); i++) copy.add(clauses[i].data(), (int)clauses[i].size());
    auto model = [](std::vector<int> signs) {
        auto* m = new vec<lbool>();
        for (int s : signs) m->push(s > 0 ? value_true : s < 0 ? value_false : value_undef);
        return std::unique_ptr<vec<lbool>>(m);
    };
    EXPECT_EQ(copy.firstFalsified(*model({1, 1, -1})), -1);
    EXPECT_EQ(copy.firstFalsified(*model({-1, 1, 1})), 0);
    EXPECT_EQ(copy.firstFalsified(*model({1, 1, 1})), 2);
    EXPECT_EQ(copy.firstFalsified(*model({1, -1, 0})), 1);  // unassigned satisfies nothing
    EXPECT_EQ(copy.firstFalsified(*model({1})), 1);          // variables beyond the model too
    copy.add(nullptr, 0);
    copy.shrink();
    EXPECT_EQ(copy.clauses(), 4);
    EXPECT_EQ(copy.literals(), 6u);
    EXPECT_EQ(copy.firstFalsified(*model({1, 1, -1})), 3);  // the empty clause
}

}  // namespace
