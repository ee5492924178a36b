// The library is built with hidden visibility; only what is marked here forms
// its exported surface.  The standard attribute form is the one that both
// gcc and clang take between "namespace" and the namespace's name.
#ifndef KESTRIX_BASE_VISIBILITY_H
#define KESTRIX_BASE_VISIBILITY_H

#define KESTRIX_API [[gnu::visibility("default")]]

#endif
