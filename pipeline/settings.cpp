// The table of the pipeline's settings by name (see settings.h).  Each row
// reaches its field through a small accessor, so that reading and writing
// share one place and the range check is the table's, not the caller's.
#include "pipeline/settings.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <stdio.h>

#include <string>

#include "options/options.h"
#include "pipeline/pipeline.h"

namespace Kestrix {

namespace {

// Reads, writes and lists settings by name, with every value passing as a double. A name is looked
// up first in the rows, whose accessors reach fields of the given pipeline or its engine; only a
// name without a row falls through to the registered options, which belong to no one pipeline. The
// listing keeps the same precedence, so a registered option that shares a row's name is not listed
// twice.
enum Kind { boolean, integer, real };

struct Row {
    const char* name;
    Kind kind;
    double low, high;     // closed range
    bool low_open;        // the low end itself is excluded
    double (*get)(const Pipeline&);
    void (*set)(Pipeline&, double);
};

// Expands to two initialisers, getter then setter, which fill the last two members of a row. The
// lambdas capture nothing, so they convert to plain function pointers, and `p` in the expression
// is each lambda's own parameter. The cast drops fractions unchecked: setOption must test the
// value first.
#define FIELD(expr) \
    [](const Pipeline& p) { return (double)(expr); }, [](Pipeline& p, double x) { expr = (decltype(expr))x; }
#define BOOL_FIELD(expr) \
    [](const Pipeline& p) { return (expr) ? 1.0 : 0.0; }, [](Pipeline& p, double x) { expr = x != 0; }

// Pipeline::solver() and settings are const-correct in the readers; the
// writers take the same expression on a mutable pipeline.
const Row rows[] = {
    {"simplify", boolean, 0, 1, false, BOOL_FIELD(p.settings.simplify)},
    {"inprocess", boolean, 0, 1, false, BOOL_FIELD(p.settings.inprocess)},
    {"walk", boolean, 0, 1, false, BOOL_FIELD(p.settings.walk)},
    {"threads", integer, 0, 512, false, FIELD(p.settings.threads)},
    {"seed", integer, 0, 4294967295.0, false, FIELD(p.settings.seed)},
    {"simplify-growth", real, 1, 1e9, false, FIELD(p.settings.grown)},
    {"inprocess-interval", integer, 1, 1e12, false, FIELD(p.settings.rounds.first)},
    {"step-size", real, 0, 1, true, FIELD(p.solver().step_size)},
    {"step-size-dec", real, 0, 1, true, FIELD(p.solver().step_size_dec)},
    {"min-step-size", real, 0, 1, true, FIELD(p.solver().min_step_size)},
    {"rnd-freq", real, 0, 1, false, FIELD(p.solver().rnd_freq)},
    {"rnd-seed", real, 0, 1e300, true, FIELD(p.solver().rnd_seed)},
    {"ccmin-mode", integer, 0, 2, false, FIELD(p.solver().ccmin_mode)},
    {"phase-saving", integer, 0, 2, false, FIELD(p.solver().phase_saving)},
    {"rnd-init", boolean, 0, 1, false, BOOL_FIELD(p.solver().rnd_init)},
    {"luby", boolean, 0, 1, false, BOOL_FIELD(p.solver().use_luby)},
    {"rfirst", integer, 1, INT32_MAX, false, FIELD(p.solver().rfirst)},
    {"rinc", real, 1, 1e300, true, FIELD(p.solver().rinc)},
    {"gc-frac", real, 0, 1e300, true, FIELD(p.solver().gc_frac)},
#define TECHNIQUE_SWITCH(field, name, plain, profile, description) \
    {name, boolean, 0, 1, false, BOOL_FIELD(p.solver().tech.field)},
#define TECHNIQUE_INT(field, name, plain, profile, low, high, description) \
    {name, integer, low, high, false, FIELD(p.solver().tech.field)},
#define TECHNIQUE_REAL(field, name, plain, profile, low, high, description) \
    {name, real, low, high, false, FIELD(p.solver().tech.field)},
    KESTRIX_SEARCH_TECHNIQUES(TECHNIQUE_SWITCH, TECHNIQUE_INT, TECHNIQUE_REAL)
#undef TECHNIQUE_SWITCH
#undef TECHNIQUE_INT
#undef TECHNIQUE_REAL
};
// Indices below this count name rows; optionName numbers the registered options from here on.
const int row_count = (int)(sizeof rows / sizeof rows[0]);

#undef FIELD
#undef BOOL_FIELD

const Row* find(const char* name) {
    for (const Row& r : rows)
        if (strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

// The options of the layers that have no row here: registered options,
// read by every preprocessor, inprocessing round or driver created later.
Option* layerOption(const char* name) { return find(name) == nullptr ? findOption(name) : nullptr; }

}  // namespace

bool setOption(Pipeline& p, const char* name, double value) {
    const Row* r = find(name);
    if (r == nullptr) {
        // The self-comparison is false only for NaN, which is refused before it is turned into
        // text.
        if (layerOption(name) == nullptr || !(value == value)) return false;
        char text[64];
        // Whole values under 1e15 fit a long long exactly and print without an exponent; others
        // get 17 significant digits, enough to recover the same double.
        if (value == floor(value) && fabs(value) < 1e15)
            snprintf(text, sizeof text, "%lld", (long long)value);
        else
            snprintf(text, sizeof text, "%.17g", value);
        std::string error;
        return Kestrix::setOption(name, text, error);
    }
    // Written as a negated conjunction so that NaN, which fails both comparisons, is refused. With
    // an open low end, step-size refuses 0 but takes 1.
    if (!(value >= r->low && value <= r->high) || (r->low_open && value == r->low)) return false;
    // Without this test the setter's cast would turn 2.5 threads into 2.
    if (r->kind != real && value != floor(value)) return false;
    r->set(p, value);
    return true;
}

bool getOption(const Pipeline& p, const char* name, double& value) {
    const Row* r = find(name);
    if (r == nullptr) {
        Option* o = layerOption(name);
        // A null option makes all three casts null, so an unknown name ends in false with `value`
        // untouched.
        if (auto* i = dynamic_cast<IntOption*>(o)) return value = (double)i->value, true;
        if (auto* d = dynamic_cast<DoubleOption*>(o)) return value = d->value, true;
        if (auto* b = dynamic_cast<BoolOption*>(o)) return value = b->value ? 1.0 : 0.0, true;
        return false;
    }
    value = r->get(p);
    return true;
}

const char* optionName(int i) {
    if (i < 0) return nullptr;
    if (i < row_count) return rows[i].name;
    vec<Option*> options;
    Option::allOptions(options);
    int k = row_count;
    // Shadowed options do not advance k, so row_count + 1 gives the second option without a row.
    for (int j = 0; j < options.size(); j++) {
        if (find(options[j]->name) != nullptr) continue;
        if (k++ == i) return options[j]->name;
    }
    return nullptr;
}

}  // namespace Kestrix
