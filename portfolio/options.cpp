// The option table of the portfolio (see options.h).
#include "portfolio/options.h"

namespace Kestrix {

const char* const portfolio_category = "PORTFOLIO";

//                 category            name              description                                                      default  bounds
IntOption opt_share_length  (layer_option, portfolio_category, "share-length",   "Learnt clauses up to this length go to the other workers (units always)", 8,       IntBounds{1, INT32_MAX});
// A clause must pass both limits: at the defaults, 6 literals with LBD 3 stay with their worker,
// while a unit skips both tests.
IntOption opt_share_lbd     (layer_option, portfolio_category, "share-lbd",      "Learnt clauses up to this LBD go to the other workers (units always)",                                                 2,       IntBounds{1, INT32_MAX});
// The ring is rounded up to a power of two and takes clauses of at most a quarter of it less one
// word: 16383 literals at the default, but 15 at 64 words, where longer ones are dropped whatever
// share-length allows.
IntOption opt_exchange_words(layer_option, portfolio_category, "exchange-words", "Size of each worker's ring in the clause exchange, in words",              1 << 16, IntBounds{64, 1 << 26});

}  // namespace Kestrix
