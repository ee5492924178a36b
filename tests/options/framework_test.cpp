// The option framework on options of this test's own: name matching of the
// three kinds, range tests, the help line formats (long boolean names
// included), the sort key, first-registered-wins, and heading by category
// identity.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "options/options.h"
#include "tests/support/child.h"

using namespace Kestrix;

namespace {

// The options headed TEST all pass this one array, so they share one address and help gives them a
// single heading.
const char test_category[] = "TEST";
// Same text, different objects: help heads each with its own heading.
const char zz_one[] = "ZZ";
const char zz_two[] = "ZZ";
// A byte above 127: sorts after every ASCII category when bytes compare unsigned.
const char high_category[] = "\xe9t\xe9";

// Construction order matters from here to high: objects in one source file are built top to
// bottom, and RegistrationAppendsInConstructionOrder compares that order with the end of the
// registry. An option added here must also enter the array and the counts of 15 there.
IntOption dup_first(test_category, "dup", "First of two options with one name", 1, IntBounds{0, 100});
IntOption dup_second(test_category, "dup", "Second of two options with one name", 2, IntBounds{0, 100});
IntOption short_name(test_category, "ab", "A name that is a prefix of others", 0, IntBounds{0, 100});
IntOption full_range(test_category, "full-range", "Every 32-bit value", -7);
IntOption unchecked_default(test_category, "oob", "Default outside its range", 50, IntBounds{0, 2});
// The value 3 lies above 1 and below 5, failing both range tests, so the message shows which test
// runs first.
IntOption inverted(test_category, "inverted", "Lower end above the upper", 0, IntBounds{5, 1});
DoubleOption half_open(test_category, "half-open", "Lower end in, upper out", 0.5, DoubleBounds{-1, 2.5, true, false});
// The lengths 15, 16, 17 and 24 straddle the point where padding runs out. Both names with their
// punctuation take 9 + 2n characters: n = 16 gives 41 and leaves one space before column 42, while
// n = 17 gives 43 and pushes the default to column 44.
BoolOption bool15(test_category, "abcdefghijklmno", "Fifteen", false);
BoolOption bool16(test_category, "abcdefghijklmnop", "Sixteen", true);
BoolOption bool17(test_category, "abcdefghijklmnopq", "Seventeen", false);
BoolOption bool24(test_category, "a-very-long-boolean-name", "Twenty-four", true);
BoolOption no_prefixed(test_category, "no-op", "A name that begins with no-", false);
IntOption zz_a(zz_one, "zz-a", "In the first ZZ", 0, IntBounds{0, 1});
IntOption zz_b(zz_two, "zz-b", "In the second ZZ", 0, IntBounds{0, 1});
BoolOption high(high_category, "high", "In a category with a high byte", false);

// Captures the help text from a child's standard error. The child sees values set before the call,
// so a test can prepare an option first. A wrong status is recorded without stopping the test, and
// the caller still compares the text.
std::string help_of(Option& o, bool verbose) {
    kt::ChildResult r = kt::run_in_child([&] { o.help(verbose); });
    EXPECT_EQ(r.status, kt::returned_status);
    return r.err;
}

}  // namespace

TEST(OptionFramework, RegistrationAppendsInConstructionOrder) {
    const vec<Option*>& list = Option::getOptionList();
    ASSERT_GE(list.size(), 15);
    const Option* ours[] = {&dup_first, &dup_second, &short_name, &full_range, &unchecked_default,
                            &inverted,  &half_open,  &bool15,     &bool16,     &bool17,
                            &bool24,    &no_prefixed, &zz_a,      &zz_b,       &high};
    // Only the tail is compared, because the linked library's options stand ahead of these. The
    // layer options further down are built later still and would shift the tail if they joined
    // this list.
    int first = list.size() - 15;
    for (int i = 0; i < 15; i++) EXPECT_EQ(list[first + i], ours[i]) << i;
    EXPECT_STREQ(dup_first.type_label, "<int32>");
    EXPECT_STREQ(half_open.type_label, "<double>");
    EXPECT_STREQ(bool15.type_label, "<bool>");
    EXPECT_EQ(unchecked_default.value, 50);  // defaults are not range-tested
}

