// Thread priorities of the calling thread: idle, below normal, normal, above normal.
#include "framework/system/ThreadPriority.h"

#include <windows.h>

int32_t currentThreadPriorityBase() { return 0; }

bool applyThreadPriority(int32_t index, int32_t) {
    static const int kPriorities[4] = {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                       THREAD_PRIORITY_ABOVE_NORMAL};
    if (index < 0 || index > 3) index = 2;
    return ::SetThreadPriority(::GetCurrentThread(), kPriorities[index]) != 0;
}
