// What a host meets beyond the steady render, through the binary interface, Zarvo and Debian's
// amsynth side by side in one run, each row with its aim:
// - one event list larger than the plug-in's queue: a note-off after 999 controller messages
//   in the same list must end its note;
// - a note sent at the sample of a MIDI program change: how many samples after the same note on
//   a silent instance of the new program its sound begins (0: on its own sample);
// - the bank chunk given with effSetChunk on another thread while the audio thread plays 32-sample
//   blocks in real time: the call's CPU time, and the audio blocks' CPU times against their
//   median and against the block's real-time deadline. The dearest of a run's 6000 blocks is
//   mostly the machine's (an interruption, a cold cache after a sleep): the same run without the
//   calls shows how dear, and the dearest block in the 100 ms from each call's start, where the
//   load's work would fall, is held to the aim beside the same stretch without the call.
//
//   zarvo_bench_host_life [runs]     (ZARVO_SO / ZARVO_AMSYNTH name other plug-ins)
//
// Each row is measured on fresh instances; the chunk row `runs` times (3 unless given), with
// the median of the runs printed beside the worst. Pin it to one core (taskset) on a shared machine.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "MidiEvents.h"
#include "PluginLocations.h"
#include "ThreadClock.h"
#include "ThrowAwayHome.h"
#include "aax/Vst2Host.h"
#include "aax/Vst2Plugin.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 32;
constexpr double kDeadline = kBlock / double(kRate);  // a block's real time: 667 us

struct Subject {
    const char* name;
    std::string path;
    bool heldToAims;
};

// One instance with its buffers, started at 32-sample blocks.
struct Instance {
    CVst2Host host;
    CVst2Plugin* plugin = nullptr;
    std::vector<std::vector<float>> buffers = std::vector<std::vector<float>>(8, std::vector<float>(kBlock));
    float* outputs[8] = {};

    explicit Instance(const std::string& path, VstProcessLevels level = kVstProcessLevelRealtime) {
        host.setSampleRate(kRate);
        host.setBlockSize(kBlock);
        host.setProcessLevel(level);
        plugin = host.loadPlugin(path.c_str());
        if (plugin && !plugin->start(kBlock, kRate)) plugin = nullptr;
        for (int c = 0; c < 8; ++c) outputs[c] = buffers[std::size_t(c)].data();
    }
    // One block with these events (any number: the list is the host's own).
    void play(const std::vector<VstMidiEvent>& events = {}) {
        if (!events.empty()) {
            std::vector<VstMidiEvent> records = events;
            std::vector<char> storage(sizeof(VstEvents) + records.size() * sizeof(VstEvent*));
            auto* list = reinterpret_cast<VstEvents*>(storage.data());
            list->numEvents = static_cast<int32_t>(records.size());
            auto** pointers = reinterpret_cast<VstEvent**>(storage.data() + offsetof(VstEvents, events));
            for (std::size_t i = 0; i < records.size(); ++i) pointers[i] = reinterpret_cast<VstEvent*>(&records[i]);
            CVst2Host::AudioCallScope audio;
            plugin->dispatch(effProcessEvents, 0, 0, list);
        }
        plugin->processReplacing(nullptr, outputs, kBlock);
    }
    float peak() const {
        float p = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (float x : buffers[std::size_t(c)]) p = std::max(p, std::abs(x));
        return p;
    }
};

VstMidiEvent at(VstMidiEvent event, int32_t delta) {
    event.deltaFrames = delta;
    return event;
}

