// Signals and the time limit of the kestrix command.
//
// The first SIGINT, SIGTERM or SIGXCPU, and the end of the time limit
// (SIGALRM from an interval timer), ask the run to stop: the solvers that
// are registered get their interrupt flag set and stop at their next check,
// and a read in progress ends at once.  A second signal ends the process.
#ifndef KESTRIX_CLI_SIGNALS_H
#define KESTRIX_CLI_SIGNALS_H

namespace Kestrix {

class Solver;

// Installs the handlers and starts the timer (`time_limit` seconds of wall
// clock, 0: none).  Until reading_done, the handlers interrupt blocking
// reads (no SA_RESTART), so that a read from a silent pipe ends at once.
void install_signal_handlers(double time_limit);
// From now on interrupted system calls restart, so that writing the output
// never fails on a signal.
void reading_done();

// Asks the run to stop as a signal would, without counting as one: for a
// program in which another process answered first.  Safe from any thread.
void request_stop();
bool stop_by_request();

bool stop_requested();
bool time_limit_reached();
bool interrupt_signalled();

// The solver a signal interrupts; several solvers (a portfolio) register
// each.  A solver registered after a stop request is interrupted at once.
void add_signal_target(Solver* s);
void remove_signal_target(Solver* s);

}  // namespace Kestrix

#endif
