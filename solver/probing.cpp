// Failed-literal probing inside the search.
//
// A literal p whose propagation at level 1 ends in a conflict is false in
// every model: not-p is a unit.  Units fixed by the search make more
// literals fail, so probing pays again later; a round runs at a restart
// every probe_interval conflicts, on the roots of the binary implication
// graph (literals that binary clauses, irredundant or learnt, make imply
// others while none implies them; where there are no roots, every literal
// with an implication), most implications first.  A literal is probed again
// only after new level-0 units.  The round may spend probe_effort times the
// search's ticks since the previous round.
//
// The unit is derived as a learnt clause is: the proof adds it with the
// chain of the trail that refuted p.  Phases and branching scores stay as
// they were, as in vivification.
#include "base/sort.h"
#include "proof/proof.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {
struct Probe {
    Lit lit;
    int implications;
};
struct MoreImplications {
    bool operator()(const Probe& a, const Probe& b) const {
        return a.implications != b.implications ? a.implications > b.implications : a.lit < b.lit;
    }
};
}  // namespace

void Solver::probeRound() {
    assert(decision_level() == 0);
    next_probe = conflicts + (uint64_t)tech.probe_interval;
    const uint64_t budget = (uint64_t)(tech.probe_effort * (double)(watch_visits - probe_ticks_mark));
    probe_rounds++;

    // Implications per literal: a binary clause (a or b) makes not-a imply b.
    vec<int> out, in;
    out.grow_to(2 * num_vars(), 0);
    in.grow_to(2 * num_vars(), 0);
    auto count = [&](const vec<ClauseRef>& list) {
        for (int i = 0; i < list.size(); i++) {
            const Clause& c = arena[list[i]];
            if (c.size() != 2 || lit_value(c[0]) != value_undef || lit_value(c[1]) != value_undef) continue;
            out[lit_index(negate(c[0]))]++;
            out[lit_index(negate(c[1]))]++;
            in[lit_index(c[0])]++;
            in[lit_index(c[1])]++;
        }
    };
    count(clauses);
    count(learnts);
    probe_stamps.grow_to(2 * num_vars(), -1);
    vec<Probe> roots, all;
    for (int x = 0; x < 2 * num_vars(); x++) {
        Lit p = lit_from_code(x);
        if (out[x] == 0 || !isDecision(lit_var(p)) || probe_stamps[x] == num_assigns()) continue;
        all.push(Probe{p, out[x]});
        if (in[x] == 0) roots.push(all.last());
    }
    vec<Probe>& probes = roots.size() > 0 ? roots : all;
    sort(probes, MoreImplications());

    int saved_phase_saving = phase_saving;
    phase_saving = 0;
    const uint64_t start = watch_visits;
    vec<Lit> unit;
    for (int i = 0; i < probes.size() && ok && !stop_requested_ && watch_visits - start < budget; i++) {
        Lit p = probes[i].lit;
        if (lit_value(p) != value_undef) continue;
        probe_stamps[lit_index(p)] = num_assigns();
        new_decision_level();
        uncheckedEnqueue(p);
        ClauseRef confl = propagate();
        if (confl == no_clause) {
            cancelUntil(0);
            continue;
        }
        unit.clear();
        unit.push(negate(p));
        if (proof != nullptr) proof_learnt(confl, unit);
        cancelUntil(0);
        probe_failed++;
        uncheckedEnqueue(negate(p));
        confl = propagate();
        if (confl != no_clause) {
            if (proof != nullptr) proof_empty(confl);
            ok = false;
        }
    }
    phase_saving = saved_phase_saving;
    probe_ticks_mark = watch_visits;
}

}  // namespace Kestrix
