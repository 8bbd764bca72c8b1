// A counting signal that wakes a waiting thread: the audio thread may post it (a system
// semaphore: posting neither locks nor waits).
#pragma once

#ifndef _WIN32
#include <semaphore.h>
#endif

class WakeSignal {
public:
    // std::bad_alloc when the system gives no semaphore.
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread, the audio thread too.
    void post();
    // The waiting thread: returns once a post has come (each post wakes one wait).
    void wait();

private:
#ifdef _WIN32
    void* semaphore_;  // the semaphore's handle
#else
    sem_t semaphore_;
#endif
};
