// Command-line parsing of the kestrix command.
//
// The command's own options are objects of the option registry, like the
// solver's twelve, so that every option has one definition (name, type,
// range, default, description) and all of them parse the same way.  This
// file adds what the registry does not know: the long "--" forms, the short
// forms of the table below, the positional files, help on standard output
// and the opening of the output files before any work.
#include "cli/settings.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/string_option.h"
#include "options/options.h"
#include "options/technique_options.h"
#include "preprocess/options.h"

#ifndef KESTRIX_VERSION
#define KESTRIX_VERSION "unknown"
#endif

namespace Kestrix {

namespace {

const char* const main_category = "MAIN";

IntOption opt_verbosity(main_category, "verb",
                        "Verbosity (0 = answer and statistics only, 1 = also the banner and progress rows, "
                        "2 = also garbage collection)",
                        1, IntBounds{0, 2});
BoolOption opt_model(main_category, "model", "Print the satisfying assignment on 'v' lines", true);
DoubleOption opt_time_limit(main_category, "time-limit",
                            "Wall-clock time limit in seconds, reading included; then the answer is UNKNOWN "
                            "(0 = no limit)",
                            0.0, DoubleBounds{0.0, HUGE_VAL, true, false});
IntOption opt_conflict_limit(main_category, "conflict-limit",
                             "Stop after this many conflicts with the answer UNKNOWN; with --threads, the "
                             "conflicts of all workers together (0 = no limit)",
                             0, IntBounds{0, INT32_MAX});
IntOption opt_decision_limit(main_category, "decision-limit",
                             "Stop after this many decisions with the answer UNKNOWN; with --threads, the "
                             "decisions of all workers together (0 = no limit)",
                             0, IntBounds{0, INT32_MAX});
BoolOption opt_force(main_category, "force",
                     "Write the proof even over a file that looks like a formula (a 'p cnf' header or "
                     "compressed data)",
                     false);
StringOption opt_dimacs(main_category, "dimacs",
                        "Write the formula as the search gets it (preprocessed and simplified by the top-level "
                        "assignment) to this DIMACS file before solving");
BoolOption opt_preprocess(main_category, "preprocess",
                          "Simplify the formula before the search (units, subsumption, variable elimination, "
                          "equivalent literals, failed literals)",
                          true);
BoolOption opt_inprocess(main_category, "inprocess",
                         "Simplify the formula again at restarts once the search has fixed or learnt enough "
                         "(with --preprocess only; one thread only)",
                         true);
BoolOption opt_walk(main_category, "walk",
                    "Local search and rephasing between phases of the search (off: the plain engine)", true);
StringOption opt_witness(main_category, "witness",
                         "Also write the answer ('s' and 'v' lines) to this file");
BoolOption opt_binary(main_category, "binary", "Write the proof in binary form (off: text)", true);
BoolOption opt_lrat(main_category, "lrat", "Write the proof as LRAT (clause identifiers and hints) instead of DRAT",
                    false);
BoolOption opt_relaxed(main_category, "relaxed",
                       "Accept a clause count that differs from the header and a missing final 0 (with a warning)",
                       false);
IntOption opt_seed(main_category, "seed",
                   "Randomise the run: random initial scores and occasional random decisions (frequency "
                   "0.001 unless --rnd-freq is given), all drawn from this seed; without --seed the run is "
                   "the usual deterministic one",
                   0, IntBounds{0, INT32_MAX});
StringOption opt_profile(main_category, "profile",
                         "The layers around the engine and its search techniques: 'default' (preprocessing, "
                         "inprocessing, local search and rephasing, tiers, modes and vivification as their options "
                         "say) or 'plain' (the engine alone: every layer and technique off unless its option is "
                         "given)",
                         "default");
IntOption opt_threads(main_category, "threads",
                      "Solve with this many differently configured workers in parallel, sharing short learnt "
                      "clauses; the first answer wins (1 = the engine alone, 0 = one per core)",
                      1, IntBounds{0, 1024});

std::string usage_line() { return std::string("usage: ") + program_name() + " [options] [INPUT [PROOF]]"; }
std::string see_help() { return std::string("; see '") + program_name() + " --help')"; }

// ---- Short and special forms

enum class Action { help, version, quiet, louder, set };

struct ShortForm {
    const char* short_name;   // "-q", or null
    const char* long_name;    // "--quiet", or null
    const char* value_label;  // "N", "FILE": takes a value; null: none
    Action action;
    const char* target;       // Action::set: the registry option set ("no-model" negates "model")
    const char* help;
};

// The forms that are not simply "--<registered name>".  Capability folders
// register their options with the registry; a row here is only needed for a
// short letter or a second name.
const ShortForm short_forms[] = {
    {"-h", "--help", nullptr, Action::help, nullptr, "print this help on standard output and exit"},
    {nullptr, "--help-verb", nullptr, Action::help, nullptr, nullptr},
    {nullptr, "--version", nullptr, Action::version, nullptr, "print the version of this build and exit"},
    {"-q", "--quiet", nullptr, Action::quiet, nullptr, "print only the 's' and 'v' lines"},
    {"-v", "--verbose", nullptr, Action::louder, nullptr, "more progress output (repeatable)"},
    {"-n", "--no-witness", nullptr, Action::set, "no-model", "do not print the 'v' lines"},
    {"-t", "--time", "N", Action::set, "time-limit", "stop after N seconds with 's UNKNOWN'"},
    {nullptr, "--conflicts", "N", Action::set, "conflict-limit", "stop after N conflicts (--conflict-limit=N)"},
    {nullptr, "--decisions", "N", Action::set, "decision-limit", "stop after N decisions (--decision-limit=N)"},
    {"-f", nullptr, nullptr, Action::set, "force", "write the proof even over a formula (--force)"},
    {"-w", nullptr, "FILE", Action::set, "witness", "also write the answer to FILE (--witness=FILE)"},
};

// A row's long name is also accepted with one dash ("-quiet" as "--quiet"),
// as every registered option is.
const ShortForm* find_short_form(const std::string& name) {
    for (const ShortForm& f : short_forms) {
        if (f.short_name != nullptr && name == f.short_name) return &f;
        if (f.long_name != nullptr && (name == f.long_name || "-" + name == f.long_name)) return &f;
    }
    return nullptr;
}

Option* find_option(const std::string& name) {
    vec<Option*> options;
    Option::allOptions(options);
    for (int i = 0; i < options.size(); i++)
        if (name == options[i]->name) return options[i];
    return nullptr;
}

bool is_bool(const Option* o) { return strcmp(o->type_label, "<bool>") == 0; }

// ---- Help

bool is_int(const Option* o) { return strcmp(o->type_label, "<int32>") == 0; }
bool is_double(const Option* o) { return strcmp(o->type_label, "<double>") == 0; }

// The values a number option takes: "0..1024" for an integer (help writes
// the ends of the 32-bit range "imin" and "imax"), "(0..1]" for a real.
std::string range_text(Option* o, bool short_ends) {
    if (is_int(o)) {
        IntOption* io = static_cast<IntOption*>(o);
        std::string lo = short_ends && io->bounds.lower == INT32_MIN ? "imin" : std::to_string(io->bounds.lower);
        std::string hi = short_ends && io->bounds.upper == INT32_MAX ? "imax" : std::to_string(io->bounds.upper);
        return lo + ".." + hi;
    }
    DoubleOption* d = static_cast<DoubleOption*>(o);
    char b[96];
    snprintf(b, sizeof b, "%c%g..%g%c", d->bounds.lower_inclusive ? '[' : '(', d->bounds.lower, d->bounds.upper,
             d->bounds.upper_inclusive ? ']' : ')');
    return b;
}

std::string option_syntax(Option* o) {
    std::string n = o->name;
    if (is_bool(o)) return "--" + n + ", --no-" + n;
    if (is_int(o)) return "--" + n + "=<" + range_text(o, true) + ">";
    if (is_double(o)) return "--" + n + "=<real in " + range_text(o, true) + ">";
    std::string label = o->type_label;
    if (label == "<string>") return "--" + n + "=<text>";
    return "--" + n + "=" + label;
}

// What is wrong with `text` as the value of the number option `o`: "" when
// it is a number in the option's range, written in full (no text after it,
// no space before it).  The registry's own parser would accept trailing
// text and end the process on a value out of range; the command checks
// first, so that every refusal reads alike.
std::string number_problem(Option* o, const char* text) {
    const bool integer = is_int(o);
    std::string wanted = std::string("expected ") + (integer ? "an integer" : "a real number") + " in " +
                         range_text(o, false);
    if (*text == '\0' || isspace((unsigned char)*text)) return wanted;
    char* end;
    errno = 0;
    if (integer) {
        const IntBounds& b = static_cast<IntOption*>(o)->bounds;
        long v = strtol(text, &end, 10);
        if (*end != '\0') return wanted;
        if (errno == ERANGE || v < b.lower || v > b.upper) return "out of range: " + wanted;
        return "";
    }
    const DoubleBounds& b = static_cast<DoubleOption*>(o)->bounds;
    double v = strtod(text, &end);
    if (*end != '\0') return wanted;
    if (isnan(v)) return "not a number: " + wanted;
    bool above = !(v < b.upper || (b.upper_inclusive && v == b.upper));
    bool below = !(v > b.lower || (b.lower_inclusive && v == b.lower));
    return above || below ? "out of range: " + wanted : "";
}

std::string option_default(Option* o) {
    std::string label = o->type_label;
    char b[64];
    if (label == "<bool>") return static_cast<BoolOption*>(o)->value ? "on" : "off";
    if (label == "<int32>") return std::to_string(static_cast<IntOption*>(o)->value);
    if (label == "<double>") {
        snprintf(b, sizeof b, "%g", static_cast<DoubleOption*>(o)->value);
        return b;
    }
    if (label == "<string>") {
        const char* v = static_cast<StringOption*>(o)->value;
        return v != nullptr ? v : "none";
    }
    return "";
}

// One help entry: the syntax, then the text from column 30, wrapped at
// word boundaries to lines of at most 79 characters.
void print_entry(const std::string& syntax, const std::string& text) {
    const size_t indent = 29, width = 79;
    std::string line = "  " + syntax;
    if (line.size() + 1 > indent) {
        printf("%s\n", line.c_str());
        line.clear();
    }
    line.resize(indent, ' ');
    size_t at = 0;
    bool first_word = true;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        if (!first_word && line.size() + 1 + word.size() > width) {
            printf("%s\n", line.c_str());
            line.assign(indent, ' ');
            first_word = true;
        }
        line += (first_word ? "" : " ") + word;
        first_word = false;
        at = end + 1;
    }
    printf("%s\n", line.c_str());
}

// The heading of a category of the registry in the help.
const char* category_heading(const std::string& category) {
    static const char* const headings[][2] = {
        {"CORE", "Solver"},
        {"PREPROCESS", "Preprocessing"},
        {"INPROCESS", "Inprocessing (with preprocessing)"},
        {"DRIVE", "Search driver: local search and rephasing (with --walk)"},
        {"PORTFOLIO", "Portfolio (with --threads)"},
    };
    if (category == main_category) return "Run";
    for (auto& h : headings)
        if (category == h[0]) return h[1];
    return category.c_str();
}

void print_help() {
    printf("%s\n\n", usage_line().c_str());
    printf(
        "  INPUT   DIMACS CNF formula, plain text or compressed with gzip, xz, bzip2\n"
        "          or zstd (recognised by its first bytes);\n"
        "          standard input when absent or '-'\n"
        "  PROOF   file that receives the proof when the formula is unsatisfiable\n"
        "          (binary DRAT by default; --no-binary: text, --lrat: LRAT); a file\n"
        "          that looks like a formula is kept unless -f is given; '-' writes\n"
        "          the proof to standard output (text on a terminal unless --binary\n"
        "          is given) and the comments and the answer to standard error\n"
        "\n"
        "  Exit status: 10 satisfiable, 20 unsatisfiable, 0 unknown, 1 error.\n"
        "  Every long option also has the form -name=value (booleans -name, -no-name).\n\n");
    printf("Command:\n");
    for (const ShortForm& f : short_forms) {
        if (f.help == nullptr) continue;
        std::string syntax;
        std::string v = f.value_label != nullptr ? f.value_label : "";
        if (f.short_name != nullptr) syntax += std::string(f.short_name) + (v.empty() ? "" : " " + v);
        if (f.long_name != nullptr)
            syntax += (syntax.empty() ? "" : ", ") + std::string(f.long_name) + (v.empty() ? "" : "=" + v);
        print_entry(syntax, f.help);
    }
    // The options of the registry and of the layers by category, the
    // command's first.
    vec<Option*> options;
    Option::allOptions(options);
    std::vector<std::string> categories = {main_category};
    for (int i = 0; i < options.size(); i++) {
        bool known = false;
        for (auto& c : categories) known |= c == options[i]->category;
        if (!known) categories.push_back(options[i]->category);
    }
    for (auto& c : categories) {
        printf("\n%s:\n", category_heading(c));
        for (int i = 0; i < options.size(); i++) {
            Option* o = options[i];
            if (c != o->category) continue;
            print_entry(option_syntax(o), std::string(o->description) + " (default: " + option_default(o) + ")");
        }
    }
}

// ---- Parsing

struct Parser {
    Settings& settings;
    std::vector<const char*> positional;
    std::set<std::string> given;  // names of the registry options set
    int extra_verbosity = 0;
    bool help = false, version = false;

