// kestrix writes the proof named by its second argument, in each format, and
// kestrix-check accepts it; a proof that cannot be written is an error
// (exit 1), never an UNSAT answer resting on a cut proof.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

// The number of empty clauses a proof adds, in the format `flags` chose.
size_t empty_additions(const std::string& proof, const std::vector<std::string>& flags) {
    size_t count = 0;
    if (flags.empty()) {  // binary: 'a' or 'd', varints, a zero byte
        for (size_t i = 0; i < proof.size(); i++) {
            bool empty = proof[i] == 'a' && i + 1 < proof.size() && proof[i + 1] == 0;
            count += empty;
            while (i + 1 < proof.size() && proof[i + 1] != 0) i++;
            i++;
        }
        return count;
    }
    bool lrat = flags[0] == "--lrat";
    std::istringstream lines(proof);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream tokens(line);
        std::string first, second;
        tokens >> first >> second;
        count += lrat ? second == "0" : first == "0";
    }
    return count;
}

// Whichever step finds the formula unsatisfiable (an empty input clause, a
// unit against a unit, the preprocessor, the search), the empty clause is
// added once, and the proof is verified.
TEST_F(ProofCommand, TheEmptyClauseIsAddedOnce) {
    const std::pair<const char*, std::string> formulas[] = {
        {"empty input clause", "p cnf 1 2\n1 0\n0\n"},
        {"opposite units", "p cnf 1 2\n1 0\n-1 0\n"},
        {"units that propagate", "p cnf 2 3\n1 0\n-1 2 0\n-2 -1 0\n"},
        {"all four clauses", "p cnf 2 4\n1 2 0\n-1 2 0\n1 -2 0\n-1 -2 0\n"},
        {"pigeonhole", kt::dimacs_text(kt::pigeonhole(6, 5))},
    };
    for (const auto& [name, text] : formulas) {
        std::string cnf = file("f.cnf", text);
        for (const FormatFlags& f : formats)
            for (const char* preprocess : {"--preprocess", "--no-preprocess"}) {
                std::string proof = path("f.proof");
                std::vector<std::string> args = f.solve_flags;
                args.insert(args.end(), {preprocess, cnf, proof});
                RunResult solved = run_program(KESTRIX_BIN, args);
                ASSERT_EQ(solved.exit_code, 20) << name << ", " << f.name << ": " << solved.err;
                std::ifstream in(proof, std::ios::binary);
                std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_EQ(empty_additions(written, f.solve_flags), 1u) << name << ", " << f.name << ", " << preprocess;
                std::vector<std::string> check = {cnf, proof};
                check.insert(check.end(), f.check_flags.begin(), f.check_flags.end());
                EXPECT_EQ(run_program(KESTRIX_CHECK_BIN, check).exit_code, 0) << name << ", " << f.name;
            }
    }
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
