// The library is built with hidden visibility; only what is marked here forms
// its exported surface.
#ifndef KESTRIX_BASE_VISIBILITY_H
#define KESTRIX_BASE_VISIBILITY_H

#define KESTRIX_API __attribute__((visibility("default")))

#endif