    // Hands "-name[=value]" to the registry, whose options parse and check
    // it; a value out of range ends the process there with its message.
    bool set_option(Option* o, const char* value, const std::string& typed) {
        std::string arg;
        if (is_bool(o)) {
            if (value == nullptr || strcmp(value, "true") == 0)
                arg = std::string("-") + o->name;
            else if (strcmp(value, "false") == 0)
                arg = std::string("-no-") + o->name;
            else
                return invalid(typed, "'true' or 'false'");
        } else {
            if (value == nullptr || *value == '\0') return invalid(typed, "a value");
            if (is_int(o) || is_double(o)) {
                std::string problem = number_problem(o, value);
                if (!problem.empty()) return refuse(typed, problem);
            }
            arg = std::string("-") + o->name + "=" + value;
        }
        // Text options keep a pointer into the argument, which must live
        // as long as the process.
        static std::deque<std::string> kept;
        kept.push_back(arg);
        if (!o->parse(kept.back().c_str())) return invalid(typed, is_bool(o) ? "no value" : o->type_label);
        given.insert(o->name);
        return true;
    }

    bool invalid(const std::string& typed, const std::string& wanted) { return refuse(typed, "expected " + wanted); }
    bool refuse(const std::string& typed, const std::string& why) {
        error("invalid option '" + typed + "' (" + why + see_help());
        return false;
    }

