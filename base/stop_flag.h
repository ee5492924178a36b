// A stop request that another thread or a signal handler may raise while the
// search reads it.  It reads and assigns like the bool it replaces, so
// `s.interrupt_requested = true` and `if (interrupt_requested)` keep their
// meaning; underneath it is a lock-free atomic, which makes raising it from
// elsewhere free of data races.  Nothing is published through the flag (the
// answer of a stopped search is read only after its thread has been joined),
// so relaxed operations suffice: on x86-64 both compile to plain moves.
//
// A flag may also stand for another one (`also`): it then reads raised when
// either is, so that work which polls one flag (local search, a
// preprocessor) sees both a solver's own stop request and its caller's
// interrupt.
#ifndef KESTRIX_BASE_STOP_FLAG_H
#define KESTRIX_BASE_STOP_FLAG_H

#include <atomic>

#include "base/visibility.h"

namespace KESTRIX_API Kestrix {

class StopFlag {
public:
    explicit StopFlag(bool raised = false, const StopFlag* also = nullptr) : raised_(raised), also_(also) {}
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    StopFlag& operator=(bool raised) {
        raised_.store(raised, std::memory_order_relaxed);
        return *this;
    }
    operator bool() const { return raised_.load(std::memory_order_relaxed) || (also_ != nullptr && *also_); }

private:
    // A signal handler may raise it only when no lock is involved.
    static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag must be lock-free");
    std::atomic<bool> raised_;
    const StopFlag* also_;  // nullptr: none
};

}  // namespace Kestrix

#endif
