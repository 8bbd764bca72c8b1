// zarvo-validate: checks a VST 2 plug-in as hosts use it, through our own host. Every test
// runs in a child process, so a crash or a hang is reported as that test's failure.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tools/validate/ValidatorTests.h"

namespace {

const char* kUsage =
    "usage: zarvo-validate [--skip <test>[,<test>...]]... [--seed <n>] [--timeout <seconds>] [--in-process]\n"
    "                      <plugin.so>\n"
    "       zarvo-validate --list\n"
    "Runs every test at the strictest level; a test is left out only when named with --skip.\n";

int usage(const std::string& problem) {
    std::fprintf(stderr, "zarvo-validate: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// Read from the monotonic clock, so setting the system time during a run neither moves a deadline
// nor distorts the printed durations.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A write to a pipe may take only part of the text, so it loops until all is gone, and an
// interrupted write is simply retried. Any other error drops the rest without telling the caller.
void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

struct Outcome {
    bool passed = false;
    std::string status;  // why it failed, when the child did not say
    std::string lines;   // the child's notes ("  ") and failures ("  - ")
};

// The "  - " prefix is more than layout: runInChild searches for it to learn whether the child
// reported a failure itself, so change both together.
std::string report(const ValidatorContext& ctx) {
    std::string text;
    for (const std::string& n : ctx.notes) text += "  " + n + "\n";
    for (const std::string& f : ctx.failures) text += "  - " + f + "\n";
    return text;
}

// The context is taken by value, so one test's notes and failures never reach the next. Nothing
// here enforces the timeout, and a crash in the plug-in ends the whole run.
Outcome runInProcess(const ValidatorTest& test, ValidatorContext ctx) {
    test.run(ctx);
    return Outcome{!ctx.failed(), "", report(ctx)};
}

// The child sends its report through a pipe and its verdict as the exit code; the parent gathers
// both until the deadline. It has to read while the child still runs, because a report larger than
// the pipe holds would block the child's write until someone empties it.
Outcome runInChild(const ValidatorTest& test, const ValidatorContext& base, int timeoutSeconds) {
    int fds[2];
    if (pipe(fds) != 0) return Outcome{false, "cannot create a pipe", ""};
    // Text still buffered at the fork would be copied into the child and printed a second time
    // when the child flushes.
    std::fflush(stdout);
    std::fflush(stderr);
    const double deadline = now() + timeoutSeconds;
    const pid_t pid = fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return Outcome{false, "cannot fork", ""};
    }
    if (pid == 0) {
        ::close(fds[0]);
        ValidatorContext ctx = base;
        test.run(ctx);
        writeAll(fds[1], report(ctx));
        ::close(fds[1]);
        // _exit does not flush stdio, so whatever the test printed would be lost without this.
        std::fflush(stdout);
        std::fflush(stderr);
        // No exit handlers: a plug-in's own teardown is not part of the test.
        _exit(ctx.failed() ? 1 : 0);
    }
    ::close(fds[1]);
    Outcome outcome;
    int status = 0;
    bool exited = false;     // reaped
    int waitError = 0;       // why the child could not be waited for
    bool reading = true;     // the pipe may still bring more of the report
    char buffer[4096];
    // The deadline is kept out here: a plug-in can block or ignore any signal the child could
    // send itself, but not SIGKILL from its parent. The child is watched while its report is
    // read, since threads or processes the plug-in left behind may hold the pipe open.
    while (reading || !exited) {
        const double left = deadline - now();
        if (left <= 0.0) break;
        if (reading) {
            // The wait is capped at 50 ms so that the child's end is noticed soon even while the
            // pipe is silent: 300 s left waits 50 ms, 0.02 s left waits 20 ms. The floor of 1 ms
            // keeps a tiny remainder from being cut to 0, which would spin.
            pollfd p{fds[0], POLLIN, 0};
            // Once the child is gone, only what is already in the pipe is taken.
            const int ready = poll(&p, 1, exited ? 0 : static_cast<int>(std::clamp(left * 1000.0, 1.0, 50.0)));
            if (ready > 0) {
                // A read of 0 bytes means every write end is closed. That can only happen because
                // the parent closed its own copy after the fork.
                const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
                if (n > 0) outcome.lines.append(buffer, static_cast<size_t>(n));
                else if (n == 0 || errno != EINTR) reading = false;
            } else if ((ready < 0 && errno != EINTR) || (ready == 0 && exited)) {
                reading = false;
            }
        } else {
            // The pipe is finished but the child is not reaped yet, so there is nothing to poll;
            // the short sleep avoids a busy loop.
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        if (!exited) {
            // WNOHANG keeps the loop free to read and to watch the deadline. A real wait error
            // also counts as exited, which ends the loop and keeps the kill below from hitting a
            // pid that can't be waited for.
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done < 0 && errno != EINTR) waitError = errno;
            exited = done == pid || waitError != 0;
        }
    }
    ::close(fds[0]);
    // Only the deadline leads here with the child unreaped. The blocking wait after SIGKILL
    // collects it so no zombie stays behind, and any report text already read is kept.
    if (!exited) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        outcome.status = "timed out after " + std::to_string(timeoutSeconds) + " s";
        return outcome;
    }
    if (waitError) {
        outcome.status = std::string("cannot wait for the test's process: ") + std::strerror(waitError);
    } else if (WIFEXITED(status)) {
        // The child exits with 0 only when its context holds no failure. A nonzero code without a
        // failure line means the process ended early, for example because the plug-in called
        // exit(3) itself.
        outcome.passed = WEXITSTATUS(status) == 0;
        if (!outcome.passed && outcome.lines.find("  - ") == std::string::npos)
            outcome.status = "ended before reporting (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    } else if (WIFSIGNALED(status)) {
        outcome.status = std::string("crashed (") + strsignal(WTERMSIG(status)) + ")";
    }
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<ValidatorTest>& tests = validatorTests();
    std::set<std::string> known;
    for (const ValidatorTest& t : tests) known.insert(t.name);

    std::set<std::string> skips;
    std::string pluginPath;
    ValidatorContext base;
    // The default seed changes from run to run; it is printed at the start so that a failing run
    // can be repeated with --seed.
    base.seed = static_cast<uint32_t>(time(nullptr));
    int timeoutSeconds = 300;
    bool inProcess = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list") {
            for (const ValidatorTest& t : tests) std::printf("%-22s %s\n", t.name, t.description);
            return 0;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--skip") {
            if (++i >= argc) return usage("--skip needs test names");
            std::string list = argv[i];
            size_t start = 0;
            // For "a,b" the first pass takes "a" and moves start to 2, the second finds no comma,
            // takes "b" and stops. The <= lets a trailing comma yield an empty name, which is then
            // looked up like any other.
            while (start <= list.size()) {
                const size_t comma = list.find(',', start);
                const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!known.count(name)) return usage("no test is named \"" + name + "\" (see --list)");
                skips.insert(name);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg == "--seed") {
            if (++i >= argc) return usage("--seed needs a number");
            char* end = nullptr;
            const unsigned long seed = std::strtoul(argv[i], &end, 10);
            // Refuses an empty argument and anything left after the digits, such as "12x".
            if (!*argv[i] || *end) return usage("--seed needs a number");
            base.seed = static_cast<uint32_t>(seed);
        } else if (arg == "--timeout") {
            if (++i >= argc) return usage("--timeout needs seconds");
            // atoi gives 0 for text that doesn't start with a number, so the check below catches
            // that too.
            timeoutSeconds = std::atoi(argv[i]);
            if (timeoutSeconds <= 0) return usage("--timeout needs seconds");
        } else if (arg == "--in-process") {
            inProcess = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else if (pluginPath.empty()) {
            pluginPath = arg;
        } else {
            return usage("give one plug-in");
        }
    }
    if (pluginPath.empty()) return usage("no plug-in given");
    // Checked once up front, so a wrong path gives one message instead of a failure from each
    // test.
    if (access(pluginPath.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "zarvo-validate: cannot read %s: %s\n", pluginPath.c_str(), std::strerror(errno));
        return 1;
    }
    base.pluginPath = pluginPath;
    std::printf("zarvo-validate %s (seed %u)\n", pluginPath.c_str(), base.seed);

    int passed = 0, failed = 0;
    std::string failedNames, skippedNames;
    for (const ValidatorTest& test : tests) {
        if (skips.count(test.name)) {
            std::printf("SKIP %s (--skip)\n", test.name);
            skippedNames += skippedNames.empty() ? test.name : std::string(", ") + test.name;
            continue;
        }
        const double start = now();
        const Outcome outcome = inProcess ? runInProcess(test, base) : runInChild(test, base, timeoutSeconds);
        const double seconds = now() - start;
        if (outcome.passed) {
            ++passed;
            std::printf("PASS %s (%.1f s)\n", test.name, seconds);
        } else {
            ++failed;
            failedNames += failedNames.empty() ? test.name : std::string(", ") + test.name;
            std::printf("FAIL %s (%.1f s)%s%s\n", test.name, seconds, outcome.status.empty() ? "" : ": ",
                        outcome.status.c_str());
        }
        std::fputs(outcome.lines.c_str(), stdout);
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed%s%s, %zu skipped%s%s\n", passed, failed, failed ? ": " : "", failedNames.c_str(),
                skips.size(), skips.empty() ? "" : ": ", skippedNames.c_str());
    return failed ? 1 : 0;
}
