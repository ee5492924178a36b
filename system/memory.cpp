// Memory statistics: the total program size from statm (in pages) and the
// VmPeak line of status (in kilobytes).
#include "system/memory.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace Kestrix {

static void proc_path(char* buf, size_t n, const char* file) { snprintf(buf, n, "/proc/%d/%s", (int)getpid(), file); }

// Both counts are read as 64-bit integers: a process with a large address
// space reservation (a sanitized build reserves terabytes) has a peak in
// kilobytes beyond 32 bits, where a 32-bit conversion would overflow.
double memUsedFrom(const char* statm_path) {
    FILE* in = fopen(statm_path, "rb");
    long long pages = 0;
    if (in != nullptr) {
        if (fscanf(in, "%lld", &pages) != 1) {
            puts("ERROR! Failed to parse memory statistics from \"/proc\".");
            exit(1);
        }
        fclose(in);
    }
    return (double)pages * (double)getpagesize() * 9.5367431640625e-07;
}

double memUsedPeakFrom(const char* status_path, const char* statm_path) {
    FILE* in = fopen(status_path, "rb");
    long long peak_kb = 0;
    if (in != nullptr) {
        while (!feof(in)) {
            if (fscanf(in, "VmPeak: %lld kB", &peak_kb) == 1) break;
            int c;
            while ((c = fgetc(in)) != EOF && c != '\n') {
            }
        }
        fclose(in);
    }
    double peak = (double)(peak_kb / 1024);
    return peak == 0 ? memUsedFrom(statm_path) : peak;
}

double memUsed() {
    char statm[64];
    proc_path(statm, sizeof statm, "statm");
    return memUsedFrom(statm);
}

double memUsedPeak() {
    char status[64], statm[64];
    proc_path(status, sizeof status, "status");
    proc_path(statm, sizeof statm, "statm");
    return memUsedPeakFrom(status, statm);
}

}  // namespace Kestrix
