// Signal handlers of the kestrix command: they only set flags, which the
// solver polls (interrupt_requested) and the reader tests between blocks.
#include "cli/signals.h"

#include <math.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "solver/solver.h"

namespace Kestrix {

namespace {

const int max_signal_targets = 64;

volatile sig_atomic_t interrupt_signals = 0;
volatile sig_atomic_t time_limit_hit = 0;
volatile sig_atomic_t stop_asked = 0;
Solver* volatile signal_targets[max_signal_targets];

void interrupt_signal_targets() {
    for (int i = 0; i < max_signal_targets; i++) {
        Solver* s = signal_targets[i];
        if (s != nullptr) s->interrupt_requested = true;
    }
}

// A repeat this soon after the first signal is the same request delivered
// twice: a supervisor such as timeout(1) signals the process and then its
// process group, and the second copy must not cut the answer off.
const double repeat_window = 0.25;
struct timespec first_signal_at;

double seconds_since(const struct timespec& then) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    return (double)(now.tv_sec - then.tv_sec) + (double)(now.tv_nsec - then.tv_nsec) * 1e-9;
}

// The first signal asks for a stop; a second one, unless it is a repeat of
// the first, ends the process at once.  The handlers block each other, so
// first_signal_at is never read while it is written.
void on_interrupt(int sig) {
    if (interrupt_signals > 0) {
        if (seconds_since(first_signal_at) < repeat_window) return;
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    clock_gettime(CLOCK_MONOTONIC, &first_signal_at);
    interrupt_signals = 1;
    interrupt_signal_targets();
}

void on_alarm(int) {
    time_limit_hit = 1;
    interrupt_signal_targets();
}

void install(bool restart) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGXCPU);
    sigaddset(&sa.sa_mask, SIGALRM);
    sa.sa_flags = restart ? SA_RESTART : 0;
    sa.sa_handler = on_interrupt;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGXCPU, &sa, nullptr);
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, nullptr);
}

}  // namespace

void install_signal_handlers(double time_limit) {
    install(false);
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

void reading_done() { install(true); }

void request_stop() {
    stop_asked = 1;
    interrupt_signal_targets();
}
bool stop_by_request() { return stop_asked != 0; }

bool stop_requested() { return interrupt_signals != 0 || time_limit_hit != 0 || stop_asked != 0; }
bool time_limit_reached() { return time_limit_hit != 0; }
bool interrupt_signalled() { return interrupt_signals != 0; }

void add_signal_target(Solver* s) {
    for (int i = 0; i < max_signal_targets; i++)
        if (signal_targets[i] == nullptr) {
            signal_targets[i] = s;
            break;
        }
    if (stop_requested()) s->interrupt_requested = true;
}

void remove_signal_target(Solver* s) {
    for (int i = 0; i < max_signal_targets; i++)
        if (signal_targets[i] == s) signal_targets[i] = nullptr;
}

}  // namespace Kestrix
