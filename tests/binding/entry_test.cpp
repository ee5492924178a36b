// talvoKestrix through dlopen, against the stand-in host.
#include <malloc.h>
#include <sys/resource.h>

#include "tests/binding/host_fixture.h"
#include "tests/support/child.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using Kestrix::Solver;

namespace {

const char invalid_input[] = "SAT: invalid input";

struct Case {
    const char* clauses;
    const char* n;
    const char* model;
    const char* parameters;  // "" for none
    const char* expected;
    size_t errors;  // host errors raised
};

}  // namespace

class EntryTest : public HostFixture {
protected:
    // Each case's answer, and the host errors it raised.
    void expect_cases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            size_t before = Standin::errors(kv).size();
            EXPECT_EQ(answer({c.clauses, c.n, c.model, c.parameters}), c.expected)
                << c.clauses << " n=" << c.n << " model=" << c.model << " " << c.parameters;
            const auto& errors = Standin::errors(kv);
            EXPECT_EQ(errors.size() - before, c.errors) << c.clauses << " n=" << c.n;
            for (size_t i = before; i < errors.size(); i++) EXPECT_EQ(errors[i], invalid_input);
        }
    }
};

TEST_F(EntryTest, AnswersOfSmallFormulas) {
    expect_cases({
        {"[]", "0", "false", "", "true", 0},
        {"[]", "0", "true", "", "[]", 0},
        {"[[1], [-1]]", "1", "false", "", "false", 0},
        {"[[1], [-1]]", "1", "true", "", "NULL", 0},
        {"[[1, -2], [2]]", "2", "true", "", "[true, true]", 0},
        {"[[1, -2], [2]]", "2", "false", "", "true", 0},
        {"[[-1, 2], [1], [-2, -3]]", "3", "true", "", "[true, true, false]", 0},
        // A clause with a 0 is dropped whole, literals before the 0 included,
        // and nothing after the 0 is examined (99 and x would be invalid).
        {"[[3, 0, 5], [-3], [-5]]", "5", "false", "", "true", 0},
        {"[[3, 0, 99], [-3]]", "3", "false", "", "true", 0},
        {"[[3, 0, x], [-3]]", "3", "false", "", "true", 0},
        {"[[0], [1]]", "1", "true", "", "[true]", 0},
        // An empty clause makes the formula unsatisfiable.
        {"[[]]", "0", "false", "", "false", 0},
        {"[[]]", "3", "true", "", "NULL", 0},
        // Clauses after the contradiction are still read.
        {"[[1], [-1], [2], [3, 0]]", "3", "true", "", "NULL", 0},
        // Only the low 32 bits of the count are used: 2^32 + 2 is 2.
        {"[[1, -2], [2]]", "4294967298", "true", "", "[true, true]", 0},
        // Positions 4 of other kinds change nothing.
        {"[[1, -2], [2]]", "2", "true", "7", "[true, true]", 0},
        {"[[1, -2], [2]]", "2", "true", "true", "[true, true]", 0},
    });
}

// Default mode: the host's raise returns, and the entry goes on as the
// host interface allows.
TEST_F(EntryTest, InvalidClauseElements) {
    expect_cases({
        // A non-integer is reported and then read as an integer (1.5 as 1;
        // a name reads as 0 here, which ends its clause).
        {"[[1.5], [-1]]", "1", "false", "", "false", 1},
        {"[[2.5, -1.5], [-2], [1]]", "2", "false", "", "false", 2},
        {"[[x], [-1]]", "1", "false", "", "true", 1},
        {"[[[1]], [1]]", "1", "true", "", "[true]", 1},
        // Literals naming no variable of 1..n are invalid input: FAIL.
        {"[[3]]", "2", "false", "", "FAIL", 1},
        {"[[-3]]", "2", "true", "", "FAIL", 1},
        {"[[1], [2, -3]]", "2", "false", "", "FAIL", 1},
        {"[[1]]", "0", "false", "", "FAIL", 1},
        {"[[-1]]", "-5", "true", "", "FAIL", 1},
        {"[[1]]", "4294967296", "false", "", "FAIL", 1},  // low 32 bits: 0
        // Codes that would not fit in 32 bits, whatever the count says.
        {"[[1073741825]]", "2147483647", "false", "", "FAIL", 1},
        {"[[2147483648]]", "2147483647", "false", "", "FAIL", 1},
        {"[[-1099511627776]]", "2147483647", "false", "", "FAIL", 1},
        {"[[-9223372036854775808]]", "2147483647", "false", "", "FAIL", 1},
        {"[[9223372036854775807]]", "2147483647", "false", "", "FAIL", 1},
        // The examination stops at the first invalid literal.
        {"[[1.5, 7], [y]]", "2", "false", "", "FAIL", 2},
    });
}

