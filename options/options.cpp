// The option registry, the parsers of the three option kinds and the grouped
// help printer.  All messages go to standard error.
#include "options/options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/sort.h"

namespace Kestrix {

// Keeps the options in two lists, which each object joins in its base constructor, and sets their
// values from the command line or by name. On the command line, each argument is offered to the
// registry's options in turn until one claims it, and a number out of range ends the process. By
// name, both lists are searched and the text goes through a checking read before it is stored, so
// a refusal comes back as an error text with nothing changed. The lists are statics inside
// functions, so they exist as soon as the first global option registers, whatever the order in
// which source files are initialised.
vec<Option*>& Option::getOptionList() {
    static vec<Option*> options;
    return options;
}

vec<Option*>& Option::getLayerOptionList() {
    static vec<Option*> options;
    return options;
}

void Option::allOptions(vec<Option*>& out) {
    out.clear();
    for (int i = 0; i < getOptionList().size(); i++) out.push(getOptionList()[i]);
    for (int i = 0; i < getLayerOptionList().size(); i++) out.push(getLayerOptionList()[i]);
}

// Returns a reference to the stored pointer, so the setter assigns through it; null means no usage
// text is printed.
const char*& Option::getUsageString() {
    static const char* usage_str = nullptr;
    return usage_str;
}

const char*& Option::getHelpPrefixString() {
    static const char* help_prefix_str = "";
    return help_prefix_str;
}

// The list holds the bare address and nothing here takes it out again, so an option must stay in
// place for as long as the lists are used.
Option::Option(const char* name_, const char* description_, const char* category_, const char* type_label_)
    : name(name_), description(description_), category(category_), type_label(type_label_) {
    getOptionList().push(this);
}

Option::Option(LayerOptionTag, const char* name_, const char* description_, const char* category_,
               const char* type_label_)
    : name(name_), description(description_), category(category_), type_label(type_label_) {
    getLayerOptionList().push(this);
}

// Orders by category text, then by type label, which puts <bool> before <double> before <int32>
// within a category.
bool Option::OptionLt::operator()(const Option* x, const Option* y) const {
    int c = strcmp(x->category, y->category);
    return c < 0 || (c == 0 && strcmp(x->type_label, y->type_label) < 0);
}

// The value text of "-<name>=<value>", or null when arg does not name this option.
static const char* value_text(const char* arg, const char* name) {
    if (arg[0] != '-') return nullptr;
    size_t n = strlen(name);
    // The '=' must follow the name at once, which keeps "step-size" from claiming
    // "-step-size-dec=0.1": after its 9 letters comes '-'. For "-rfirst=50" the name has 6 letters
    // and the value starts at index 8.
    if (strncmp(arg + 1, name, n) != 0 || arg[1 + n] != '=') return nullptr;
    return arg + n + 2;
}

[[noreturn]] static void out_of_range(const char* text, const char* name, bool too_large) {
    fprintf(stderr, "ERROR! value <%s> is too %s for option \"%s\".\n", text, too_large ? "large" : "small", name);
    exit(1);
}

static void print_description(bool verbose, const char* description) {
    if (verbose) {
        fprintf(stderr, "\n        %s\n", description);
        fprintf(stderr, "\n");
    }
}

IntOption::IntOption(const char* category, const char* name, const char* description, int32_t default_value,
                     IntBounds bounds_)
    : Option(name, description, category, "<int32>") {
    // The default is stored without being checked against the bounds; only values set later are.
    bounds = bounds_;
    value = default_value;
}

IntOption::IntOption(LayerOptionTag tag, const char* category, const char* name, const char* description,
                     int32_t default_value, IntBounds bounds_)
    : Option(tag, name, description, category, "<int32>") {
    bounds = bounds_;
    value = default_value;
}

// Returns false when the argument is not for this option, so that the next one is tried; a number
// outside the bounds does not return at all.
bool IntOption::parse(const char* arg) {
    const char* text = value_text(arg, name);
    if (text == nullptr) return false;
    char* end;
    errno = 0;
    long v = strtol(text, &end, 10);
    // With no digits at all, as in "-rfirst=abc", the argument counts as unclaimed and
    // parseOptions decides what becomes of it.
    if (end == text) return false;
    // Tested before narrowing, so an out-of-range number is never wrapped
    // into the 32-bit range.
    if (v > bounds.upper) out_of_range(text, name, true);
    if (v < bounds.lower) out_of_range(text, name, false);
    value = (int32_t)v;
    return true;
}

// Prints the current value as the default, so an option set earlier on the same command line shows
// its new value.
void IntOption::help(bool verbose) {
    fprintf(stderr, "  -%-12s = %-8s [", name, type_label);
    if (bounds.lower == INT32_MIN)
        fprintf(stderr, "imin");
    else
        fprintf(stderr, "%4d", bounds.lower);
    fprintf(stderr, " .. ");
    if (bounds.upper == INT32_MAX)
        fprintf(stderr, "imax");
    else
        fprintf(stderr, "%4d", bounds.upper);
    fprintf(stderr, "] (default: %d)\n", value);
    print_description(verbose, description);
}

DoubleOption::DoubleOption(const char* category, const char* name, const char* description, double default_value,
                           DoubleBounds bounds_)
    : Option(name, description, category, "<double>") {
    bounds = bounds_;
    value = default_value;
}

DoubleOption::DoubleOption(LayerOptionTag tag, const char* category, const char* name, const char* description,
                           double default_value, DoubleBounds bounds_)
    : Option(tag, name, description, category, "<double>") {
    bounds = bounds_;
    value = default_value;
}

// Works as the integer parse does, but each end of the interval may be open or closed: with the
// open interval from 0 to 1, "1" is refused as too large and "0" as too small.
bool DoubleOption::parse(const char* arg) {
    const char* text = value_text(arg, name);
    if (text == nullptr) return false;
    char* end;
    double v = strtod(text, &end);
    if (end == text) return false;
    // Written as "not inside", so that NaN, which lies in no range and fails
    // every comparison, is refused (as too large, the end tested first).
    if (!(v < bounds.upper || (bounds.upper_inclusive && v == bounds.upper))) out_of_range(text, name, true);
    if (!(v > bounds.lower || (bounds.lower_inclusive && v == bounds.lower))) out_of_range(text, name, false);
    value = v;
    return true;
}

void DoubleOption::help(bool verbose) {
    fprintf(stderr, "  -%-12s = %-8s %c%4.2g .. %4.2g%c (default: %g)\n", name, type_label,
            bounds.lower_inclusive ? '[' : '(', bounds.lower, bounds.upper, bounds.upper_inclusive ? ']' : ')',
            value);
    print_description(verbose, description);
}

BoolOption::BoolOption(const char* category, const char* name, const char* description, bool default_value)
    : Option(name, description, category, "<bool>") {
    value = default_value;
}

BoolOption::BoolOption(LayerOptionTag tag, const char* category, const char* name, const char* description,
                       bool default_value)
    : Option(tag, name, description, category, "<bool>") {
    value = default_value;
}

// Takes no value: the argument must be exactly "-name" or "-no-name", so "-luby=1" is not claimed
// by "luby".
bool BoolOption::parse(const char* arg) {
    if (arg[0] != '-') return false;
    const char* rest = arg + 1;
    bool v = true;
    if (strncmp(rest, "no-", 3) == 0) {
        rest += 3;
        v = false;
    }
    if (strcmp(rest, name) != 0) return false;
    value = v;
    return true;
}

void BoolOption::help(bool verbose) {
    fprintf(stderr, "  -%s, -no-%s", name, name);
    // Long names would make the padding negative; keep at least one space
    // before "(default:".
    int pad = 32 - 2 * (int)strlen(name);
    // "luby" has 4 letters and gets 32 - 8 = 24 spaces; from 16 letters on the loop adds none and
    // the space in the format below is the one that remains.
    for (int i = 0; i < pad; i++) fputc(' ', stderr);
    fprintf(stderr, " (default: %s)\n", value ? "on" : "off");
    print_description(verbose, description);
}

// ---- Setting an option by name, from a program

bool Option::read(const char* text, double& value, std::string& error) const {
    (void)text;
    (void)value;
    // An option kind that overrides neither read nor assign ends up here from setOption, and is
    // refused.
    error = std::string("option '") + name + "' cannot be set by name";
    return false;
}

bool Option::assign(const char* text, std::string& error) {
    double value;
    return read(text, value, error);
}

namespace {

// Returns false in every case, so that a reader can fill in the error and fail in one statement; a
// null text is shown as empty.
bool read_failed(std::string& error, const char* name, const char* text, const char* wanted) {
    error = std::string("invalid value '") + (text != nullptr ? text : "") + "' for option '" + name + "' (expected " +
            wanted + ")";
    return false;
}

}  // namespace

bool IntOption::read(const char* text, double& out, std::string& error) const {
    char* end = nullptr;
    errno = 0;
    long v = text != nullptr ? strtol(text, &end, 10) : 0;
    // The null test must come first, since end is still null then and would be dereferenced. The
    // test of *end demands that the whole text is the number, so "12x" is refused.
    if (text == nullptr || end == text || *end != '\0' || errno == ERANGE || v < bounds.lower || v > bounds.upper) {
        char wanted[96];
        snprintf(wanted, sizeof wanted, "an integer from %d to %d", bounds.lower, bounds.upper);
        return read_failed(error, name, text, wanted);
    }
    // A double holds every 32-bit integer exactly, so the cast back in assign loses nothing.
    out = (double)v;
    return true;
}

bool IntOption::assign(const char* text, std::string& error) {
    double v;
    if (!read(text, v, error)) return false;
    value = (int32_t)v;
    return true;
}

bool DoubleOption::read(const char* text, double& out, std::string& error) const {
    char* end = nullptr;
    double v = text != nullptr ? strtod(text, &end) : 0;
    // "Not inside" catches NaN, as parse does.
    bool inside = (v < bounds.upper || (bounds.upper_inclusive && v == bounds.upper)) &&
                  (v > bounds.lower || (bounds.lower_inclusive && v == bounds.lower));
    // The same order matters as for integers: null text first, then no number, then trailing
    // characters, and the interval last.
    if (text == nullptr || end == text || *end != '\0' || !inside) {
        char wanted[128];
        snprintf(wanted, sizeof wanted, "a number in %c%g, %g%c", bounds.lower_inclusive ? '[' : '(', bounds.lower,
                 bounds.upper, bounds.upper_inclusive ? ']' : ')');
        return read_failed(error, name, text, wanted);
    }
    out = v;
    return true;
}

bool DoubleOption::assign(const char* text, std::string& error) {
    double v;
    if (!read(text, v, error)) return false;
    value = v;
    return true;
}

// Accepts just these four spellings, case included, so "True" or "on" is refused.
bool BoolOption::read(const char* text, double& out, std::string& error) const {
    if (text != nullptr && (strcmp(text, "true") == 0 || strcmp(text, "1") == 0))
        out = 1;
    else if (text != nullptr && (strcmp(text, "false") == 0 || strcmp(text, "0") == 0))
        out = 0;
    else
        return read_failed(error, name, text, "true or false");
    return true;
}

bool BoolOption::assign(const char* text, std::string& error) {
    double v;
    if (!read(text, v, error)) return false;
    value = v != 0;
    return true;
}

// The registry's options come first in the combined list, so they win if a layer option has the
// same name. A null name finds nothing.
Option* findOption(const char* name) {
    vec<Option*> options;
    Option::allOptions(options);
    for (int i = 0; i < options.size(); i++)
        if (name != nullptr && strcmp(options[i]->name, name) == 0) return options[i];
    return nullptr;
}

bool setOption(const char* name, const char* value, std::string& error) {
    Option* o = findOption(name);
    if (o == nullptr) {
        error = std::string("unknown option '") + (name != nullptr ? name : "") + "'";
        return false;
    }
    return o->assign(value, error);
}

// Only the pointer is kept, so the text must live until help is printed. It serves there as a
// printf format with the program's name as its argument.
void setUsageHelp(const char* text) { Option::getUsageString() = text; }
// Must not be null, as parseOptions takes its length; the help flag is "--", this prefix and
// "help".
void setHelpPrefixStr(const char* text) { Option::getHelpPrefixString() = text; }

// Removes the arguments it has used and closes the gaps in place: "prog -luby in.cnf" becomes
// "prog in.cnf" with argc 2. argv[0] is never looked at.
void parseOptions(int& argc, char** argv, bool strict) {
    const char* prefix = Option::getHelpPrefixString();
    size_t prefix_len = strlen(prefix);
    // Layer options are not offered arguments here; theirs stay in argv, or end the process as
    // unknown flags when strict is set.
    vec<Option*>& options = Option::getOptionList();
    int i = 1;
    for (int j = 1; j < argc; j++) {
        const char* a = argv[j];
        // Help is tested before the options see the argument, and the usage printer does not
        // return, so later arguments are then never read.
        if (strncmp(a, "--", 2) == 0 && strncmp(a + 2, prefix, prefix_len) == 0 &&
            strncmp(a + 2 + prefix_len, "help", 4) == 0) {
            const char* after = a + 2 + prefix_len + 4;
            if (*after == '\0') printUsageAndExit(argc, argv, false);
            if (strncmp(after, "-verb", 5) == 0) printUsageAndExit(argc, argv, true);
            continue;  // any other text after "help": dropped silently
        }
        bool claimed = false;
        // Stops at the first option that claims the argument, so registration order decides
        // between options of the same name.
        for (int k = 0; k < options.size() && !claimed; k++) claimed = options[k]->parse(a);
        if (claimed) continue;
        if (strict && a[0] == '-') {
            fprintf(stderr, "ERROR! Unknown flag \"%s\". Use '--%shelp' for help.\n", a + 1, prefix);
            exit(1);
        }
        // i never passes j, so this overwrites only entries that have already been looked at.
        argv[i++] = argv[j];
    }
    argc = i;
}

void printUsageAndExit(int, char** argv, bool verbose) {
    const char* usage = Option::getUsageString();
    if (usage != nullptr) fprintf(stderr, usage, argv[0]);
    vec<Option*>& options = Option::getOptionList();
    // Sorts the registry itself, not a copy, which changes the order parseOptions relies on; that
    // has no effect because this function ends the process.
    sort(options, Option::OptionLt());
    const char* prev_category = nullptr;
    const char* prev_type = nullptr;
    for (int i = 0; i < options.size(); i++) {
        Option* o = options[i];
        // Compares addresses, not text: options share one heading only if they were given the same
        // category pointer.
        if (o->category != prev_category)
            fprintf(stderr, "\n%s OPTIONS:\n\n", o->category);
        else if (o->type_label != prev_type)
            fprintf(stderr, "\n");
        o->help(verbose);
        prev_category = o->category;
        prev_type = o->type_label;
    }
    const char* prefix = Option::getHelpPrefixString();
    fprintf(stderr, "\nHELP OPTIONS:\n\n");
    fprintf(stderr, "  --%shelp        Print help message.\n", prefix);
    fprintf(stderr, "  --%shelp-verb   Print verbose help message.\n", prefix);
    fprintf(stderr, "\n");
    exit(0);
}

}  // namespace Kestrix
