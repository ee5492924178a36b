// Every process of the job gets the same formula.
//
// By default process 0 reads the input (a file or its standard input) and
// sends the clauses to the others in chunks of a few megabytes, so that no
// shared file system is needed and no process holds more than its copy and
// one chunk.  With --shared-input every process reads the path itself.
// Either way every process then compares the count of variables, clauses
// and literals and a checksum of the clauses with all the others: a job
// whose processes hold different formulas fails before any search.
#ifndef KESTRIX_MPI_FORMULA_H
#define KESTRIX_MPI_FORMULA_H

#include "cli/reading.h"
#include "cli/settings.h"
#include "mpi/job.h"

namespace Kestrix {

// Thrown on the processes other than 0 when the job cannot go on for a
// reason that process 0 reports; they end with status 1 and say nothing.
struct JobAbandoned {};

// Fills `formula` on every process.  Failures of process 0's read pass on
// from there (a DimacsError, running out of memory); any other process's
// failure is a CommandError on process 0 and JobAbandoned elsewhere.
void distribute_formula(Job& job, const Settings& settings, bool each_reads, Formula& formula);

}  // namespace Kestrix

#endif