    // One argument that starts with '-'; `next` is the argument after it,
    // which a short form with a value takes.
    bool option(const char* arg, const char* next, bool& took_next) {
        std::string text = arg;
        size_t eq = text.find('=');
        std::string name = text.substr(0, eq);
        const char* value = eq == std::string::npos ? nullptr : arg + eq + 1;

        if (const ShortForm* f = find_short_form(name)) {
            bool is_short = f->short_name != nullptr && name == f->short_name;
            if (f->value_label != nullptr) {
                if (is_short && value == nullptr) {
                    if (next == nullptr) return invalid(text, std::string("'") + name + " " + f->value_label + "'");
                    value = next;
                    took_next = true;
                    text += std::string(" ") + next;
                }
            } else if (value != nullptr) {
                return invalid(text, "no value");
            }
            switch (f->action) {
                case Action::help: help = true; return true;
                case Action::version: version = true; return true;
                case Action::quiet: settings.quiet = true; return true;
                case Action::louder: extra_verbosity++; return true;
                case Action::set: {
                    std::string target = f->target;
                    bool negated = target.compare(0, 3, "no-") == 0;
                    Option* o = find_option(negated ? target.substr(3) : target);
                    if (o == nullptr) break;
                    return set_option(o, negated ? "false" : value, text);
                }
            }
        }
        // "--name" and "-name" both name a registered option.
        size_t dashes = name.compare(0, 2, "--") == 0 ? 2 : 1;
        std::string bare = name.substr(dashes);
        Option* o = find_option(bare);
        if (o == nullptr && bare.compare(0, 3, "no-") == 0) {
            Option* negated = find_option(bare.substr(3));
            if (negated != nullptr && is_bool(negated)) {
                if (value != nullptr) return invalid(text, "no value");
                return set_option(negated, "false", text);
            }
        }
        if (o == nullptr || bare.empty()) {
            error("unknown option '" + text + "' (see '" + program_name() + " --help')");
            return false;
        }
        return set_option(o, value, text);
    }

