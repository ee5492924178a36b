// A move-to-front queue of the variables for focused mode.
//
// Focused mode restarts often and wants its decisions to follow the latest
// conflicts closely: a variable that took part in the last conflict should
// be decided before any that did not.  The queue keeps every variable in a
// doubly linked list; after each conflict the variables met in its analysis
// move to the front, those bumped together keeping the order they had
// among themselves.  Decisions take the unassigned decision variable
// nearest the front.
//
// Each move gives the variable the next stamp, so stamps grow from the back
// of the queue to its front and compare positions in constant time.  A
// search cursor marks a variable with no unassigned decision variable in
// front of it: a decision walks back from the cursor, an unassignment
// whose stamp is above the cursor's moves the cursor to it, so that most
// decisions walk over only the few variables assigned since the last
// backjump.
//
// The queue is kept (and bumped) in both modes while the technique is on,
// so that it is warm whenever focused mode begins; while it decides, both
// heaps stay empty (solver/vsids.cpp, select_heuristic).
#include <algorithm>

#include "solver/solver.h"

namespace Kestrix {

// A new variable joins at the front.
void Solver::queue_append(Var v) {
    queue_prev.push(queue_last);
    queue_next.push(no_var);
    queue_stamp.push(++queue_stamps);
    if (queue_last == no_var)
        queue_first = v;
    else
        queue_next[queue_last] = v;
    queue_last = v;
    if (queue_search == no_var) queue_search = v;
}

void Solver::queue_to_front(Var v) {
    if (queue_last == v) {
        queue_stamp[v] = ++queue_stamps;
        return;
    }
    // The cursor may stand on v: every variable in front of v is assigned
    // (or no decision variable), so the next one up may take its place.
    if (queue_search == v) queue_search = queue_next[v];
    Var prev = queue_prev[v], next = queue_next[v];
    if (prev == no_var)
        queue_first = next;
    else
        queue_next[prev] = next;
    queue_prev[next] = prev;  // next exists: v is not the last
    queue_prev[v] = queue_last;
    queue_next[v] = no_var;
    queue_next[queue_last] = v;
    queue_last = v;
    queue_stamp[v] = ++queue_stamps;
    if (var_value(v) == value_undef && decision_var[v]) queue_search = v;
}

// After the analysis of a conflict: its variables to the front, in the
// order of their stamps, so that they keep their relative order.
void Solver::bumpQueue() {
    if (queue_bumped.size() == 0) return;
    std::sort(&queue_bumped[0], &queue_bumped[0] + queue_bumped.size(),
              [this](Var a, Var b) { return queue_stamp[a] < queue_stamp[b]; });
    for (int i = 0; i < queue_bumped.size(); i++) queue_to_front(queue_bumped[i]);
    queue_bumped.clear();
}

// The unassigned decision variable nearest the front, left under the
// cursor; no_var when there is none.
Var Solver::next_queued_var() {
    Var v = queue_search;
    while (v != no_var && (var_value(v) != value_undef || !decision_var[v])) v = queue_prev[v];
    if (v != no_var) queue_search = v;
    return v;
}

Lit Solver::pickQueuedLit() {
    Var next = next_queued_var();
    return next == no_var ? no_lit : make_lit(next, decision_sign(next));
}

// The queue's links and stamps, and the cursor's promise; empty when they
// hold (see inconsistency).
std::string Solver::queue_inconsistency() const {
    const int n = num_vars();
    if (queue_prev.size() != n || queue_next.size() != n || queue_stamp.size() != n)
        return "a queue array does not have one entry per variable";
    int count = 0;
    bool beyond_search = false;
    for (Var v = queue_first, prev = no_var; v != no_var; prev = v, v = queue_next[v]) {
        if (v < 0 || v >= n || ++count > n) return "the queue's links do not form one list";
        if (queue_prev[v] != prev) return "the queue's back link of variable " + std::to_string(v + 1) + " is wrong";
        if (prev != no_var && queue_stamp[prev] >= queue_stamp[v]) return "the queue's stamps do not grow to the front";
        if (queue_active && beyond_search && decision_var[v] && assigns[v] == value_undef)
            return "unassigned decision variable " + std::to_string(v + 1) + " in front of the queue's cursor";
        if (v == queue_search) beyond_search = true;
        if (queue_next[v] == no_var && queue_last != v) return "the queue's front is not its last variable";
    }
    if (count != n) return "the queue does not hold every variable";
    if (n > 0 && !beyond_search) return "the queue's cursor is not in the queue";
    return "";
}

}  // namespace Kestrix
