// Lookahead splitting by the product of the implied assignments of both
// sides (see lookahead.h).
#include "mpi/lookahead.h"

#include <algorithm>

#include "cli/solve.h"
#include "solver/solver.h"
#include "system/clock.h"

namespace Kestrix {

namespace {
// The free variables that are propagated both ways at every node.
const int candidates = 48;
}  // namespace

Lookahead::Lookahead(const Formula& formula) : s_(new Solver) {
    s_->verbosity = 0;
    load_solver(*s_, formula);
    s_->simplify();
    // Occurrences are counted in the formula as read, not in the simplified solver. Variables that
    // occur in no clause are left out and so are never split on.
    std::vector<uint32_t> count(s_->num_vars(), 0);
    formula.clauses.forEachClause([&](const int* lits, int size) {
        for (int i = 0; i < size; i++) count[abs(lits[i]) - 1]++;
    });
    for (Var v = 0; v < s_->num_vars(); v++)
        if (count[v] > 0) by_occurrences_.push_back(v);
    // The stable sort keeps equal counts in variable order, so the candidate order is
    // reproducible.
    std::stable_sort(by_occurrences_.begin(), by_occurrences_.end(),
                     [&](Var a, Var b) { return count[a] > count[b]; });
}

Lookahead::~Lookahead() {}

bool Lookahead::ok() const { return s_->ok; }

bool Lookahead::cut() const { return (stop_ != nullptr && stop_()) || wall_seconds() > deadline_; }

bool Lookahead::push(Lit p) {
    Solver& s = *s_;
    // The level is opened even when p is already assigned, so callers can undo each push alike
    // with cancelUntil, whatever it returned.
    s.level_begin.push(s.trail.size());
    if (s.decision_level() >= s.level_stamp.size()) s.level_stamp.grow_to(s.decision_level() + 1, 0);
    if (s.lit_value(p) == value_true) return true;
    if (s.lit_value(p) == value_false) return false;
    s.uncheckedEnqueue(p);
    return s.propagate() == no_clause;
}

Lit Lookahead::choose(std::vector<Lit>& cube, bool& refuted) {
    Solver& s = *s_;
    refuted = false;
    // Each further round follows a forced literal that assigned a free variable, so the loop ends.
    // Forced literals stay in the cube with levels of their own, which walk removes.
    for (;;) {
        Lit best = no_lit;
        uint64_t best_score = 0;
        bool forced = false;
        int tried = 0;
        for (size_t i = 0; i < by_occurrences_.size() && tried < candidates; i++) {
            Var v = by_occurrences_[i];
            if (s.var_value(v) != value_undef) continue;
            tried++;
            const int level = s.decision_level(), before = s.trail.size();
            uint64_t side[2];
            bool fails[2];
            for (int sign = 0; sign < 2; sign++) {
                fails[sign] = !push(make_lit(v, sign == 1));
                // Counts the variable itself as well as what it implies. After a conflict the
                // number is partial, but then the score is never computed.
                side[sign] = (uint64_t)(s.trail.size() - before);
                s.cancelUntil(level);
            }
            if (fails[0] && fails[1]) {
                refuted = true;
                return no_lit;
            }
            if (fails[0] || fails[1]) {
                // The side that fails is implied false here: the cube takes
                // the other, and the candidates are weighed again.
                Lit p = make_lit(v, fails[0]);
                cube.push_back(p);
                if (!push(p)) {
                    refuted = true;
                    return no_lit;
                }
                forced = true;
                break;
            }
            // Sides of 30 and 30 give 921660 and beat 2 and 400 with 819602, although the latter's
            // sum is larger. The product decides as long as the sums differ by less than 1024.
            uint64_t score = 1024 * side[0] * side[1] + side[0] + side[1];
            if (best == no_lit || score > best_score) {
                // Takes the sign with more implied assignments, which walk then explores first. On
                // equal scores the earlier candidate, with at least as many occurrences, stays.
                best = make_lit(v, side[1] > side[0]);
                best_score = score;
            }
        }
        if (!forced) return best;
    }
}

// Depth counts splits only, not forced literals. Once cut() holds, open nodes are still written
// out as leaves, so no part of the search space is lost. Cube and solver levels are restored on
// return.
void Lookahead::walk(std::vector<Lit>& cube, int depth, std::vector<std::vector<Lit>>& out) {
    nodes_++;
    const size_t own = cube.size();
    const int level = s_->decision_level();
    bool refuted = false;
    Lit p = depth > 0 && !cut() ? choose(cube, refuted) : no_lit;
    // Tested first because choose returns no_lit both for a refuted node and for one with no free
    // candidate; only the latter is a leaf.
    if (refuted) {
        refuted_++;
    } else if (p == no_lit) {
        out.push_back(cube);
    } else {
        for (Lit q : {p, negate(p)}) {
            const int here = s_->decision_level();
            cube.push_back(q);
            if (push(q))
                walk(cube, depth - 1, out);
            else
                refuted_++;
            cube.pop_back();
            s_->cancelUntil(here);
        }
    }
    s_->cancelUntil(level);
    cube.resize(own);
}

void Lookahead::split(const std::vector<Lit>& cube, int depth, std::vector<std::vector<Lit>>& out, bool (*stop)(),
                      double deadline) {
    stop_ = stop;
    deadline_ = deadline;
    Solver& s = *s_;
    // Starts from the top level, since push stacks levels on whatever is there. The given cube is
    // replayed literal by literal, then walk adds at most 2^depth leaves, 8 for a depth of 3.
    s.cancelUntil(0);
    if (!s.ok) return;
    std::vector<Lit> node;
    for (Lit p : cube) {
        node.push_back(p);
        if (!push(p)) {
            refuted_++;
            s.cancelUntil(0);
            return;
        }
    }
    walk(node, depth, out);
    s.cancelUntil(0);
}

}  // namespace Kestrix