    bool parse(int argc, char** argv) {
        bool options_end = false;
        for (int i = 1; i < argc; i++) {
            const char* a = argv[i];
            if (!options_end && strcmp(a, "--") == 0) {
                options_end = true;
            } else if (!options_end && a[0] == '-' && a[1] == 'v' && strspn(a + 1, "v") == strlen(a + 1)) {
                extra_verbosity += (int)strlen(a + 1);  // -vv, -vvv: -v repeated
            } else if (!options_end && a[0] == '-' && a[1] != '\0') {
                bool took_next = false;
                if (!option(a, i + 1 < argc ? argv[i + 1] : nullptr, took_next)) return false;
                if (took_next) i++;
            } else {
                positional.push_back(a);
            }
        }
        return true;
    }
};

// Opens `path` for writing without emptying it and refuses the input file
// itself.  Null after an error, which is already printed.
FILE* open_output(const char* path, const char* what, const char* input_path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error(std::string("cannot write ") + path + ": " + strerror(errno));
        return nullptr;
    }
    struct stat in_st, out_st;
    if (input_path != nullptr && stat(input_path, &in_st) == 0 && fstat(fd, &out_st) == 0 &&
        in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino) {
        close(fd);
        error(std::string(what) + " " + path + " is the input file");
        return nullptr;
    }
    FILE* f = fdopen(fd, "w");
    if (f == nullptr) {
        close(fd);
        error(std::string("cannot write ") + path + ": " + strerror(errno));
    }
    return f;
}

