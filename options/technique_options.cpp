// The search techniques' options, generated from the technique table (see
// technique_options.h).
#include "options/technique_options.h"

namespace Kestrix {

// Expands one table twice: first into a file-local option object per row, then into assignments
// that copy those objects' values into a Techniques. Both expansions build the object's name from
// the row's field, so the pair stays matched when a row is added.
const char* const search_category = "SEARCH";

namespace {
#define KESTRIX_BOOL(field, name, plain, profile, description) \
    BoolOption opt_##field(layer_option, search_category, name, description, profile);
#define KESTRIX_INT(field, name, plain, profile, low, high, description) \
    IntOption opt_##field(layer_option, search_category, name, description, profile, IntBounds{low, high});
#define KESTRIX_REAL(field, name, plain, profile, low, high, description) \
    DoubleOption opt_##field(layer_option, search_category, name, description, profile, \
                             DoubleBounds{low, high, true, true});
KESTRIX_SEARCH_TECHNIQUES(KESTRIX_BOOL, KESTRIX_INT, KESTRIX_REAL)
#undef KESTRIX_BOOL
#undef KESTRIX_INT
#undef KESTRIX_REAL
}  // namespace

Techniques techniquesFromOptions(const std::function<bool(const BoolOption&)>& on) {
    Techniques t;
// Switches pass through `on`, so a caller can turn one off whatever its option holds; numbers are
// copied as they stand.
#define KESTRIX_SWITCH(field, ...) t.field = on(opt_##field);
#define KESTRIX_VALUE(field, ...) t.field = opt_##field.value;
    KESTRIX_SEARCH_TECHNIQUES(KESTRIX_SWITCH, KESTRIX_VALUE, KESTRIX_VALUE)
#undef KESTRIX_SWITCH
#undef KESTRIX_VALUE
    return t;
}

}  // namespace Kestrix
