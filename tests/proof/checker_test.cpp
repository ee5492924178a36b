// The proof checker must reject what is wrong, or it proves nothing: each
// kind of fault (a dropped lemma, a wrong hint, a missing empty clause, a
// deletion of what is not there, a lemma that does not follow) on small
// formulas, in text and binary DRAT and in LRAT; and kestrix-check's exit
// statuses.
#include <gtest/gtest.h>

#include <set>

#include "proof/checker.h"
#include "tests/proof/proof_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace Kestrix;

namespace {

// All four clauses over two variables: ids 1 (1 2), 2 (1 -2), 3 (-1 2),
// 4 (-1 -2).
const kt::Formula full2{2, {{1, 2}, {1, -2}, {-1, 2}, {-1, -2}}};
// Satisfiable only with 2 true (and 1 free): -2 is not implied, 2 is.
const kt::Formula three{2, {{1, 2}, {-1, 2}, {1, -2}}};

// Text DRAT steps as binary DRAT.
std::string binary_of(const std::string& text) {
    std::string out;
    size_t i = 0;
    // True only where the next token opens a step. Text marks just deletions with a letter, while
    // binary marks both kinds, so the first token decides which letter is written.
    bool start = true;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\n') {
            i++;
            continue;
        }
        // An addition begins with its first literal, so 'a' is supplied and the same token goes on
        // to be parsed as a number. A deletion's 'd' is a token of its own and must be stepped
        // over, since std::stol would throw on it.
        if (start) {
            out += c == 'd' ? 'd' : 'a';
            start = false;
            if (c == 'd') {
                i++;
                continue;
            }
        }
        // A last token with nothing after it gives npos here. substr then takes the rest of the
        // text and i = npos ends the loop, so a step cut short stays cut short, with no closing
        // zero byte added.
        size_t end = text.find_first_of(" \n", i);
        long l = std::stol(text.substr(i, end - i));
        i = end;
        // The zero closes the step as a single zero byte. No literal can produce that byte: each
        // maps to at least 2, its continuation bytes have the high bit set, and its last byte is
        // nonzero.
        if (l == 0) {
            out += '\0';
            start = true;
            continue;
        }
        // The sign goes into the lowest bit: 1 becomes 2 and -2 becomes 5. The value is then
        // written seven bits at a time, low bits first, with the high bit set on all but the last
        // byte. Literal 64 becomes 128, written as the bytes 128 and 1.
        unsigned long x = 2 * (unsigned long)labs(l) + (l < 0);
        while (x > 127) {
            out += (char)((x & 127) | 128);
            x >>= 7;
        }
        out += (char)x;
    }
    return out;
}

// One row of a verdict table. The proof is kept as text even for binary runs, because a binary
// step ends in a zero byte, which would cut a C string short.
struct Case {
    const char* name;
    const kt::Formula* formula;
    const char* proof;
    const char* fault;  // nullptr: valid
};

// A faulty proof must be rejected for the expected reason too: the fault has to occur within the
// checker's message, so a rejection for some other cause fails the test.
void expect_verdict(const Case& c, const CheckResult& r, const char* how) {
    if (c.fault == nullptr) {
        EXPECT_TRUE(r.valid) << c.name << " (" << how << "): " << r.reason;
    } else {
        EXPECT_FALSE(r.valid) << c.name << " (" << how << ")";
        EXPECT_NE(r.reason.find(c.fault), std::string::npos) << c.name << " (" << how << "): " << r.reason;
    }
}

}  // namespace