// What an existing file holds that a proof must not replace, as a phrase
// for the refusal ("a CNF formula ('p cnf' header)"), or "" when the file is
// new, empty, unreadable, not a regular file or holds anything else.  A
// formula is recognised by its header, after any comment lines, and
// compressed data by its first bytes; bare clauses are not enough, as a
// text proof looks the same.
std::string formula_look(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    struct stat st;
    char head[65536];
    ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, head, sizeof head) : -1;
    close(fd);
    if (n <= 0) return "";
    const unsigned char* b = (const unsigned char*)head;
    struct Magic {
        const char* bytes;
        size_t size;
        const char* name;
    };
    const Magic magics[] = {
        {"\x1f\x8b", 2, "gzip"}, {"\xfd" "7zXZ", 5, "xz"}, {"BZh", 3, "bzip2"}, {"\x28\xb5\x2f\xfd", 4, "zstd"}};
    for (const Magic& m : magics)
        if ((size_t)n >= m.size && memcmp(head, m.bytes, m.size) == 0)
            return std::string("compressed data (") + m.name + ")";
    size_t at = 0, size = (size_t)n;
    for (;;) {
        while (at < size && isspace(b[at])) at++;
        if (at >= size || b[at] != 'c') break;
        while (at < size && b[at] != '\n') at++;  // a comment line
    }
    if (at + 1 < size && b[at] == 'p' && (b[at + 1] == ' ' || b[at + 1] == '\t')) {
        at++;
        while (at < size && (b[at] == ' ' || b[at] == '\t')) at++;
        if (size - at >= 3 && memcmp(head + at, "cnf", 3) == 0) return "a CNF formula ('p cnf' header)";
    }
    return "";
}

