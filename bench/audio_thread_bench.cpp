// What a host's audio thread pays for the work it asks of Zarvo.so besides the voices: a MIDI
// program change, effSetProgram on the audio thread and the automation of an effect type, each
// against the median 32-sample block, the fixed cost of a host block (CPU at 32-sample blocks
// against 256), and an instance that plays nothing (after its notes, or fresh). Debian's amsynth,
// where it is installed, plays the same rows that it has (it has no effect types) beside it, for
// comparison. The program changes are measured twice: sent with a restart of the chords in the
// same block, and sent alone while the chords hold and sound, the next chords a while later, as
// a player changes program between phrases (what a host meets most).
//
// Through the binary interface, as a host sees it: the plug-in with its factory bank at 48 kHz,
// four parts holding notes. A block's time is the thread's CPU time for everything the host
// does between two blocks and for the block itself (processEvents, processReplacing), less what
// reading that clock costs. Each
// sequence of blocks is played several times by fresh instances and each block counts with its
// shortest time, so a busy machine's interruptions (which fall on different blocks each pass)
// drop out while work the plug-in does in a block stays. A change's cost is the dearest block
// from the change to 16 blocks after it: work handed to a later block counts too. The changes
// go to two settings by turns, one dearer to change to than the other, so the median of all
// changes would stand for whichever setting the split happened to favour (one dear first change
// of a fresh instance moved it from the one to the other): each setting's changes count apart,
// and the dearer setting's median is the figure held to the aim. A fresh
// instance also meets each effect's memory for the first time (the system maps its pages as
// they are first written; on some virtual machines a page's first write costs microseconds even
// after it was mapped ahead). An effect line's write position enters a new page every 32 blocks,
// in step with the changes here, so every change row is also measured on instances that have
// played the same sequence before, as a host's instance that has been playing has. The page
// faults in a change's blocks show where a block met memory for the first time.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MidiEvents.h"
#include "PluginLocations.h"
#include "ShortestTimes.h"
#include "ThreadClock.h"
#include "ThrowAwayHome.h"
#include "aax/Vst2Host.h"
#include "aax/Vst2Plugin.h"
#include "parameters/EffectTypeTable.h"
#include "parameters/ParameterTables.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kSmallBlock = 32;
constexpr int32_t kLargeBlock = 256;
constexpr int kBlocks = 1536;
constexpr int kChangeEvery = 64;  // blocks between two changes
constexpr int kAfterChange = 16;  // blocks after a change that count as its cost
constexpr int kPasses = 15;  // with five, a change's shortest time still moved by a fifth between runs
constexpr int kEffectTypes[2] = {kEffectReverb, kEffectPhaser};  // what FX1 Type switches to, by turns
constexpr double kChangeAim = 1.5;          // a change's block against the median block
constexpr double kWorstChangeAim = 3.0;     // every change's, a fresh instance's first included
constexpr double kBlockSizeAim = 1.1;       // CPU at 32-sample blocks against 256
constexpr double kSilentAim = 2.0;          // ms CPU per second of audio of an instance gone quiet

// Page faults the calling thread has taken so far (a fault on fresh pages costs tens of us).
long threadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A plug-in the bench plays, and the two programs its changes go to by turns. Zarvo's figures
// are held to the aims; amsynth's stand beside them (it plays the chords of every channel as one).
struct Subject {
    const char* name;
    std::string (*find)();
    int32_t programs[2];
    bool heldToAims;
};
const Subject kZarvo{"Zarvo", findZarvo, {90, 94}, true};  // "Demo Ensemble" and "Band Split": four parts each
const Subject kAmsynth{"amsynth", findAmsynth, {0, 1}, false};

// The host's normalised value of a plain part parameter value.
float normalised(int row, int plain) {
    const ParameterDefinition& d = PartParameterTable[std::size_t(row)];
    return d.max > d.min ? (float(plain) - d.min) / (d.max - d.min) : 0.0f;
}

// A chord on every part's channel.
std::vector<VstMidiEvent> chords() { return partChords(kNumParts); }

// MidiProgram and HostProgram restart the chords in the change's block; the Alone kinds send the
// change by itself while the chords hold and sound, and the next chords come kAfterChange blocks
// later, as a player changes program between two phrases.
enum class Change { None, MidiProgram, HostProgram, EffectType, MidiProgramAlone, HostProgramAlone };

bool changesAlone(Change change) { return change == Change::MidiProgramAlone || change == Change::HostProgramAlone; }