// The sound rows rest on two propagations over full2. For lemma 1, assuming -1 makes (1 2) give 2,
// and (1 -2) is then a conflict. With 1 known, (-1 2) gives 2 and (-1 -2) conflicts, which yields
// the empty clause. Most faulty rows break one link of this chain. "d -2 1 0" must remove (1 -2),
// so literal order does not matter in deletions, and "d 1 0" really takes the unit lemma away.
TEST(DratChecker, AcceptsSoundProofsAndNamesEachFault) {
    const Case cases[] = {
        {"unit then empty", &full2, "1 0\n0\n", nullptr},
        {"with deletions", &full2, "1 0\nd 1 2 0\nd -2 1 0\n0\n", nullptr},
        {"comment lines", &full2, "c lemma\n1 0\nc the end\n0\n", nullptr},
        {"RAT on a fresh variable", &full2, "3 0\n-1 0\n0\n", nullptr},
        {"neither RUP nor RAT", &three, "-2 -1 0\n2 0\n", "does not follow"},
        {"dropped lemma", &full2, "0\n", "does not follow"},
        {"missing empty clause", &full2, "1 0\n", "without the empty clause"},
        {"empty proof", &full2, "", "without the empty clause"},
        {"deleted clause not present", &full2, "d 1 -1 0\n1 0\n0\n", "is not present"},
        {"deleted twice", &full2, "d 1 2 0\nd 1 2 0\n1 0\n0\n", "is not present"},
        {"deleting a needed clause", &full2, "d 1 2 0\n1 0\n0\n", "does not follow"},
        {"deleting the reason of a unit", &full2, "1 0\nd 1 0\n0\n", "does not follow"},
        {"not implied", &three, "-2 0\n0\n", "does not follow"},
        {"truncated step", &full2, "1 0\n1", "ends inside a step"},
        {"garbage", &full2, "1 x 0\n", "unexpected character"},
        {"huge variable", &full2, "1 999999999 0\n", "too far beyond the formula's 2"},
        // After the empty clause nothing is checked, but all is read.
        {"steps after the empty clause", &full2, "1 0\n0\n0\nd 1 2 0\n", nullptr},
        {"text after the empty clause", &full2, "1 0\n0\nthe end\n", "step 3: unexpected character 't'"},
        {"cut short after the empty clause", &full2, "1 0\n0\nd 1", "step 3: the proof ends inside a step"},
    };
    // Rows checked as text only. Comments and stray words have no binary form, and binary_of would
    // throw on them in std::stol. The entries are matched against Case::name, so renaming a row
    // means renaming it here as well.
    const std::set<std::string> text_only = {"garbage", "comment lines", "truncated step", "text after the empty clause",
                                             "cut short after the empty clause"};
    for (const Case& c : cases) {
        expect_verdict(c, check_drat(kt::to_check(*c.formula), std::string(c.proof)), "text");
        if (text_only.count(c.name) == 0)
            expect_verdict(c, check_drat(kt::to_check(*c.formula), binary_of(c.proof)), "binary");
    }
    // Two complete steps ending in the empty clause, so anything appended is step 3 and shows that
    // reading goes on to the end. "a\x02" is an addition of literal 1 without its closing zero
    // byte.
    const std::string binary = binary_of("1 0\n0\n");
    EXPECT_EQ(check_drat(kt::to_check(full2), binary + "x").reason, "step 3: a binary step must begin with 'a' or 'd'");
    EXPECT_EQ(check_drat(kt::to_check(full2), binary + "a\x02").reason, "step 3: the proof ends inside a step");
}

// "3 -2" is not RUP; it is RAT on 3 (no clause holds -3) but not on -2.
TEST(DratChecker, RatPivotIsTheFirstLiteralWritten) {
    // With -2 first, the pivot is tried against (-1 2). Assuming 2, -3 and 1 then leads to no
    // conflict, so the lemma is refused. The formula is satisfiable, hence the false: no empty
    // clause is demanded.
    const kt::Formula f{3, {{1, 2}, {-1, 2}, {1, -2}}};
    EXPECT_TRUE(check_drat(kt::to_check(f), std::string("3 -2 0\n"), false).valid);
    EXPECT_FALSE(check_drat(kt::to_check(f), std::string("-2 3 0\n"), false).valid);
}

TEST(DratChecker, BinaryIsToldFromText) {
    EXPECT_TRUE(looks_binary(binary_of("1 0\n")));
    EXPECT_TRUE(looks_binary(binary_of("d 8 0\n")));  // 'd', then a byte that reads as a space
    EXPECT_FALSE(looks_binary("d 1 2 0\n1 0\n"));
    EXPECT_FALSE(looks_binary(""));
    // A comment that is not ASCII leaves a text proof text.
    const std::string accented = "c proof by J\xc3\xbcrgen\n1 0\n0\n";
    EXPECT_FALSE(looks_binary(accented));
    EXPECT_TRUE(check_drat(kt::to_check(full2), accented).valid);
}

