// Every UNSAT answer of the truth suites comes with a proof that the checker
// accepts, in all three formats; every lemma of a satisfiable run is sound;
// attaching a proof changes no decision; binary and text DRAT of one run
// hold the same steps; proofs stay valid through reduction, collection,
// top-level simplification and assumptions; a proof that cannot be written
// is reported, never passed off as complete.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "tests/proof/proof_support.h"
#include "tests/support/bench_dir.h"
#include "tests/support/techniques.h"

using namespace Kestrix;

namespace {

kt::Formula random_small(kt::Rng& rng) { return kt::random_small(rng, {0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5}); }

struct Setting {
    const char* name;
    std::function<void(Solver&)> apply;
};

const std::vector<Setting> settings = kt::with_techniques<Setting>({
    {"defaults", [](Solver&) {}},
    {"no minimisation", [](Solver& s) { s.ccmin_mode = 0; }},
    {"basic minimisation", [](Solver& s) { s.ccmin_mode = 1; }},
    {"random decisions", [](Solver& s) { s.rnd_freq = 0.5; s.random_polarity = true; }},
    {"eager collection, quick restarts", [](Solver& s) { s.gc_frac = 0.001; s.rfirst = 1; }},
    {"remove satisfied off", [](Solver& s) { s.remove_satisfied = false; }},
});

// A proof's steps as text DRAT, decoded from binary DRAT.
std::string text_of_binary(const std::string& bin) {
    std::string out;
    size_t i = 0;
    while (i < bin.size()) {
        if (bin[i++] == 'd') out += "d ";
        for (;;) {
            uint64_t x = 0;
            int shift = 0;
            unsigned char c;
            do {
                c = (unsigned char)bin[i++];
                x |= (uint64_t)(c & 127) << shift;
                shift += 7;
            } while (c & 128);
            if (x == 0) break;
            out += ((x & 1) ? "-" : "") + std::to_string(x / 2) + " ";
        }
        out += "0\n";
    }
    return out;
}

void expect_checked(const kt::Formula& f, const std::function<void(Solver&)>& setup, const std::string& what,
                    bool expect_unsat) {
    kt::ProofRun plain = kt::solve_with_proof(f, Proof::Format::drat_text, false, setup);
    for (Proof::Format format : kt::all_formats) {
        kt::ProofRun run = kt::solve_with_proof(f, format, true, setup);
        ASSERT_EQ(run.answer == value_false, expect_unsat) << what;
        // The same search with and without a proof.
        ASSERT_EQ(run.conflicts, plain.conflicts) << what << ", " << kt::format_name(format);
        ASSERT_EQ(run.decisions, plain.decisions) << what << ", " << kt::format_name(format);
        ASSERT_EQ(run.propagations, plain.propagations) << what << ", " << kt::format_name(format);
        CheckResult r = kt::check(f, run, format, expect_unsat);
        ASSERT_TRUE(r.valid) << what << ", " << kt::format_name(format) << ": " << r.reason;
    }
}

}  // namespace

TEST(SolverProofs, RandomSmallFormulasInEveryFormat) {
    kt::Rng rng(99);
    int unsat = 0, sat = 0;
    for (int t = 0; t < 1200; t++) {
        const Setting& setting = settings[t % settings.size()];
        kt::Formula f = random_small(rng);
        bool expected_sat = kt::brute_force_sat(f);
        expect_checked(f, setting.apply, "formula " + std::to_string(t) + " with " + setting.name, !expected_sat);
        (expected_sat ? sat : unsat)++;
    }
    EXPECT_GT(unsat, 300);
    EXPECT_GT(sat, 300);
}

// Enough conflicts for reductions; every setting's collection and
// simplification on the way.
TEST(SolverProofs, PigeonholesAndRandom3SatThroughReductionAndCollection) {
    for (int holes = 2; holes <= 6; holes++)
        for (const Setting& setting : settings)
            expect_checked(kt::pigeonhole(holes + 1, holes), setting.apply,
                           "pigeonhole " + std::to_string(holes) + " with " + setting.name, true);
    kt::Rng rng(7);
    int reduced = 0;
    for (int t = 0; t < 3; t++) {
        kt::Formula f = kt::random_ksat(rng, 200, 852, 3);
        auto eager = [](Solver& s) { s.gc_frac = 0.0001; };
        kt::ProofRun run = kt::solve_with_proof(f, Proof::Format::drat_text, true, eager);
        if (run.conflicts > 2500) reduced++;
        expect_checked(f, eager, "random 3-SAT " + std::to_string(t), run.answer == value_false);
    }
    EXPECT_GT(reduced, 0);
}

TEST(SolverProofs, BinaryAndTextDratHoldTheSameSteps) {
    kt::Formula f = kt::pigeonhole(7, 6);
    kt::ProofRun text = kt::solve_with_proof(f, Proof::Format::drat_text);
    kt::ProofRun binary = kt::solve_with_proof(f, Proof::Format::drat_binary);
    ASSERT_EQ(text.answer, value_false);
    EXPECT_GT(text.proof.size(), 1000u);
    EXPECT_NE(text.proof.find("d "), std::string::npos);
    EXPECT_EQ(text_of_binary(binary.proof), text.proof);
    EXPECT_LT(binary.proof.size(), text.proof.size());
}

