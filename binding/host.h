// The fifteen host operations as the library calls them.
//
// Inside libkestrix.so the operations are weak references (binding/talvoc.h)
// that the dynamic linker fills from the libraries the host process made
// globally visible.  A host may load its interface library with local
// visibility instead: the library is in the process, but the weak references
// stay null.  The operations are then looked up in that already-loaded
// library by name.  Internal to the library (hidden, like everything outside
// the exported surface).
#ifndef KESTRIX_BINDING_HOST_H
#define KESTRIX_BINDING_HOST_H

#include "binding/talvoc.h"

namespace Kestrix {

// The fifteen operations, listed once for the table and its lookups.
#define KESTRIX_HOST_OPERATIONS(X)                                                                  \
    X(TalvoExpseqSelect) X(TalvoToMachineInt) X(TalvoToMachineBool) X(TalvoToFloat64) X(IsTalvoList) \
    X(IsTalvoName) X(IsTalvoInteger) X(TalvoListSelect) X(TalvoGetElems) X(TalvoRaiseError)          \
    X(ToTalvoName) X(ToTalvoNULL) X(TalvoListAlloc) X(TalvoListAssign) X(TalvoCheckInterrupt)

// One pointer per operation, each named as the operation it points to.
struct HostInterface {
#define KESTRIX_HOST_POINTER(name) decltype(&::name) name;
    KESTRIX_HOST_OPERATIONS(KESTRIX_HOST_POINTER)
#undef KESTRIX_HOST_POINTER
};

// The operations, found on first use and kept for the process: the weak
// references when all fifteen are bound, else those of the interface
// library already loaded in the process (which stays loaded from then on).
// With neither, the process is stopped with a message rather than left to
// call through a null pointer.
const HostInterface& host_interface();

}  // namespace Kestrix

#endif