// A lemma line holds its id, its literals, a zero, its hints and a zero; a deletion names ids, not
// literals. In "5 1 0 1 2 0", assuming -1 makes hint 1 give 2, and hint 2 is the conflict. Each
// hint must be unit or in conflict when its turn comes: hint 3, (-1 2), is already satisfied by
// -1, so naming it first is a fault. Lemma ids must rise but may leave gaps, whereas a deletion
// line may repeat the last id.
TEST(LratChecker, AcceptsSoundProofsAndNamesEachFault) {
    const Case cases[] = {
        {"unit then empty", &full2, "5 1 0 1 2 0\n6 0 5 3 4 0\n", nullptr},
        {"deletion of an unused clause", &full2, "5 1 0 1 2 0\n5 d 1 2 0\n6 0 5 3 4 0\n", nullptr},
        {"extra hints after the conflict", &full2, "5 1 0 1 2 3 0\n6 0 5 3 4 0\n", nullptr},
        {"gap in the ids", &full2, "9 1 0 1 2 0\n12 0 9 3 4 0\n", nullptr},
        {"wrong hint: satisfied", &full2, "5 1 0 1 3 0\n6 0 5 3 4 0\n", "hint 3 is satisfied"},
        {"wrong hint order", &full2, "5 1 0 3 1 2 0\n6 0 5 3 4 0\n", "is satisfied"},
        {"hint not unit", &full2, "5 0 1 2 0\n", "hint 1 is not unit"},
        {"hints without a conflict", &full2, "5 1 0 1 2 0\n6 0 5 3 0\n", "without a conflict"},
        {"hint names nothing", &full2, "5 1 0 1 9 0\n6 0 5 3 4 0\n", "hint 9 names no present clause"},
        {"dropped lemma", &full2, "6 0 5 3 4 0\n", "hint 5 names no present clause"},
        {"missing empty clause", &full2, "5 1 0 1 2 0\n", "without the empty clause"},
        {"hint deleted before use", &full2, "5 1 0 1 2 0\n5 d 3 0\n6 0 5 3 4 0\n", "hint 3 names no present clause"},
        {"deleted clause not present", &full2, "4 d 7 0\n", "is not present"},
        {"id not increasing", &full2, "5 1 0 1 2 0\n5 0 5 3 4 0\n", "not above every earlier id"},
        {"id of an input clause", &full2, "4 1 0 1 2 0\n", "not above every earlier id"},
        {"RAT hint", &full2, "5 1 0 -1 2 0\n", "RAT hints are not supported"},
        {"truncated step", &full2, "5 1 0 1 2", "ends inside a step"},
        {"huge id", &full2, "99999999999 1 0 1 2 0\n", "too far beyond the last one"},
        {"huge variable", &full2, "5 1 999999999 0 1 2 0\n", "too far beyond the formula's 2"},
        {"steps after the empty clause", &full2, "5 1 0 1 2 0\n6 0 5 3 4 0\n7 0 6 0\n7 d 5 0\n", nullptr},
        {"text after the empty clause", &full2, "5 1 0 1 2 0\n6 0 5 3 4 0\nthe end\n", "step 3: unexpected character 't'"},
        {"cut short after the empty clause", &full2, "5 1 0 1 2 0\n6 0 5 3 4 0\n7 d 5", "step 3: the proof ends inside a step"},
    };
    for (const Case& c : cases) expect_verdict(c, check_lrat(kt::to_check(*c.formula), std::string(c.proof)), "LRAT");
}

