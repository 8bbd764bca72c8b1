// Stands in for the desktop's dialog program in tests: "DialogStandIn MODE VALUE zenity-args...".
// MODE says how it answers:
//   answer VALUE      prints VALUE and a line end, exit 0 (the user chose VALUE)
//   cancel -          exit 1 (the user cancelled)
//   status VALUE      exit with the status VALUE and says nothing
//   crash -           dies of a signal
//   garbage -         prints bytes that are no path, exit 0
//   flood -           prints far more than any list of paths, exit 0
//   hang VALUE        writes its process id to the file VALUE, then waits to be ended
//   stubborn VALUE    the same, ignoring the polite request to end
//   record VALUE      writes its arguments after VALUE to the file VALUE, one a line; exit 1
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void writeFile(const char* path, const std::string& text) {
    // Written whole under another name first: the test reads it as soon as it appears.
    const std::string partial = std::string(path) + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) std::exit(90);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::rename(partial.c_str(), path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 91;
    const std::string mode = argv[1];
    const char* value = argv[2];
    if (mode == "answer") {
        std::printf("%s\n", value);
        return 0;
    }
    // Answers only once the test has created "<value>.go": the dialog is certainly still open
    // when run() returns, however the system schedules the two processes.
    if (mode == "answer-on-go") {
        const std::string go = std::string(value) + ".go";
        while (access(go.c_str(), F_OK) != 0) usleep(1000);
        std::printf("%s\n", value);
        return 0;
    }
    if (mode == "cancel") return 1;
    if (mode == "status") return std::atoi(value);
    if (mode == "crash") {
        signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    if (mode == "garbage") {
        const unsigned char bytes[] = {0x01, 0xff, 'a', 0x1b, '[', '2', 'J', 0x00, 0x7f, '\n'};
        std::fwrite(bytes, 1, sizeof bytes, stdout);
        return 0;
    }
    if (mode == "flood") {
        std::string line(4000, '/');
        for (int i = 0; i < 1000; ++i) std::printf("%s\n", line.c_str());
        return 0;
    }
    if (mode == "hang" || mode == "stubborn") {
        if (mode == "stubborn") signal(SIGTERM, SIG_IGN);
        writeFile(value, std::to_string(getpid()));
        for (;;) pause();
    }
    if (mode == "record") {
        std::string text;
        for (int i = 3; i < argc; ++i) text += std::string(argv[i]) + "\n";
        writeFile(value, text);
        return 1;
    }
    return 92;
}
