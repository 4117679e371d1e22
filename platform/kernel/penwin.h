// The stand-in pen extension (PENWIN): its module handle, which GetSystemMetrics(SM_PENWINDOWS)
// reports, 0 when no pen extension is installed. Tests install one with InstallPenModuleForTest.
#pragma once

#include "win16/wintypes.h"

namespace platform {

HANDLE PenModuleHandle();

}  // namespace platform
