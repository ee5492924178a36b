// A stop request that another thread or a signal handler may raise while the
// search reads it.  It reads and assigns like the bool it replaces, so
// `s.interrupt_requested = true` and `if (interrupt_requested)` keep their
// meaning; underneath it is a lock-free atomic, which makes raising it from
// elsewhere free of data races.  Nothing is published through the flag (the
// answer of a stopped search is read only after its thread has been joined),
// so relaxed operations suffice: on x86-64 both compile to plain moves.
#ifndef KESTRIX_BASE_STOP_FLAG_H
#define KESTRIX_BASE_STOP_FLAG_H

#include <atomic>

#include "base/visibility.h"

namespace KESTRIX_API Kestrix {

class StopFlag {
public:
    explicit StopFlag(bool raised = false) : raised_(raised) {}
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    StopFlag& operator=(bool raised) {
        raised_.store(raised, std::memory_order_relaxed);
        return *this;
    }
    operator bool() const { return raised_.load(std::memory_order_relaxed); }

private:
    // A signal handler may raise it only when no lock is involved.
    static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag must be lock-free");
    std::atomic<bool> raised_;
};

}  // namespace Kestrix

#endif