// Opens PROOF ("-": standard output) and empties it; false after an error,
// which is already printed.  The proof is written as the search goes, so
// its file is emptied now; a file that looks like a formula (most likely a
// second input typed by mistake) is refused unless --force is given.
bool open_proof(const char* path, bool binary_given, Settings& settings) {
    ProofTarget& proof = settings.proof;
    if (strcmp(path, "-") == 0) {
        int fd = dup(STDOUT_FILENO);
        proof.file = fd < 0 ? nullptr : fdopen(fd, "w");
        if (proof.file == nullptr) {
            if (fd >= 0) close(fd);
            error(std::string("cannot write the proof to standard output: ") + strerror(errno));
            return false;
        }
        proof.path = "standard output";
        proof.to_stdout = true;
        // Binary records would garble a terminal.
        if (!binary_given && isatty(STDOUT_FILENO)) proof.binary = false;
        return true;
    }
    proof.path = path;
    proof.file = open_output(path, "PROOF", settings.input_path);
    if (proof.file == nullptr) return false;
    std::string look = opt_force.value ? "" : formula_look(path);
    if (!look.empty()) {
        error(std::string("PROOF ") + path + " looks like " + look + "; use -f or --force to overwrite it");
        return false;
    }
    if (ftruncate(fileno(proof.file), 0) != 0 && errno != EINVAL) {
        error(std::string("cannot write ") + path + ": " + strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

int parse_command_line(int argc, char** argv, Settings& settings) {
    Parser p{settings, {}, {}};
    if (!p.parse(argc, argv)) return 1;
    if (p.help) {
        print_help();
        return fflush(stdout) == 0 ? 0 : 1;
    }
    if (p.version) {
        printf("%s %s\n", program_name(), KESTRIX_VERSION);
        return fflush(stdout) == 0 ? 0 : 1;
    }
    if (p.positional.size() > 2) {
        error(std::string("too many arguments (starting with '") + p.positional[2] + "'); " + usage_line());
        return 1;
    }
    auto path_of = [&](size_t i) -> const char* {
        return i < p.positional.size() && strcmp(p.positional[i], "-") != 0 ? p.positional[i] : nullptr;
    };
    settings.input_path = path_of(0);
    settings.verbosity = opt_verbosity.value + p.extra_verbosity;
    settings.print_model = opt_model.value;
    settings.time_limit = opt_time_limit.value;
    settings.conflict_limit = opt_conflict_limit.value;
    settings.decision_limit = opt_decision_limit.value;
    settings.dimacs_path = opt_dimacs.value;
    // The plain profile turns every layer and search technique off; an
    // option given explicitly still holds.
    const std::string profile = opt_profile.value;
    if (profile != "default" && profile != "plain") {
        error("invalid option '--profile=" + profile + "' (expected 'default' or 'plain'" + see_help());
        return 1;
    }
    auto layer = [&](const BoolOption& o) { return profile == "plain" && p.given.count(o.name) == 0 ? false : o.value; };
    settings.preprocess = layer(opt_preprocess);
    settings.inprocess = layer(opt_inprocess) && settings.preprocess;
    settings.walk = layer(opt_walk);
    settings.add_variables = layer(opt_pre_addition) && settings.preprocess;
    settings.relaxed = opt_relaxed.value;
    settings.seeded = p.given.count("seed") > 0;
    settings.seed = (uint32_t)opt_seed.value;
    settings.rnd_freq_given = p.given.count("rnd-freq") > 0;
    settings.proof.binary = opt_binary.value;
    settings.proof.lrat = opt_lrat.value;
    settings.threads = opt_threads.value;
    settings.techniques = techniquesFromOptions(layer);

    // The output files are opened now, so that an unwritable path fails
    // before any work.  The answer file is emptied only when the answer is
    // written: a mistyped command must not destroy a file.  The proof is
    // written as the search goes, so its file is emptied at once.
    if (p.positional.size() > 1) {
        // Refused before the file is emptied.
        if (!settings.proof_allowed) {
            error(std::string("this command writes no proof (PROOF given: ") + p.positional[1] + ")");
            return 1;
        }
        if (settings.threads != 1) {
            error("a proof needs one worker: PROOF cannot be combined with --threads=" +
                  std::to_string(settings.threads));
            return 1;
        }
        if (!open_proof(p.positional[1], p.given.count("binary") > 0, settings)) return 1;
    }
    if (opt_witness.value != nullptr) {
        settings.witness_path = opt_witness.value;
        settings.witness = open_output(settings.witness_path, "witness file", settings.input_path);
        if (settings.witness == nullptr) return 1;
        // One file cannot hold both the proof and the answer.
        struct stat a, b;
        if (settings.proof.file != nullptr && fstat(fileno(settings.proof.file), &a) == 0 &&
            fstat(fileno(settings.witness), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
            S_ISREG(a.st_mode)) {
            error(std::string("witness file ") + settings.witness_path + " is the PROOF file");
            return 1;
        }
    }
    return -1;
}

void close_outputs(Settings& settings) {
    if (settings.witness != nullptr) fclose(settings.witness);
    if (settings.proof.file != nullptr) fclose(settings.proof.file);
    settings.witness = nullptr;
    settings.proof.file = nullptr;
}

}  // namespace Kestrix
