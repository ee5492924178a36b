// kestrix [options] [INPUT] [OUTPUT]
//
// Reads a DIMACS CNF formula (plain, gzip or xz; standard input when INPUT
// is absent or "-"), solves it and answers in the SAT-competition format:
// comment lines "c ...", one of "s SATISFIABLE" / "s UNSATISFIABLE" /
// "s UNKNOWN", and for a satisfiable formula the model on "v ..." lines.
// Exit status 10, 20 or 0 for the three answers, 1 for any error.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>

#include "cli/clause_copy.h"
#include "cli/dimacs.h"
#include "cli/string_option.h"
#include "options/options.h"
#include "solver/solver.h"
#include "system/memory.h"

using namespace Kestrix;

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
                             "Stop after this many conflicts with the answer UNKNOWN (0 = no limit)", 0,
                             IntBounds{0, INT32_MAX});
StringOption opt_dimacs(main_category, "dimacs",
                        "Write the formula, simplified by the top-level assignment, to this DIMACS file "
                        "before solving");

const char* const usage =
    "USAGE: %s [options] [INPUT] [OUTPUT]\n"
    "\n"
    "  INPUT   DIMACS CNF formula, plain text or compressed with gzip or xz;\n"
    "          standard input when absent or '-'\n"
    "  OUTPUT  file that receives the answer ('s' and 'v' lines) as well\n"
    "\n"
    "  Exit status: 10 satisfiable, 20 unsatisfiable, 0 unknown, 1 error.\n";

// Rough storage of one solver variable (per-variable arrays, two watch
// lists, heap and trail entries), used to refuse a header whose variables
// alone could never fit before trying to create them.
const double bytes_per_variable = 160.0;

// ---- Signals and the time limit

volatile sig_atomic_t interrupt_signals = 0;
volatile sig_atomic_t time_limit_reached = 0;
Solver* volatile active_solver = nullptr;

// The first SIGINT, SIGTERM or SIGXCPU asks the solver to stop at its next
// budget test; a second one ends the process at once.
void on_interrupt(int sig) {
    if (interrupt_signals > 0) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    interrupt_signals = 1;
    Solver* s = active_solver;
    if (s != nullptr) s->interrupt_requested = true;
}

void on_alarm(int) {
    time_limit_reached = 1;
    Solver* s = active_solver;
    if (s != nullptr) s->interrupt_requested = true;
}

bool stop_requested() { return interrupt_signals != 0 || time_limit_reached != 0; }

void install_handlers(double time_limit) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGXCPU);
    sigaddset(&sa.sa_mask, SIGALRM);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = on_interrupt;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGXCPU, &sa, nullptr);
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, nullptr);
    if (time_limit > 0) {
        struct itimerval t;
        memset(&t, 0, sizeof t);
        double whole = floor(time_limit);
        t.it_value.tv_sec = whole > 1e9 ? 1000000000 : (time_t)whole;
        t.it_value.tv_usec = (suseconds_t)((time_limit - whole) * 1e6);
        if (t.it_value.tv_sec == 0 && t.it_value.tv_usec == 0) t.it_value.tv_usec = 1;
        setitimer(ITIMER_REAL, &t, nullptr);
    }
}

double now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// ---- Output
//
// The solver prints its banner and progress rows with printf.  Standard
// output is replaced by a stream that puts "c " before every line and passes
// the text on to the real standard output, where the command writes its own
// lines.

FILE* answer_out = nullptr;
bool comment_line_start = true;

ssize_t comment_write(void*, const char* buf, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (comment_line_start) {
            fputs("c ", answer_out);
            comment_line_start = false;
        }
        const char* nl = (const char*)memchr(buf + i, '\n', n - i);
        size_t len = nl != nullptr ? (size_t)(nl - (buf + i)) + 1 : n - i;
        fwrite(buf + i, 1, len, answer_out);
        if (nl != nullptr) comment_line_start = true;
        i += len;
    }
    // Comment lines are few; passing each on at once lets a reader of a
    // pipe follow the progress.
    if (comment_line_start) fflush(answer_out);
    return (ssize_t)n;
}

void redirect_solver_output() {
    answer_out = stdout;
    cookie_io_functions_t io;
    memset(&io, 0, sizeof io);
    io.write = comment_write;
    FILE* comments = fopencookie(nullptr, "w", io);
    if (comments == nullptr) return;  // solver lines then go out unprefixed
    setvbuf(comments, nullptr, _IOLBF, 4096);
    stdout = comments;
}

void comment(const char* format, ...) __attribute__((format(printf, 1, 2)));
void comment(const char* format, ...) {
    fflush(stdout);
    fputs("c ", answer_out);
    va_list ap;
    va_start(ap, format);
    vfprintf(answer_out, format, ap);
    va_end(ap);
    fputc('\n', answer_out);
    fflush(answer_out);
}

