// The engine's operations for its layers (the contract is in solver/hooks.h):
// the few changes a layer may make, each keeping the engine's invariants
// itself, so that no layer has to know them.
#include "proof/proof.h"
#include "solver/solver.h"

namespace Kestrix {

void Solver::setDecision(Var v, bool decision) {
    if (decision && !decision_var[v])
        decision_var_count++;
    else if (!decision && decision_var[v])
        decision_var_count--;
    decision_var[v] = (char)decision;
    add_to_decision_order(v);
}

void Solver::savedPhases(vec<char>& values) const {
    values.clear();
    values.grow_to(num_vars());
    for (Var v = 0; v < num_vars(); v++) values[v] = (char)savedPhase(v);
}

void Solver::setSavedPhases(const vec<char>& values) {
    assert(values.size() >= num_vars());
    for (Var v = 0; v < num_vars(); v++) setSavedPhase(v, values[v] != 0);
    // Targets would override the new phases for the rest of stable search.
    if (tech.rephase_target) clear_target_phases();
}

// DRAT: the unit is added and the reason given up, so that removing the
// reason writes no second unit.  LRAT: each unit gets its id, derived from
// its reason where it has none yet.
void Solver::writeLevelZeroUnits() {
    assert(decision_level() == 0);
    if (proof == nullptr) return;
    for (int i = 0; i < num_assigns(); i++) {
        Lit p = trail[i];
        if (proof->lrat()) {
            proof_unit_id(lit_var(p));
        } else if (reason(lit_var(p)) != no_clause) {
            proof->add(&p, 1, nullptr, 0);
            vardata[lit_var(p)].reason = no_clause;
        }
    }
}

// The first reason stands: a later request (another worker's, a signal's)
// does not overwrite why the solve is stopping.
void Solver::requestStop(StopReason reason) {
    uint8_t none = (uint8_t)StopReason::none;
    stop_reason_.compare_exchange_strong(none, (uint8_t)reason, std::memory_order_relaxed);
    stop_requested_ = true;
}

void Solver::attachLayer(LayerSlot slot, ScheduledLayer* layer) {
    assert(layers_[(int)slot] == nullptr && layer != nullptr);
    layers_[(int)slot] = layer;
}

void Solver::detachLayer(LayerSlot slot) { layers_[(int)slot] = nullptr; }

}  // namespace Kestrix
