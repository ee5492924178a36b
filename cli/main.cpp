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

#include "cli/answer.h"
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

int run(Settings& settings) {
    RunReport report;
    report.start = wall_seconds();
    redirect_solver_output(settings.quiet, settings.proof.to_stdout ? stderr : stdout);
    install_signal_handlers(settings.time_limit);
    if (settings.verbosity > 0) comment("Kestrix, a conflict-driven clause-learning SAT solver");

    Formula formula;
    read_formula(settings, formula);
    reading_done();
    report.read_time = wall_seconds() - report.start;

    SolveResult result;
    try {
        solve(settings, formula, report, result);
    } catch (const OutOfMemoryWhile&) {
        report.print();
        throw;
    }
    report_stop(settings, formula, result.answer);
    report.print();

    check_model(formula, result);
    return write_answer(settings, result, formula.variables);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    int status = run_reporting_errors([&] {
        int parsed = parse_command_line(argc, argv, settings);
        return parsed < 0 ? run(settings) : parsed;
    });
    close_outputs(settings);
    restore_standard_output();
    return status;
}
