// The clocks that the command and the layers around the engine time their
// work by: wall-clock seconds on a monotonic clock (immune to changes of the
// system time), and the CPU seconds of the process or of the calling thread.
#ifndef KESTRIX_SYSTEM_CLOCK_H
#define KESTRIX_SYSTEM_CLOCK_H

#include <time.h>

namespace Kestrix {

inline double clock_seconds(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

inline double wall_seconds() { return clock_seconds(CLOCK_MONOTONIC); }
inline double process_cpu_seconds() { return clock_seconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double thread_cpu_seconds() { return clock_seconds(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace Kestrix

#endif
