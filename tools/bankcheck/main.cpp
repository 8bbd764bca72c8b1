// zarvo-bankcheck: plays every program of an instrument's bank through our VST 2 host and
// checks that it sounds as a factory program must (see BankJudgement.h and the report's
// own header for what is measured and the limits).
//   zarvo-bankcheck <plugin.so> [--bank f.fxb] [--programs 1-128] [--every n] [--jobs n]
//                   [--allow n] [--wav folder] [--descriptions folder]
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bankcheck/BankJudgement.h"
#include "tools/bankcheck/ProgramCheck.h"
#include "tools/bankgen/ProgramText.h"
#include "tools/render/ChildProcesses.h"

namespace {

const char* kUsage =
    "usage: zarvo-bankcheck <plugin.so> [--bank <file.fxb>] [--programs <list>] [--every <n>] [--jobs <n>]\n"
    "                       [--allow <n>] [--wav <folder>] [--descriptions <folder>]\n"
    "  --bank      check the programs of this bank file instead of the plug-in's own\n"
    "  --programs  which programs (1-based): \"1-128\" (default), \"5\", \"1-8,17\"\n"
    "  --every     only every n-th of them (a quick run)\n"
    "  --jobs      processes that render at once (default: the number of processors)\n"
    "  --allow     how many programs may fail and the status still be 0 (default 0)\n"
    "  --wav       write each rendering's stereo mix to <folder>/NNN-chord.wav and NNN-phrase.wav (the\n"
    "              folder is made when it does not exist)\n"
    "  --descriptions  the bank's program descriptions (NNN-name.txt): a program whose description says\n"
    "              \"# meant quiet: <reason>\" may sit quieter than the aim and its category\n"
    "The exit status is 0 when every program passes (or no more fail than allowed), 1 when one fails,\n"
    "2 for a usage error.\n";

// Returns the exit status for a usage error, so main can leave with "return usage(...)".
int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "zarvo-bankcheck: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// Accepts text only when all of it is a decimal number from low to high: "8x" fails on the
// character left over and "" because nothing was read. value is untouched on failure, so a default
// set by the caller survives.
bool readWhole(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise be
    // taken for this call's.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high) return false;
    value = int(v);
    return true;
}

// Appends to numbers in the order written and keeps duplicates: "1-3,2" gives 1, 2, 3, 2. Given
// twice, --programs therefore adds up.
bool readProgramList(const std::string& text, std::vector<int>& numbers) {
    std::size_t start = 0;
    // With <= a trailing comma still yields one last, empty item, which readWhole refuses; "1,2,"
    // is an error and not silently 1 and 2.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const std::size_t dash = item.find('-');
        int first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!readWhole(item.c_str(), 1, 100000, first)) return false;
            last = first;
        } else if (!readWhole(item.substr(0, dash).c_str(), 1, 100000, first) ||
                   !readWhole(item.substr(dash + 1).c_str(), first, 100000, last)) {
            return false;
        }
        for (int n = first; n <= last; ++n) numbers.push_back(n);
        start = end + 1;
    }
    return !numbers.empty();
}

// The "meant quiet" marks of the descriptions in a folder; false with a message when the
// folder or a description cannot be read.
bool readQuietMarks(const std::string& folder, QuietMarks& marks, std::string& error) {
    std::error_code code;
    // The error code keeps a missing folder from throwing, so it can be reported as a message.
    std::filesystem::directory_iterator entries(folder, code);
    if (code) {
        error = "the folder " + folder + " cannot be read";
        return false;
    }
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::filesystem::path& path = entry.path();
        const int number = programNumberOf(path.filename().string());
        if (path.extension() != ".txt" || number == 0) continue;
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        // The test is on file and not on text: inserting an empty file sets the fail bit of text
        // only, so an empty description passes as one without notes.
        if (!file) {
            error = path.string() + " cannot be read";
            return false;
        }
        const DescriptionNotes notes = readDescriptionNotes(text.str());
        if (!notes.meantQuiet.empty()) marks[number] = {notes.name, notes.meantQuiet};
    }
    return true;
}

