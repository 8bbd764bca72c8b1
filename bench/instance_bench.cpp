// What opening plug-in instances costs a host: the library loaded, its entry called and each
// instance opened (the real embedded factory bank loaded), with every instance kept alive
// beside the others as a host keeps them. Each plug-in is measured in a fresh process of its
// own, so its first instance pays what it pays in a host; the figures are the process's CPU
// time (every thread), its resident memory, the allocations it made and the page faults it took
// (fresh memory comes in a page fault at a time, and each costs microseconds). The memory is read
// again once every instance has played a while, when what its effects use has all come in. A host's plug-in scan
// is zarvo-inspect run on the library in a fresh process.
//   zarvo_bench_instance [<plugin.so>...]   (default: Zarvo.so and Debian's amsynth)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "BareHost.h"
#include "MidiEvents.h"
#include "PluginLocations.h"
#include "ThrowAwayHome.h"
#include "aax/SharedLibrary.h"
#include "platform/vst2/aeffect.h"

// Every allocation of the process, the plug-in's included, passes through these.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return ENOMEM;
    *result = pointer;
    return 0;
}
}

namespace {

constexpr int kInstances = 16;
constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 256;
// Long enough for every effect line to have been written all through (a delay's holds 2.97 s at
// any rate, 5.5 s of line at 48 kHz): what a host holds once its instances have played.
constexpr double kPlayedSeconds = 6.0;

// The aims for Zarvo, printed beside its figures.
constexpr double kFirstAimMs = 150.0;
constexpr double kFurtherAimMs = 20.0;
constexpr double kFurtherAimMb = 4.0;
constexpr double kAllAimS = 0.5;
constexpr double kAllAimMb = 100.0;
constexpr double kScanAimS = 0.3;

using Entry = AEffect* (*)(audioMasterCallback);

constexpr audioMasterCallback hostCallback = &bareHostCallback<int(kRate), kBlock>;

struct Usage {
    double cpuSeconds = 0.0;
    double residentMb = 0.0;
    long allocations = 0;
    long pageFaults = 0;
};

Usage usage() {
    Usage u;
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    u.cpuSeconds = double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    u.residentMb = double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    u.allocations = g_allocations.load(std::memory_order_relaxed);
    rusage r{};
    if (getrusage(RUSAGE_SELF, &r) == 0) u.pageFaults = r.ru_minflt + r.ru_majflt;
    return u;
}

Usage since(const Usage& before) {
    const Usage now = usage();
    return {now.cpuSeconds - before.cpuSeconds, now.residentMb - before.residentMb, now.allocations - before.allocations,
            now.pageFaults - before.pageFaults};
}

void printRow(const char* plugin, const char* what, const Usage& u, const char* aim) {
    std::printf("%-10s %-34s %9.1f ms %8.1f MB %9ld allocations %7ld faults   %s\n", plugin, what,
                u.cpuSeconds * 1e3, u.residentMb, u.allocations, u.pageFaults, aim);
}

std::string aimText(bool met, const char* text) { return std::string(met ? "meets " : "MISSES ") + text; }

// One block into scratch outputs.
void playBlock(AEffect* effect) {
    static float buffers[8][kBlock];
    float* outputs[8];
    for (int c = 0; c < 8; ++c) outputs[c] = buffers[c];
    if (effect->numOutputs <= 8) effect->processReplacing(effect, nullptr, outputs, kBlock);
}

// Opens one instance as a host does: open, rate, block size, resume, and its first block.
AEffect* openInstance(Entry entry) {
    AEffect* effect = entry(hostCallback);
    if (!effect || effect->magic != kEffectMagic) return nullptr;
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, kRate);
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    playBlock(effect);  // the first block, as a host plays it once the instance runs
    return effect;
}

// kPlayedSeconds of a chord on each of four channels.
void playChords(AEffect* effect) {
    std::vector<VstMidiEvent> chords = partChords(4);
    std::vector<char> list(sizeof(VstEvents) + chords.size() * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(list.data());
    events->numEvents = static_cast<int32_t>(chords.size());
    for (std::size_t i = 0; i < chords.size(); ++i) events->events[i] = reinterpret_cast<VstEvent*>(&chords[i]);
    effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);
    for (long block = 0; block < std::lround(kPlayedSeconds * kRate / kBlock); ++block) playBlock(effect);
}

