/*
 * Wraps a system counting semaphore that starts at zero: a wait blocks until a post, and a post
 * made earlier is kept for the next wait.
 */
#include "engine/support/WakeSignal.h"

#include <cerrno>
#include <climits>
#include <new>

#ifdef _WIN32
#include <windows.h>

WakeSignal::WakeSignal() : semaphore_(CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)) {
    if (!semaphore_) throw std::bad_alloc();
}

WakeSignal::~WakeSignal() { CloseHandle(semaphore_); }

void WakeSignal::post() { ReleaseSemaphore(semaphore_, 1, nullptr); }

void WakeSignal::wait() { WaitForSingleObject(semaphore_, INFINITE); }

#else

WakeSignal::WakeSignal() {
    if (sem_init(&semaphore_, 0, 0) != 0) throw std::bad_alloc();
}

WakeSignal::~WakeSignal() { sem_destroy(&semaphore_); }

void WakeSignal::post() { sem_post(&semaphore_); }

void WakeSignal::wait() {
    // A signal handler can interrupt sem_wait before any post is taken; returning then would wake
    // the thread for nothing.
    while (sem_wait(&semaphore_) != 0 && errno == EINTR) {
    }
}

#endif