// An argument of the wrong shape is never read as a formula: clauses or a
// clause that is not a list, or a count that is not an integer, raise the
// host error, and the call answers FAIL when the raise returns.
TEST_F(EntryTest, ArgumentsOfTheWrongShapeAreInvalidInput) {
    expect_cases({
        // A clause that is not a list (it would read as the empty clause).
        {"[[1], x]", "1", "false", "", "FAIL", 1},
        {"[[1], 3]", "1", "true", "", "FAIL", 1},
        {"[[1], 1.5]", "1", "false", "", "FAIL", 1},
        {"[[1], [1], FAIL]", "1", "false", "true", "FAIL", 1},
        // A flat list of integers is not a list of clauses.
        {"[1, 2]", "2", "false", "", "FAIL", 1},
        {"[-1]", "1", "true", "", "FAIL", 1},
        // Clauses that are not a list at all (they would read as none).
        {"3", "1", "false", "", "FAIL", 1},
        {"x", "1", "true", "", "FAIL", 1},
        {"0.5", "0", "false", "", "FAIL", 1},
        // Earlier elements still raise one error each, and a clause dropped
        // for its 0 does not excuse the next one.
        {"[[1, y], 7]", "1", "false", "", "FAIL", 2},
        {"[[1, 0], 5]", "1", "false", "", "FAIL", 1},
        // A count that is not an integer is neither truncated nor read as 0.
        {"[[1]]", "1.9", "true", "", "FAIL", 1},
        {"[[1, -2], [2]]", "2.0", "true", "", "FAIL", 1},
        {"[]", "x", "false", "", "FAIL", 1},
        {"[]", "[2]", "false", "", "FAIL", 1},
        {"[]", "", "", "", "FAIL", 1},  // no count at all
    });
}

// The model flag takes the host's boolean value: true or a nonzero number
// asks for a model; false, 0, any other name, anything else and a missing
// flag do not.  Which form the answer takes is all it decides.
TEST_F(EntryTest, ModelFlagIsTheHostsBooleanValue) {
    const char* formula = "[[1, -2], [2]]";
    expect_cases({
        {formula, "2", "true", "", "[true, true]", 0},
        {formula, "2", "1", "", "[true, true]", 0},
        {formula, "2", "-7", "", "[true, true]", 0},
        {formula, "2", "false", "", "true", 0},
        {formula, "2", "0", "", "true", 0},
        {formula, "2", "yes", "", "true", 0},
        {formula, "2", "[true]", "", "true", 0},
        {formula, "2", "", "", "true", 0},
    });
}

// A count beyond what 32-bit literal codes can hold can never be met with
// memory; it answers FAIL at once, without a host error.
TEST_F(EntryTest, CountBeyondLiteralCodesFails) {
    expect_cases({
        {"[]", "1073741824", "false", "", "FAIL", 0},
        {"[[1, -1073741824]]", "2147483647", "true", "", "FAIL", 0},
    });
}