void printRow(const Subject& subject, const std::string& what, const std::string& figure, const char* aim, bool met) {
    if (subject.heldToAims)
        std::printf("%-64s %-22s (aim: %s) %s\n", what.c_str(), figure.c_str(), aim, met ? "met" : "NOT MET");
    else
        std::printf("%-64s %-22s (%s, for comparison)\n", (std::string(subject.name) + ": " + what).c_str(),
                    figure.c_str(), subject.name);
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// --- a long event list ---------------------------------------------------------------------

// The peak of the last 100 ms of three seconds after a note-off that followed `others` controller
// messages in one list.
float peakAfterLongList(const std::string& path, int others) {
    Instance instance(path);
    if (!instance.plugin) return -1.0f;
    instance.plugin->setProgram(0);
    instance.play({midiEvent(0x90, 60, 100)});
    for (int b = 0; b < 200; ++b) instance.play();
    std::vector<VstMidiEvent> list;
    for (int i = 0; i < others; ++i) list.push_back(at(midiEvent(0xB0, 1, static_cast<uint8_t>(i % 128)), i % kBlock));
    list.push_back(at(midiEvent(0x80, 60, 0), kBlock - 1));
    instance.play(list);
    float last = 0.0f;
    const int blocks = int(3 * kRate) / kBlock;
    for (int b = 0; b < blocks; ++b) {
        instance.play();
        if (b >= blocks - int(0.1 * kRate) / kBlock) last = std::max(last, instance.peak());
    }
    return last;
}

void longListRow(const Subject& subject) {
    for (int others : {254, 999}) {
        const float peak = peakAfterLongList(subject.path, others);
        if (peak < 0.0f) continue;
        const bool ended = peak < 1e-4f;
        const std::string figure = ended ? "ended" : format("hangs at %.1f dB", 20.0 * std::log10(double(peak)));
        printRow(subject, "note-off after " + std::to_string(others) + " controllers in one list", figure, "ended",
                 ended);
    }
}

// --- a note at a program change --------------------------------------------------------------

constexpr int32_t kChangeAt = 8;  // the change's sample in its block
constexpr int kHeldBlocks = 100;

// The first sample (from the change's block on) where the two instances' outputs part, or the
// first audible sample of one against silence.
int firstApart(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1e-6f) return int(i);
    return -1;
}

// Channel 1's output of 100 ms from the change's block on. oldNote: a note holds before the
// change; change: the program change is sent; newNote: a note at the change's sample.
std::vector<float> renderChange(const std::string& path, int32_t from, int32_t to, bool oldNote, bool change,
                                bool newNote) {
    Instance instance(path);
    std::vector<float> out;
    if (!instance.plugin) return out;
    instance.plugin->setProgram(change ? from : to);
    if (oldNote) instance.play({midiEvent(0x90, 48, 100)});
    for (int b = 0; b < kHeldBlocks; ++b) instance.play();
    std::vector<VstMidiEvent> list;
    if (change) list.push_back(at(midiEvent(0xC0, static_cast<uint8_t>(to), 0), kChangeAt));
    if (newNote) list.push_back(at(midiEvent(0x90, 64, 110), kChangeAt));
    instance.play(list);
    out = instance.buffers[0];
    for (int b = 0; b < int(0.1 * kRate) / kBlock; ++b) {
        instance.play();
        out.insert(out.end(), instance.buffers[0].begin(), instance.buffers[0].end());
    }
    return out;
}

void noteAtChangeRow(const Subject& subject, int32_t from, int32_t to) {
    const auto with = renderChange(subject.path, from, to, true, true, true);
    const auto without = renderChange(subject.path, from, to, true, true, false);
    const auto alone = renderChange(subject.path, from, to, false, false, true);
    const auto silent = renderChange(subject.path, from, to, false, false, false);
    if (with.empty() || without.empty() || alone.empty() || silent.empty()) return;
    const int onset = firstApart(with, without);
    const int own = firstApart(alone, silent);
    if (onset < 0 || own < 0) {
        printRow(subject, "a note at a MIDI program change: its delay", "no onset found", "0 samples", false);
        return;
    }
    const double late = onset - own;
    printRow(subject, "a note at a MIDI program change: its delay",
             format("%.0f samples", late) + format(" (%.2f ms)", late * 1000.0 / kRate), "0 samples", late == 0.0);
}

// --- a chunk load while the audio thread plays ---------------------------------------------

