// Settings of the engine's search techniques for the truth and proof suites:
// each technique alone and all together, on intervals so short that they act
// many times even on the small formulas of those suites.
#ifndef KESTRIX_TESTS_SUPPORT_TECHNIQUES_H
#define KESTRIX_TESTS_SUPPORT_TECHNIQUES_H

#include <functional>
#include <utility>
#include <vector>

#include "solver/solver.h"

namespace kt {

using TechniqueSetting = std::pair<const char*, std::function<void(Kestrix::Solver&)>>;

inline void quick_tiers(Kestrix::Solver& s) {
    s.tech.tiers = true;
    s.tech.reduce_interval = 1;
    s.tech.tier1_lbd = 1;
    s.tech.tier2_lbd = 3;
    s.tech.reduce_fraction = 0.9;
}
inline void quick_modes(Kestrix::Solver& s) {
    s.tech.modes = true;
    s.tech.target_phases = true;
    s.tech.mode_first = 3;
    s.tech.stable_restart_base = 2;
}
inline void quick_stable_vsids(Kestrix::Solver& s) {
    quick_modes(s);
    s.tech.stable_vsids = true;
    s.tech.vsids_decay = 0.6;     // rescales often
    s.tech.restart_margin = 0.5;  // focused restarts nearly every other conflict: many switches
    s.tech.phase_restart = true;
}
// Focused mode decides by the queue and leaves at its budget: many
// switches between the queue and the learning-rate heap.
inline void quick_queue(Kestrix::Solver& s) {
    quick_modes(s);
    s.tech.focused_queue = true;
    s.tech.leave_focused = true;
    s.tech.focused_overrun = 0.5;
    s.tech.restart_margin = 100;  // focused mode never restarts by its own rule
}
inline void quick_vivify(Kestrix::Solver& s) {
    s.tech.vivify = true;
    s.tech.vivify_interval = 1;
    s.tech.vivify_effort = 10;
    s.tech.tier2_lbd = 20;
}
inline void quick_reuse(Kestrix::Solver& s) {
    s.tech.reuse_trail = true;
    s.rfirst = 2;
    s.rinc = 1.5;
}
inline void quick_vivify_irredundant(Kestrix::Solver& s) {
    s.tech.vivify_irredundant = true;
    s.tech.vivify_interval = 1;
    s.tech.vivify_effort = 10;
}
inline void quick_subsume(Kestrix::Solver& s) {
    quick_tiers(s);
    s.tech.subsume = true;
    s.tech.subsume_effort = 10;
}
inline void quick_probe(Kestrix::Solver& s) {
    s.tech.probe = true;
    s.tech.probe_interval = 1;
    s.tech.probe_effort = 10;
}

inline std::vector<TechniqueSetting> technique_settings() {
    return {
        {"tiers", quick_tiers},
        {"modes", quick_modes},
        {"modes without target phases", [](Kestrix::Solver& s) { quick_modes(s); s.tech.target_phases = false; }},
        {"modes with targets cleared per stable phase",
         [](Kestrix::Solver& s) {
             quick_modes(s);
             s.tech.switch_target = true;
         }},
        {"modes with targets cleared per stable restart",
         [](Kestrix::Solver& s) {
             quick_modes(s);
             s.tech.restart_target = true;
         }},
        {"modes with stable scores", quick_stable_vsids},
        {"modes with the focused queue", quick_queue},
        {"the focused queue and stable scores", [](Kestrix::Solver& s) { quick_queue(s); quick_stable_vsids(s); }},
        {"the focused queue and stable scores bumping reasons",
         [](Kestrix::Solver& s) {
             quick_queue(s);
             quick_stable_vsids(s);
             s.tech.reason_bump = true;
         }},
        {"modes with focused averages",
         [](Kestrix::Solver& s) {
             quick_modes(s);
             s.tech.focused_averages = true;
         }},
        {"vivification", quick_vivify},
        {"irredundant vivification", quick_vivify_irredundant},
        {"learnt subsumption", quick_subsume},
        {"probing", quick_probe},
        {"shrinking", [](Kestrix::Solver& s) { s.tech.shrink = true; }},
        {"trail reuse", quick_reuse},
        {"trail reuse with modes", [](Kestrix::Solver& s) { quick_reuse(s); quick_modes(s); }},
        {"trail reuse with the focused queue", [](Kestrix::Solver& s) { quick_reuse(s); quick_queue(s); }},
        {"all techniques",
         [](Kestrix::Solver& s) {
             quick_tiers(s);
             quick_queue(s);
             quick_stable_vsids(s);
             s.tech.reason_bump = true;
             s.tech.focused_averages = true;
             quick_vivify(s);
             quick_vivify_irredundant(s);
             quick_subsume(s);
             quick_probe(s);
             s.tech.shrink = true;
             quick_reuse(s);
         }},
        {"the profile", [](Kestrix::Solver& s) { s.tech = Kestrix::Techniques::profile(); }},
    };
}

// A suite's table of settings (name, apply) with the techniques' appended.
template <class Setting>
std::vector<Setting> with_techniques(std::vector<Setting> table) {
    for (auto& t : technique_settings()) table.push_back({t.first, t.second});
    return table;
}

}  // namespace kt

#endif