// A proof that fails in the format asked for says which kind of file it
// looks like, so that a wrong --lrat is not taken for a wrong proof.
TEST(ProofFormats, TheKindOfFileIsToldFromItsFirstBytes) {
    // The zeros in a line tell the formats apart: a DRAT step has one, at its end, and an LRAT
    // lemma two, so "5 0 0" is an empty lemma without hints. Lines that disagree, or a negative
    // id, give unknown. The head is a std::string so that binary rows keep their zero bytes.
    const struct {
        std::string head;
        ProofFormat kind;
    } cases[] = {
        {"1 -2 0\nd 1 2 0\n0\n", ProofFormat::drat_text},
        {"c a comment\n\n  -1 0\r\n0\n", ProofFormat::drat_text},
        {"5 1 0 1 2 0\n5 d 1 2 0\n6 0 5 3 4 0\n", ProofFormat::lrat},
        {"9 d 1 2 0\n9 d 3 0\n", ProofFormat::lrat},
        {"5 0 0\n", ProofFormat::lrat},
        {binary_of("1 0\n0\n"), ProofFormat::drat_binary},
        {"p cnf 2 1\n1 2 0\n", ProofFormat::dimacs},
        {"c made by hand\np cnf 2 1\n1 2 0\n", ProofFormat::dimacs},
        // The line cut off by the end of the head is not judged.
        {"1 -2 0\n3 4 0 5", ProofFormat::drat_text},
        {"1 -2 0\n5 1 0 1 2 0\n", ProofFormat::unknown},
        {"1 x 0\n", ProofFormat::unknown},
        {"-5 1 0 1 2 0\n", ProofFormat::unknown},
        {"", ProofFormat::unknown},
        {"c only a comment\n", ProofFormat::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ((int)guess_format(c.head), (int)c.kind) << c.head;

    // Reported only when the check fails and the kind is not the one read.
    const std::string lrat = "5 1 0 1 2 0\n6 0 5 3 4 0\n";
    EXPECT_EQ((int)check_drat(kt::to_check(full2), lrat).looks_like, (int)ProofFormat::lrat);
    EXPECT_EQ((int)check_lrat(kt::to_check(full2), std::string("1 0\n0\n")).looks_like, (int)ProofFormat::drat_text);
    // This proof and the two below are in the format asked for and fail on their own merits, so no
    // other kind may be suggested.
    EXPECT_EQ((int)check_lrat(kt::to_check(full2), "5 1 0 1 2 0\n6 0 5 3 0\n").looks_like, (int)ProofFormat::unknown);
    EXPECT_EQ((int)check_drat(kt::to_check(full2), std::string("0\n")).looks_like, (int)ProofFormat::unknown);
    EXPECT_EQ((int)check_drat(kt::to_check(full2), binary_of("0\n")).looks_like, (int)ProofFormat::unknown);
}

// The fixture supplies file(), which returns the path of a file with the given contents, and
// path(), used below for files that do not exist.
class CheckCommand : public kestrix_support::TempDirTest {};

// Status 0 is a proof that checks, 1 a proof that fails, and 2 a run that could not judge one:
// wrong format, unreadable file or bad arguments. A failing proof that looks like another format
// counts as 2, not 1.
TEST_F(CheckCommand, ExitStatusSaysValidInvalidOrUnusable) {
    std::string formula = file("f.cnf", kt::dimacs_text(full2));
    std::string good = file("good.drat", "1 0\n0\n");
    std::string good_binary = file("good.bin", binary_of("1 0\n0\n"));
    std::string bad = file("bad.drat", "0\n");
    std::string good_lrat = file("good.lrat", "5 1 0 1 2 0\n6 0 5 3 4 0\n");
    std::string bad_lrat = file("bad.lrat", "5 1 0 1 2 0\n6 0 5 3 0\n");
    struct Run {
        std::vector<std::string> args;
        int status;
        // Both texts are searched for within the output, so rows can name a file without the
        // temporary directory before it.
        const char* out;
        const char* err;
    };
    const Run runs[] = {
        {{formula, good}, 0, "s VERIFIED", ""},
        {{formula, good_binary}, 0, "s VERIFIED", ""},
        {{formula, good_lrat, "--lrat"}, 0, "s VERIFIED", ""},
        {{formula, bad}, 1, "s NOT VERIFIED", "bad.drat: step 1: clause 0 does not follow"},
        {{"--lrat", formula, bad_lrat}, 1, "s NOT VERIFIED", "without a conflict"},
        // A proof in the other format, or a formula for the proof.
        {{formula, good_lrat}, 2, "", "good.lrat: this looks like an LRAT proof, not DRAT (check it with --lrat)"},
        {{formula, good, "--lrat"}, 2, "", "good.drat: this looks like a text DRAT proof, not LRAT (check it without"},
        {{formula, good_binary, "--lrat"}, 2, "", "good.bin: this looks like a binary DRAT proof, not LRAT"},
        {{formula, formula}, 2, "", "f.cnf: this looks like a DIMACS formula, not a proof"},
        {{formula, formula, "--lrat"}, 2, "", "f.cnf: this looks like a DIMACS formula, not a proof"},
        {{formula, file("tail.drat", "1 0\n0\nend\n")}, 1, "s NOT VERIFIED", "tail.drat: step 3: unexpected"},
        {{formula, path("missing")}, 2, "", "missing: No such file or directory"},
        {{path("missing.cnf"), good}, 2, "", "missing.cnf"},
        {{formula}, 2, "", "usage"},
        {{formula, good, good}, 2, "", "too many arguments"},
        {{"--bogus", formula, good}, 2, "", "unknown option"},
    };
    for (const Run& r : runs) {
        kestrix_support::RunResult res = kestrix_support::run_program(KESTRIX_CHECK_BIN, r.args);
        // Rows have no name, so the last argument labels a failure. Every row therefore needs at
        // least one argument.
        std::string what = r.args.back();
        EXPECT_EQ(res.exit_code, r.status) << what << ": " << res.err;
        EXPECT_NE(res.out.find(r.out), std::string::npos) << what << ": " << res.out;
        EXPECT_NE(res.err.find(r.err), std::string::npos) << what << ": " << res.err;
        // A failed proof is explained in exactly one line on the error stream.
        if (r.status == 1) {
            EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), 1) << res.err;
        }
        // Without a judgement no "s " verdict line may appear, or a script reading only the output
        // could take a usage error for a result.
        if (r.status == 2) {
            EXPECT_EQ(res.out.find("s "), std::string::npos) << what << ": " << res.out;
        }
    }
}
