// IPASIR (kestrix/ipasir.h) over the C interface.  Each function forwards to
// its kestrix_ counterpart; a refusal, which the standard functions cannot
// report, ends the process with the function, the reason and the literal.
#include <stdio.h>
#include <stdlib.h>

#include "capi/kestrix/ipasir.h"
#include "capi/kestrix/kestrix.h"

namespace {

kestrix* handle(void* solver) { return static_cast<kestrix*>(solver); }

[[noreturn]] void misuse(const char* function, int code, int lit) {
    fprintf(stderr, "%s(%d): %s\n", function, lit, kestrix_error_text(code));
    abort();
}

[[noreturn]] void misuse(const char* function, int code) {
    fprintf(stderr, "%s: %s\n", function, kestrix_error_text(code));
    abort();
}

}  // namespace

extern "C" {

const char* ipasir_signature(void) { return "kestrix " KESTRIX_VERSION_STRING; }

// kestrix_new answers null only after catching an allocation failure, so the memory code is the
// right reason to print, and there is no handle to ask for one.
void* ipasir_init(void) {
    kestrix* s = kestrix_new();
    if (s == nullptr) misuse("ipasir_init", KESTRIX_ERROR_MEMORY);
    return s;
}

void ipasir_release(void* solver) { kestrix_delete(handle(solver)); }

void ipasir_add(void* solver, int32_t lit_or_zero) {
    int r = kestrix_add(handle(solver), lit_or_zero);
    if (r < 0) misuse("ipasir_add", r, lit_or_zero);
}

void ipasir_assume(void* solver, int32_t lit) {
    int r = kestrix_assume(handle(solver), lit);
    if (r < 0) misuse("ipasir_assume", r, lit);
}

// A clause not yet closed by a 0 is refused by kestrix_solve and so ends the process here.
int ipasir_solve(void* solver) {
    int r = kestrix_solve(handle(solver));
    if (r < 0) misuse("ipasir_solve", r);
    return r;
}

// The answer is itself a literal and may well be negative: asking for 3 when variable 3 is false
// gives -3. Only 0 can mark a refusal, and its reason has to be fetched from kestrix_last_error.
int32_t ipasir_val(void* solver, int32_t lit) {
    int r = kestrix_value(handle(solver), lit);
    if (r == 0) misuse("ipasir_val", kestrix_last_error(handle(solver)), lit);
    return r;
}

int ipasir_failed(void* solver, int32_t lit) {
    int r = kestrix_failed(handle(solver), lit);
    if (r < 0) misuse("ipasir_failed", r, lit);
    return r;
}

void ipasir_set_terminate(void* solver, void* data, int (*terminate)(void* data)) {
    int r = kestrix_set_terminate(handle(solver), data, terminate);
    if (r < 0) misuse("ipasir_set_terminate", r);
}

// kestrix_set_learn refuses a negative length. Here it is turned into removing the callback
// instead, by passing a null function with length 0, so that it does not end the process.
void ipasir_set_learn(void* solver, void* data, int max_length, void (*learn)(void* data, int32_t* clause)) {
    int r = max_length < 0 ? kestrix_set_learn(handle(solver), nullptr, 0, nullptr)
                           : kestrix_set_learn(handle(solver), data, max_length, learn);
    if (r < 0) misuse("ipasir_set_learn", r);
}

}  // extern "C"
