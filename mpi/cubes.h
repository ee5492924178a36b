// Cube and conquer across the job: the workers that solve cubes, and the
// server on process 0 that hands them out.
//
// Every process runs T worker threads, each with a solver of its own that
// keeps the whole formula and solves one cube after the other with the
// cube's literals as assumptions, so that what it learnt (implied by the
// formula, whatever the cube) stays from cube to cube.  The workers of a
// process share learnt units and short clauses of low LBD through an
// exchange like the portfolio's, and the process's link carries them to
// the other processes.  A worker that exceeds the cube's conflict budget
// gives the cube back; the server splits it once more by lookahead and
// queues the halves in front, so the tree deepens only where the formula
// is hard.  A refuted cube comes back with the final conflict: the subset
// of its literals that sufficed, whose negation, a clause implied by the
// formula, refutes every queued cube that contains that subset (dropped
// unsolved) and is shared.  A satisfiable cube is a model of the formula;
// when every cube is refuted the formula is unsatisfiable.
#ifndef KESTRIX_MPI_CUBES_H
#define KESTRIX_MPI_CUBES_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/types.h"
#include "base/vec.h"
#include "cli/reading.h"
#include "cli/settings.h"
#include "portfolio/exchange.h"

namespace Kestrix {

class Solver;

struct Cube {
    int id = -1;
    bool final = false;  // no budget: too long to split further
    std::vector<Lit> lits;
};

struct CubeResult {
    enum Kind { refuted = 0, hard = 1, satisfiable = 2, unsatisfiable = 3, failed = 4 } kind = refuted;
    int id = -1;
    std::vector<Lit> clause;  // refuted: the negated final conflict
    std::vector<lbool> model; // satisfiable: by DIMACS variable
    std::exception_ptr failure;
};

// The worker threads of one process.
class CubeWorkers {
public:
    // first_row: configuration row of the first worker (its rank × T).
    CubeWorkers(const Settings& settings, const Formula& formula, int workers, int first_row, int budget);
    ~CubeWorkers();

    // Communication thread: hand a cube to the workers, take the results.
    void give(Cube cube);
    void take(std::vector<CubeResult>& out);
    // Cubes this process could start now beyond those it holds.
    int idle() const;
    // Stops every worker and joins them.
    void stop();

    ClauseExchange& exchange() { return *exchange_; }
    int linkRing() const { return workers_; }
    uint64_t conflicts() const;
    double busySeconds() const;

private:
    struct Worker;
    void run(int w);
    CubeResult solve(Worker& k, const Cube& cube);

    const Settings& settings_;
    const Formula& formula_;
    const int workers_;
    const int first_row_;
    const int budget_;
    std::unique_ptr<ClauseExchange> exchange_;
    std::vector<std::unique_ptr<Worker>> pool_;
    std::vector<std::thread> threads_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Cube> todo_;
    std::vector<CubeResult> results_;
    int busy_ = 0;
    bool stopping_ = false;
};

}  // namespace Kestrix

#endif
