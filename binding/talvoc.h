/* The host's external-call interface, as this library sees it: two opaque
 * types and the fifteen operations the entry point and the solve driver call.
 * Every operation takes the kernel handle first; counts and positions are
 * 64-bit and positions are 1-based.
 *
 * Inside libkestrix.so (built with KESTRIX_HOST_WEAK) the operations are weak
 * references: the host process, which has loaded its interface library before
 * it calls the entry point, supplies them (a library it loaded privately is
 * searched instead, binding/host.h), and a program that uses only the C, C++
 * or IPASIR interface needs no host library at all.  Everything else
 * (the stand-in host library, kestrix-host, the tests) sees plain
 * declarations. */
#ifndef KESTRIX_BINDING_TALVOC_H
#define KESTRIX_BINDING_TALVOC_H

#include <stdint.h>

#ifdef KESTRIX_HOST_WEAK
#define TALVOC_IMPORT __attribute__((weak))
#else
#define TALVOC_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TalvoKernel* TalvoKernelVector;
typedef struct TalvoObject* HostValue;

TALVOC_IMPORT HostValue TalvoExpseqSelect(TalvoKernelVector kv, HostValue seq, int64_t position);
TALVOC_IMPORT int64_t TalvoToMachineInt(TalvoKernelVector kv, HostValue value);
TALVOC_IMPORT int64_t TalvoToMachineBool(TalvoKernelVector kv, HostValue value);
TALVOC_IMPORT double TalvoToFloat64(TalvoKernelVector kv, HostValue value);
TALVOC_IMPORT int IsTalvoList(TalvoKernelVector kv, HostValue value);
TALVOC_IMPORT int IsTalvoName(TalvoKernelVector kv, HostValue value);
TALVOC_IMPORT int IsTalvoInteger(TalvoKernelVector kv, HostValue value);
TALVOC_IMPORT HostValue TalvoListSelect(TalvoKernelVector kv, HostValue list, int64_t index);
TALVOC_IMPORT HostValue* TalvoGetElems(TalvoKernelVector kv, HostValue value, int64_t* count);
TALVOC_IMPORT void TalvoRaiseError(TalvoKernelVector kv, const char* message);
TALVOC_IMPORT HostValue ToTalvoName(TalvoKernelVector kv, const char* text, int64_t global);
TALVOC_IMPORT HostValue ToTalvoNULL(TalvoKernelVector kv);
TALVOC_IMPORT HostValue TalvoListAlloc(TalvoKernelVector kv, int64_t length);
TALVOC_IMPORT void TalvoListAssign(TalvoKernelVector kv, HostValue list, int64_t index, HostValue value);
TALVOC_IMPORT HostValue TalvoCheckInterrupt(TalvoKernelVector kv);

#ifdef __cplusplus
}
#endif

#endif