// In a child process: loads the library, keeps kInstances instances alive, prints the rows.
int measureInstances(const std::string& name, const std::string& path, bool withAims) {
    const Usage start = usage();
    std::string error;
    void* module = SharedLibrary::load(path.c_str(), error);
    Entry entry = module ? reinterpret_cast<Entry>(SharedLibrary::findSymbol(module, "VSTPluginMain")) : nullptr;
    if (module && !entry) entry = reinterpret_cast<Entry>(SharedLibrary::findSymbol(module, "main"));
    if (!entry) {
        std::printf("%-10s cannot be loaded: %s\n", name.c_str(), error.c_str());
        return 1;
    }
    std::vector<AEffect*> effects;
    effects.push_back(openInstance(entry));
    const Usage first = since(start);
    std::vector<Usage> further;
    for (int i = 1; i < kInstances; ++i) {
        const Usage before = usage();
        effects.push_back(openInstance(entry));
        further.push_back(since(before));
    }
    const Usage all = since(start);
    if (std::count(effects.begin(), effects.end(), nullptr) > 0) {
        std::printf("%-10s an instance could not be made\n", name.c_str());
        return 1;
    }
    // The median further instance: a single one may meet a heap growth or a page-cache miss.
    auto median = [&](auto field) {
        std::vector<double> values;
        for (const Usage& u : further) values.push_back(double(u.*field));
        std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    const Usage typical{median(&Usage::cpuSeconds), median(&Usage::residentMb), long(median(&Usage::allocations)),
                        long(median(&Usage::pageFaults))};

    char aim[96];
    std::snprintf(aim, sizeof aim, "under %.0f ms", kFirstAimMs);
    printRow(name.c_str(), "first instance (load, main, open)", first,
             withAims ? aimText(first.cpuSeconds * 1e3 < kFirstAimMs, aim).c_str() : "");
    std::snprintf(aim, sizeof aim, "under %.0f ms and %.0f MB", kFurtherAimMs, kFurtherAimMb);
    printRow(name.c_str(), "each further instance (median)", typical,
             withAims ? aimText(typical.cpuSeconds * 1e3 < kFurtherAimMs && typical.residentMb < kFurtherAimMb, aim).c_str()
                      : "");
    std::snprintf(aim, sizeof aim, "under %.1f s and %.0f MB", kAllAimS, kAllAimMb);
    printRow(name.c_str(), "16 instances alive together", all,
             withAims ? aimText(all.cpuSeconds < kAllAimS && all.residentMb < kAllAimMb, aim).c_str() : "");
    std::fflush(stdout);
    // The memory the instances hold once they have played (the playing's CPU is the voices').
    for (AEffect* effect : effects) playChords(effect);
    const Usage played = since(start);
    std::snprintf(aim, sizeof aim, "under %.0f MB", kAllAimMb);
    char what[64];
    std::snprintf(what, sizeof what, "the 16 after %.0f s of chords", kPlayedSeconds);
    std::printf("%-10s %-34s %12s %8.1f MB   %s\n", name.c_str(), what, "", played.residentMb,
                withAims ? aimText(played.residentMb < kAllAimMb, aim).c_str() : "");
    std::fflush(stdout);

    for (AEffect* effect : effects) {
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    SharedLibrary::unload(module);
    return 0;
}

// A host's scan: zarvo-inspect on the library in a fresh process, its CPU time and wall time.
void measureScan(const std::string& name, const std::string& inspect, const std::string& path, bool withAims) {
    timespec begin{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &begin);
    const pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execl(inspect.c_str(), inspect.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage r{};
    if (child < 0 || wait4(child, &status, 0, &r) != child) {
        std::printf("%-10s scan could not be started\n", name.c_str());
        return;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double cpu = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
    const double wall = double(end.tv_sec - begin.tv_sec) + 1e-9 * double(end.tv_nsec - begin.tv_nsec);
    char aim[64];
    std::snprintf(aim, sizeof aim, "under %.1f s", kScanAimS);
    // A plug-in that wants a display may fail the scan without one; its cost still counts.
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("%-10s %-34s %9.1f ms CPU, %.1f ms wall, %.1f MB peak%s   %s\n", name.c_str(),
                "a host's scan (zarvo-inspect)", cpu * 1e3, wall * 1e3, double(r.ru_maxrss) / 1024.0,
                passed ? "" : " (the scan failed)", withAims ? aimText(passed && cpu < kScanAimS, aim).c_str() : "");
}

void measure(const std::string& name, const std::string& path, bool withAims) {
    if (path.empty() || !std::filesystem::exists(path)) {
        std::printf("%-10s not available\n", name.c_str());
        return;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::fflush(stdout);
        _exit(measureInstances(name, path, withAims));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        std::printf("%-10s the measuring process failed\n", name.c_str());
#ifdef ZARVO_INSPECT
    measureScan(name, ZARVO_INSPECT, path, withAims);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const ThrowAwayHome home;

    std::printf("%d instances kept alive together, each opened, given %.0f Hz and %d samples, resumed and played a first block\n\n",
                kInstances, double(kRate), kBlock);
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) measure(std::filesystem::path(argv[i]).stem().string(), argv[i], false);
    } else {
        measure("Zarvo", findZarvo(), true);
        measure("amsynth", findAmsynth(), false);
    }
    return 0;
}
