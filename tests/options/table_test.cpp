// The solver's twelve options as the library registers them at load: list
// order, names, ranges and defaults, what a new Solver takes from them, the
// exact help text, and every way an argument naming them is taken or refused.
//
// This executable registers no options of its own, so the option list is
// exactly what loading the library produced.  Everything that may end the
// process runs in a child (tests/support/child.h).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "options/options.h"
#include "options/solver_options.h"
#include "solver/solver.h"
#include "tests/support/child.h"

using namespace Kestrix;

namespace {

// Upper bound of the doubles without a finite limit. Their rows exclude this end, so infinity
// itself is refused while 1e308 passes.
const double inf = HUGE_VAL;

// One expected option. The three kinds share double fields: an int32 such as 2147483647 is exact
// in a double, so casting it back loses nothing, and a boolean counts as on when value is not 0.
struct Row {
    Option* option;
    const char* name;
    const char* type_label;
    const char* description;
    double lower, upper;  // bounds; unused for boolean options
    bool lower_inclusive, upper_inclusive;
    double value;
    const char* help;  // the non-verbose help line
};

// Rows stand in registration order, compared index by index, not in help order. The help line is
// kept apart from the value because it shows six significant digits: 91648253 appears as
// 9.16483e+07. "step-size-dec" has 13 characters, one more than the name column, so its equals
// sign moves right by one.
const Row rows[] = {
    {&opt_step_size, "step-size", "<double>", "Initial step size", 0, 1, false, false, 0.4,
     "  -step-size    = <double> (   0 ..    1) (default: 0.4)\n"},
    {&opt_step_size_dec, "step-size-dec", "<double>", "Step size decrement", 0, 1, false, false, 0.000001,
     "  -step-size-dec = <double> (   0 ..    1) (default: 1e-06)\n"},
    {&opt_min_step_size, "min-step-size", "<double>", "Minimal step size", 0, 1, false, false, 0.06,
     "  -min-step-size = <double> (   0 ..    1) (default: 0.06)\n"},
    {&opt_rnd_freq, "rnd-freq", "<double>",
     "The frequency with which the decision heuristic tries to choose a random variable", 0, 1, true, true, 0,
     "  -rnd-freq     = <double> [   0 ..    1] (default: 0)\n"},
    {&opt_rnd_seed, "rnd-seed", "<double>", "Used by the random variable selection", 0, inf, false, false, 91648253,
     "  -rnd-seed     = <double> (   0 ..  inf) (default: 9.16483e+07)\n"},
    {&opt_ccmin_mode, "ccmin-mode", "<int32>", "Controls conflict clause minimization (0=none, 1=basic, 2=deep)", 0,
     2, true, true, 2, "  -ccmin-mode   = <int32>  [   0 ..    2] (default: 2)\n"},
    {&opt_phase_saving, "phase-saving", "<int32>", "Controls the level of phase saving (0=none, 1=limited, 2=full)",
     0, 2, true, true, 2, "  -phase-saving = <int32>  [   0 ..    2] (default: 2)\n"},
    {&opt_rnd_init, "rnd-init", "<bool>", "Randomize the initial activity", 0, 0, false, false, 0,
     "  -rnd-init, -no-rnd-init                 (default: off)\n"},
    {&opt_luby, "luby", "<bool>", "Use the Luby restart sequence", 0, 0, false, false, 1,
     "  -luby, -no-luby                         (default: on)\n"},
    {&opt_rfirst, "rfirst", "<int32>", "The base restart interval", 1, 2147483647, true, true, 100,
     "  -rfirst       = <int32>  [   1 .. imax] (default: 100)\n"},
    {&opt_rinc, "rinc", "<double>", "Restart interval increase factor", 1, inf, false, false, 2,
     "  -rinc         = <double> (   1 ..  inf) (default: 2)\n"},
    {&opt_gc_frac, "gc-frac", "<double>",
     "The fraction of wasted memory allowed before a garbage collection is triggered", 0, inf, false, false, 0.2,
     "  -gc-frac      = <double> (   0 ..  inf) (default: 0.2)\n"},
};

// The order help prints them in: boolean, double and integer groups, each in
// the order the sort leaves equal keys.
const char* const help_order[] = {"rnd-init", "luby", "min-step-size", "rnd-freq", "rnd-seed", "step-size",
                                  "step-size-dec", "rinc", "gc-frac", "rfirst", "ccmin-mode", "phase-saving"};

// Finds a row for expected_help. An unknown name is recorded as a failure, and rows[0] is returned
// so that the caller still holds a valid reference.
const Row& row(const char* name) {
    for (const Row& r : rows)
        if (strcmp(r.name, name) == 0) return r;
    ADD_FAILURE() << "no option " << name;
    return rows[0];
}

std::string expected_help(bool verbose, const char* prefix = "") {
    std::string s = "\nCORE OPTIONS:\n\n";
    // Starting with the label of the first group means no blank line is added right after the
    // heading; the later changes, to <double> and then to <int32>, add one each.
    const char* group = "<bool>";
    for (const char* name : help_order) {
        const Row& r = row(name);
        if (strcmp(r.type_label, group) != 0) {
            s += "\n";
            group = r.type_label;
        }
        s += r.help;
        if (verbose) s += std::string("\n        ") + r.description + "\n\n";
    }
    s += "\nHELP OPTIONS:\n\n";
    s += std::string("  --") + prefix + "help        Print help message.\n";
    s += std::string("  --") + prefix + "help-verb   Print verbose help message.\n";
    s += "\n";
    return s;
}

// Gives the current value as text, chosen by the option's dynamic type. What is neither integer
// nor double is taken for a boolean by an unchecked static_cast, so a further kind of option would
// need its own branch before the last.
std::string value_text(const Option* o) {
    // Ample room, as "%.17g" writes at most 24 characters. Seventeen digits identify a double
    // exactly, which is why 0.99999 comes out as 0.99999000000000005.
    char buf[64];
    if (const IntOption* i = dynamic_cast<const IntOption*>(o))
        snprintf(buf, sizeof buf, "%d", i->value);
    else if (const DoubleOption* d = dynamic_cast<const DoubleOption*>(o))
        snprintf(buf, sizeof buf, "%.17g", d->value);
    else
        snprintf(buf, sizeof buf, "%s", static_cast<const BoolOption*>(o)->value ? "true" : "false");
    return buf;
}

// Parses "prog args..." in a child, which then writes the arguments left
// after the program name (each followed by a space), a '|', and the value of
// `shown` when given.
kt::ChildResult parse(std::vector<const char*> args, bool strict, const Option* shown = nullptr,
                      const char* prefix = nullptr) {
    return kt::run_in_child([&] {
        // Set inside the child, so the prefix ends with it and later cases start with the plain
        // flags.
        if (prefix != nullptr) setHelpPrefixStr(prefix);
        std::vector<std::string> texts = {"prog"};
        for (const char* a : args) texts.push_back(a);
        std::vector<char*> argv;
        // Pointers are taken only once texts is complete, because a later push_back could
        // reallocate the vector and leave them dangling. The strings also have to outlive
        // parseOptions and the printing.
        for (std::string& t : texts) argv.push_back(&t[0]);
        int argc = (int)argv.size();
        // Lowers argc and moves the kept pointers down, so the loop below shows only what is left.
        parseOptions(argc, argv.data(), strict);
        for (int i = 1; i < argc; i++) printf("%s ", argv[i]);
        // Reached only if parseOptions returned. A test that expects empty output therefore checks
        // that the process ended inside parsing.
        printf("|");
        if (shown != nullptr) printf("%s", value_text(shown).c_str());
    });
}

}  // namespace