TEST(OptionFramework, IntAndDoubleNamesMatchExactlyBeforeTheEquals) {
    struct Case {
        const char* arg;
        bool claimed;
        int value;
    };
    // A claim needs one dash, the exact name, an equals sign and a readable number. In "-ab=1e2"
    // the integer reader stops at the e and yields 1.
    const Case cases[] = {
        {"-ab=7", true, 7},   {"-ab=07", true, 7}, {"-abc=1", false, 0}, {"-a=1", false, 0}, {"-ab", false, 0},
        {"ab=1", false, 0},   {"--ab=1", false, 0}, {"-ab=", false, 0},   {"-ab=-", false, 0}, {"-ab==1", false, 0},
        {"-AB=1", false, 0},  {"-ab=1e2", true, 1},
    };
    for (const Case& c : cases) {
        short_name.value = 0;
        EXPECT_EQ(short_name.parse(c.arg), c.claimed) << c.arg;
        EXPECT_EQ(short_name.value, c.value) << c.arg;
    }
    half_open.value = 0.5;
    EXPECT_FALSE(half_open.parse("-half-open"));
    EXPECT_FALSE(half_open.parse("-half-open=."));
    EXPECT_TRUE(half_open.parse("-half-open=-1"));  // the allowed end
    EXPECT_EQ(half_open.value, -1.0);
    EXPECT_TRUE(half_open.parse("-half-open=2.4999"));
    EXPECT_EQ(half_open.value, 2.4999);
    EXPECT_TRUE(full_range.parse("-full-range=-2147483648"));
    EXPECT_EQ(full_range.value, INT32_MIN);
}

TEST(OptionFramework, RangeErrorsNameTheOptionAndTheValueText) {
    struct Case {
        Option* option;
        const char* arg;
        const char* message;
    };
    const Case cases[] = {
        {&half_open, "-half-open=2.5", "ERROR! value <2.5> is too large for option \"half-open\".\n"},
        {&half_open, "-half-open=-1.0000001", "ERROR! value <-1.0000001> is too small for option \"half-open\".\n"},
        {&half_open, "-half-open= 3abc", "ERROR! value < 3abc> is too large for option \"half-open\".\n"},
        {&full_range, "-full-range=2147483648", "ERROR! value <2147483648> is too large for option \"full-range\".\n"},
        {&full_range, "-full-range=-2147483649", "ERROR! value <-2147483649> is too small for option \"full-range\".\n"},
        // Too large is tested first.
        {&inverted, "-inverted=3", "ERROR! value <3> is too large for option \"inverted\".\n"},
        // NaN lies in no range.
        {&half_open, "-half-open=NaN", "ERROR! value <NaN> is too large for option \"half-open\".\n"},
        {&half_open, "-half-open=-nan", "ERROR! value <-nan> is too large for option \"half-open\".\n"},
    };
    for (const Case& c : cases) {
        // A range error ends the process, so each case needs its own child, and status 1 tells
        // that exit from a normal return. The message quotes the raw text: " 3abc" reads as 3,
        // which exceeds 2.5, yet appears whole.
        kt::ChildResult r = kt::run_in_child([&] { c.option->parse(c.arg); });
        EXPECT_EQ(r.status, 1) << c.arg;
        EXPECT_EQ(r.err, c.message) << c.arg;
    }
}

TEST(OptionFramework, BooleanNamesMatchAsWholeTexts) {
    struct Case {
        const char* arg;
        bool claimed;
        bool value;  // when claimed
    };
    const Case cases[] = {
        {"-abcdefghijklmno", true, true}, {"-no-abcdefghijklmno", true, false}, {"-abcdefghijklmnox", false, false},
        {"-abcdefghijklmn", false, false}, {"abcdefghijklmno", false, false},    {"--abcdefghijklmno", false, false},
        {"-noabcdefghijklmno", false, false}, {"-abcdefghijklmno=1", false, false}, {"-no-", false, false},
    };
    for (const Case& c : cases) {
        // The flag starts as the opposite of c.value. A claimed argument must therefore write it
        // to pass, and an unclaimed one must leave it alone: "-no-" starts at true and stays true.
        bool15.value = !c.value;
        EXPECT_EQ(bool15.parse(c.arg), c.claimed) << c.arg;
        EXPECT_EQ(bool15.value, c.claimed ? c.value : !c.value) << c.arg;
    }
    // After "-no-" the rest is the name to match, so a name that itself
    // begins with "no-" is only reachable in its negative form.
    no_prefixed.value = true;
    EXPECT_FALSE(no_prefixed.parse("-no-op"));
    EXPECT_TRUE(no_prefixed.value);
    EXPECT_TRUE(no_prefixed.parse("-no-no-op"));
    EXPECT_FALSE(no_prefixed.value);
}