void error(const std::string& message) {
    fflush(stdout);
    fflush(answer_out);
    fprintf(stderr, "kestrix: %s\n", message.c_str());
}

// "v" lines of at most about 78 characters, then "v 0".
void print_model(FILE* out, const vec<lbool>& model, int variables) {
    char line[128];
    size_t len = 1;
    line[0] = 'v';
    for (int v = 1; v <= variables; v++) {
        bool negative = v <= model.size() && model[v - 1] == value_false;
        char num[16];
        int k = snprintf(num, sizeof num, " %s%d", negative ? "-" : "", v);
        if (len + (size_t)k > 78) {
            line[len++] = '\n';
            fwrite(line, 1, len, out);
            len = 1;
        }
        memcpy(line + len, num, (size_t)k);
        len += (size_t)k;
    }
    if (len > 1) {
        line[len++] = '\n';
        fwrite(line, 1, len, out);
    }
    fputs("v 0\n", out);
}

void print_answer(FILE* out, lbool result, const Solver& s, int variables) {
    if (result == value_true) {
        fputs("s SATISFIABLE\n", out);
        if (opt_model.value) print_model(out, s.model, variables);
    } else if (result == value_false) {
        fputs("s UNSATISFIABLE\n", out);
    } else {
        fputs("s UNKNOWN\n", out);
    }
}

void print_statistics(const Solver& s, double parse_time, double solve_time, double total_time) {
    double per = solve_time > 0 ? 1.0 / solve_time : 0.0;
    comment("restarts: %llu", (unsigned long long)s.starts);
    comment("conflicts: %llu (%.1f per second)", (unsigned long long)s.conflicts, (double)s.conflicts * per);
    comment("decisions: %llu", (unsigned long long)s.decisions);
    comment("propagations: %llu (%.1f per second)", (unsigned long long)s.propagations,
            (double)s.propagations * per);
    comment("learnt literals: %llu before minimisation, %llu after", (unsigned long long)s.analyzed_literals,
            (unsigned long long)s.minimized_literals);
    comment("peak memory: %.1f MB", memUsedPeak());
    comment("parse time: %.3f s", parse_time);
    comment("solve time: %.3f s", solve_time);
    comment("total time: %.3f s", total_time);
}

// ---- Loading

struct Interrupted {};

// Feeds the formula to the solver as it is read, and keeps the clause copy.
class Loader : public DimacsHandler {
public:
    // Set while the header's variables are being created, to name the step
    // that ran out of memory.
    bool creating_variables;

    Loader(Solver& s, ClauseCopy& copy) : creating_variables(false), s_(s), copy_(copy) {}

    void header(int variables, int64_t) override {
        struct sysinfo info;
        if (sysinfo(&info) == 0) {
            double room = ((double)info.totalram + (double)info.totalswap) * (double)info.mem_unit;
            if ((double)variables * bytes_per_variable > room) throw OutOfMemoryException();
        }
        creating_variables = true;
        for (int i = 0; i < variables; i++) {
            s_.newVar(true, true);
            if ((i & 0xffff) == 0xffff && stop_requested()) throw Interrupted();
        }
        creating_variables = false;
    }

    void clause(const int* lits, int size) override {
        copy_.add(lits, size);
        ps_.clear();
        for (int i = 0; i < size; i++) ps_.push(make_lit(abs(lits[i]) - 1, lits[i] < 0));
        s_.addClause_(ps_);
        if (stop_requested()) throw Interrupted();
    }

private:
    Solver& s_;
    ClauseCopy& copy_;
    vec<Lit> ps_;
};

