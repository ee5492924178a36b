// Assignment and two-watched-literal unit propagation.
//
// uncheckedEnqueue is the one place where a literal becomes true.  Because the
// branching score is learnt over the time a variable spends assigned, it also
// stamps the moment of assignment and settles the idle decay of the score.
//
// propagate walks the trail; for each newly true literal p it visits the
// clauses watching its complement.  The blocker literal settles satisfied
// clauses without touching the arena; otherwise the clause's false watch is
// moved to position 1 and a replacement watch is sought from position 2 on.
// The watch list is compacted in place while it is walked.
#include <math.h>

#include "solver/conversions.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {
const double anti_exploration_factor = 0.95;


// pow(0.95, e) for the small exponents that nearly every decay needs,
// computed once with pow itself so that each value is bit-identical to it.
struct DecayPowers {
    static const int size = 4096;
    double power[size];
    DecayPowers() {
        for (int e = 0; e < size; e++) power[e] = pow(anti_exploration_factor, e);
    }
};

inline double decay_factor(int e) {
    static const DecayPowers table;
    return (unsigned)e < (unsigned)DecayPowers::size ? table.power[e] : pow(anti_exploration_factor, e);
}
}  // namespace

void Solver::apply_anti_exploration(Var v) {
    if (conflicts == unassigned_at[v]) return;
    // The idle time as a signed 32-bit exponent: a gap of 2^31 conflicts or
    // more wraps, as two's-complement truncation.
    int e = low32(conflicts - unassigned_at[v]);
    activity[v] *= decay_factor(e);
    if (order_heap.contains(v)) order_heap.move_down(v);
}

void Solver::uncheckedEnqueue(Lit p, ClauseRef from) {
    Var v = lit_var(p);
    assert(var_value(v) == value_undef);
    assigned_at[v] = conflicts;
    apply_anti_exploration(v);
    participated[v] = 0;
    almost_participated[v] = 0;
    assigns[v] = lbool((uint8_t)lit_is_negated(p));
    vardata[v] = VarData{from, decision_level()};
    trail.push_(p);
}

ClauseRef Solver::propagate() {
    ClauseRef confl = no_clause;
    int64_t num_props = 0;
    uint64_t num_visits = 0;
    watches.clean_dirty();

    // Neither the assignment array nor the arena moves during propagation;
    // reading them through locals spares a reload after every store.
    const lbool* values = assigns.data();
    uint32_t* memory = arena.memory;
    auto value = [values](Lit l) { return values[lit_var(l)] ^ lit_is_negated(l); };

    while (prop_head < trail.size()) {
        Lit p = trail[prop_head++];
        vec<Watcher>& ws = watches[p];
        Lit false_lit = negate(p);
        num_props++;
        num_visits += (uint64_t)ws.size();

        Watcher* i = ws.data();
        Watcher* j = i;
        Watcher* end = i + ws.size();
        while (i != end) {
            Lit blocker = i->blocker;
            if (value(blocker) == value_true) {
                *j++ = *i++;
                continue;
            }

            ClauseRef cr = i->clause;
            Clause& c = *reinterpret_cast<Clause*>(memory + cr);
            Lit* lits = c.lits();
            if (lits[0] == false_lit) {
                lits[0] = lits[1];
                lits[1] = false_lit;
            }
            assert(lits[1] == false_lit);
            i++;

            Lit first = lits[0];
            Watcher w(cr, first);
            if (first != blocker && value(first) == value_true) {
                *j++ = w;
                continue;
            }

            // Look for a new literal to watch.  The list it joins is never
            // ws itself: the new watch is not false, so it is not false_lit.
            int size = c.size();
            bool moved = false;
            for (int k = 2; k < size; k++)
                if (value(lits[k]) != value_false) {
                    lits[1] = lits[k];
                    lits[k] = false_lit;
                    watches[negate(lits[1])].push(w);
                    moved = true;
                    break;
                }
            if (moved) continue;

            // No replacement: the clause is unit or in conflict.
            *j++ = w;
            if (value(first) == value_false) {
                confl = cr;
                prop_head = trail.size();
                while (i < end) *j++ = *i++;
            } else {
                uncheckedEnqueue(first, cr);
            }
        }
        ws.shrink_by((int)(i - j));
    }
    propagations += num_props;
    watch_visits += num_visits;
    simplify_props -= num_props;
    return confl;
}

}  // namespace Kestrix
