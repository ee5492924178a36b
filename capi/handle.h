// The object behind a kestrix handle: one Solver with the incremental
// protocol around it.
//
// The C interface speaks DIMACS literals and a small state machine (input,
// then one answer that the next add or assume discards); the engine speaks
// 0-based literal codes and knows nothing of the protocol.  This object keeps
// the clause being built, the assumptions of the next solve, the last answer
// with its failed assumptions, the callbacks and the per-solve limits, and
// reaches the search through the engine's hooks: a learnt clause is passed
// on to the learn callback, and the terminate poll answers the interrupt
// flag and the terminate callback.
#ifndef KESTRIX_CAPI_HANDLE_H
#define KESTRIX_CAPI_HANDLE_H

#include <atomic>
#include <vector>

#include "capi/kestrix/kestrix.h"
#include "solver/solver.h"

namespace Kestrix {

class CallbackHooks : public SearchHooks {
public:
    std::atomic<bool> interrupt{false};
    void* terminate_data = nullptr;
    int (*terminate_callback)(void*) = nullptr;
    void* learn_data = nullptr;
    void (*learn_callback)(void*, int*) = nullptr;
    int learn_max_length = 0;

    void learnt(const vec<Lit>& clause, int lbd) override;
    bool terminate() override;

private:
    std::vector<int> exported;  // the clause handed to the learn callback
};

}  // namespace Kestrix

struct kestrix {
    enum State { input, satisfiable, unsatisfiable, unknown };

    Kestrix::Solver solver;
    Kestrix::CallbackHooks hooks;
    Kestrix::vec<Kestrix::Lit> clause;       // the clause being built
    Kestrix::vec<Kestrix::Lit> assumptions;  // for the next solve
    std::vector<char> failed;                // by literal code, after unsatisfiable
    State state = input;
    bool solving = false;
    bool broken = false;  // memory ran out
    int last_error = KESTRIX_OK;
    int64_t conflict_limit = -1;
    int64_t decision_limit = -1;
};

#endif