int run(int argc, char** argv) {
    const double start = now();
    setUsageHelp(usage);

    // A lone "-" names standard input; the strict option parser would take
    // it for an unknown flag, so it is swapped for a marker first.
    static char stdin_marker[] = "<standard input>";
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "-") == 0) argv[i] = stdin_marker;
    parseOptions(argc, argv, true);
    if (argc > 3) {
        error(std::string("too many arguments (starting with '") + argv[3] +
              "'); usage: kestrix [options] [INPUT] [OUTPUT]");
        return 1;
    }
    const char* input_path = argc > 1 && argv[1] != stdin_marker ? argv[1] : nullptr;
    const char* output_path = argc > 2 && argv[2] != stdin_marker ? argv[2] : nullptr;
    const int verbosity = opt_verbosity.value;

    // OUTPUT is opened now, so that an unwritable path fails before any
    // work, but emptied only when the answer is written: a mistyped command
    // must not destroy a file.  Naming the input itself is refused.
    FILE* output_file = nullptr;
    if (output_path != nullptr) {
        int fd = open(output_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            error(std::string("cannot write ") + output_path + ": " + strerror(errno));
            return 1;
        }
        struct stat in_st, out_st;
        if (input_path != nullptr && stat(input_path, &in_st) == 0 && fstat(fd, &out_st) == 0 &&
            in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino) {
            close(fd);
            error(std::string("OUTPUT ") + output_path + " is the input file");
            return 1;
        }
        output_file = fdopen(fd, "w");
        if (output_file == nullptr) {
            close(fd);
            error(std::string("cannot write ") + output_path + ": " + strerror(errno));
            return 1;
        }
    }
    struct CloseOutput {
        FILE* f;
        ~CloseOutput() {
            if (f != nullptr) fclose(f);
        }
    } close_output{output_file};

    redirect_solver_output();
    install_handlers(opt_time_limit.value);

    Solver s;
    s.verbosity = verbosity;
    if (opt_conflict_limit.value > 0) s.conflict_budget = opt_conflict_limit.value;
    active_solver = &s;
    struct Detach {
        ~Detach() { active_solver = nullptr; }
    } detach;
    if (stop_requested()) s.interrupt_requested = true;

    if (verbosity > 0) comment("Kestrix, a conflict-driven clause-learning SAT solver");

    // ---- Read the formula
    ClauseCopy copy;
    Loader loader(s, copy);
    int variables = 0;
    bool interrupted = false;
    try {
        InputSource in(input_path);
        if (verbosity > 0)
            comment("reading %s%s", in.name().c_str(),
                    in.format() == InputSource::gzip ? " (gzip)" : in.format() == InputSource::xz ? " (xz)" : "");
        DimacsParser parser(in);
        try {
            parser.parse(loader);
        } catch (const OutOfMemoryException&) {
            std::string what = loader.creating_variables || parser.variables() > s.num_vars()
                                   ? "out of memory creating " + std::to_string(parser.variables()) + " variables"
                                   : std::string("out of memory while reading the clauses");
            error(parser.name() + ":" + std::to_string(parser.line()) + ": " + what);
            return 1;
        } catch (const std::bad_alloc&) {
            error(parser.name() + ":" + std::to_string(parser.line()) + ": out of memory while reading the clauses");
            return 1;
        } catch (const Interrupted&) {
            interrupted = true;
        }
        variables = parser.variables() > 0 ? parser.variables() : 0;
        if (verbosity > 0 && !interrupted) {
            comment("variables: %d", parser.variables());
            comment("clauses: %lld", (long long)parser.clausesRead());
        }
    } catch (const DimacsError& e) {
        error(e.what());
        return 1;
    }
    copy.shrink();
    const double parsed = now();

    // ---- Solve
    lbool result = value_undef;
    if (!interrupted) {
        try {
            bool ok = s.simplify();
            if (opt_dimacs.value != nullptr) {
                FILE* f = fopen(opt_dimacs.value, "w");
                if (f == nullptr) {
                    error(std::string("cannot write ") + opt_dimacs.value + ": " + strerror(errno));
                    return 1;
                }
                vec<Lit> no_assumptions;
                s.toDimacs(f, no_assumptions);
                bool failed = ferror(f) != 0;
                if (fclose(f) != 0 || failed) {
                    error(std::string("error writing ") + opt_dimacs.value);
                    return 1;
                }
                if (verbosity > 0) comment("simplified formula written to %s", opt_dimacs.value);
            }
            result = ok ? s.solve_(nullptr) : value_false;
        } catch (const OutOfMemoryException&) {
            print_statistics(s, parsed - start, now() - parsed, now() - start);
            error("out of memory while solving");
            return 1;
        }
    }
    const double solved = now();

    if (verbosity > 0) {
        const char* when = interrupted ? " while reading" : "";
        if (time_limit_reached)
            comment("time limit reached%s", when);
        else if (interrupt_signals)
            comment("interrupted%s", when);
        else if (result == value_undef && opt_conflict_limit.value > 0)
            comment("conflict limit reached");
    }
    print_statistics(s, parsed - start, solved - parsed, now() - start);

    if (result == value_true) {
        int64_t bad = copy.firstFalsified(s.model);
        if (bad >= 0) {
            error("internal error: the model found does not satisfy clause " + std::to_string(bad + 1) +
                  " of the input");
            return 1;
        }
    }

    fflush(stdout);
    print_answer(answer_out, result, s, variables);
    if (fflush(answer_out) != 0 || ferror(answer_out)) {
        error("error writing standard output");
        return 1;
    }
    if (output_file != nullptr) {
        struct stat st;
        if (fstat(fileno(output_file), &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fileno(output_file), 0) != 0) {
            error(std::string("error writing ") + output_path + ": " + strerror(errno));
            return 1;
        }
        print_answer(output_file, result, s, variables);
        if (fflush(output_file) != 0 || ferror(output_file)) {
            error(std::string("error writing ") + output_path);
            return 1;
        }
    }
    return result == value_true ? 10 : result == value_false ? 20 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int status = run(argc, argv);
    if (answer_out != nullptr && stdout != answer_out) {
        FILE* comments = stdout;
        stdout = answer_out;
        fclose(comments);
    }
    fflush(stdout);
    return status;
}