// Under assumptions every lemma still follows from the formula alone: the
// proof of an assumption run, continued by a run without them, checks.
TEST(SolverProofs, AssumptionsWriteOnlyWhatTheFormulaImplies) {
    kt::Rng rng(5);
    int failed = 0;
    for (int t = 0; t < 300; t++) {
        kt::Formula f = kt::random_ksat(rng, 10, 38 + rng.below(10), 3);
        for (Proof::Format format : kt::all_formats) {
            std::string bytes;
            Proof proof(kt::append_to(bytes), format);
            Solver s;
            s.proof = &proof;
            kt::load(s, f);
            for (int k = 0; k < 3; k++) s.assumptions.push(make_lit((int)rng.below(10), rng.below(2) != 0));
            lbool under = s.simplify() ? s.solve_(nullptr) : value_false;
            if (under == value_false && s.conflict.size() > 0) failed++;
            s.assumptions.clear();
            lbool plain = kt::solve(s);
            proof.flush();
            kt::ProofRun run{plain, bytes, 0, 0, 0};
            CheckResult r = kt::check(f, run, format, plain == value_false);
            ASSERT_TRUE(r.valid) << "formula " << t << ", " << kt::format_name(format) << ": " << r.reason;
            ASSERT_EQ(plain == value_false, !kt::brute_force_sat(f));
        }
    }
    EXPECT_GT(failed, 50);
}

// A full disk: the writer reports the failure, and a sink that refuses
// stops the search instead of letting it run on for nothing.
TEST(SolverProofs, FailedWritesAreReported) {
    kt::Formula f = kt::pigeonhole(8, 7);
    for (Proof::Format format : kt::all_formats) {
        FILE* full = fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        {
            Proof proof(full, format);
            Solver s;
            s.proof = &proof;
            kt::load(s, f);
            kt::solve(s);
            EXPECT_FALSE(proof.flush()) << kt::format_name(format);
            EXPECT_FALSE(proof.ok());
            EXPECT_STREQ(proof.error(), "error writing the proof");
        }
        fclose(full);

        int calls = 0;
        Proof refusing(
            [&calls](const char*, size_t) {
                calls++;
                return false;
            },
            format);
        Solver s;
        s.proof = &refusing;
        kt::load(s, f);
        EXPECT_EQ(kt::solve(s), value_undef) << kt::format_name(format);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(refusing.flush());
    }
}

// An LRAT proof needs ids from the first stored clause on: attached later,
// it fails instead of naming clauses it cannot know.
TEST(SolverProofs, LratAttachedLateFailsTheProof) {
    Proof proof([](const char*, size_t) { return true; }, Proof::Format::lrat);
    Solver s;
    kt::load(s, kt::pigeonhole(4, 3));
    s.proof = &proof;
    kt::solve(s);
    EXPECT_FALSE(proof.ok());
    EXPECT_NE(std::string(proof.error()).find("attached after"), std::string::npos);
}

// The writer's bytes for a few steps: multi-byte literals in binary, and
// LRAT ids of additions made while inputs were still arriving, numbered
// after the last input.
TEST(ProofWriter, FormatsAndNumbering) {
    struct Case {
        Proof::Format format;
        std::string expected;
    };
    const Case cases[] = {
        {Proof::Format::drat_text, "-1 100 0\nd 1 2 0\n0\n"},
        {Proof::Format::drat_binary, std::string("a\x03\xc8\x01\x00" "d\x02\x04\x00" "a\x00", 11)},
        {Proof::Format::lrat, "4 -1 100 0 1 2 0\n4 d 2 0\n5 0 4 3 0\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        Proof p(kt::append_to(out), c.format);
        Lit lits[] = {make_lit(0, true), make_lit(99, false)};
        Lit del[] = {make_lit(0), make_lit(1)};
        uint64_t one = p.input(), two = p.input();
        uint64_t hints[] = {one, two};
        uint64_t lemma = p.add(lits, 2, hints, 2);
        p.remove(two, del, 2);
        uint64_t three = p.input();
        EXPECT_EQ(three, 3u);
        uint64_t last[] = {lemma, three};
        p.end_inputs();
        p.add(nullptr, 0, last, 2);
        EXPECT_TRUE(p.flush());
        EXPECT_EQ(out, c.expected) << kt::format_name(c.format);
        // An input after the first steps cannot be numbered in file order.
        p.input();
        EXPECT_EQ(p.ok(), c.format != Proof::Format::lrat);
    }
}

// The easy UNSAT formulas of the benchmark set, where it is present.
TEST(SolverProofs, EasyBenchFormulasInEveryFormat) {
    KESTRIX_REQUIRE_BENCH_DIR();
    const std::string bench_dir = kestrix_support::bench_dir();
    std::ifstream manifest(bench_dir + "/MANIFEST");
    std::string line;
    int checked = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string path, expected, cls;
        if (!(fields >> path >> expected >> cls) || path[0] == '#' || expected != "UNSAT" || cls != "easy") continue;
        CheckFormula cf = read_check_formula((bench_dir + "/" + path).c_str());
        kt::Formula f;
        f.vars = cf.variables;
        kt::Clause c;
        for (int l : cf.literals) {
            if (l == 0) {
                f.clauses.push_back(c);
                c.clear();
            } else {
                c.push_back(l);
            }
        }
        for (Proof::Format format : kt::all_formats) {
            kt::ProofRun run = kt::solve_with_proof(f, format);
            ASSERT_EQ(run.answer, value_false) << path;
            CheckResult r = kt::check(f, run, format);
            ASSERT_TRUE(r.valid) << path << ", " << kt::format_name(format) << ": " << r.reason;
        }
        checked++;
    }
    EXPECT_GT(checked, 0);
}