// Seconds on a clock that setting the system time does not move; only the difference of two
// readings means something.
double wallNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    CheckOptions options;
    std::vector<int> numbers;
    int every = 1;
    int allowed = 0;
    // sysconf returns -1 when it cannot tell, hence the lower limit of 1.
    int jobs = int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    QuietMarks marks;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null when arg is the last one; the options that take a value check this and then step i
        // past it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--bank" || arg == "--wav") {
            if (!value || !*value) return usage((arg + " needs a file name").c_str());
            (arg == "--bank" ? options.bankPath : options.wavFolder) = value;
            ++i;
        } else if (arg == "--descriptions") {
            if (!value || !*value) return usage("--descriptions needs a folder");
            std::string error;
            // Read as soon as the option is met, so an unreadable folder ends the run before a
            // program is rendered.
            if (!readQuietMarks(value, marks, error)) {
                std::fprintf(stderr, "zarvo-bankcheck: %s\n", error.c_str());
                return 2;
            }
            ++i;
        } else if (arg == "--programs") {
            if (!value || !readProgramList(value, numbers)) return usage("--programs needs a list such as 1-8,17");
            ++i;
        } else if (arg == "--every") {
            if (!value || !readWhole(value, 1, 1000, every)) return usage("--every needs a number from 1 to 1000");
            ++i;
        } else if (arg == "--allow") {
            if (!value || !readWhole(value, 0, 100000, allowed)) return usage("--allow needs a number of programs");
            ++i;
        } else if (arg == "--jobs") {
            if (!value || !readWhole(value, 1, 64, jobs)) return usage("--jobs needs a number from 1 to 64");
            ++i;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else if (options.pluginPath.empty()) {
            options.pluginPath = arg;
        } else {
            return usage("too many arguments");
        }
    }
    if (options.pluginPath.empty()) return usage("no plug-in given");
    // The renderings are what the user asked for: a folder that is missing is made, one that
    // cannot be made stops the check before anything is rendered.
    if (!options.wavFolder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.wavFolder, error);
        // create_directories returns false for a folder that already exists, so the test is
        // whether the folder is there afterwards.
        if (!std::filesystem::is_directory(options.wavFolder, error)) {
            std::fprintf(stderr, "zarvo-bankcheck: the folder %s cannot be made\n", options.wavFolder.c_str());
            return 2;
        }
    }
    if (numbers.empty())
        for (int n = 1; n <= 128; ++n) numbers.push_back(n);
    std::vector<int> chosen;
    // The step counts positions in the list, not program numbers: "1-8,17" with --every 4 picks 1,
    // 5 and 17.
    for (std::size_t k = 0; k < numbers.size(); k += std::size_t(every)) chosen.push_back(numbers[k]);
    const std::size_t count = chosen.size();
    // No more processes than programs, so each job has at least one. count is at least 1 here
    // because numbers is not empty.
    jobs = std::min<int>(jobs, int(count));

    // Each program's figures in memory the check processes share with this one: a process
    // that crashes on a program loses only the programs it had not finished.
    const std::size_t bytes = count * sizeof(ProgramFigures);
    // The mapping has to exist before the child processes start, since they inherit it.
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::fprintf(stderr, "zarvo-bankcheck: no memory for %zu programs\n", count);
        return 1;
    }
    auto* slots = static_cast<ProgramFigures*>(shared);
    for (std::size_t k = 0; k < count; ++k) {
        // The mapping starts as zeros, but fields such as chordRelease start at kNoEnd, so each
        // slot is constructed.
        new (&slots[k]) ProgramFigures();
        slots[k].number = chosen[k];
        slots[k].present = true;  // until a check process finds otherwise
    }
    const double started = wallNow();
    const auto work = [&](int job) {
        // Job j takes every jobs-th program from j on: with 8 programs and 3 jobs, job 1 takes
        // positions 1, 4 and 7. No two jobs write the same slot, so no lock is needed.
        for (std::size_t k = std::size_t(job); k < count; k += std::size_t(jobs)) {
            // The slot is written only after checkProgram returns. If the process dies before
            // that, the slot keeps its starting state, present but not rendered, and still reaches
            // the report.
            ProgramFigures figures;
            checkProgram(options, chosen[k], figures);
            slots[k] = figures;
        }
    };
    // A single job runs in this process, so a crash of the plug-in then ends the whole check.
    if (jobs == 1)
        work(0);
    else if (!runInChildProcesses(jobs, "zarvo-bankcheck", work))
        return 1;

    // Copied out before the mapping goes, leaving out numbers the plug-in does not have.
    std::vector<ProgramFigures> figures;
    for (std::size_t k = 0; k < count; ++k)
        if (slots[k].present) figures.push_back(slots[k]);
    munmap(shared, bytes);
    if (figures.empty()) {
        std::fprintf(stderr, "zarvo-bankcheck: the plug-in has none of the programs asked for\n");
        return 1;
    }
    const CheckLimits limits;
    const std::vector<ProgramVerdict> verdicts = judgeBank(figures, limits, marks);
    const int failed = printReport(stdout, figures, verdicts, limits, wallNow() - started);
    if (failed > 0 && failed <= allowed)
        std::printf("%d program%s fail%s, no more than the %d allowed.\n", failed, failed == 1 ? "" : "s",
                    failed == 1 ? "s" : "", allowed);
    // With --allow 3, three failures give status 0 and four give 1.
    return failed > allowed ? 1 : 0;
}
