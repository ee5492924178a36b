/* The C interface of Kestrix: one opaque solver handle driven incrementally.
 *
 * Behind every handle is the whole solver: simplification before and
 * between calls, inprocessing, local search and rephasing, and threads when
 * asked for (the profile "default"); kestrix_set_profile(s, "plain") leaves
 * the specified engine alone.  Simplification never changes an answer: a
 * variable that is assumed, or frozen with kestrix_freeze, is never removed,
 * and a clause or assumption that names a removed variable brings it (and
 * its clauses) back first.  Learnt clauses, saved phases and the
 * simplifications carry over from one solve to the next.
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
/* Limits the next solve to this many conflicts, decisions or propagations
 * (>= 0, else KESTRIX_ERROR_ARGUMENT; -1 removes the limit).  The limit then
 * applies to that one solve, which answers KESTRIX_UNKNOWN when it is
 * reached. */
KESTRIX_API_VISIBLE int kestrix_limit_conflicts(kestrix* s, int64_t limit);
KESTRIX_API_VISIBLE int kestrix_limit_decisions(kestrix* s, int64_t limit);
KESTRIX_API_VISIBLE int kestrix_limit_propagations(kestrix* s, int64_t limit);
/* Limits the next solve to about this many wall-clock seconds (0 removes
 * the limit; negative, NaN or above 1e9 is KESTRIX_ERROR_ARGUMENT). */
KESTRIX_API_VISIBLE int kestrix_limit_time(kestrix* s, double seconds);
/* Stops the running solve at its next poll (it answers KESTRIX_UNKNOWN), or
 * the next solve at once when none is running.  Safe from another thread and
 * from a signal handler. */
KESTRIX_API_VISIBLE int kestrix_interrupt(kestrix* s);

/* Chooses the settings of a profile: "default" (every layer) or "plain"
 * (the specified engine alone, as Kestrix::Solver searches); another name is
 * KESTRIX_ERROR_ARGUMENT.  Allowed between solves; it resets every setting
 * to the profile's. */
KESTRIX_API_VISIBLE int kestrix_set_profile(kestrix* s, const char* name);
/* Sets a setting by name (kestrix_option_name lists them): "simplify",
 * "inprocess", "walk" (0 or 1), "threads" (workers racing in each solve, 0:
 * one per core; each solve's workers start from the handle's formula and
 * learnt clauses, and only the handle's own engine keeps what it learnt),
 * "seed", and the engine's parameters ("rnd-freq", "luby", "rfirst", ...).
 * KESTRIX_ERROR_ARGUMENT for an unknown name or a value out of range. */
KESTRIX_API_VISIBLE int kestrix_set_option(kestrix* s, const char* name, double value);
KESTRIX_API_VISIBLE int kestrix_get_option(kestrix* s, const char* name, double* value);
/* The name of setting i (0, 1, ...), NULL past the last. */
KESTRIX_API_VISIBLE const char* kestrix_option_name(int i);

/* Freezes the variable of lit: simplification never removes it, so clauses
 * and assumptions that name it later cost nothing to take back.  Freezes
 * count; kestrix_melt undoes one (KESTRIX_ERROR_STATE when the variable is
 * not frozen); kestrix_frozen answers 1 or 0.  Freezing is never needed for
 * correctness, only for speed. */
KESTRIX_API_VISIBLE int kestrix_freeze(kestrix* s, int lit);
KESTRIX_API_VISIBLE int kestrix_melt(kestrix* s, int lit);
KESTRIX_API_VISIBLE int kestrix_frozen(kestrix* s, int lit);
/* A phase hint: the search tries lit first for its variable (until it saves
 * a phase of its own). */
KESTRIX_API_VISIBLE int kestrix_phase(kestrix* s, int lit);

/* Unit propagation of the formula under the assumptions given since the
 * previous solve (which it then forgets): 1 when no conflict arises, 0 on a
 * conflict.  kestrix_implied then copies up to capacity of the literals
 * assigned (the assumptions first, then what they imply, in order) and
 * answers how many there are. */
KESTRIX_API_VISIBLE int kestrix_propagate(kestrix* s);
KESTRIX_API_VISIBLE int kestrix_implied(kestrix* s, int* lits, size_t capacity);

/* Writes a DRAT proof of the whole sequence of solves to the file at path
 * (binary DRAT when binary is nonzero, else text); before the first
 * literal (KESTRIX_ERROR_STATE), KESTRIX_ERROR_ARGUMENT when the file cannot
 * be opened.  Every line is implied by the clauses added before it, so the
 * file as it stands after a solve answers KESTRIX_UNSATISFIABLE without
 * assumptions, checked against the clauses added until then, certifies that
 * answer; an answer under assumptions writes the clause of the negated
 * failed assumptions, implied by unit propagation.  The proof is flushed
 * after every solve. */
KESTRIX_API_VISIBLE int kestrix_trace_proof(kestrix* s, const char* path, int binary);

/* The largest variable named so far (0 for none), or an error.  This and
 * kestrix_statistic may also be called from the callbacks. */
KESTRIX_API_VISIBLE int kestrix_variables(kestrix* s);
/* Reads a counter by name into *value: the engine's ("solves", "restarts",
 * "decisions", "random_decisions", "propagations", "conflicts",
 * "learnt_clauses" (clauses learnt), "reductions", "garbage_collections",
 * ...), the formula's size now ("variables", "clauses", "attached_learnts",
 * "problem_literals", "learnt_literals" (literals of the attached learnt
 * clauses), "fixed_variables"), and the layers' ("calls",
 * "simplify_rounds", "restored_variables", "inprocess_rounds",
 * "walk_rounds", ...); kestrix_statistic_name lists them all.
 * KESTRIX_ERROR_ARGUMENT for an unknown name or a NULL pointer. */
KESTRIX_API_VISIBLE int kestrix_statistic(kestrix* s, const char* name, uint64_t* value);
/* The name of statistic i (0, 1, ...), NULL past the last. */
KESTRIX_API_VISIBLE const char* kestrix_statistic_name(int i);

#ifdef __cplusplus
}
#endif

#endif
