/* The host's external-call interface, as this library sees it: two opaque
 * types and the fifteen operations the entry point and the solve driver call.
 * Every operation takes the kernel handle first; counts and positions are
 * 64-bit and positions are 1-based. */
#ifndef KESTRIX_BINDING_TALVOC_H
#define KESTRIX_BINDING_TALVOC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TalvoKernel* TalvoKernelVector;
typedef struct TalvoObject* HostValue;

HostValue TalvoExpseqSelect(TalvoKernelVector kv, HostValue seq, int64_t position);
int64_t TalvoToMachineInt(TalvoKernelVector kv, HostValue value);
int64_t TalvoToMachineBool(TalvoKernelVector kv, HostValue value);
double TalvoToFloat64(TalvoKernelVector kv, HostValue value);
int IsTalvoList(TalvoKernelVector kv, HostValue value);
int IsTalvoName(TalvoKernelVector kv, HostValue value);
int IsTalvoInteger(TalvoKernelVector kv, HostValue value);
HostValue TalvoListSelect(TalvoKernelVector kv, HostValue list, int64_t index);
HostValue* TalvoGetElems(TalvoKernelVector kv, HostValue value, int64_t* count);
void TalvoRaiseError(TalvoKernelVector kv, const char* message);
HostValue ToTalvoName(TalvoKernelVector kv, const char* text, int64_t global);
HostValue ToTalvoNULL(TalvoKernelVector kv);
HostValue TalvoListAlloc(TalvoKernelVector kv, int64_t length);
void TalvoListAssign(TalvoKernelVector kv, HostValue list, int64_t index, HostValue value);
HostValue TalvoCheckInterrupt(TalvoKernelVector kv);

#ifdef __cplusplus
}
#endif

#endif
