// The Linux tools' way of working side by side: each share of the work in a child process of
// its own (fork), so that a crash loses only that share. POSIX only.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

// Main thread: runs work(k) for k = 0 .. count - 1, each in a child process, and waits for them
// all; a child that ends by a signal is reported under the tool's name. False when a child
// could not be started (those already started are waited for).
template <class Work>
bool runInChildProcesses(int count, const char* tool, Work&& work) {
    std::fflush(nullptr);
    std::vector<pid_t> children;
    bool started = true;
    for (int k = 0; k < count && started; ++k) {
        const pid_t child = fork();
        if (child == 0) {
            work(k);
            std::fflush(nullptr);
            _exit(0);
        }
        if (child < 0) {
            std::fprintf(stderr, "%s: cannot start a process\n", tool);
            started = false;
        } else {
            children.push_back(child);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status)) std::fprintf(stderr, "%s: a process ended with signal %d\n", tool, WTERMSIG(status));
    }
    return started;
}
