// The command's output: the comment stream around the solver's printf
// lines, the answer lines and the final statistics.
#include "cli/output.h"

#include <stdarg.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "solver/conversions.h"
#include "solver/solver.h"
#include "system/memory.h"

namespace Kestrix {

namespace {

FILE* answer_out = nullptr;
FILE* real_stdout = nullptr;  // while the comment stream stands in for it
bool quiet_output = false;
bool comment_line_start = true;
// The solver's progress row being collected, to append the command's
// columns to it before it is passed on.
std::string pending_row;
double output_start = 0;
double last_row = 0;

// A progress row of the solver: "| <digits> |" at the start of a line.
bool is_progress_row(const std::string& line) {
    if (line.size() < 14 || line.compare(0, 2, "| ") != 0) return false;
    size_t i = 2;
    while (i < line.size() && line[i] == ' ') i++;
    size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') i++;
    return i > digits && i + 2 < line.size() && line.compare(i, 2, " |") == 0;
}

void pass_line(const char* text, size_t len) {
    if (quiet_output) return;
    fputs("c ", answer_out);
    fwrite(text, 1, len, answer_out);
}

ssize_t comment_write(void*, const char* buf, size_t n) {
    size_t i = 0;
    while (i < n) {
        const char* nl = (const char*)memchr(buf + i, '\n', n - i);
        size_t len = nl != nullptr ? (size_t)(nl - (buf + i)) + 1 : n - i;
        pending_row.append(buf + i, len);
        i += len;
        if (nl == nullptr) break;
        // A whole line: progress rows get the elapsed time and the resident
        // memory after their last column.
        std::string line = pending_row.substr(0, pending_row.size() - 1);
        pending_row.clear();
        if (is_progress_row(line)) {
            last_row = wall_seconds();
            char extra[64];
            snprintf(extra, sizeof extra, " %7.1f s %8.1f MB", wall_seconds() - output_start, resident_mb());
            line += extra;
        }
        line += '\n';
        pass_line(line.data(), line.size());
        comment_line_start = true;
    }
    // Comment lines are few; passing each on at once lets a reader of a
    // pipe follow the progress.
    if (!quiet_output) fflush(answer_out);
    return (ssize_t)n;
}

}  // namespace

void redirect_solver_output(bool quiet, FILE* answers) {
    answer_out = answers;
    quiet_output = quiet;
    output_start = wall_seconds();
    last_row = output_start;
    cookie_io_functions_t io;
    memset(&io, 0, sizeof io);
    io.write = comment_write;
    FILE* comments = fopencookie(nullptr, "w", io);
    if (comments == nullptr) return;  // solver lines then go out unprefixed
    setvbuf(comments, nullptr, _IOLBF, 4096);
    real_stdout = stdout;
    stdout = comments;
}

void restore_standard_output() {
    if (real_stdout != nullptr) {
        FILE* comments = stdout;
        stdout = real_stdout;
        real_stdout = nullptr;
        fclose(comments);
    }
    fflush(stdout);
}

double last_progress_row() { return last_row; }

void print_progress_row(const Solver& s) {
    int level0 = s.level_begin.size() == 0 ? s.trail.size() : s.level_begin[0];
    double lits_per_learnt = s.num_learnts() == 0 ? 0.0 : (double)s.learnt_literals / s.num_learnts();
    printf("| %9d | %7d %8d %8d | %8d %8d %6.0f | %6.3f %% |\n", low32(s.conflicts),
           low32(s.decision_var_count) - level0, s.num_clauses(), low32(s.problem_literals), saturate(s.learnt_limit),
           s.num_learnts(), lits_per_learnt, s.progressEstimate() * 100);
    fflush(stdout);
}

FILE* answer_stream() { return answer_out != nullptr ? answer_out : stdout; }

void comment(const char* format, ...) {
    if (quiet_output) return;
    fflush(stdout);
    FILE* out = answer_stream();
    fputs("c ", out);
    va_list ap;
    va_start(ap, format);
    vfprintf(out, format, ap);
    va_end(ap);
    fputc('\n', out);
    fflush(out);
}

namespace {
const char* name_of_program = "kestrix";
}

void set_program_name(const char* name) { name_of_program = name; }
const char* program_name() { return name_of_program; }

void error(const std::string& message) {
    fflush(stdout);
    fflush(answer_stream());
    fprintf(stderr, "%s: %s\n", name_of_program, message.c_str());
}

// "v" lines of at most about 78 characters, then "v 0".
static void print_model(FILE* out, const vec<lbool>& model, int variables) {
    char line[128];
    size_t len = 1;
    line[0] = 'v';
    for (int v = 1; v <= variables; v++) {
        // Variables beyond the model occur in no clause; they take the
        // solver's default phase, false.
        bool negative = v > model.size() || model[v - 1] == value_false;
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

void print_answer(FILE* out, lbool answer, bool with_model, const vec<lbool>& model, int variables) {
    if (answer == value_true) {
        fputs("s SATISFIABLE\n", out);
        if (with_model) print_model(out, model, variables);
    } else if (answer == value_false) {
        fputs("s UNSATISFIABLE\n", out);
    } else {
        fputs("s UNKNOWN\n", out);
    }
}

double peak_resident_mb() {
    struct rusage ru;
    if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    return (double)ru.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double resident_mb() {
    // The second field of statm: resident pages.
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    long size = 0, resident = 0;
    int n = fscanf(f, "%ld %ld", &size, &resident);
    fclose(f);
    return n == 2 ? (double)resident * (double)sysconf(_SC_PAGESIZE) / 1048576.0 : 0;
}

void SearchCounters::add(const SearchCounters& o) {
    restarts += o.restarts;
    conflicts += o.conflicts;
    decisions += o.decisions;
    random_decisions += o.random_decisions;
    propagations += o.propagations;
    learnt_clauses += o.learnt_clauses;
    minimized_literals += o.minimized_literals;
    analyzed_literals += o.analyzed_literals;
    reductions += o.reductions;
    collections += o.collections;
    fixed_variables += o.fixed_variables;
}

void Statistics::line(const std::string& name, const std::string& value) { extra_.emplace_back(name, value); }

void Statistics::print() const {
    const SearchCounters& c = search;
    const double total = wall_seconds() - start;
    // Rates are per second of search.
    const double per = search_time > 0 ? 1.0 / search_time : 0.0;
    auto u = [](uint64_t x) { return (unsigned long long)x; };
    comment("restarts: %llu (%.1f per second)", u(c.restarts), (double)c.restarts * per);
    comment("conflicts: %llu (%.1f per second)", u(c.conflicts), (double)c.conflicts * per);
    comment("decisions: %llu (%.1f per second, %llu random)", u(c.decisions), (double)c.decisions * per,
            u(c.random_decisions));
    comment("propagations: %llu (%.1f per second)", u(c.propagations), (double)c.propagations * per);
    comment("learnt clauses: %llu", u(c.learnt_clauses));
    double minimised =
        c.analyzed_literals > 0 ? 100.0 * (double)(c.analyzed_literals - c.minimized_literals) / (double)c.analyzed_literals
                                : 0.0;
    comment("learnt literals: %llu before minimisation, %llu after (%.1f%% minimised)", u(c.analyzed_literals),
            u(c.minimized_literals), minimised);
    comment("reductions: %llu", u(c.reductions));
    comment("garbage collections: %llu", u(c.collections));
    comment("fixed variables: %llu", u(c.fixed_variables));
    for (auto& e : extra_) comment("%s: %s", e.first.c_str(), e.second.c_str());
    comment("peak memory: %.1f MB (virtual)", memUsedPeak());
    comment("peak resident memory: %.1f MB", peak_resident_mb());
    comment("parse time: %.3f s", read_time);
    comment("simplify time: %.3f s", simplify_time);
    comment("search time: %.3f s", search_time);
    comment("solve time: %.3f s", simplify_time + search_time);
    comment("total time: %.3f s", total);
    comment("process time: %.3f s (CPU)", process_cpu_seconds());
}

}  // namespace Kestrix
