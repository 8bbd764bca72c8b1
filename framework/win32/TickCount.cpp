// The system's millisecond tick count (since start-up; 64 bits, cut to 32 here).
#include <windows.h>

#include "framework/system/TimeUtils.h"

uint32_t getTickCount() { return static_cast<uint32_t>(::GetTickCount64()); }
