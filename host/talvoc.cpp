// Temporary: only the interrupt poll, until the full stand-in host lands.
#include "binding/talvoc.h"
extern "C" HostValue TalvoCheckInterrupt(TalvoKernelVector) { return nullptr; }
