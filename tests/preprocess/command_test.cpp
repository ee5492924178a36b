// Preprocessing in the kestrix command: on by default with its statistics,
// off with --preprocess=false, the same answers both ways with models checked
// here against the input, and -dimacs writing the formula the search gets.
#include <gtest/gtest.h>

#include "tests/cli/run.h"
#include "tests/support/formulas.h"
#include "tests/support/temp_dir.h"

using namespace cli_test;

namespace {

class PreprocessCommand : public kestrix_support::TempDirTest {};

// A chain of AND gates, copies of some of their outputs, and
// random ternary constraints: much for every technique to do.
std::string circuit(uint64_t seed, int ternary) {
    kt::Rng rng(seed);
    kt::Formula f;
    f.vars = 300;
    for (int v = 11; v <= f.vars; v++) {
        int a = rng.literal(v - 1), b = rng.literal(v - 1);
        f.clauses.push_back({-v, a});
        f.clauses.push_back({-v, b});
        f.clauses.push_back({v, -a, -b});
    }
    // Copies of every tenth gate output.
    for (int v = 11; v <= 300; v += 10) {
        int copy = ++f.vars;
        f.clauses.push_back({-v, copy});
        f.clauses.push_back({v, -copy});
    }
    for (int i = 0; i < ternary; i++)
        f.clauses.push_back({rng.literal(f.vars), rng.literal(f.vars), rng.literal(f.vars)});
    return kt::dimacs_text(f);
}

std::string after(const std::string& out, const std::string& key) {
    size_t at = out.find(key);
    return at == std::string::npos ? "" : out.substr(at + key.size(), out.find('\n', at) - at - key.size());
}

}  // namespace

TEST_F(PreprocessCommand, OnByDefaultOffOnRequestSameAnswers) {
    int sat = 0, unsat = 0;
    for (int seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE(seed);
        const std::string text = circuit((uint64_t)seed, 40 * seed);
        const std::string path = file("c.cnf", text);
        RunResult on = run({"-verb=0", path});
        RunResult off = run({"-verb=0", "--preprocess=false", path});
        ASSERT_EQ(status_of(on.out), status_of(off.out)) << on.out << off.out;
        EXPECT_EQ(on.exit_code, off.exit_code);
        EXPECT_NE(on.out.find("\nc preprocess elimination: "), std::string::npos) << on.out;
        EXPECT_EQ(off.out.find("\nc preprocess"), std::string::npos) << off.out;
        if (status_of(on.out) == "SATISFIABLE") {
            EXPECT_EQ(check_model(on.out, parse_cnf(text)), "");
            sat++;
        } else {
            ASSERT_EQ(status_of(on.out), "UNSATISFIABLE");
            unsat++;
        }
    }
    EXPECT_GT(sat, 0);
    EXPECT_GT(unsat, 0);
}

TEST_F(PreprocessCommand, StatisticsNameEachTechnique) {
    RunResult r = run({"-verb=0", file("c.cnf", circuit(3, 100))});
    for (const char* t : {"units", "subsumption", "elimination", "equivalences", "probing"}) {
        std::string line = after(r.out, std::string("\nc preprocess ") + t + ": ");
        EXPECT_NE(line.find(" clauses removed, "), std::string::npos) << t << ": " << r.out;
        EXPECT_NE(line.find(" s"), std::string::npos) << t;
    }
    // Gates and equivalences leave fewer variables than the 330 of the input.
    std::string summary = after(r.out, "\nc preprocessed: ");
    ASSERT_FALSE(summary.empty()) << r.out;
    EXPECT_LT(std::stoi(summary), 330);
}

TEST_F(PreprocessCommand, ExportedFormulaIsThePreprocessedOne) {
    for (int seed : {2, 9}) {
        SCOPED_TRACE(seed);
        const std::string text = circuit((uint64_t)seed, 40 * seed);
        const std::string exported = path("pre.cnf");
        RunResult first = run({"-verb=0", "-dimacs=" + exported, file("c.cnf", text)});
        Cnf written = parse_cnf(read_file(exported));
        Cnf plain;
        RunResult off = run({"-verb=0", "--preprocess=false", "-dimacs=" + path("plain.cnf"), file("c.cnf", text)});
        plain = parse_cnf(read_file(path("plain.cnf")));
        EXPECT_LT(written.vars, plain.vars);
        EXPECT_LT(written.clauses.size(), plain.clauses.size());
        RunResult second = run({"-verb=0", exported});
        EXPECT_EQ(status_of(second.out), status_of(first.out));
        EXPECT_EQ(status_of(off.out), status_of(first.out));
    }
}

