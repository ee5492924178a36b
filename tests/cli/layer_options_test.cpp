// The layers' options on the command line: each reaches its layer by name,
// a value out of range is refused before any work, and the plain profile is
// the engine alone unless a layer's option is given.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/run.h"
#include "tests/support/formulas.h"
#include "tests/support/temp_dir.h"

using namespace cli_test;

namespace {

using LayerOptions = kestrix_support::TempDirTest;

// The statistics line that starts with `label`, or "".
std::string line_of(const std::string& out, const std::string& label) {
    size_t at = out.find("\nc " + label + ": ");
    if (at == std::string::npos) return "";
    size_t end = out.find('\n', at + 1);
    return out.substr(at + 1, end - at - 1);
}

// The search's own counters, which two runs of the same search share.
std::string search_lines(const std::string& out) {
    std::string s;
    for (const char* k : {"restarts", "decisions", "conflicts", "propagations"})
        s += line_of(out, k).substr(0, line_of(out, k).find(" ("));
    return s;
}

TEST_F(LayerOptions, EachLayerTakesItsOptionsByName) {
    const std::string queens = std::string(KESTRIX_EXAMPLES_DIR) + "/queens8.cnf";
    RunResult dflt = run({"-verb=0", queens});
    ASSERT_EQ(dflt.exit_code, 10) << dflt.err;
    EXPECT_EQ(line_of(dflt.out, "preprocess elimination").find("c preprocess elimination: 0 clauses removed"),
              std::string::npos)
        << dflt.out;
    RunResult kept = run({"-verb=0", "--no-pre-elimination", queens});
    ASSERT_EQ(kept.exit_code, 10) << kept.err;
    EXPECT_EQ(line_of(kept.out, "preprocess elimination").find("c preprocess elimination: 0 clauses removed, "),
              0u)
        << kept.out;

    // A driver whose first rephase comes after the run's conflicts never
    // rephases; one that rephases at once does.
    kt::Formula php = kt::pigeonhole(8, 7);
    const std::string cnf = file("php.cnf", kt::dimacs_text(php));
    RunResult late = run({"-verb=0", "--rephase-first=100000000", cnf});
    RunResult early = run({"-verb=0", "--rephase-first=1", "--rephase-growth=0", cnf});
    ASSERT_EQ(late.exit_code, 20) << late.err;
    ASSERT_EQ(early.exit_code, 20) << early.err;
    EXPECT_EQ(line_of(late.out, "trail rephases"), "c trail rephases: 0");
    EXPECT_NE(line_of(early.out, "trail rephases"), "c trail rephases: 0");
}

TEST_F(LayerOptions, ValuesOutOfRangeAreRefusedBeforeAnyWork) {
    const std::string queens = std::string(KESTRIX_EXAMPLES_DIR) + "/queens8.cnf";
    for (const char* bad : {"--share-lbd=0", "--inprocess-unit-share=2", "--walk-share=nan", "--pre-rounds=x",
                            "--rephase=maybe"}) {
        RunResult r = run({bad, queens});
        EXPECT_EQ(r.exit_code, 1) << bad;
        EXPECT_EQ(r.out.find("s "), std::string::npos) << bad << "\n" << r.out;
        EXPECT_NE(r.err, "") << bad;
    }
}

TEST_F(LayerOptions, PlainProfileIsTheEngineAlone) {
    kt::Formula php = kt::pigeonhole(7, 6);
    const std::string cnf = file("php.cnf", kt::dimacs_text(php));
    RunResult plain = run({"-verb=0", "--profile=plain", cnf});
    RunResult off = run({"-verb=0", "--no-preprocess", "--no-walk", "--no-tiers", "--no-modes", "--no-vivify", cnf});
    ASSERT_EQ(plain.exit_code, 20) << plain.err;
    ASSERT_EQ(off.exit_code, 20) << off.err;
    EXPECT_EQ(search_lines(plain.out), search_lines(off.out));
    for (const char* layer : {"preprocess units", "inprocess rounds", "walk rounds"})
        EXPECT_EQ(line_of(plain.out, layer), "") << layer;

    // A layer's option given explicitly still holds.
    RunResult walked = run({"-verb=0", "--profile=plain", "--walk", cnf});
    EXPECT_NE(line_of(walked.out, "walk rounds"), "");
    EXPECT_EQ(line_of(walked.out, "preprocess units"), "");

    RunResult bad = run({"--profile=fast", cnf});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("'default' or 'plain'"), std::string::npos) << bad.err;
}

}  // namespace
