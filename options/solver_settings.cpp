// The solver's options by name on one solver (see solver_settings.h): the
// registry's option checks the text, a row of this table stores it.
#include "options/solver_settings.h"

#include <string.h>

#include <sstream>

#include "options/solver_options.h"
#include "solver/solver.h"

namespace Kestrix {

namespace {

// Sets options on one solver and leaves the registered defaults alone. A settings text is split
// into names and values, each name is looked up in a table, the registered option checks the
// value, and the row's function stores it in the solver.
struct Field {
    Option* option;
    void (*store)(Solver&, double);
};

// Every value arrives as a double and is turned back into the member's type here; an option
// without a row is unknown to setSolverOption.
const Field fields[] = {
    {&opt_step_size, [](Solver& s, double v) { s.step_size = v; }},
    {&opt_step_size_dec, [](Solver& s, double v) { s.step_size_dec = v; }},
    {&opt_min_step_size, [](Solver& s, double v) { s.min_step_size = v; }},
    {&opt_rnd_freq, [](Solver& s, double v) { s.rnd_freq = v; }},
    {&opt_rnd_seed, [](Solver& s, double v) { s.rnd_seed = v; }},
    {&opt_ccmin_mode, [](Solver& s, double v) { s.ccmin_mode = (int)v; }},
    {&opt_phase_saving, [](Solver& s, double v) { s.phase_saving = (int)v; }},
    {&opt_rnd_init, [](Solver& s, double v) { s.rnd_init = v != 0; }},
    {&opt_luby, [](Solver& s, double v) { s.use_luby = v != 0; }},
    {&opt_rfirst, [](Solver& s, double v) { s.rfirst = (int)v; }},
    {&opt_rinc, [](Solver& s, double v) { s.rinc = v; }},
    {&opt_gc_frac, [](Solver& s, double v) { s.gc_frac = v; }},
};

}  // namespace

bool setSolverOption(Solver& s, const char* name, const char* value, std::string& error) {
    for (const Field& f : fields) {
        if (strcmp(f.option->name, name) != 0) continue;
        double v;
        // Checked before anything is stored, so a refused value leaves the solver as it was.
        if (!f.option->read(value, v, error)) return false;
        f.store(s, v);
        return true;
    }
    error = std::string("unknown solver option '") + name + "'";
    return false;
}

// Items are separated by white space and applied from left to right; those before a refused one
// stay in force. Null or empty settings succeed and change nothing.
bool applySolverSettings(Solver& s, const char* settings, std::string& error) {
    std::istringstream in(settings != nullptr ? settings : "");
    std::string item;
    while (in >> item) {
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        // A bare name means "true", which a number option refuses, so "rfirst" alone is an error.
        std::string value = eq != std::string::npos ? item.substr(eq + 1) : "true";
        // "no-name" turns a boolean off; a solver option's name never starts so.
        if (eq == std::string::npos && name.compare(0, 3, "no-") == 0) {
            name = name.substr(3);
            value = "false";
        }
        if (!setSolverOption(s, name.c_str(), value.c_str(), error)) return false;
    }
    return true;
}

}  // namespace Kestrix
