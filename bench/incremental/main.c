/* The incremental workloads through IPASIR.  Linked once against kestrix
 * and once against a peer's IPASIR library, the same calls run on both:
 *
 *   incremental WORKLOAD [small]
 *
 * prints one line: the workload, the library's signature, the solve calls,
 * the wall time of the whole run (building the formulas included), the
 * answer and its digest.  Exit status 1 when an answer fails its check. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <kestrix/ipasir.h>
#include "workload.h"

static const workload_t* const workloads[] = {&workload_enum, &workload_maxsat, &workload_mus, &workload_bmc,
                                              &workload_backbone};

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    int n = sizeof workloads / sizeof workloads[0];
    const workload_t* w = NULL;
    for (int i = 0; argc >= 2 && i < n; i++)
        if (strcmp(argv[1], workloads[i]->name) == 0) w = workloads[i];
    if (!w || argc > 3 || (argc == 3 && strcmp(argv[2], "small") != 0)) {
        fprintf(stderr, "usage: %s WORKLOAD [small]\nworkloads:", argv[0]);
        for (int i = 0; i < n; i++) fprintf(stderr, " %s", workloads[i]->name);
        fprintf(stderr, "\n");
        return 2;
    }
    session_t s = {ipasir_init(), 0};
    char answer[128];
    double start = now();
    uint64_t digest = w->run(&s, argc == 3 ? 0 : 1, answer, sizeof answer);
    double seconds = now() - start;
    printf("%s signature=\"%s\" calls=%ld time=%.3f answer=\"%s\" digest=%016llx\n", w->name, ipasir_signature(),
           s.calls, seconds, answer, (unsigned long long)digest);
    ipasir_release(s.solver);
    return 0;
}
