// Controls of the stand-in host library (libtalvoc.so).
//
// The stand-in plays the host for tests and for the kestrix-host command: it
// owns a small value model (integers, floats, names, lists, expression
// sequences and the host's NULL) behind the opaque HostValue, implements the
// fifteen operations of binding/talvoc.h over it, and lets its user steer the
// two ways a host can take control: raising an error and acting on an
// interrupt.
//
// Every value belongs to the kernel that made it and lives until that kernel
// is deleted, the way a host's objects live until its collector frees them.
// Names are interned per kernel: the same text gives the same object.
//
// A host error or interrupt may "jump": control then goes back to the point
// where call() entered the external function, and that call never returns
// normally.  Outside call() nothing can jump and both simply return.
#ifndef KESTRIX_HOST_STANDIN_H
#define KESTRIX_HOST_STANDIN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "binding/talvoc.h"

namespace Standin {

enum class Kind { integer, real, name, list, expseq, null };

// ---- Kernels
TalvoKernelVector new_kernel();
void delete_kernel(TalvoKernelVector kv);

// ---- Building values
HostValue integer(TalvoKernelVector kv, int64_t v);
HostValue real(TalvoKernelVector kv, double v);
// A name's boolean value is true exactly for the text "true".
HostValue name(TalvoKernelVector kv, const std::string& text);
HostValue list(TalvoKernelVector kv, const std::vector<HostValue>& elements);
HostValue expseq(TalvoKernelVector kv, const std::vector<HostValue>& elements);
HostValue null(TalvoKernelVector kv);

// Reads a value in the host's syntax: integers (64-bit), floats (with a
// point or an exponent), names, and bracketed comma-separated lists, e.g.
// "[[1, -2], [x, 1.5]]".  On malformed text answers a null pointer and
// describes the problem.
HostValue parse(TalvoKernelVector kv, const std::string& text, std::string* problem);

// ---- Reading values
Kind kind_of(HostValue v);
int64_t integer_of(HostValue v);             // integers only
double real_of(HostValue v);                 // floats only
const std::string& text_of(HostValue v);     // names only
const std::vector<HostValue>& elements_of(HostValue v);  // lists and sequences

// The value as the host prints it: 12, 1.5, true, NULL, [true, false],
// and a sequence as its elements separated by ", ".
std::string show(HostValue v);

// ---- Host errors
enum class RaiseMode {
    returns,  // TalvoRaiseError records the message and returns (default)
    jumps,    // it records the message and jumps back out of call()
};
void set_raise_mode(TalvoKernelVector kv, RaiseMode mode);
// Every message raised on this kernel, oldest first.
const std::vector<std::string>& errors(TalvoKernelVector kv);

// ---- Interrupts
// Number of TalvoCheckInterrupt calls on this kernel so far.
uint64_t interrupt_polls(TalvoKernelVector kv);
// Make the poll with this 1-based number find an interrupt pending (0: none).
void interrupt_at_poll(TalvoKernelVector kv, uint64_t poll);
// Make the next poll find an interrupt pending.  Safe in a signal handler.
void request_interrupt(TalvoKernelVector kv);
// Number of interrupts the polls have acted on.
uint64_t interrupts_taken(TalvoKernelVector kv);
// A pending interrupt is acted on by jumping back out of call(); outside
// call() it is counted and the poll returns.

// ---- Trace of host operations
// When on, every operation appends one line, e.g. "TalvoListSelect 5",
// "TalvoToFloat64 1.5", "IsTalvoInteger x".
void set_tracing(TalvoKernelVector kv, bool on);
const std::vector<std::string>& trace(TalvoKernelVector kv);
void clear_trace(TalvoKernelVector kv);

// ---- Calling an external function the way the host does
typedef HostValue (*ExternalFunction)(TalvoKernelVector, HostValue);

struct Outcome {
    enum How { answered, raised, interrupted } how;
    HostValue value;  // the answer; null pointer unless answered
};

// Calls f(kv, args).  A jumping error or interrupt inside the call ends it
// at once with how = raised or interrupted.  Calls may nest.
Outcome call(TalvoKernelVector kv, ExternalFunction f, HostValue args);

}  // namespace Standin

#endif