// Bytes the allocator has handed out and not had back.
static size_t heap_in_use() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A real host's error raise need not return: it unwinds to the host's
// caller.  Every input check comes before anything is allocated, so such a
// raise strands nothing.  Under AddressSanitizer LeakSanitizer looks for the
// stranded blocks; otherwise the heap must not grow over many raised calls
// (one stranded solver alone holds megabytes of clause arena).
TEST_F(EntryTest, NonReturningRaiseLeavesNothingBehind) {
    Standin::set_raise_mode(kv, Standin::RaiseMode::jumps);
    std::string long_prefix = "[";
    for (int i = 0; i < 2000; i++) long_prefix += "[1, -2, 3], [-1, 2], ";
    const std::vector<std::vector<std::string>> cases = {
        {"[[1, 2], [1.5]]", "2", "true"},
        {long_prefix + "[x]]", "3", "true"},
        {long_prefix + "[4]]", "3", "false"},
        {"[[1], [2, -3]]", "2", "true", "[a, b, c, d, 0.1, 3, 1, 1, true, true, 10, 1.5, 0.2, 0.4, 0.001, 0.05]"},
        {"[[1]]", "0", "false", "true"},
        {"[[1, 2147483648]]", "2147483647", "false"},
        {long_prefix + "7]", "3", "true"},
        {"[[1, -2], [2]]", "2.0", "true"},
    };
    for (const auto& c : cases) {
        // The arguments are made once: the host's own values stay alive.
        HostValue args = arguments(c);
        ASSERT_EQ(Standin::call(kv, entry, args).how, Standin::Outcome::raised) << c[0].substr(0, 40);
        size_t errors_before = Standin::errors(kv).size();
        size_t before = heap_in_use();
        for (int i = 0; i < 20; i++) ASSERT_EQ(Standin::call(kv, entry, args).how, Standin::Outcome::raised);
        size_t after = heap_in_use();
        EXPECT_EQ(Standin::errors(kv).size() - errors_before, 20u);
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(after, before + 256 * 1024) << "heap grew by " << after - before << " bytes: " << c[0].substr(0, 40);
#else
        (void)before, (void)after;
#endif
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    // With nothing wrong, the same kernel answers as usual.
    EXPECT_EQ(answer({"[[1, -2], [2]]", "2", "true"}), "[true, true]");
}

// Elements 5 to 16 of a parameter list are selected in order, each with its
// own conversion; elements 1 to 4 are never selected.
TEST_F(EntryTest, ParameterListIsReadInOrderWithItsConversions) {
    Standin::set_tracing(kv, true);
    EXPECT_EQ(answer({"[[]]", "0", "false", "[a, [b], 1.5, c, 0.5, 7, 1, 2, true, false, 30, 1.5, 0.3, 0.5, 0.001, 0.1]"}),
              "false");
    std::vector<std::string> seen;
    bool reading = false;
    for (const std::string& line : Standin::trace(kv)) {
        std::string op = line.substr(0, line.find(' '));
        if (line == "IsTalvoList [[]]") break;  // the clauses' turn
        if (op == "IsTalvoList") reading = true;
        if (reading) seen.push_back(op == "TalvoListSelect" ? line : op);
    }
    const char* conversion[17] = {};
    for (int i : {5, 6, 12, 13, 14, 15, 16}) conversion[i] = "TalvoToFloat64";
    for (int i : {7, 8, 11}) conversion[i] = "TalvoToMachineInt";
    for (int i : {9, 10}) conversion[i] = "TalvoToMachineBool";
    std::vector<std::string> expected = {"IsTalvoList"};
    for (int i = 5; i <= 16; i++) {
        expected.push_back("TalvoListSelect " + std::to_string(i));
        expected.push_back(conversion[i]);
    }
    EXPECT_EQ(seen, expected);
}

namespace {

struct ParameterSet {
    std::string text;
    std::function<void(Solver&)> setup;
};

// Random settings within the options' ranges, behind four junk elements.
ParameterSet random_parameters(kt::Rng& rng) {
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * rng.fraction(); };
    const char* junk[] = {"x", "[1, [2]]", "-3.5", "FAIL", "[]", "0", "true"};
    double rnd_freq = rng.next() % 3 == 0 ? 0.0 : uniform(0, 0.3);
    int64_t rnd_seed = 1 + rng.next() % 2000000000;
    int ccmin_mode = rng.next() % 3, phase_saving = rng.next() % 3;
    bool rnd_init = rng.next() % 2, use_luby = rng.next() % 2;
    int rfirst = 1 + rng.next() % 150;
    double rinc = uniform(1.1, 3.0), gc_frac = uniform(0.05, 0.5);
    double step_size = uniform(0.2, 0.8), step_size_dec = uniform(1e-6, 1e-3), min_step_size = uniform(0.01, 0.1);

    std::string t = "[";
    for (int i = 0; i < 4; i++) t += std::string(junk[rng.next() % 7]) + ", ";
    // The seed goes in as an integer: a float parameter may be any number.
    t += float_text(rnd_freq) + ", " + std::to_string(rnd_seed) + ", " + std::to_string(ccmin_mode) + ", " +
         std::to_string(phase_saving) + ", " + (rnd_init ? "true" : "false") + ", " + (use_luby ? "true" : "false") +
         ", " + std::to_string(rfirst) + ", " + float_text(rinc) + ", " + float_text(gc_frac) + ", " +
         float_text(step_size) + ", " + float_text(step_size_dec) + ", " + float_text(min_step_size) + "]";
    return {t, [=](Solver& s) {
                s.rnd_freq = rnd_freq;
                s.rnd_seed = (double)rnd_seed;
                s.ccmin_mode = ccmin_mode;
                s.phase_saving = phase_saving;
                s.rnd_init = rnd_init;
                s.use_luby = use_luby;
                s.rfirst = rfirst;
                s.rinc = rinc;
                s.gc_frac = gc_frac;
                s.step_size = step_size;
                s.step_size_dec = step_size_dec;
                s.min_step_size = min_step_size;
            }};
}

}  // namespace

