// The lookahead that splits a formula into cubes, on process 0.
//
// At every node of the split the candidates (the free variables that occur
// in the most clauses) are each propagated both ways; a literal whose
// propagation fails is forced the other way at that node, a variable that
// fails both ways refutes the node, and among the rest the variable with
// the largest product of the two sides' implied assignments (the sum
// breaking ties) becomes the split: the usual lookahead measure, which
// prefers variables that shrink the formula a lot on both sides.  A node
// whose propagation fails is dropped: its cube is refuted by the lookahead
// alone.
#ifndef KESTRIX_MPI_LOOKAHEAD_H
#define KESTRIX_MPI_LOOKAHEAD_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "base/types.h"
#include "cli/reading.h"

namespace Kestrix {

class Solver;

class Lookahead {
public:
    // Loads the formula into a solver of its own and simplifies it.
    explicit Lookahead(const Formula& formula);
    ~Lookahead();

    // False when the formula is unsatisfiable at the top level.
    bool ok() const;

    // Splits `cube` by up to `depth` further levels and appends the leaves
    // (each extended by the literals the lookahead forced) to `out`.  Nodes
    // that propagation refutes are dropped and counted; the split stops
    // deepening once `stop` says so.  A cube that propagation alone
    // refutes leaves nothing.
    void split(const std::vector<Lit>& cube, int depth, std::vector<std::vector<Lit>>& out, bool (*stop)(),
               double deadline);

    uint64_t refuted() const { return refuted_; }
    uint64_t nodes() const { return nodes_; }

private:
    bool push(Lit p);  // a new level with p; false on a conflict (the level stays)
    // The split variable's literal at the current node, after forcing what
    // fails; no_lit when every candidate is assigned.  `refuted` when the
    // node fails.
    Lit choose(std::vector<Lit>& cube, bool& refuted);
    void walk(std::vector<Lit>& cube, int depth, std::vector<std::vector<Lit>>& out);
    bool cut() const;

    std::unique_ptr<Solver> s_;
    std::vector<Var> by_occurrences_;
    uint64_t refuted_ = 0, nodes_ = 0;
    bool (*stop_)() = nullptr;
    double deadline_ = 0;
};

}  // namespace Kestrix

#endif