// What the host does before block `block`; events go with the block.
void hostWork(CVst2Plugin& plugin, const Subject& subject, Change change, int block, std::vector<VstMidiEvent>& events) {
    if (changesAlone(change) && block % kChangeEvery == kAfterChange && block > kChangeEvery) events = chords();
    if (block % kChangeEvery != 0 || block == 0) return;
    const int32_t program = subject.programs[(block / kChangeEvery) % 2];
    switch (change) {
    case Change::None:
        break;
    case Change::MidiProgram:
    case Change::MidiProgramAlone:
        events.push_back(midiEvent(0xC0, static_cast<uint8_t>(program), 0));
        if (change == Change::MidiProgram)
            for (const VstMidiEvent& e : chords()) events.push_back(e);
        break;
    case Change::HostProgram:
        plugin.setProgram(program);
        events = chords();
        break;
    case Change::HostProgramAlone:
        plugin.setProgram(program);
        break;
    case Change::EffectType: {
        const int type = kEffectTypes[(block / kChangeEvery) % 2];
        for (int part = 0; part < kNumParts; ++part)
            plugin.setParameter(part * kPartParameterCount + PartRow::FX1Type, normalised(PartRow::FX1Type, type));
        break;
    }
    }
}

// Each block's time and page faults, over one or more passes; and the most faults any pass met.
struct BlockCosts {
    std::vector<double> times;
    std::vector<long> faults;
    std::vector<long> mostFaults;
};

// One pass by a fresh instance. played: the instance plays the sequence untimed first, three
// times (3 s: long enough to write through the longest effect line, the delay's). The clock is read
// around each run of `perReading` blocks, which then count as one.
BlockCosts playPass(const Subject& subject, const std::string& path, Change change, int32_t blockSize, int blocks,
                    bool played, int perReading = 1) {
    CVst2Host host;
    host.setSampleRate(kRate);
    host.setBlockSize(blockSize);
    CVst2Plugin* plugin = host.loadPlugin(path.c_str());
    if (!plugin) return {};
    plugin->start(blockSize, kRate);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(std::size_t(blockSize)));
    float* outputs[8];
    for (int c = 0; c < 8; ++c) outputs[c] = buffers[std::size_t(c)].data();
    BlockCosts costs;
    costs.times.reserve(std::size_t(blocks));
    costs.faults.reserve(std::size_t(blocks));
    plugin->setProgram(subject.programs[0]);
    std::vector<VstMidiEvent> events = chords();
    for (int block = 0; played && block < 3 * blocks; ++block) {
        hostWork(*plugin, subject, change, block % blocks, events);
        plugin->processEvents(events.data(), static_cast<int>(events.size()));
        plugin->processReplacing(nullptr, outputs, blockSize);
        events.clear();
    }
    // The program and the chords settle before the timing starts.
    if (played) plugin->setProgram(subject.programs[0]);
    events = chords();
    for (int block = -64; block < blocks; block += perReading) {
        const long faults = threadPageFaults();
        const double start = threadSeconds();
        for (int b = block; b < block + perReading; ++b) {
            if (b >= 0) hostWork(*plugin, subject, change, b, events);
            plugin->processEvents(events.data(), static_cast<int>(events.size()));
            plugin->processReplacing(nullptr, outputs, blockSize);
            events.clear();
        }
        const double spent = threadSecondsSince(start);
        if (block < 0) continue;
        costs.times.push_back(spent);
        costs.faults.push_back(threadPageFaults() - faults);
    }
    costs.mostFaults = costs.faults;
    return costs;
}

// Keeps each block's shorter time and fewer faults of the two: a block's work stays, while a busy
// machine's interruptions, which fall on different blocks each pass, drop out.
void keepShortest(BlockCosts& shortest, const BlockCosts& costs) {
    const bool first = shortest.times.empty();
    keepSmaller(shortest.times, costs.times);
    keepSmaller(shortest.faults, costs.faults);
    if (first) shortest.mostFaults = costs.mostFaults;
    for (std::size_t b = 0; !first && b < costs.mostFaults.size(); ++b)
        shortest.mostFaults[b] = std::max(shortest.mostFaults[b], costs.mostFaults[b]);
}

// Each block's shortest time and fewest faults over the passes.
BlockCosts shortestCosts(const Subject& subject, const std::string& path, Change change, int32_t blockSize, int blocks,
                         bool played) {
    BlockCosts shortest;
    for (int pass = 0; pass < kPasses; ++pass) {
        const BlockCosts costs = playPass(subject, path, change, blockSize, blocks, played);
        if (costs.times.empty()) return {};
        keepShortest(shortest, costs);
    }
    return shortest;
}