TEST(OptionFramework, FirstRegisteredOptionClaims) {
    dup_first.value = 1;
    dup_second.value = 2;
    kt::Argv a{"prog", "-dup=5", "x"};
    // "-dup=5" goes to dup_first alone. The claimed argument is taken out and argc, passed by
    // reference, drops from 3 to 2, which moves "x" to index 1.
    parseOptions(a.argc, a.argv, false);
    EXPECT_EQ(dup_first.value, 5);
    EXPECT_EQ(dup_second.value, 2);
    ASSERT_EQ(a.argc, 2);
    EXPECT_STREQ(a.argv[1], "x");
}

TEST(OptionFramework, HelpLines) {
    // Integer and double lines pad the name to 12 characters, the type label to 8 and both bounds
    // to 4. A square bracket marks an included end and a round one an excluded end, as in [  -1 ..
    // 2.5) for half_open.
    struct Case {
        Option* option;
        const char* line;
    };
    // "(default:" starts at column 42 for boolean names of up to 16
    // characters; longer names keep exactly one space before it.
    const Case cases[] = {
        {&bool15, "  -abcdefghijklmno, -no-abcdefghijklmno   (default: off)\n"},
        {&bool16, "  -abcdefghijklmnop, -no-abcdefghijklmnop (default: on)\n"},
        {&bool17, "  -abcdefghijklmnopq, -no-abcdefghijklmnopq (default: off)\n"},
        {&bool24, "  -a-very-long-boolean-name, -no-a-very-long-boolean-name (default: on)\n"},
        {&full_range, "  -full-range   = <int32>  [imin .. imax] (default: -7)\n"},
        {&unchecked_default, "  -oob          = <int32>  [   0 ..    2] (default: 50)\n"},
        {&half_open, "  -half-open    = <double> [  -1 ..  2.5) (default: 0.5)\n"},
    };
    // Help prints the current value as the default, and earlier tests in this process changed some
    // of these options, so they go back to their declared values. The refused cases of the layer
    // test also expect half_open at 0.5.
    bool15.value = false;
    bool16.value = true;
    full_range.value = -7;
    half_open.value = 0.5;
    for (const Case& c : cases) {
        EXPECT_EQ(help_of(*c.option, false), c.line);
        EXPECT_EQ(help_of(*c.option, true), std::string(c.line) + "\n        " + c.option->description + "\n\n");
    }
}

TEST(OptionFramework, SortKeyIsCategoryThenTypeLabelByUnsignedBytes) {
    Option::OptionLt lt;
    struct Case {
        const Option *x, *y;
        bool less;
    };
    // A pair that gives false in both directions has equal keys, which is why the dup and ZZ pairs
    // appear twice. For high, 'Z' is 0x5A and the other category starts with 0xE9; read as a
    // signed char that byte would be -23 and sort first.
    const Case cases[] = {
        {&bool15, &half_open, true},        // TEST <bool> before TEST <double>
        {&half_open, &short_name, true},    // <double> before <int32>
        {&short_name, &bool15, false},
        {&dup_first, &dup_second, false},   // names are not part of the key
        {&dup_second, &dup_first, false},
        {&zz_a, &zz_b, false},              // equal texts are equal keys
        {&zz_b, &zz_a, false},
        {&short_name, &zz_a, true},         // TEST before ZZ
        {&zz_a, &high, true},               // 'Z' before the byte 0xE9
        {&high, &zz_a, false},
    };
    for (const Case& c : cases) EXPECT_EQ(lt(c.x, c.y), c.less) << c.x->name << " < " << c.y->name;
}

