// The search techniques beyond the plain engine, and their settings.
//
// A default Techniques switches every technique off: the engine then takes
// exactly the steps of its plain search (Luby restarts, learnt clauses
// halved by LBD, saved phases).  profile() is the set the command, the C
// interface and Python use by default, the techniques measured to solve
// application formulas faster; each technique stays one setting away.
#ifndef KESTRIX_SOLVER_TECHNIQUES_H
#define KESTRIX_SOLVER_TECHNIQUES_H

#include "base/visibility.h"

namespace KESTRIX_API Kestrix {

struct Techniques {
    // Tiered learnt-clause reduction (solver/tiers.cpp) instead of halving.
    bool tiers = false;
    int tier1_lbd = 2;           // kept for good up to this LBD
    int tier2_lbd = 6;           // kept while used, up to this LBD
    int reduce_interval = 300;   // conflicts between reductions, times sqrt of their number
    double reduce_fraction = 0.75;  // share of the unused clauses beyond the kept tier removed

    // Focused and stable modes (solver/modes.cpp) instead of Luby restarts.
    bool modes = false;
    int mode_first = 1000;          // conflicts of the first focused phase
    double restart_margin = 1.1;    // focused: fast LBD average over the slow one that restarts
    int stable_restart_base = 1024; // stable: conflicts per Luby unit between restarts
    bool target_phases = false;     // stable: decide the phases of the longest conflict-free trail

    // Vivification of learnt clauses (solver/vivification.cpp).
    bool vivify = false;
    double vivify_effort = 0.1;  // propagation ticks per tick of search
    int vivify_interval = 2000;  // conflicts between rounds

    // Shrinking of learnt clauses (solver/shrinking.cpp): the literals of a
    // lower level replaced by the one literal of that level implying them.
    bool shrink = false;

    // Trail reuse at restarts (solver/reuse.cpp): the decisions that would
    // be taken again are kept.
    bool reuse_trail = false;

    static Techniques profile() {
        Techniques t;
        t.tiers = true;
        t.modes = true;
        t.target_phases = true;
        // Vivification measured about even on application formulas and a
        // tenth slower on random ones: available, not chosen.
        return t;
    }
};

}  // namespace Kestrix

#endif