// With preprocessing on, the proof the command writes covers the
// preprocessor's steps too, and kestrix-check accepts it in every format.
TEST_F(PreprocessCommand, ProofsOfPreprocessedRunsCheck) {
    const std::vector<std::vector<std::string>> formats = {{}, {"--no-binary"}, {"--lrat"}};
    int checked = 0;
    for (int seed = 1; seed <= 12 && checked < 3; seed++) {
        const std::string text = circuit((uint64_t)seed, 40 * seed);
        const std::string cnf = file("c.cnf", text);
        if (status_of(run({"-verb=0", cnf}).out) != "UNSATISFIABLE") continue;
        checked++;
        for (const auto& flags : formats) {
            SCOPED_TRACE(std::to_string(seed) + (flags.empty() ? "" : " " + flags[0]));
            std::vector<std::string> args = flags;
            args.push_back(cnf);
            args.push_back(path("c.proof"));
            RunResult solved = run(args);
            ASSERT_EQ(solved.exit_code, 20) << solved.err;
            EXPECT_NE(solved.out.find("\nc preprocess elimination: "), std::string::npos);
            std::vector<std::string> check = {cnf, path("c.proof")};
            if (!flags.empty() && flags[0] == "--lrat") check.push_back("--lrat");
            RunResult verdict = kestrix_support::run_program(KESTRIX_CHECK_BIN, check);
            EXPECT_EQ(verdict.exit_code, 0) << verdict.out << verdict.err;
            EXPECT_NE(verdict.out.find("s VERIFIED"), std::string::npos);
        }
    }
    EXPECT_EQ(checked, 3);
}

// With --pre-addition the command adds variables of its own: the answers
// stay, the model names only the formula's variables, and the DRAT proofs
// (which hold the new variables' clauses) check; an LRAT proof, which has no
// step for them, is written without any.
TEST_F(PreprocessCommand, VariableAdditionKeepsAnswersModelsAndProofs) {
    const struct {
        int pigeons, holes;
        const char* status;
    } cases[] = {{9, 8, "UNSATISFIABLE"}, {12, 12, "SATISFIABLE"}};
    for (const auto& c : cases) {
        const std::string text = kt::dimacs_text(kt::pigeonhole(c.pigeons, c.holes));
        const std::string cnf = file("php.cnf", text);
        for (const std::vector<std::string>& flags :
             std::vector<std::vector<std::string>>{{}, {"--no-binary"}, {"--lrat"}, {"--threads=2"}}) {
            SCOPED_TRACE(std::to_string(c.pigeons) + (flags.empty() ? "" : " " + flags[0]));
            const bool lrat = !flags.empty() && flags[0] == "--lrat";
            const bool proof = flags.empty() || flags[0] != "--threads=2";
            std::vector<std::string> args = {"-verb=0", "--pre-addition"};
            args.insert(args.end(), flags.begin(), flags.end());
            args.push_back(cnf);
            if (proof) args.push_back(path("php.proof"));
            RunResult r = run(args);
            ASSERT_EQ(status_of(r.out), c.status) << r.out << r.err;
            std::string removed = after(r.out, "\nc preprocess addition: ");
            ASSERT_FALSE(removed.empty()) << r.out;
            EXPECT_EQ(std::stoi(removed) == 0, lrat) << removed;
            if (std::string(c.status) == "SATISFIABLE") {
                EXPECT_EQ(check_model(r.out, parse_cnf(text)), "");
                // Only the v lines: a statistics line may hold the number.
                std::string model;
                for (size_t at = r.out.find("\nv "); at != std::string::npos; at = r.out.find("\nv ", at + 1))
                    model += r.out.substr(at + 2, r.out.find('\n', at + 1) - at - 2) + " ";
                EXPECT_TRUE(model.find(" 1 ") != std::string::npos || model.find(" -1 ") != std::string::npos) << r.out;
                EXPECT_EQ(model.find(" " + std::to_string(c.pigeons * c.holes + 1) + " "), std::string::npos) << model;
                EXPECT_EQ(model.find(" -" + std::to_string(c.pigeons * c.holes + 1) + " "), std::string::npos) << model;
            } else if (proof) {
                std::vector<std::string> check = {cnf, path("php.proof")};
                if (lrat) check.push_back("--lrat");
                RunResult verdict = kestrix_support::run_program(KESTRIX_CHECK_BIN, check);
                EXPECT_NE(verdict.out.find("s VERIFIED"), std::string::npos) << verdict.out << verdict.err;
            }
        }
    }
}