TEST(OptionFramework, HelpHeadsEachCategoryObject) {
    kt::ChildResult r = kt::run_in_child([] {
        kt::Argv a{"prog", "--help"};
        parseOptions(a.argc, a.argv, false);
    });
    EXPECT_EQ(r.status, 0);
    const std::string& s = r.err;
    EXPECT_EQ(s.rfind("\nCORE OPTIONS:\n\n", 0), 0u);  // the first option printed gets a heading
    size_t core = s.find("\nCORE OPTIONS:\n\n"), test = s.find("\nTEST OPTIONS:\n\n"),
           zz1 = s.find("\nZZ OPTIONS:\n\n"), zz2 = s.find("\nZZ OPTIONS:\n\n", zz1 + 1),
           hi = s.find("\n\xe9t\xe9 OPTIONS:\n\n"), help = s.find("\nHELP OPTIONS:\n\n");
    // With no ZZ heading at all, zz1 is npos, zz1 + 1 wraps to 0 and the second search fails too.
    // This check therefore covers both positions before substr uses them.
    ASSERT_NE(zz2, std::string::npos);
    EXPECT_LT(core, test);
    EXPECT_LT(test, zz1);
    EXPECT_LT(zz2, hi);
    EXPECT_LT(hi, help);
    EXPECT_EQ(s.find("\nZZ OPTIONS:\n\n", zz2 + 1), std::string::npos);
    EXPECT_EQ(s.find("\nTEST OPTIONS:\n\n", test + 1), std::string::npos);
    // Each ZZ heading carries one of the two options.
    EXPECT_NE(s.substr(zz1, zz2 - zz1).find("-zz-"), std::string::npos);
    // Which of the two comes first is not checked, since zz_a and zz_b have equal sort keys.
    EXPECT_NE(s.substr(zz2, hi - zz2).find("-zz-"), std::string::npos);
}

namespace {

IntOption layer_int(layer_option, test_category, "layer-int", "A layer's integer", 5, IntBounds{0, 10});
DoubleOption layer_real(layer_option, test_category, "layer-real", "A layer's number", 0.5,
                        DoubleBounds{0, 1, false, true});
BoolOption layer_flag(layer_option, test_category, "layer-flag", "A layer's switch", false);

}  // namespace

// A layer's options stay out of the solver's registry (whose help and
// parser are the framework's), and setOption sets an option of either list
// by name, refusing without a word or an exit what parse would refuse.
TEST(OptionFramework, LayerOptionsAreSetByNameWithoutEndingTheProcess) {
    vec<Option*>& registry = Option::getOptionList();
    for (int i = 0; i < registry.size(); i++) EXPECT_STRNE(registry[i]->name, "layer-int");
    EXPECT_EQ(findOption("layer-int"), &layer_int);
    EXPECT_EQ(findOption("half-open"), &half_open);

    struct Case {
        const char* name;
        const char* value;
        bool accepted;
        const char* error;  // a part of the message when refused
    };
    // setOption wants the whole text to be a value: "3x" is refused although parse reads "-ab=1e2"
    // as 1. A number too long for an integer is reported as not being one, without naming the
    // range.
    const Case cases[] = {
        {"layer-int", "7", true, ""},
        {"layer-int", "11", false, "from 0 to 10"},
        {"layer-int", "-1", false, "from 0 to 10"},
        {"layer-int", "3x", false, "'3x'"},
        {"layer-int", "", false, "an integer"},
        {"layer-int", "99999999999999999999", false, "an integer"},
        {"layer-real", "1", true, ""},
        {"layer-real", "0", false, "(0, 1]"},
        {"layer-real", "nan", false, "a number"},
        {"layer-real", "0.25", true, ""},
        {"layer-flag", "true", true, ""},
        {"layer-flag", "yes", false, "true or false"},
        {"half-open", "2.5", false, "[-1, 2.5)"},
        {"half-open", "-1", true, ""},
        {"no-such-option", "1", false, "unknown option 'no-such-option'"},
    };
    for (const Case& c : cases) {
        // A child per case keeps an accepted value from reaching the next one. In a shared process
        // layer_int would still be 7 after the first case, and the refused cases could not expect
        // 5.
        kt::ChildResult r = kt::run_in_child([&] {
            std::string error;
            bool ok = setOption(c.name, c.value, error);
            printf("%d|%s|%d %g %d %g", ok, error.c_str(), layer_int.value, layer_real.value, layer_flag.value,
                   half_open.value);
            return 0;
        });
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.substr(0, 2), c.accepted ? "1|" : "0|") << r.out;
        EXPECT_NE(r.out.find(c.error), std::string::npos) << r.out;
        // A refused value changes nothing.
        if (!c.accepted) {
            // These are the declared values in the order printed above. The leading bar ties the
            // match to the value field, not to numbers inside the message.
            EXPECT_NE(r.out.find("|5 0.5 0 0.5"), std::string::npos) << r.out;
        }
    }
    std::string error;
    ASSERT_TRUE(setOption("layer-int", "9", error));
    EXPECT_EQ(layer_int.value, 9);
    layer_int.value = 5;
}
