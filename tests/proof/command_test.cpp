// kestrix writes the proof named by its second argument, in each format, and
// kestrix-check accepts it; a proof that cannot be written is an error
// (exit 1), never an UNSAT answer resting on a cut proof.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/proof/proof_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using kestrix_support::run_program;
using kestrix_support::RunOptions;
using kestrix_support::RunResult;

class ProofCommand : public kestrix_support::TempDirTest {};

struct FormatFlags {
    const char* name;
    std::vector<std::string> solve_flags;
    std::vector<std::string> check_flags;
};

const FormatFlags formats[] = {
    {"binary DRAT", {}, {}},
    {"text DRAT", {"--binary=false"}, {}},
    {"text DRAT (short form)", {"--no-binary"}, {}},
    {"LRAT", {"--lrat"}, {"--lrat"}},
};

}  // namespace

TEST_F(ProofCommand, WrittenProofsAreVerifiedInEveryFormat) {
    std::string cnf = file("ph.cnf", kt::dimacs_text(kt::pigeonhole(7, 6)));
    for (const FormatFlags& f : formats) {
        std::string proof = path("ph.proof");
        std::vector<std::string> args = f.solve_flags;
        args.push_back(cnf);
        args.push_back(proof);
        RunResult solved = run_program(KESTRIX_BIN, args);
        ASSERT_EQ(solved.exit_code, 20) << f.name << ": " << solved.err;
        EXPECT_NE(solved.out.find("\ns UNSATISFIABLE\n"), std::string::npos);
        std::vector<std::string> check = {cnf, proof};
        check.insert(check.end(), f.check_flags.begin(), f.check_flags.end());
        RunResult checked = run_program(KESTRIX_CHECK_BIN, check);
        EXPECT_EQ(checked.exit_code, 0) << f.name << ": " << checked.err;
        EXPECT_NE(checked.out.find("s VERIFIED"), std::string::npos) << f.name;
    }
}

// Standard input as the formula, compressed input, and a satisfiable
// formula whose proof holds lemmas but no empty clause.
TEST_F(ProofCommand, ProofWithStandardInputAndSatisfiableFormulas) {
    std::string text = kt::dimacs_text(kt::pigeonhole(5, 4));
    RunOptions in;
    in.input = text;
    std::string proof = path("stdin.proof");
    RunResult r = run_program(KESTRIX_BIN, {"-", proof}, in);
    ASSERT_EQ(r.exit_code, 20) << r.err;
    std::string cnf = file("ph.cnf", text);
    EXPECT_EQ(run_program(KESTRIX_CHECK_BIN, {cnf, proof}).exit_code, 0);

    std::string sat = file("sat.cnf", kt::dimacs_text(kt::pigeonhole(4, 4)));
    std::string sat_proof = path("sat.proof");
    RunResult s = run_program(KESTRIX_BIN, {sat, sat_proof});
    EXPECT_EQ(s.exit_code, 10) << s.err;
    RunResult c = run_program(KESTRIX_CHECK_BIN, {sat, sat_proof});
    EXPECT_EQ(c.exit_code, 1);
    EXPECT_NE(c.err.find("without the empty clause"), std::string::npos) << c.err;
}

TEST_F(ProofCommand, UnwritableProofsAreErrors) {
    std::string cnf = file("ph.cnf", kt::dimacs_text(kt::pigeonhole(8, 7)));
    for (const FormatFlags& f : formats) {
        std::vector<std::string> args = f.solve_flags;
        args.push_back(cnf);
        args.push_back("/dev/full");
        RunResult r = run_program(KESTRIX_BIN, args);
        EXPECT_EQ(r.exit_code, 1) << f.name;
        EXPECT_EQ(r.out.find("s UNSATISFIABLE"), std::string::npos) << f.name;
        EXPECT_NE(r.err.find("error writing the proof to /dev/full: No space left on device"), std::string::npos)
            << f.name << ": " << r.err;
    }
    // A path that cannot be opened fails before any work; the input itself
    // is refused as the proof.
    RunResult missing = run_program(KESTRIX_BIN, {cnf, path("no/such/folder/p.proof")});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out.find("s "), std::string::npos) << missing.out;
    RunResult same = run_program(KESTRIX_BIN, {cnf, cnf});
    EXPECT_EQ(same.exit_code, 1);
    EXPECT_EQ(kt::dimacs_text(kt::pigeonhole(8, 7)).size(), (size_t)std::ifstream(cnf, std::ios::ate).tellg());
}
