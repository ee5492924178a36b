/* The C interface of Kestrix: one opaque solver handle driven incrementally.
 *
 * Literals are DIMACS integers: variable v (from 1) is v, its negation -v.
 * Variables come into existence when a literal first names them; the largest
 * variable is KESTRIX_MAX_VARIABLE.  A formula grows by clauses (literals
 * ended by 0) and is solved any number of times, each time under the
 * assumptions given since the previous solve.
 *
 * Every call checks its arguments and the solver's state.  A refused call
 * changes nothing and answers a negative error code (KESTRIX_ERROR_...);
 * kestrix_value, whose answers are literals, answers 0 instead, and every
 * refused call records its code for kestrix_last_error.  Once memory runs
 * out the solver refuses everything with KESTRIX_ERROR_MEMORY and can only be
 * deleted.
 *
 * One handle belongs to one thread at a time; kestrix_interrupt alone may be
 * called from another thread (or a signal handler) while a solve runs.
 * Callbacks run inside kestrix_solve and may not call back into the handle
 * except for kestrix_interrupt: other calls are refused with
 * KESTRIX_ERROR_STATE. */
#ifndef KESTRIX_KESTRIX_H
#define KESTRIX_KESTRIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Exported from the library, which hides everything else. */
#if defined(__GNUC__)
#define KESTRIX_API_VISIBLE __attribute__((visibility("default")))
#else
#define KESTRIX_API_VISIBLE
#endif

typedef struct kestrix kestrix;

/* Answers of kestrix_solve. */
enum {
    KESTRIX_UNKNOWN = 0,        /* a limit, the terminate callback or an interrupt stopped it */
    KESTRIX_SATISFIABLE = 10,   /* kestrix_value and kestrix_model now read the model */
    KESTRIX_UNSATISFIABLE = 20  /* kestrix_failed now reads the failed assumptions */
};

/* Error codes. */
enum {
    KESTRIX_OK = 0,
    KESTRIX_ERROR_HANDLE = -1,    /* the solver handle is NULL */
    KESTRIX_ERROR_LITERAL = -2,   /* 0 where a literal is needed, INT_MIN, or beyond KESTRIX_MAX_VARIABLE */
    KESTRIX_ERROR_STATE = -3,     /* the call does not fit the solver's state (see each function) */
    KESTRIX_ERROR_ARGUMENT = -4,  /* another argument is out of its range */
    KESTRIX_ERROR_MEMORY = -5     /* memory ran out: the solver can only be deleted */
};

#define KESTRIX_MAX_VARIABLE 1073741823 /* 2^30 - 1 */

/* The library's version, "MAJOR.MINOR.PATCH". */
KESTRIX_API_VISIBLE const char* kestrix_version(void);
/* A short English description of an error code (any int). */
KESTRIX_API_VISIBLE const char* kestrix_error_text(int code);

/* A new empty solver, or NULL when memory runs out.  The solver prints
 * nothing. */
KESTRIX_API_VISIBLE kestrix* kestrix_new(void);
/* Releases the solver and everything it holds; NULL is ignored.  Deleting a
 * handle twice is the caller's fault. */
KESTRIX_API_VISIBLE void kestrix_delete(kestrix* s);

/* Adds a literal to the clause being built; 0 ends the clause and adds it to
 * the formula (0 alone adds the empty clause, which makes the formula
 * unsatisfiable).  Answers KESTRIX_OK or an error: KESTRIX_ERROR_LITERAL for
 * INT_MIN or a variable beyond KESTRIX_MAX_VARIABLE. */
KESTRIX_API_VISIBLE int kestrix_add(kestrix* s, int lit);
/* Adds the clause lits[0..count-1] (no terminating 0) at once.  The clause
 * being built with kestrix_add, if any, must be finished first
 * (KESTRIX_ERROR_STATE); a 0 among the literals is KESTRIX_ERROR_LITERAL, a
 * NULL array with count > 0 (or a count beyond INT_MAX) is
 * KESTRIX_ERROR_ARGUMENT.  Nothing is added unless every literal is valid. */
KESTRIX_API_VISIBLE int kestrix_add_clause(kestrix* s, const int* lits, size_t count);
/* Assumes a literal for the next kestrix_solve only.  KESTRIX_ERROR_LITERAL
 * for 0, INT_MIN or a variable beyond KESTRIX_MAX_VARIABLE. */
KESTRIX_API_VISIBLE int kestrix_assume(kestrix* s, int lit);