TEST(OptionTable, RegisteredAtLoadInTableOrder) {
    const vec<Option*>& list = Option::getOptionList();
    // Fatal on a mismatch, since the loop below indexes twelve entries.
    ASSERT_EQ(list.size(), 12);
    for (int i = 0; i < 12; i++) {
        const Row& r = rows[i];
        const Option* o = list[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(o, r.option);
        EXPECT_STREQ(o->name, r.name);
        EXPECT_STREQ(o->description, r.description);
        EXPECT_STREQ(o->type_label, r.type_label);
        EXPECT_STREQ(o->category, "CORE");
        EXPECT_EQ(o->category, list[0]->category);  // one shared text: one heading
        if (const DoubleOption* d = dynamic_cast<const DoubleOption*>(o)) {
            EXPECT_EQ(d->bounds.lower, r.lower);
            EXPECT_EQ(d->bounds.upper, r.upper);
            EXPECT_EQ(d->bounds.lower_inclusive, r.lower_inclusive);
            EXPECT_EQ(d->bounds.upper_inclusive, r.upper_inclusive);
            EXPECT_EQ(d->value, r.value);
        } else if (const IntOption* n = dynamic_cast<const IntOption*>(o)) {
            EXPECT_EQ(n->bounds.lower, (int32_t)r.lower);
            EXPECT_EQ(n->bounds.upper, (int32_t)r.upper);
            EXPECT_EQ(n->value, (int32_t)r.value);
        } else {
            const BoolOption* b = dynamic_cast<const BoolOption*>(o);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->value, r.value != 0);
        }
    }
}