// The search is deterministic, so the entry with a parameter list gives the
// very model the engine gives with those twelve fields set: any parameter
// read from the wrong element or stored in the wrong field shows up as a
// different model on some formula.
TEST_F(EntryTest, ParameterListGivesTheEngineAnswerWithThoseSettings) {
    kt::Rng rng(2024);
    int changed = 0;
    for (int t = 0; t < 60; t++) {
        int n = 40 + rng.next() % 40;
        Formula f = random_3sat(rng, n, (int)(n * 4.2));
        ParameterSet p = random_parameters(rng);
        std::string got = answer(f, n, true, p.text);
        ASSERT_EQ(got, engine_answer(f, n, true, p.setup)) << "formula " << t << " parameters " << p.text;
        changed += got != engine_answer(f, n, true);
    }
    EXPECT_GT(changed, 10) << "the parameters hardly matter on these formulas: the check is too weak";
}

// A name at position 4 sets rnd_init to its boolean value and nothing else.
TEST_F(EntryTest, NameAtPositionFourSetsOnlyRandomInitialActivity) {
    kt::Rng rng(99);
    int changed = 0;
    for (int t = 0; t < 20; t++) {
        // Hard enough to restart often, so that a stray change of the
        // restart settings would show too.
        int n = 100 + rng.next() % 50;
        Formula f = random_3sat(rng, n, (int)(n * 4.26));
        std::string with_true = answer(f, n, true, "true");
        ASSERT_EQ(with_true, engine_answer(f, n, true, [](Solver& s) { s.rnd_init = true; })) << t;
        ASSERT_EQ(answer(f, n, true, "false"), engine_answer(f, n, true, [](Solver& s) { s.rnd_init = false; })) << t;
        ASSERT_EQ(answer(f, n, true, "FAIL"), engine_answer(f, n, true, [](Solver& s) { s.rnd_init = false; })) << t;
        std::string plain = engine_answer(f, n, true);
        ASSERT_EQ(answer(f, n, true), plain) << t;
        ASSERT_EQ(answer(f, n, true, "12"), plain) << t;
        changed += with_true != plain;
    }
    EXPECT_GT(changed, 0) << "rnd_init never changed a model: the check is too weak";
}

// Answers against brute force, and model lists against the clauses, on
// small random formulas, some clauses carrying a 0 (so dropped).
TEST_F(EntryTest, AgreesWithBruteForceAndTheEngine) {
    kt::Rng rng(5);
    for (int t = 0; t < 600; t++) {
        int n = rng.next() % 11;
        Formula f = random_formula(rng, n, rng.next() % (4 * n + 2), 4);
        Formula kept;
        for (auto& c : f) {
            if (!c.empty() && rng.next() % 8 == 0)
                c.insert(c.begin() + rng.next() % (c.size() + 1), 0);
            else
                kept.push_back(c);
        }
        bool sat = brute_force_satisfiable(kept, n);
        ASSERT_EQ(answer(f, n, false), sat ? "true" : "false") << formula_text(f);
        Standin::Outcome o = call({formula_text(f), std::to_string(n), "true"});
        ASSERT_EQ(o.how, Standin::Outcome::answered);
        ASSERT_EQ(Standin::show(o.value), engine_answer(kept, n, true)) << formula_text(f);
        if (!sat) {
            ASSERT_EQ(Standin::kind_of(o.value), Standin::Kind::null);
            continue;
        }
        const auto& entries = Standin::elements_of(o.value);
        ASSERT_EQ(entries.size(), (size_t)n);
        std::vector<bool> a;
        for (HostValue e : entries) {
            ASSERT_EQ(Standin::kind_of(e), Standin::Kind::name);
            a.push_back(Standin::text_of(e) == "true");
        }
        ASSERT_TRUE(satisfies(kept, a)) << formula_text(f);
    }
    EXPECT_TRUE(Standin::errors(kv).empty());
}

