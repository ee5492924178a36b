/* The standard incremental SAT interface, implemented by Kestrix.
 *
 * Literals are nonzero DIMACS integers; variables come into existence when
 * first used.  ipasir_add builds clauses (0 ends one), ipasir_assume adds an
 * assumption for the next ipasir_solve only, which answers 10 (satisfiable),
 * 20 (unsatisfiable) or 0 (stopped by the terminate callback).  After 10,
 * ipasir_val answers lit or -lit; after 20, ipasir_failed answers 1 for the
 * assumptions used to prove the unsatisfiability.
 *
 * The interface has no error channel, so misuse ends the process: an invalid
 * literal (INT_MIN, a variable beyond 2^30 - 1, or 0 passed to ipasir_assume,
 * ipasir_val or ipasir_failed), ipasir_val without a satisfiable answer,
 * ipasir_failed without an unsatisfiable one, ipasir_solve with an unfinished
 * clause, a call from inside a callback, and running out of memory each
 * print one line on standard error and abort.  kestrix/kestrix.h offers the
 * same solver with error codes instead. */
#ifndef KESTRIX_IPASIR_H
#define KESTRIX_IPASIR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Exported from the library, which hides everything else. */
#if defined(__GNUC__)
#define IPASIR_API __attribute__((visibility("default")))
#else
#define IPASIR_API
#endif

/* The solver's name and version, e.g. "kestrix 1.0.0". */
IPASIR_API const char* ipasir_signature(void);
IPASIR_API void* ipasir_init(void);
IPASIR_API void ipasir_release(void* solver);
IPASIR_API void ipasir_add(void* solver, int32_t lit_or_zero);
IPASIR_API void ipasir_assume(void* solver, int32_t lit);
IPASIR_API int ipasir_solve(void* solver);
IPASIR_API int32_t ipasir_val(void* solver, int32_t lit);
IPASIR_API int ipasir_failed(void* solver, int32_t lit);
/* Polled after every conflict and before every decision; nonzero stops the
 * solve (it answers 0).  NULL removes the callback. */
IPASIR_API void ipasir_set_terminate(void* solver, void* data, int (*terminate)(void* data));
/* Called with every learnt clause of at most max_length literals, as a
 * 0-terminated array valid during the call; a negative max_length or a NULL
 * callback exports none. */
IPASIR_API void ipasir_set_learn(void* solver, void* data, int max_length, void (*learn)(void* data, int32_t* clause));

#ifdef __cplusplus
}
#endif

#endif
