// Runs one disabled case of this test program in a process of its own: the other side of an
// exchange between processes. The child gets this environment plus one variable.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

// The child's exit status (0 when its case passed), or -1 when it did not start or ran past a
// minute.
inline int runCaseInChild(const std::string& caseName, const char* variable, const std::string& value) {
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    const std::string filter = "--gtest_filter=" + caseName;
    const char* argv[] = {self, filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
    ::setenv(variable, value.c_str(), 1);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, self, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    ::unsetenv(variable);
    if (spawned != 0) return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
