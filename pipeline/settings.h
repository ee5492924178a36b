// The pipeline's settings by name: one table of every setting a library
// caller may change (the layers' switches and the engine's parameters), each
// with its range, read by the C interface and through it by Python.
#ifndef KESTRIX_PIPELINE_SETTINGS_H
#define KESTRIX_PIPELINE_SETTINGS_H

namespace Kestrix {

class Pipeline;

// False for an unknown name or a value out of the setting's range (booleans
// are 0 or 1, integers must be whole); nothing changes then.
bool setOption(Pipeline& p, const char* name, double value);
bool getOption(const Pipeline& p, const char* name, double& value);
// The name of setting i (0, 1, ...), nullptr past the last.
const char* optionName(int i);

}  // namespace Kestrix

#endif