// What the changes of one way (0 or 1, by turns from the first change) change to.
std::string changeTarget(const Subject& subject, Change change, int way) {
    if (change == Change::EffectType) return EffectTypeTable[std::size_t(kEffectTypes[way])].name;
    return "program " + std::to_string(subject.programs[way]);
}

// Zarvo's figure against its aim; a peer's figure for comparison.
void printAim(const Subject& subject, const std::string& what, double figure, double aim) {
    if (subject.heldToAims)
        std::printf("%-58s %6.2f  (aim: at most %.2f) %s\n", what.c_str(), figure, aim, figure <= aim ? "met" : "NOT MET");
    else
        std::printf("%-58s %6.2f  (%s, for comparison)\n", what.c_str(), figure, subject.name);
}

// A row's name as printed: a peer's rows carry its name.
std::string rowLabel(const Subject& subject, const std::string& row) {
    return subject.heldToAims ? row : std::string(subject.name) + ": " + row;
}

// The plug-in's path, or empty with the benchmark skipped when it is not there.
std::string pathOf(benchmark::State& state, const Subject& subject) {
    const std::string path = subject.find();
    if (path.empty() || !std::filesystem::exists(path))
        state.SkipWithError(subject.heldToAims ? "Zarvo.so is not available (set ZARVO_SO)"
                                               : "amsynth is not installed (or set ZARVO_AMSYNTH)");
    return path;
}

