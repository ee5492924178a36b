// Finding the host's operations: the weak references first, then the
// interface library the host loaded privately (see binding/host.h).
#include "binding/host.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

namespace Kestrix {

namespace {

// The name the host's interface library is known by once loaded.
const char interface_library[] = "libtalvoc.so";

bool complete(const HostInterface& host) {
    bool all = true;
#define KESTRIX_HOST_PRESENT(name) all = all && host.name != nullptr;
    KESTRIX_HOST_OPERATIONS(KESTRIX_HOST_PRESENT)
#undef KESTRIX_HOST_PRESENT
    return all;
}

HostInterface resolve() {
    HostInterface host;
#define KESTRIX_HOST_WEAK_REFERENCE(name) host.name = ::name;
    KESTRIX_HOST_OPERATIONS(KESTRIX_HOST_WEAK_REFERENCE)
#undef KESTRIX_HOST_WEAK_REFERENCE
    if (complete(host)) return host;

    // RTLD_NOLOAD loads nothing: it answers the library only when the
    // process has it already, whatever visibility it was loaded with.  The
    // handle is kept, so the library stays as long as the pointers are used.
    void* library = dlopen(interface_library, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) {
#define KESTRIX_HOST_LOOKUP(name) host.name = reinterpret_cast<decltype(host.name)>(dlsym(library, #name));
        KESTRIX_HOST_OPERATIONS(KESTRIX_HOST_LOOKUP)
#undef KESTRIX_HOST_LOOKUP
        if (complete(host)) return host;
    }
    fputs("talvoKestrix: the host's interface library (libtalvoc) is not loaded in this process\n", stderr);
    abort();
}

}  // namespace

const HostInterface& host_interface() {
    static const HostInterface host = resolve();
    return host;
}

}  // namespace Kestrix