struct ChunkRun {
    std::vector<double> calls;   // each call's CPU time on its thread
    std::vector<double> blocks;  // each audio block's CPU time from the first call on
    std::vector<int> callBlocks; // the block (in `blocks`) that played as each call began
    long faults = 0;             // page faults the audio thread took from the first call on
};

long threadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// load: the main thread calls effSetChunk; otherwise it keeps the same times without the call,
// which shows what the machine alone makes of the blocks.
ChunkRun chunkRun(const std::string& path, int32_t program, bool load) {
    ChunkRun run;
    Instance instance(path);
    if (!instance.plugin) return run;
    instance.plugin->setProgram(program);
    void* data = nullptr;
    const int32_t size = instance.plugin->getBankChunk(&data);
    if (size <= 0 || !data) return run;
    const std::vector<char> chunk(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    constexpr int kCalls = 6;
    constexpr int kBlocks = 6144;
    std::vector<double> times(kBlocks, 0.0);  // written through here, so the audio thread meets no fresh page
    std::atomic<bool> playing{true};
    std::atomic<bool> loading{false};
    std::atomic<int> playedBlocks{0};  // from the first block once the loads begin
    std::thread audio([&] {
        std::vector<VstMidiEvent> events = partChords(4);
        auto next = std::chrono::steady_clock::now();
        int first = -1;  // the first block once the loads begin: a fresh instance's first blocks are another row's
        long faults = 0;  // the plug-in's only: counted around its calls
        for (int b = 0; b < kBlocks; ++b) {
            if (first < 0 && loading) first = b;
            const long faultsBefore = threadPageFaults();
            const double start = threadSeconds();
            if (!events.empty()) instance.plugin->processEvents(events.data(), int(events.size()));
            instance.plugin->processReplacing(nullptr, instance.outputs, kBlock);
            times[std::size_t(b)] = threadSecondsSince(start);
            if (first >= 0) faults += threadPageFaults() - faultsBefore;
            if (first >= 0) playedBlocks.store(b + 1 - first, std::memory_order_relaxed);
            events.clear();
            next += std::chrono::microseconds(667);
            std::this_thread::sleep_until(next);
        }
        run.faults = faults;
        if (first >= 0) run.blocks.assign(times.begin() + first, times.end());
        playing = false;
    });
    // The host's main thread: a load every 0.6 s, the first after the chords have settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    loading = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int call = 0; call < kCalls && playing; ++call) {
        run.callBlocks.push_back(playedBlocks.load(std::memory_order_relaxed));
        const double start = threadSeconds();
        if (load) instance.plugin->setBankChunk(chunk.data(), size);
        run.calls.push_back(threadSecondsSince(start));
        for (int i = 0; i < 60 && playing; ++i) {
            instance.plugin->idleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    audio.join();
    return run;
}

// Blocks after a call's start in which the audio thread would meet work the call left it (the
// take-over of the loaded program, its fade): 100 ms.
constexpr int kAfterCall = int(0.1 * kRate) / kBlock;

// Each call's dearest block from its start to kAfterCall blocks after it, over the median block:
// the median of the calls. Over so short a stretch the machine's own interruptions (which fall
// on any of the 6000 blocks a run plays) rarely land, so this tells the load's work apart.
double afterCallRatio(const ChunkRun& run, double usual) {
    std::vector<double> ratios;
    for (int at : run.callBlocks) {
        const auto from = run.blocks.begin() + std::min<std::ptrdiff_t>(at, std::ptrdiff_t(run.blocks.size()));
        const auto to = run.blocks.begin() + std::min<std::ptrdiff_t>(at + kAfterCall, std::ptrdiff_t(run.blocks.size()));
        if (from != to) ratios.push_back(*std::max_element(from, to) / usual);
    }
    return median(ratios);
}

void chunkRow(const Subject& subject, int runs, int32_t program) {
    std::vector<double> callMedians, callWorst, overThree, misses, worstRatio, usualBlock, faults;
    std::vector<double> afterCalls, quietWorst, quietAfterCalls;
    for (int r = 0; r < runs; ++r) {
        // The same playing with the calls left out, in turn with the loads: what the machine
        // alone makes of the dearest block.
        const ChunkRun quiet = chunkRun(subject.path, program, false);
        const ChunkRun run = chunkRun(subject.path, program, true);
        if (run.calls.empty() || run.blocks.empty() || quiet.blocks.empty()) return;
        const double quietUsual = median(quiet.blocks);
        quietWorst.push_back(*std::max_element(quiet.blocks.begin(), quiet.blocks.end()) / quietUsual);
        quietAfterCalls.push_back(afterCallRatio(quiet, quietUsual));
        const double usual = median(run.blocks);
        afterCalls.push_back(afterCallRatio(run, usual));
        int over = 0, missed = 0;
        for (double t : run.blocks) {
            over += t > 3.0 * usual;
            missed += t > kDeadline;
        }
        callMedians.push_back(median(run.calls));
        callWorst.push_back(*std::max_element(run.calls.begin(), run.calls.end()));
        overThree.push_back(over);
        misses.push_back(missed);
        worstRatio.push_back(*std::max_element(run.blocks.begin(), run.blocks.end()) / usual);
        usualBlock.push_back(usual);
        faults.push_back(double(run.faults));
    }
    const double call = median(callMedians) * 1e3;
    printRow(subject, "effSetChunk (bank) while playing: the call's CPU, median of runs",
             format("%.2f ms", call) + format(" (worst %.2f)", *std::max_element(callWorst.begin(), callWorst.end()) * 1e3),
             "under 10 ms", call < 10.0);
    const double worst = median(worstRatio);
    printRow(subject, "  its dearest audio block over the median block", format("%.2fx", worst) +
             format(" of %.1f us", median(usualBlock) * 1e6), "at most 3x", worst <= 3.0);
    std::printf("%-64s %-22s (no aim: the machine's own)\n",
                ((subject.heldToAims ? "" : std::string(subject.name) + ": ") + "    the same playing without the loads").c_str(),
                format("%.2fx", median(quietWorst)).c_str());
    const double afterCall = median(afterCalls);
    printRow(subject, "  dearest block in the 100 ms from each call, median of calls",
             format("%.2fx", afterCall) + format(" (no load: %.2fx)", median(quietAfterCalls)), "at most 3x",
             afterCall <= 3.0);
    printRow(subject, "  page faults on the audio thread over the six loads", format("%.0f", median(faults)), "0",
             median(faults) == 0.0);
    printRow(subject, "  audio blocks from the first load on above 3x the median",
             format("%.0f", median(overThree)) + format(" (most %.0f)", *std::max_element(overThree.begin(), overThree.end())),
             "0", median(overThree) == 0.0);
    printRow(subject, "  audio blocks from the first load on over the 667 us deadline", format("%.0f", median(misses)), "0",
             median(misses) == 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const ThrowAwayHome home;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<Subject> subjects;
    if (const std::string zarvo = findZarvo(); !zarvo.empty()) subjects.push_back({"Zarvo", zarvo, true});
    if (const std::string amsynth = findAmsynth(); !amsynth.empty()) subjects.push_back({"amsynth", amsynth, false});
    if (subjects.empty()) {
        std::fprintf(stderr, "zarvo_bench_host_life: no plug-in found (set ZARVO_SO)\n");
        return 1;
    }
    for (const Subject& s : subjects) longListRow(s);
    // Zarvo: "Demo Ensemble" to "Band Split"; amsynth: its first two presets.
    for (const Subject& s : subjects) noteAtChangeRow(s, s.heldToAims ? 90 : 0, s.heldToAims ? 94 : 1);
    for (const Subject& s : subjects) chunkRow(s, runs, s.heldToAims ? 90 : 0);
    return 0;
}
