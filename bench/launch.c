/* Runs one solver under a wall-clock limit and reports what it used.
 *
 *   launch LIMIT GRACE RESULT command [args...]
 *
 * The command's standard streams are this program's.  At LIMIT seconds the
 * command's process group gets SIGINT (solvers print their statistics on
 * it), GRACE seconds later SIGKILL.  When it has ended, RESULT receives one line:
 *
 *   <wall s> <user s> <system s> <max rss KiB> <wait status> <interrupted 0/1>
 *
 * Why a separate program: on Linux the peak resident set size reported for a
 * child includes the memory of the process that forked it, so a child forked
 * by the Python harness would never show less than the interpreter's size.
 * Forked from this small program, the solver's peak is its own.
 */
#define _DEFAULT_SOURCE /* wait4 */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t phase = 0;
static pid_t child = -1;
static double grace = 0;

static void arm(double seconds) {
    struct itimerval t;
    memset(&t, 0, sizeof t);
    t.it_value.tv_sec = (time_t)seconds;
    t.it_value.tv_usec = (suseconds_t)((seconds - (double)(time_t)seconds) * 1e6);
    if (t.it_value.tv_sec == 0 && t.it_value.tv_usec == 0) t.it_value.tv_usec = 1;
    setitimer(ITIMER_REAL, &t, NULL);
}

static void on_alarm(int sig) {
    (void)sig;
    if (phase == 0) {
        phase = 1;
        kill(-child, SIGINT);
        arm(grace);
    } else {
        phase = 2;
        kill(-child, SIGKILL);
    }
}

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: launch LIMIT GRACE RESULT command [args...]\n");
        return 2;
    }
    double limit = atof(argv[1]);
    grace = atof(argv[2]);
    const char* result = argv[3];

    double start = now();
    child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        /* A group of its own, so that the signals reach whatever it starts. */
        setpgid(0, 0);
        execvp(argv[4], argv + 4);
        fprintf(stderr, "launch: cannot run %s: %s\n", argv[4], strerror(errno));
        _exit(127);
    }

    /* An interrupt of the whole process group reaches the solver directly;
     * this program waits for it to finish whatever it does then. */
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, NULL);
    arm(limit);

    int status = 0;
    struct rusage ru;
    while (wait4(child, &status, 0, &ru) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            return 2;
        }
    }
    double wall = now() - start;

    FILE* f = fopen(result, "w");
    if (f == NULL) {
        perror(result);
        return 2;
    }
    fprintf(f, "%.6f %.6f %.6f %ld %d %d\n", wall, (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6,
            (double)ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6, (long)ru.ru_maxrss, status, phase > 0);
    fclose(f);
    return 0;
}
