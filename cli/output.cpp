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
// At the start of a line of the solver's output: "c " goes first.
bool comment_line_start = true;
double output_start = 0;
double last_row = 0;

ssize_t comment_write(void*, const char* buf, size_t n) {
    size_t i = 0;
    while (i < n && !quiet_output) {
        const char* nl = (const char*)memchr(buf + i, '\n', n - i);
        size_t len = nl != nullptr ? (size_t)(nl - (buf + i)) + 1 : n - i;
        if (comment_line_start) fputs("c ", answer_out);
        fwrite(buf + i, 1, len, answer_out);
        comment_line_start = nl != nullptr;
        i += len;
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

void print_progress_row(const char* row) {
    last_row = wall_seconds();
    comment("%s %7.1f s %8.1f MB", row, last_row - output_start, resident_mb());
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

namespace {

// "c label: 12", with "(3.4 per second)" for a rate of at least 0.
void print_statistic(const std::string& label, uint64_t value, double rate) {
    if (rate >= 0)
        comment("%s: %llu (%.1f per second)", label.c_str(), (unsigned long long)value, (double)value * rate);
    else
        comment("%s: %llu", label.c_str(), (unsigned long long)value);
}

void print_statistic(const std::string& label, double seconds, double) {
    comment("%s: %.3f s", label.c_str(), seconds);
}

}  // namespace

void RunReport::line(const std::string& name, const std::string& value) { extra_.emplace_back(name, value); }

// One line per row ("c conflicts: 1234"), the engine's with their rate per
// second of search; a technique's rows on one line of their own.  Only the
// parts the run used are printed, every row of them, so that every run of
// the same configuration prints the same lines.
void RunReport::print() const {
    const double total = wall_seconds() - start;
    const double per = search_time > 0 ? 1.0 / search_time : 0.0;
    std::string group, rows;
    auto end_group = [&]() {
        if (!group.empty()) comment("%s: %s", group.c_str(), rows.c_str());
        group.clear();
        rows.clear();
    };
    auto print_row = [&](Statistics::Part part, const char* in, const std::string& name, const char*, auto value) {
        if ((counters.parts & part) == 0) return;
        if (group != in) end_group();
        if (*in != '\0') {
            // "preprocess elimination" groups "preprocess_elimination_..."
            group = in;
            appendStatistic(rows, name.substr(group.size() + 1), value);
            return;
        }
        print_statistic(statisticLabel(name), value, part == Statistics::search ? per : -1);
    };
    counters.visit(print_row);
    end_group();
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
