// Thread priorities as nice values of the calling thread.
#include "framework/system/ThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

int32_t currentThreadPriorityBase() {
    // -1 is also a valid nice value, so only an errno cleared beforehand can tell a failure from
    // it.
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    return (nice == -1 && errno != 0) ? 0 : nice;
}

// A lower nice value is a higher priority: from base 0, index 1 gives 5 and index 3 gives -5.
bool applyThreadPriority(int32_t index, int32_t base) {
    if (index != 0 && index != 1 && index != 3) return true;
    int nice = base;
    if (index == 0) nice = 19;
    if (index == 1) nice = nice + 5 > 19 ? 19 : nice + 5;
    if (index == 3) nice = nice - 5 < -20 ? -20 : nice - 5;
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice) == 0;
}