void BM_ChangeOnTheAudioThread(benchmark::State& state, const Subject& subject, Change change, const char* row,
                               bool played) {
    const std::string path = pathOf(state, subject);
    if (state.error_occurred()) return;
    const std::string what = rowLabel(subject, row);
    BlockCosts costs;
    for (auto _ : state) costs = shortestCosts(subject, path, change, kSmallBlock, kBlocks, played);
    const std::vector<double>& times = costs.times;
    if (times.empty()) {
        state.SkipWithError("the plug-in could not be loaded");
        return;
    }
    // Which block pays shows whose work it is: the change's own (the selection) or a later one
    // (the load at the end of the fade, effects built or cleared).
    std::vector<double> quiet, changes, own, faults;
    std::vector<int> dearestAt(kAfterChange, 0);
    long mostFaulted = 0, firstFaulted = 0;  // in any pass: any change's blocks, the first change's
    for (int at = kChangeEvery; at < kBlocks; at += kChangeEvery) {
        double dearest = 0.0;
        int where = 0;
        long faulted = 0, most = 0;
        for (int b = at; b < std::min(kBlocks, at + kAfterChange); ++b) {
            faulted += costs.faults[std::size_t(b)];
            most += costs.mostFaults[std::size_t(b)];
            if (times[std::size_t(b)] <= dearest) continue;
            dearest = times[std::size_t(b)];
            where = b - at;
        }
        changes.push_back(dearest);
        faults.push_back(double(faulted));
        mostFaulted = std::max(mostFaulted, most);
        if (at == kChangeEvery) firstFaulted = most;
        own.push_back(times[std::size_t(at)]);
        ++dearestAt[std::size_t(where)];
    }
    const auto usual = std::max_element(dearestAt.begin(), dearestAt.end()) - dearestAt.begin();
    for (int b = 0; b < kBlocks; ++b)
        if (b % kChangeEvery >= kAfterChange || b < kChangeEvery) quiet.push_back(times[std::size_t(b)]);
    const double quietMedian = median(quiet);
    // The changes go one way and back by turns, and each way ends in a setting with blocks of its
    // own cost: each way's changes apart, against the median block and that setting's own block.
    double wayChange[2] = {}, wayQuiet[2] = {};
    std::size_t wayCount[2] = {};
    for (int way = 0; way < 2; ++way) {
        std::vector<double> ofWay, quietOfWay;
        for (std::size_t c = 0; c < changes.size(); ++c)
            if (int((c + 1) % 2) == way) ofWay.push_back(changes[c]);
        for (int b = kChangeEvery; b < kBlocks; ++b)
            if ((b / kChangeEvery) % 2 == way && b % kChangeEvery >= kAfterChange) quietOfWay.push_back(times[std::size_t(b)]);
        wayChange[way] = median(ofWay);
        wayQuiet[way] = median(quietOfWay);
        wayCount[way] = ofWay.size();
    }
    const double dearerWay = std::max(wayChange[0], wayChange[1]);
    state.counters["median_block_us"] = quietMedian * 1e6;
    state.counters["change_block_us"] = dearerWay * 1e6;
    state.counters["change_over_median"] = dearerWay / quietMedian;
    state.counters["own_block_us"] = median(own) * 1e6;
    state.counters["faults_per_change"] = median(faults);
    state.counters["most_faults_in_a_change"] = double(mostFaulted);
    // The median change hides what happens once per instance (an effect's memory met for the
    // first time): the dearest block of all shows it.
    const double worst = *std::max_element(changes.begin(), changes.end());
    state.counters["worst_change_block_us"] = worst * 1e6;
    std::printf("%s: median block %.1f us, the change's dearest block %.1f us over all changes (mostly %d blocks "
                "after it), the block holding the change %.1f us, %.0f page faults in the change's blocks; the "
                "dearest of all changes %.1f us\n",
                what.c_str(), quietMedian * 1e6, median(changes) * 1e6, int(usual), median(own) * 1e6, median(faults),
                worst * 1e6);
    std::printf("  page faults in a change's blocks, the most in any pass: %ld in the first change of a fresh "
                "instance, %ld in any change\n",
                firstFaulted, mostFaulted);
    for (int way = 0; way < 2; ++way)
        std::printf("  the %zu changes to %s: dearest block %.1f us (%.2f of the median block), and %.1f us a block "
                    "once it plays\n",
                    wayCount[way], changeTarget(subject, change, way).c_str(), wayChange[way] * 1e6,
                    wayChange[way] / quietMedian, wayQuiet[way] * 1e6);
    printAim(subject, what + ", dearer setting's block over the median block", dearerWay / quietMedian, kChangeAim);
    printAim(subject, what + ", dearest change of all over the median block", worst / quietMedian, kWorstChangeAim);
}
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, midi_program_change, kZarvo, Change::MidiProgram, "MIDI program change",
                  false)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, midi_program_change_played, kZarvo, Change::MidiProgram,
                  "MIDI program change, played before", true)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, effSetProgram, kZarvo, Change::HostProgram,
                  "effSetProgram on the audio thread", false)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, effSetProgram_played, kZarvo, Change::HostProgram,
                  "effSetProgram on the audio thread, played before", true)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, effect_type, kZarvo, Change::EffectType,
                  "FX1 Type automated on four parts", false)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, effect_type_played, kZarvo, Change::EffectType,
                  "FX1 Type automated on four parts, played before", true)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, amsynth_midi_program_change, kAmsynth, Change::MidiProgram,
                  "MIDI program change", false)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, amsynth_effSetProgram, kAmsynth, Change::HostProgram,
                  "effSetProgram on the audio thread", false)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, midi_program_change_alone, kZarvo, Change::MidiProgramAlone,
                  "MIDI program change alone, chords held", false)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, midi_program_change_alone_played, kZarvo, Change::MidiProgramAlone,
                  "MIDI program change alone, chords held, played before", true)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, effSetProgram_alone, kZarvo, Change::HostProgramAlone,
                  "effSetProgram alone on the audio thread, chords held", false)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, effSetProgram_alone_played, kZarvo, Change::HostProgramAlone,
                  "effSetProgram alone on the audio thread, chords held, played before", true)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, amsynth_midi_program_change_alone, kAmsynth, Change::MidiProgramAlone,
                  "MIDI program change alone, chords held", false)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChangeOnTheAudioThread, amsynth_effSetProgram_alone, kAmsynth, Change::HostProgramAlone,
                  "effSetProgram alone on the audio thread, chords held", false)
    ->Iterations(1)->Unit(benchmark::kMicrosecond);