TEST(OptionTable, NewSolverTakesTheOptionValues) {
    {
        // Built in the parent process, so it relies on the options still holding their loaded
        // values; the tests here change them only inside children.
        Solver s;
        EXPECT_EQ(s.step_size, 0.4);
        EXPECT_EQ(s.step_size_dec, 0.000001);
        EXPECT_EQ(s.min_step_size, 0.06);
        EXPECT_EQ(s.rnd_freq, 0.0);
        EXPECT_EQ(s.rnd_seed, 91648253.0);
        EXPECT_EQ(s.ccmin_mode, 2);
        EXPECT_EQ(s.phase_saving, 2);
        EXPECT_FALSE(s.rnd_init);
        EXPECT_TRUE(s.use_luby);
        EXPECT_EQ(s.rfirst, 100);
        EXPECT_EQ(s.rinc, 2.0);
        EXPECT_EQ(s.gc_frac, 0.2);
    }
    // Changed values reach solvers built afterwards (in a child, to leave the
    // options as loaded).
    kt::ChildResult r = kt::run_in_child([] {
        // Each of the twelve options gets a value different from its default, so a member not
        // taken from its option would show the old one. The fractions are exact in binary and
        // short enough for "%g" to print without rounding.
        kt::Argv a{"prog", "-step-size=0.5",    "-step-size-dec=0.25", "-min-step-size=0.125", "-rnd-freq=0.75",
                   "-rnd-seed=3",  "-ccmin-mode=1", "-phase-saving=0",   "-rnd-init",  "-no-luby", "-rfirst=7",
                   "-rinc=1.5",    "-gc-frac=0.5"};
        parseOptions(a.argc, a.argv, true);
        Solver s;
        printf("%d %g %g %g %g %g %d %d %d %d %d %g %g", a.argc, s.step_size, s.step_size_dec, s.min_step_size,
               s.rnd_freq, s.rnd_seed, s.ccmin_mode, s.phase_saving, s.rnd_init, s.use_luby, s.rfirst, s.rinc,
               s.gc_frac);
    });
    EXPECT_EQ(r.status, kt::returned_status) << r.err;
    EXPECT_EQ(r.out, "1 0.5 0.25 0.125 0.75 3 1 0 1 0 7 1.5 0.5");
}

