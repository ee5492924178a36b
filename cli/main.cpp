// kestrix [options] [INPUT [PROOF]]
//
// Reads a DIMACS CNF formula (plain, gzip, xz, bzip2 or zstd; standard
// input when INPUT is absent or "-"), solves it and answers in the
// SAT-competition format:
// comment lines "c ...", one of "s SATISFIABLE" / "s UNSATISFIABLE" /
// "s UNKNOWN", and for a satisfiable formula the model on "v ..." lines.
// Exit status 10, 20 or 0 for the three answers, 1 for any error.
//
// The run: settings from the command line (settings.cpp), signals and the
// time limit (signals.cpp), the formula read into the clause store
// (reading.cpp), the solve step (solve.cpp), then the model check, the
// statistics and the answer (output.cpp).
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <string>

#include "input/dimacs.h"
#include "cli/output.h"
#include "cli/reading.h"
#include "cli/settings.h"
#include "cli/signals.h"
#include "cli/solve.h"

using namespace Kestrix;

namespace {

// With memory so short that not even an exception object can be made, the
// C++ runtime ends the process through std::terminate with no exception
// active; that too is running out of memory, and ends as every other
// allocation failure does.
[[noreturn]] void on_terminate() {
    if (std::current_exception() == nullptr) {
        static const char message[] = "kestrix: out of memory\n";
        ssize_t written = write(2, message, sizeof message - 1);
        (void)written;
        _exit(1);
    }
    __gnu_cxx::__verbose_terminate_handler();
    abort();
}

// Installed before any static object is constructed, those of the library
// (its options, which allocate when they register) included: functions of
// an executable's preinit array run before the libraries' initialisers.
void install_terminate_handler() { std::set_terminate(on_terminate); }
__attribute__((section(".preinit_array"), used)) void (*const preinit_terminate_handler)() = install_terminate_handler;

void report_stop(const Settings& settings, const Formula& formula, lbool answer) {
    if (settings.verbosity <= 0) return;
    const char* when = formula.interrupted ? " while reading" : "";
    if (time_limit_reached())
        comment("time limit reached%s", when);
    else if (interrupt_signalled())
        comment("interrupted%s", when);
    else if (answer == value_undef && (settings.conflict_limit > 0 || settings.decision_limit > 0))
        comment("%s limit reached", settings.decision_limit > 0 && settings.conflict_limit > 0 ? "conflict or decision"
                                    : settings.decision_limit > 0                              ? "decision"
                                                                                               : "conflict");
}

// The answer in the answer file of -w, which is emptied only now (with the
// model even under -n), and then on standard output.  The file comes first:
// when it cannot be written the run ends as an error without printing an
// answer, so that the status and the printed answer never disagree.
int write_answer(const Settings& settings, const SolveResult& r, int variables) {
    if (FILE* w = settings.witness) {
        struct stat st;
        if (fstat(fileno(w), &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fileno(w), 0) != 0)
            throw CommandError(std::string("error writing ") + settings.witness_path + ": " + strerror(errno));
        print_answer(w, r.answer, true, r.model, variables);
        if (fflush(w) != 0 || ferror(w)) throw CommandError(std::string("error writing ") + settings.witness_path);
    }
    fflush(stdout);
    FILE* out = answer_stream();
    print_answer(out, r.answer, settings.print_model, r.model, variables);
    if (fflush(out) != 0 || ferror(out)) throw CommandError("error writing standard output");
    return r.answer == value_true ? 10 : r.answer == value_false ? 20 : 0;
}

int run(Settings& settings) {
    Statistics stats;
    stats.start = wall_seconds();
    redirect_solver_output(settings.quiet, settings.proof.to_stdout ? stderr : stdout);
    install_signal_handlers(settings.time_limit);
    if (settings.verbosity > 0) comment("Kestrix, a conflict-driven clause-learning SAT solver");

    Formula formula;
    read_formula(settings, formula);
    reading_done();
    stats.read_time = wall_seconds() - stats.start;

    SolveResult result;
    try {
        solve(settings, formula, stats, result);
    } catch (const OutOfMemoryWhile&) {
        stats.print();
        throw;
    }
    report_stop(settings, formula, result.answer);
    stats.print();

    if (result.answer == value_true) {
        int64_t bad = formula.clauses.firstFalsified(result.model);
        if (bad >= 0)
            throw CommandError("internal error: the model found does not satisfy clause " + std::to_string(bad + 1) +
                               " of the input");
    }
    return write_answer(settings, result, formula.variables);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    int status;
    try {
        status = parse_command_line(argc, argv, settings);
        if (status < 0) status = run(settings);
    } catch (const DimacsError& e) {
        error(e.what());
        status = 1;
    } catch (const CommandError& e) {
        error(e.message);
        status = 1;
    } catch (const OutOfMemoryWhile& e) {
        error("out of memory " + e.doing);
        status = 1;
    } catch (const OutOfMemoryException&) {
        error("out of memory");
        status = 1;
    } catch (const std::bad_alloc&) {
        error("out of memory");
        status = 1;
    }
    close_outputs(settings);
    restore_standard_output();
    return status;
}