/* Solves the formula under the assumptions given since the previous solve,
 * then forgets them.  Answers KESTRIX_SATISFIABLE, KESTRIX_UNSATISFIABLE,
 * KESTRIX_UNKNOWN or an error: KESTRIX_ERROR_STATE while a clause is
 * unfinished (it is kept; end it with 0 and solve again).  Once the formula
 * itself is unsatisfiable every later solve answers KESTRIX_UNSATISFIABLE. */
KESTRIX_API_VISIBLE int kestrix_solve(kestrix* s);

/* After KESTRIX_SATISFIABLE, and before the next add or assume: lit when lit
 * is true in the model, -lit when it is false (a variable the formula never
 * named is false).  Answers 0 when refused: a bad literal
 * (KESTRIX_ERROR_LITERAL) or no model (KESTRIX_ERROR_STATE), readable with
 * kestrix_last_error. */
KESTRIX_API_VISIBLE int kestrix_value(kestrix* s, int lit);
/* After KESTRIX_SATISFIABLE: writes the value of variables 1..count as
 * literals (values[i] is i+1 or -(i+1)).  KESTRIX_ERROR_STATE without a
 * model, KESTRIX_ERROR_ARGUMENT for a NULL array with count > 0. */
KESTRIX_API_VISIBLE int kestrix_model(kestrix* s, int* values, size_t count);
/* After KESTRIX_UNSATISFIABLE, and before the next add or assume: 1 when the
 * assumption lit was used to prove the unsatisfiability (the failed
 * assumptions together are unsatisfiable with the formula; none are when
 * the formula alone is), else 0; KESTRIX_ERROR_STATE after another answer. */
KESTRIX_API_VISIBLE int kestrix_failed(kestrix* s, int lit);

/* The error code of the most recent refused call on this solver (calls that
 * succeed leave it alone); KESTRIX_ERROR_HANDLE for NULL. */
KESTRIX_API_VISIBLE int kestrix_last_error(const kestrix* s);

/* The terminate callback: polled during every solve (after each conflict and
 * before each decision); when it answers nonzero the solve stops with
 * KESTRIX_UNKNOWN.  NULL removes it. */
KESTRIX_API_VISIBLE int kestrix_set_terminate(kestrix* s, void* data, int (*terminate)(void* data));
/* The learnt-clause callback: called for every learnt clause of at most
 * max_length literals (max_length >= 0, else KESTRIX_ERROR_ARGUMENT) with
 * the clause as a 0-terminated array, valid during the call only.  NULL
 * removes it. */
KESTRIX_API_VISIBLE int kestrix_set_learn(kestrix* s, void* data, int max_length,
                                          void (*learn)(void* data, int* clause));
/* Limits the next solve to this many conflicts, or decisions (>= 0, else
 * KESTRIX_ERROR_ARGUMENT; -1 removes the limit).  The limit then applies to
 * that one solve, which answers KESTRIX_UNKNOWN when it is reached. */
KESTRIX_API_VISIBLE int kestrix_limit_conflicts(kestrix* s, int64_t limit);
KESTRIX_API_VISIBLE int kestrix_limit_decisions(kestrix* s, int64_t limit);
/* Stops the running solve at its next poll (it answers KESTRIX_UNKNOWN), or
 * the next solve at once when none is running.  Safe from another thread and
 * from a signal handler. */
KESTRIX_API_VISIBLE int kestrix_interrupt(kestrix* s);

/* The largest variable named so far (0 for none), or an error.  This and
 * kestrix_statistic may also be called from the callbacks. */
KESTRIX_API_VISIBLE int kestrix_variables(kestrix* s);
/* Reads a counter by name into *value: "solves", "restarts",
 * "decisions", "random_decisions", "propagations", "conflicts",
 * "learnt_clauses" (clauses learnt), "reductions", "garbage_collections",
 * ..., and the formula's size now: "variables", "clauses",
 * "attached_learnts", "problem_literals", "learnt_literals" (literals of the
 * attached learnt clauses), "fixed_variables"; kestrix_statistic_name lists
 * them all.  KESTRIX_ERROR_ARGUMENT for an unknown name or a NULL pointer. */
KESTRIX_API_VISIBLE int kestrix_statistic(kestrix* s, const char* name, uint64_t* value);
/* The name of statistic i (0, 1, ...), NULL past the last. */
KESTRIX_API_VISIBLE const char* kestrix_statistic_name(int i);

#ifdef __cplusplus
}
#endif

#endif
