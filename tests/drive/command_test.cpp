// The driver in the kestrix command: on by default with its statistics,
// --walk=false the plain engine; models checked from the 'v' lines, proofs
// of driven runs accepted by kestrix-check, and the same run twice for the
// same options and seed.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/formulas.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using kestrix_support::run_program;
using kestrix_support::RunResult;

// Runs the kestrix command on generated formulas written to files and judges it from outside, by
// exit code and printed text. The satisfiable test rebuilds the model from the output and compares
// two runs once the measurement lines are gone. The unsatisfiable test hands the same formula file
// and the written proof to the separate checker.
class DriveCommand : public kestrix_support::TempDirTest {};

// The values of the 'v' lines, read independently of the command.
bool model_satisfies(const std::string& out, const kt::Formula& f) {
    // Indexed by variable from 1; 0 means that no value was printed.
    std::vector<int> value(f.vars + 1, 0);
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[0] != 'v') continue;
        std::istringstream ls(line.substr(1));
        int l;
        while (ls >> l)
            if (l != 0 && abs(l) <= f.vars) value[abs(l)] = l;
    }
    for (const kt::Clause& c : f.clauses) {
        bool sat = false;
        // An entry holds the signed literal itself: after "v 1 -2 0", value[2] is -2, so the
        // clause literal -2 matches and 2 does not. A variable left at 0 satisfies nothing, and an
        // empty clause fails.
        for (int l : c) sat |= value[abs(l)] == l;
        if (!sat) return false;
    }
    return true;
}

// The output without the lines that measure time, rates or memory.
std::string without_measurements(const std::string& out) {
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line)) {
        // Matches only at the end of the line, so " s" inside a longer text does not drop it.
        bool seconds = line.size() > 2 && line.compare(line.size() - 2, 2, " s") == 0;
        if (seconds || line.find("time: ") != std::string::npos || line.find("per second") != std::string::npos || line.find("memory") != std::string::npos)
            continue;
        kept += line + "\n";
    }
    return kept;
}

}  // namespace

TEST_F(DriveCommand, OnByDefaultOffOnRequestSameRunForTheSameSeed) {
    kt::Rng rng(21);
    kt::Formula f = kt::planted_ksat(rng, 250, 1050, 3);
    std::string cnf = file("planted.cnf", kt::dimacs_text(f));
    RunResult driven = run_program(KESTRIX_BIN, {"--seed=3", "--verb=0", cnf});
    // Exit code 10 means satisfiable, 20 unsatisfiable. Stopping here keeps the model check from
    // running on output without a model.
    ASSERT_EQ(driven.exit_code, 10) << driven.err;
    EXPECT_TRUE(model_satisfies(driven.out, f));
    EXPECT_NE(driven.out.find("c walk rounds: "), std::string::npos);
    EXPECT_NE(driven.out.find("c trail rephases: "), std::string::npos);
    RunResult again = run_program(KESTRIX_BIN, {"--seed=3", "--verb=0", cnf});
    // Timings differ between runs even when the search does not, so both outputs are filtered
    // before comparison.
    EXPECT_EQ(without_measurements(again.out), without_measurements(driven.out));

    RunResult plain = run_program(KESTRIX_BIN, {"--walk=false", cnf});
    ASSERT_EQ(plain.exit_code, 10) << plain.err;
    EXPECT_TRUE(model_satisfies(plain.out, f));
    EXPECT_EQ(plain.out.find("c walk rounds: "), std::string::npos);
    EXPECT_EQ(plain.out.find("c trail rephases: "), std::string::npos);
}

TEST_F(DriveCommand, ProofsOfDrivenRunsAreVerified) {
    kt::Rng rng(4);
    struct Case {
        const char* name;
        kt::Formula f;
    };
    // Both formulas are unsatisfiable, so each run must end in a complete refutation.
    const Case cases[] = {{"pigeonhole 8 into 7", kt::pigeonhole(8, 7)},
                          {"parity of 16", kt::parity(rng, 16, false)}};
    for (const Case& c : cases) {
        std::string cnf = file("f.cnf", kt::dimacs_text(c.f));
        // Both cases use the same two file names, so each proof must be checked before the next
        // case starts.
        std::string proof = path("f.proof");
        RunResult solved = run_program(KESTRIX_BIN, {cnf, proof});
        ASSERT_EQ(solved.exit_code, 20) << c.name << ": " << solved.err;
        // Shows that the proof comes from a run with the driver on.
        EXPECT_NE(solved.out.find("c trail rephases: "), std::string::npos) << c.name;
        RunResult checked = run_program(KESTRIX_CHECK_BIN, {cnf, proof});
        EXPECT_EQ(checked.exit_code, 0) << c.name << ": " << checked.err;
        EXPECT_NE(checked.out.find("s VERIFIED"), std::string::npos) << c.name;
    }
}
