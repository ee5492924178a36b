// The object behind a kestrix handle: one Pipeline with the incremental
// protocol around it.
//
// The C interface speaks DIMACS literals and a small state machine (input,
// then one answer that the next add or assume discards); the engine speaks
// 0-based literal codes and knows nothing of the protocol.  This object keeps
// the clause being built, the assumptions of the next solve, the last answer
// with its failed assumptions, the callbacks and the per-solve limits, and
// reaches the search through the pipeline's hooks: a learnt clause is
// passed on to the learn callback, and the terminate poll asks the terminate
// callback.
#ifndef KESTRIX_CAPI_HANDLE_H
#define KESTRIX_CAPI_HANDLE_H

#include <stdio.h>

#include <vector>

#include <memory>

#include "capi/kestrix/kestrix.h"
#include "pipeline/pipeline.h"
#include "proof/proof.h"

namespace Kestrix {

class CallbackHooks : public SearchHooks {
public:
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

    Kestrix::Pipeline pipeline;
    Kestrix::Solver& solver = pipeline.solver();
    Kestrix::CallbackHooks hooks;
    FILE* proof_file = nullptr;  // owned
    std::unique_ptr<Kestrix::Proof> proof;
    Kestrix::vec<Kestrix::Lit> implied;  // after kestrix_propagate
    Kestrix::vec<Kestrix::Lit> clause;       // the clause being built
    Kestrix::vec<Kestrix::Lit> assumptions;  // for the next solve
    std::vector<char> failed;                // by literal code, after unsatisfiable
    State state = input;
    bool solving = false;
    bool broken = false;  // memory ran out
    int last_error = KESTRIX_OK;

    ~kestrix();
};

#endif