TEST(OptionTable, HelpTextIsExact) {
    struct Case {
        std::vector<const char*> args;
        bool verbose;
    };
    // In the last case "--help-x" begins like a help flag but is passed over, and "--help" comes
    // before "--help-verb", so the short form is printed.
    const Case cases[] = {
        {{"--help"}, false},
        {{"--help-verb"}, true},
        {{"--help-verbose"}, true},
        {{"a", "--help-x", "--help", "--help-verb"}, false},  // the first help flag decides
    };
    for (const Case& c : cases) {
        kt::ChildResult r = parse(c.args, false);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_EQ(r.err, expected_help(c.verbose)) << c.args[0];
    }
    // The direct call must give the same text and status as the flag. With no usage line set,
    // nothing precedes the first heading.
    kt::ChildResult direct = kt::run_in_child([] {
        kt::Argv a{"prog"};
        printUsageAndExit(a.argc, a.argv, false);
    });
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(direct.err, expected_help(false));
}

TEST(OptionTable, HelpWithPrefixAndUsageLine) {
    kt::ChildResult r = parse({"--x-help"}, true, nullptr, "x-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, expected_help(false, "x-"));

    r = parse({"--x-help-verb"}, true, nullptr, "x-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, expected_help(true, "x-"));

    // With a prefix, the plain flag is an argument like any other.
    r = parse({"--help", "a"}, false, nullptr, "x-");
    EXPECT_EQ(r.status, kt::returned_status);
    EXPECT_EQ(r.out, "--help a |");
    r = parse({"--help"}, true, nullptr, "x-");
    EXPECT_EQ(r.status, 1);
    // The message leaves out the first dash of the argument, so "--help" is quoted as "-help",
    // while the hint carries the current prefix.
    EXPECT_EQ(r.err, "ERROR! Unknown flag \"-help\". Use '--x-help' for help.\n");

    // Goes around the parse helper because the usage text and the program name have to be set
    // here: "%s" takes argv[0]. The child keeps the usage line out of later tests.
    r = kt::run_in_child([] {
        setUsageHelp("USAGE: %s [options] <input-file>\n");
        kt::Argv a{"kestrix-cli", "--help"};
        parseOptions(a.argc, a.argv);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "USAGE: kestrix-cli [options] <input-file>\n" + expected_help(false));
}

TEST(OptionTable, OtherTextAfterHelpVanishesSilently) {
    for (bool strict : {false, true}) {
        // Three of these begin with "--help" without being a help flag. They are dropped even in
        // strict mode, where other unclaimed arguments with a dash are errors. "--help-ver" is one
        // letter short of "--help-verb".
        kt::ChildResult r = parse({"--helpme", "a", "--help-x", "--help-ver", "b"}, strict);
        EXPECT_EQ(r.status, kt::returned_status);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "a b |");
    }
}

TEST(OptionTable, AcceptedValues) {
    struct Case {
        const char* arg;
        const Option* option;
        const char* value;
    };
    // Many values sit at or near an end of the range. An excluded 0 still admits 1e-300, and an
    // excluded infinity admits 1e308. The text "0x10" is read as hexadecimal 16.
    const Case cases[] = {
        {"-rnd-freq=1", &opt_rnd_freq, "1"},
        {"-rnd-freq=0", &opt_rnd_freq, "0"},
        {"-rnd-freq=-0", &opt_rnd_freq, "-0"},          // equals the allowed lower end
        {"-rfirst=1", &opt_rfirst, "1"},
        {"-rfirst=2147483647", &opt_rfirst, "2147483647"},
        {"-rfirst= +12", &opt_rfirst, "12"},            // what the number reader takes
        {"-ccmin-mode=1x", &opt_ccmin_mode, "1"},       // trailing characters ignored
        {"-ccmin-mode=0", &opt_ccmin_mode, "0"},
        {"-phase-saving=2", &opt_phase_saving, "2"},
        {"-step-size=0.5", &opt_step_size, "0.5"},
        {"-step-size=1e-300", &opt_step_size, "1e-300"},
        {"-step-size-dec=0.99999", &opt_step_size_dec, "0.99999000000000005"},
        {"-rinc=0x10", &opt_rinc, "16"},
        {"-rinc=1.0000001", &opt_rinc, "1.0000001000000001"},
        {"-rnd-seed=1e308", &opt_rnd_seed, "1e+308"},
        {"-gc-frac=3", &opt_gc_frac, "3"},
        {"-luby", &opt_luby, "true"},
        {"-no-luby", &opt_luby, "false"},
        {"-rnd-init", &opt_rnd_init, "true"},
        {"-no-rnd-init", &opt_rnd_init, "false"},
    };
    for (const Case& c : cases) {
        for (bool strict : {false, true}) {
            // The neighbours a and b show that only the claimed argument is removed and that the
            // rest keep their order.
            kt::ChildResult r = parse({"a", c.arg, "b"}, strict, c.option);
            EXPECT_EQ(r.status, kt::returned_status) << c.arg << "\n" << r.err;
            EXPECT_EQ(r.err, "") << c.arg;
            EXPECT_EQ(r.out, std::string("a b |") + c.value) << c.arg;
        }
    }
}

TEST(OptionTable, OutOfRangeValuesEndTheProcess) {
    struct Case {
        const char* arg;
        const char* message;
    };
    // 4294967396 is 2^32 + 100: cut to 32 bits it would be 100, a valid value, so the range must
    // be tested before narrowing. 99999999999999999999 exceeds even 64 bits and still counts as
    // too large. Excluded ends are themselves refused, such as 1 for step-size and for rinc.
    const Case cases[] = {
        {"-rfirst=0", "ERROR! value <0> is too small for option \"rfirst\".\n"},
        {"-rnd-freq=nan", "ERROR! value <nan> is too large for option \"rnd-freq\".\n"},  // in no range
        {"-rfirst=-5", "ERROR! value <-5> is too small for option \"rfirst\".\n"},
        {"-rfirst=2147483648", "ERROR! value <2147483648> is too large for option \"rfirst\".\n"},
        {"-rfirst=4294967396", "ERROR! value <4294967396> is too large for option \"rfirst\".\n"},  // not wrapped
        {"-rfirst=99999999999999999999x", "ERROR! value <99999999999999999999x> is too large for option \"rfirst\".\n"},
        {"-ccmin-mode=3", "ERROR! value <3> is too large for option \"ccmin-mode\".\n"},
        {"-phase-saving=-1", "ERROR! value <-1> is too small for option \"phase-saving\".\n"},
        {"-step-size=1", "ERROR! value <1> is too large for option \"step-size\".\n"},
        {"-step-size=0", "ERROR! value <0> is too small for option \"step-size\".\n"},
        {"-step-size-dec=1", "ERROR! value <1> is too large for option \"step-size-dec\".\n"},
        {"-min-step-size=-0.5", "ERROR! value <-0.5> is too small for option \"min-step-size\".\n"},
        {"-rnd-freq=1.0000001", "ERROR! value <1.0000001> is too large for option \"rnd-freq\".\n"},
        {"-rnd-freq=-1e-9", "ERROR! value <-1e-9> is too small for option \"rnd-freq\".\n"},
        {"-rnd-seed=inf", "ERROR! value <inf> is too large for option \"rnd-seed\".\n"},
        {"-rnd-seed=0", "ERROR! value <0> is too small for option \"rnd-seed\".\n"},
        {"-rinc=1", "ERROR! value <1> is too small for option \"rinc\".\n"},
        {"-rinc=-inf", "ERROR! value <-inf> is too small for option \"rinc\".\n"},
        {"-gc-frac=0", "ERROR! value <0> is too small for option \"gc-frac\".\n"},
        {"-gc-frac=1e999", "ERROR! value <1e999> is too large for option \"gc-frac\".\n"},  // reads as infinity
    };
    for (const Case& c : cases) {
        for (bool strict : {false, true}) {
            kt::ChildResult r = parse({"a", c.arg, "b"}, strict);
            EXPECT_EQ(r.status, 1) << c.arg;
            EXPECT_EQ(r.err, c.message) << c.arg;
            EXPECT_EQ(r.out, "") << c.arg;
        }
    }
}

TEST(OptionTable, ArgumentsNoOptionClaims) {
    // Non-strict parsing keeps them, in order and unchanged; strict parsing
    // ends the process at the first one with a dash.
    const char* const unclaimed[] = {"-ccmin-mode=abc", "-ccmin-mode=", "-luby=1", "--luby",   "-noluby",
                                     "-no-",            "-rfirst",      "-rfirstx=3", "-rfirst=", "-Rfirst=3",
                                     "-rfirst=x1",      "-step-size= ", "-",          "--",       "-rnd-seed=e5"};
    for (const char* a : unclaimed) {
        // "-rfirst=3" follows the unclaimed argument to show that parsing goes on after it: the
        // output must end in 3, with the other three arguments kept in order.
        kt::ChildResult r = parse({"x", a, "-rfirst=3", "y"}, false, &opt_rfirst);
        EXPECT_EQ(r.status, kt::returned_status) << a;
        EXPECT_EQ(r.out, std::string("x ") + a + " y |3") << a;
        EXPECT_EQ(r.err, "") << a;

        r = parse({"x", a, "y"}, true);
        EXPECT_EQ(r.status, 1) << a;
        // Adding 1 drops one dash, so "--luby" is reported as "-luby" and "-" as an empty name.
        EXPECT_EQ(r.err, std::string("ERROR! Unknown flag \"") + (a + 1) + "\". Use '--help' for help.\n") << a;
        EXPECT_EQ(r.out, "") << a;
    }
    // Strict parsing leaves only what has no dash.
    kt::ChildResult r = parse({"rfirst=3", "-rfirst=4", "luby", "-no-luby", "z"}, true, &opt_luby);
    // "rfirst=3" and "luby" stay although they spell option names, and the later "-no-luby" is
    // still applied, giving false.
    EXPECT_EQ(r.status, kt::returned_status);
    EXPECT_EQ(r.out, "rfirst=3 luby z |false");
}

TEST(OptionTable, ArgumentVectorHandling) {
    // argc = 1: nothing is examined, not even what follows.
    kt::ChildResult r = kt::run_in_child([] {
        kt::Argv a{"prog", "--help", "-rfirst=0"};
        // The array still holds a help flag and an out-of-range value, either of which would end
        // the process if it were read.
        a.argc = 1;
        parseOptions(a.argc, a.argv, true);
        printf("%d", a.argc);
    });
    EXPECT_EQ(r.status, kt::returned_status);
    EXPECT_EQ(r.out, "1");

    // argv[0] is never looked at; entries past the new count are left as they were.
    r = kt::run_in_child([] {
        // The program name is itself an out-of-range option text, so examining it would end the
        // child with status 1.
        kt::Argv a{"-rfirst=0", "-luby", "keep", "-rfirst=9", "last"};
        char* before[5];
        for (int i = 0; i < 5; i++) before[i] = a.argv[i];
        parseOptions(a.argc, a.argv, true);
        // Claiming indices 1 and 3 leaves argc at 3, with "keep" moved from 2 to 1 and "last" from
        // 4 to 2.
        printf("%d %s %s %s|", a.argc, a.argv[0], a.argv[1], a.argv[2]);
        // Slots 3 and 4 lie past the new count and must still hold the original pointers to
        // "-rfirst=9" and "last", which prints "11".
        for (int i = 3; i < 5; i++) printf("%d", a.argv[i] == before[i]);
        printf("|%d", opt_rfirst.value);
    });
    EXPECT_EQ(r.status, kt::returned_status) << r.err;
    EXPECT_EQ(r.out, "3 -rfirst=0 keep last|11|9");
}
