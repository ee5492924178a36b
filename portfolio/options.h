// The portfolio's options, registered with the option registry: the command
// lists them in its help and sets them by name, setOption sets them from a
// program, and every new Portfolio takes their values.
#ifndef KESTRIX_PORTFOLIO_OPTIONS_H
#define KESTRIX_PORTFOLIO_OPTIONS_H

#include "options/options.h"

namespace KESTRIX_API Kestrix {

extern const char* const portfolio_category;

extern IntOption opt_share_length;
extern IntOption opt_share_lbd;
extern IntOption opt_exchange_words;

}  // namespace Kestrix

#endif