namespace {

// The number of inprocessing rounds the command reports; -1 without the line.
int inprocess_rounds(const std::string& out) {
    std::string line = after(out, "\nc inprocess rounds: ");
    return line.empty() ? -1 : std::stoi(line);
}

// Formulas on which rounds fall due early with --inprocess-interval=1
// (unsatisfiable parity chains and pigeonhole formulas, where the search
// learns many binary clauses), and satisfiable ones, where the search ends
// before any round is worth it.
std::vector<std::string> inprocessed_formulas() {
    std::vector<std::string> texts;
    kt::Rng rng(12);
    for (int n : {16, 20, 24, 28}) {
        texts.push_back(kt::dimacs_text(kt::parity(rng, n, true)));
        texts.push_back(kt::dimacs_text(kt::parity(rng, n, false)));
    }
    for (int n : {200, 250, 300}) texts.push_back(kt::dimacs_text(kt::planted_ksat(rng, n, (int)(4.2 * n), 3)));
    texts.push_back(kt::dimacs_text(kt::pigeonhole(7, 6)));
    texts.push_back(kt::dimacs_text(kt::pigeonhole(8, 7)));
    return texts;
}

}  // namespace

// Inprocessing is on by default with preprocessing, off with
// --inprocess=false or --preprocess=false; the answers agree and every model
// satisfies the input.
TEST_F(PreprocessCommand, InprocessingOnByDefaultOffOnRequest) {
    int with_rounds = 0, sat = 0;
    for (const std::string& text : inprocessed_formulas()) {
        const std::string cnf = file("c.cnf", text);
        RunResult on = run({"-verb=0", "--inprocess-interval=1", cnf});
        RunResult off = run({"-verb=0", "--inprocess-interval=1", "--inprocess=false", cnf});
        RunResult none = run({"-verb=0", "--inprocess-interval=1", "--preprocess=false", cnf});
        ASSERT_NE(status_of(on.out), "");
        EXPECT_EQ(status_of(on.out), status_of(off.out));
        EXPECT_EQ(status_of(on.out), status_of(none.out));
        EXPECT_GE(inprocess_rounds(on.out), 0) << on.out;
        EXPECT_EQ(inprocess_rounds(off.out), -1) << off.out;
        EXPECT_EQ(inprocess_rounds(none.out), -1) << none.out;
        with_rounds += inprocess_rounds(on.out) > 0;
        if (status_of(on.out) == "SATISFIABLE") {
            EXPECT_EQ(check_model(on.out, parse_cnf(text)), "");
            sat++;
        }
    }
    EXPECT_GE(with_rounds, 4);
    EXPECT_GT(sat, 0);
}

// Runs with rounds write proofs that kestrix-check accepts in every format.
TEST_F(PreprocessCommand, ProofsOfInprocessedRunsCheck) {
    const std::vector<std::vector<std::string>> formats = {{}, {"--no-binary"}, {"--lrat"}};
    int checked = 0;
    for (const std::string& text : inprocessed_formulas()) {
        const std::string cnf = file("c.cnf", text);
        RunResult plain = run({"-verb=0", "--inprocess-interval=1", cnf});
        if (status_of(plain.out) != "UNSATISFIABLE" || inprocess_rounds(plain.out) <= 0) continue;
        checked++;
        for (const auto& flags : formats) {
            SCOPED_TRACE(std::to_string(checked) + (flags.empty() ? "" : " " + flags[0]));
            std::vector<std::string> args = flags;
            args.insert(args.end(), {"--inprocess-interval=1", cnf, path("c.proof")});
            RunResult solved = run(args);
            ASSERT_EQ(solved.exit_code, 20) << solved.err;
            EXPECT_GT(inprocess_rounds(solved.out), 0);
            std::vector<std::string> check = {cnf, path("c.proof")};
            if (!flags.empty() && flags[0] == "--lrat") check.push_back("--lrat");
            RunResult verdict = kestrix_support::run_program(KESTRIX_CHECK_BIN, check);
            EXPECT_EQ(verdict.exit_code, 0) << verdict.out << verdict.err;
            EXPECT_NE(verdict.out.find("s VERIFIED"), std::string::npos);
        }
    }
    EXPECT_GE(checked, 2);
}