// Larger formulas, where the search restarts and reduces: every model list
// satisfies its formula.
TEST_F(EntryTest, ModelListsOfLargerFormulasSatisfyThem) {
    kt::Rng rng(11);
    int models = 0;
    for (int t = 0; t < 12; t++) {
        int n = 150 + rng.next() % 100;
        Formula f = random_3sat(rng, n, (int)(n * 4.1));
        Standin::Outcome o = call({formula_text(f), std::to_string(n), "true"});
        ASSERT_EQ(o.how, Standin::Outcome::answered);
        if (Standin::kind_of(o.value) == Standin::Kind::null) continue;
        std::vector<bool> a;
        for (HostValue e : Standin::elements_of(o.value)) a.push_back(Standin::text_of(e) == "true");
        ASSERT_EQ(a.size(), (size_t)n);
        ASSERT_TRUE(satisfies(f, a)) << t;
        models++;
    }
    EXPECT_GT(models, 3);
}

// The host is polled once before each restart, and only when the search
// runs at all.
TEST_F(EntryTest, InterruptPollOncePerRestart) {
    EXPECT_EQ(answer({"[[1], [-1]]", "1", "false"}), "false");
    EXPECT_EQ(Standin::interrupt_polls(kv), 0u) << "unsatisfiable before the search: no poll";
    EXPECT_EQ(answer({"[[1, -2], [2]]", "2", "true"}), "[true, true]");
    EXPECT_EQ(Standin::interrupt_polls(kv), 1u);

    kt::Rng rng(3);
    Formula f = random_3sat(rng, 200, 852);
    uint64_t before = Standin::interrupt_polls(kv);
    std::string got = answer(f, 200, false);
    uint64_t polls = Standin::interrupt_polls(kv) - before;

    // The engine on the same formula counts its restarts.
    Solver s;
    for (int v = 0; v < 200; v++) s.newVar(true, true);
    for (const auto& c : f) {
        Kestrix::vec<Kestrix::Lit> lits;
        for (int64_t l : c) lits.push(Kestrix::make_lit((int)(l > 0 ? l : -l) - 1, l < 0));
        s.addClause_(lits);
    }
    ASSERT_TRUE(s.simplify());
    TalvoKernelVector engine_kv = Standin::new_kernel();
    Kestrix::lbool r = s.solve_(engine_kv);
    EXPECT_EQ(got, r == Kestrix::value_true ? "true" : "false");
    EXPECT_GT(s.starts, 5u) << "too easy a formula to show the polling";
    EXPECT_EQ(polls, s.starts);
    EXPECT_EQ(Standin::interrupt_polls(engine_kv), s.starts);
    Standin::delete_kernel(engine_kv);
}

// An interrupt the host acts on ends the call at that poll.  Such a host
// does not come back, and the solver of the abandoned call is left to the
// host by design: the call runs in a child that ends with _exit, so no
// exit-time leak check reports that solver.
TEST_F(EntryTest, HostInterruptEndsTheCallAtThatPoll) {
    kt::Rng rng(3);
    Formula f = random_3sat(rng, 200, 852);
    int status = kt::run_in_child([&]() -> int {
        Standin::interrupt_at_poll(kv, 3);
        if (answer(f, 200, true) != "<interrupted>") return 1;
        if (Standin::interrupt_polls(kv) != 3 || Standin::interrupts_taken(kv) != 1) return 2;
        return 0;
    }).status;
    EXPECT_EQ(status, 0);
}