// CPU per second of audio at 32-sample blocks against 256, the same notes held. Both sizes read
// the clock once every 256 samples (eight small blocks, or one large): read around every small
// block, the clock's own cost would count eight times as often at 32, and on some machines that
// cost grows with the work between the reads, so taking off its idle cost leaves some behind.
void BM_BlockSizeCost(benchmark::State& state, const Subject& subject) {
    const std::string path = pathOf(state, subject);
    if (state.error_occurred()) return;
    constexpr int kSamples = kBlocks * kSmallBlock;
    // The two sizes take turns pass by pass, so that a change in the machine's load or clock
    // speed over the run falls on both alike.
    BlockCosts smallCosts, largeCosts;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            const BlockCosts smallPass = playPass(subject, path, Change::None, kSmallBlock, kSamples / kSmallBlock, false,
                                                  kLargeBlock / kSmallBlock);
            const BlockCosts largePass = playPass(subject, path, Change::None, kLargeBlock, kSamples / kLargeBlock, false);
            if (smallPass.times.empty() || largePass.times.empty()) break;
            keepShortest(smallCosts, smallPass);
            keepShortest(largeCosts, largePass);
        }
    }
    double small = 0.0, large = 0.0;
    for (double t : smallCosts.times) small += t;
    for (double t : largeCosts.times) large += t;
    if (small <= 0.0 || large <= 0.0) {
        state.SkipWithError("the plug-in could not be loaded");
        return;
    }
    const double seconds = kSamples / double(kRate);
    state.counters["cpu_at_32"] = small / seconds;
    state.counters["cpu_at_256"] = large / seconds;
    std::printf("%s: %.4f s at 32-sample blocks, %.4f s at 256 (the clock read every 256 samples)\n",
                rowLabel(subject, "CPU per second of audio").c_str(), small / seconds, large / seconds);
    printAim(subject, rowLabel(subject, "CPU at 32-sample blocks over CPU at 256"), small / large, kBlockSizeAim);
}
BENCHMARK_CAPTURE(BM_BlockSizeCost, zarvo, kZarvo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlockSizeCost, amsynth, kAmsynth)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU per second of audio of an instance that plays nothing. played: the first program plays its
// chords for a second, they are released, and 30 s later (the output long at the noise floor)
// two seconds are timed; otherwise a fresh instance with that program is timed from its second
// second on. At 256-sample blocks, each block's calls timed, less the clock's cost; the median of
// the passes, each a fresh instance.
void BM_SilentInstance(benchmark::State& state, const Subject& subject, bool played) {
    const std::string path = pathOf(state, subject);
    if (state.error_occurred()) return;
    const int kHeldBlocks = played ? int(kRate) / kLargeBlock : 0;
    const int kQuietBlocks = (played ? 30 : 1) * int(kRate) / kLargeBlock;
    constexpr int kTimedBlocks = 2 * int(kRate) / kLargeBlock;
    std::vector<double> perSecond;
    double loudest = 0.0;
    for (auto _ : state) {
        for (int pass = 0; pass < 5; ++pass) {
            CVst2Host host;
            host.setSampleRate(kRate);
            host.setBlockSize(kLargeBlock);
            CVst2Plugin* plugin = host.loadPlugin(path.c_str());
            if (!plugin) break;
            plugin->start(kLargeBlock, kRate);
            plugin->setProgram(subject.programs[0]);
            std::vector<std::vector<float>> buffers(8, std::vector<float>(std::size_t(kLargeBlock)));
            float* outputs[8];
            for (int c = 0; c < 8; ++c) outputs[c] = buffers[std::size_t(c)].data();
            std::vector<VstMidiEvent> events;
            if (played) events = chords();
            for (int block = 0; block < kHeldBlocks + kQuietBlocks; ++block) {
                if (played && block == kHeldBlocks)
                    for (VstMidiEvent& e : events = chords()) e.midiData[0] = char(0x80 | (e.midiData[0] & 15));
                plugin->processEvents(events.data(), static_cast<int>(events.size()));
                plugin->processReplacing(nullptr, outputs, kLargeBlock);
                events.clear();
            }
            double spent = 0.0;
            for (int block = 0; block < kTimedBlocks; ++block) {
                const double start = threadSeconds();
                plugin->processEvents(events.data(), 0);
                plugin->processReplacing(nullptr, outputs, kLargeBlock);
                spent += threadSecondsSince(start);
                for (const auto& b : buffers)
                    for (float x : b) loudest = std::max(loudest, double(std::fabs(x)));
            }
            perSecond.push_back(spent / (kTimedBlocks * kLargeBlock / double(kRate)));
        }
    }
    if (perSecond.empty()) {
        state.SkipWithError("the plug-in could not be loaded");
        return;
    }
    const double cpu = median(perSecond);
    state.counters["silent_cpu_ms_per_s"] = cpu * 1e3;
    std::printf("%s: %.3f ms CPU per second of audio (loudest sample %.1f dBFS)\n",
                rowLabel(subject, played ? "silent instance 30 s after its notes" : "fresh instance, idle").c_str(),
                cpu * 1e3, 20.0 * std::log10(std::max(loudest, 1e-30)));
    if (played)
        printAim(subject, rowLabel(subject, "silent instance, ms CPU per second of audio"), cpu * 1e3, kSilentAim);
}
BENCHMARK_CAPTURE(BM_SilentInstance, zarvo, kZarvo, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SilentInstance, amsynth, kAmsynth, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SilentInstance, zarvo_fresh, kZarvo, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SilentInstance, amsynth_fresh, kAmsynth, false)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const ThrowAwayHome home;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
