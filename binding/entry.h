// The host's entry into the library: one call solves one formula given as
// host values (clauses, number of variables, whether a model is wanted, and
// optional solver parameters) and answers with host values.
#ifndef KESTRIX_BINDING_ENTRY_H
#define KESTRIX_BINDING_ENTRY_H

#include "binding/talvoc.h"

extern "C" __attribute__((visibility("default"))) HostValue talvoKestrix(TalvoKernelVector kernel,
                                                                          HostValue args);

#endif