// A restart interval of 0 (given, or read as 0 from a short parameter list)
// still lets every search reach a conflict, so the call answers.  Were it to
// restart before its first conflict forever, the interrupt that a host
// poll finds after a million restarts would end the call instead; the call
// runs in a child for that case, as above.
TEST_F(EntryTest, ZeroRestartIntervalStillAnswers) {
    const std::string four = "[[1, 2], [-1, 2], [1, -2], [-1, -2]]";
    const std::string zero_rfirst = "[0, 0, 0, 0, 0.0, 91648253.0, 2, 2, false, true, 0, 2.0, 0.2, 0.4, 0.000001, 0.06]";
    const std::string short_list = "[0, 0, 0, 0, 0.0, 91648253.0]";
    kt::Rng rng(77);
    Formula php = from_test_formula(kt::pigeonhole(5, 4));
    Formula sat = random_3sat(rng, 20, 85);
    struct Call {
        std::string clauses, n, model, parameters, expected;
    };
    const std::vector<Call> calls = {
        {four, "2", "true", zero_rfirst, "NULL"},
        {four, "2", "false", zero_rfirst, "false"},
        {four, "2", "false", short_list, "false"},
        {formula_text(php), "20", "false", zero_rfirst, "false"},
        {formula_text(php), "20", "false", short_list, "false"},
        {formula_text(sat), "20", "false", zero_rfirst, brute_force_satisfiable(sat, 20) ? "true" : "false"},
    };
    for (const Call& c : calls) {
        kt::ChildResult r = kt::run_in_child([&]() -> int {
            Standin::interrupt_at_poll(kv, 1000000);
            std::string got = answer({c.clauses, c.n, c.model, c.parameters});
            printf("%s", got.c_str());
            return 0;
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected) << c.clauses.substr(0, 40) << " " << c.parameters;
    }
}

// Memory running out while the variables are created answers FAIL.  The
// child limits its address space; AddressSanitizer reserves terabytes of
// address space up front, so the limit cannot work in the sanitizer build.
TEST_F(EntryTest, ExhaustedMemoryAnswersFail) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot work under AddressSanitizer";
#else
    int status = kt::run_in_child([&]() -> int {
        struct rlimit limit = {(rlim_t)1 << 30, (rlim_t)1 << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 10;
        set_x87_control_word(0x037F);
        if (answer({"[[1, -2], [1073741823]]", "1073741823", "true"}) != "FAIL") return 1;
        if ((x87_control_word() & 0x300) != 0x200) return 2;
        if (!Standin::errors(kv).empty()) return 3;
        // Everything was released: the next call has room to work.
        if (answer({"[[1, -2], [2]]", "2", "true"}) != "[true, true]") return 4;
        return 0;
    }).status;
    EXPECT_EQ(status, 0);
#endif
}

// The x87 precision control is double precision after every way out, the
// other control bits kept.
TEST_F(EntryTest, X87PrecisionIsDoubleOnEveryWayOut) {
    struct WayOut {
        std::vector<std::string> args;
        Standin::RaiseMode mode;
        const char* expected;
    };
    const std::vector<WayOut> ways = {
        {{"[[1, -2], [2]]", "2", "true"}, Standin::RaiseMode::returns, "[true, true]"},
        {{"[[1], [-1]]", "1", "true"}, Standin::RaiseMode::returns, "NULL"},
        {{"[[3]]", "2", "false"}, Standin::RaiseMode::returns, "FAIL"},
        {{"[]", "2000000000", "false"}, Standin::RaiseMode::returns, "FAIL"},
        {{"[[3]]", "2", "false"}, Standin::RaiseMode::jumps, "<raised>"},
        {{"[[x]]", "2", "false"}, Standin::RaiseMode::jumps, "<raised>"},
    };
    uint16_t original = x87_control_word();
    for (uint16_t start : {(uint16_t)0x037F, (uint16_t)0x007F, (uint16_t)0x0C7F}) {
        for (const WayOut& w : ways) {
            Standin::set_raise_mode(kv, w.mode);
            set_x87_control_word(start);
            std::string got = answer(w.args);
            uint16_t after = x87_control_word();
            set_x87_control_word(original);
            EXPECT_EQ(got, w.expected) << w.args[0];
            EXPECT_EQ(after, (uint16_t)((start & ~0x300) | 0x200)) << std::hex << "start " << start << " " << w.args[0];
        }
    }
}
