// Current and peak memory of the running process, in megabytes, read from the
// Linux process file system.
#ifndef KESTRIX_SYSTEM_MEMORY_H
#define KESTRIX_SYSTEM_MEMORY_H

#include "base/visibility.h"

namespace KESTRIX_API Kestrix {

double memUsed();
double memUsedPeak();

// The same readings from given files (a statm-style and a status-style file),
// so that they can be checked on crafted contents.
double memUsedFrom(const char* statm_path);
double memUsedPeakFrom(const char* status_path, const char* statm_path);

}  // namespace Kestrix

#endif
