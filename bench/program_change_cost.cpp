// Where a program change's blocks go: "Demo Ensemble" and "Band Split" (four parts each) by
// turns at 48 kHz in 32-sample blocks, the MIDI program change (or effSetProgram on the audio
// thread) sent alone while the four parts' chords hold, the next chords 16 blocks later, as
// zarvo_bench_audio_thread's rows "alone, chords held" play them.
//
// Outside valgrind it prints, for the change's own block, each block of the crossing after it,
// the two blocks after those and the quiet blocks, the thread's CPU time of processEvents and of
// processReplacing apart (each block's shortest over fresh instances, then the median over the
// changes to each program). Given several builds, they take turns pass by pass, so that a shared machine's load
// falls on all alike:
//
//   zarvo_program_change_cost [midi|host] [A/Zarvo.so B/Zarvo.so ...]
//
// Under callgrind only the chosen blocks of the changes to "Band Split" count, which makes the
// count independent of the machine's load:
//
//   valgrind --tool=callgrind --instr-atstart=no --cache-sim=yes zarvo_program_change_cost own
//
// own: the change's block; crossing: the five blocks after it (the rest of the 4 ms fade);
// after2 (after1 ... after5): that block after it alone; quiet: the block 32 blocks after it
// (the second program playing alone). The plug-in from the
// arguments, else ZARVO_SO, else the one built beside.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CallgrindToggles.h"
#include "MidiEvents.h"
#include "PluginLocations.h"
#include "ShortestTimes.h"
#include "ThreadClock.h"
#include "aax/Vst2Host.h"
#include "aax/Vst2Plugin.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 32;
constexpr int kChangeEvery = 64;
constexpr int kChordsAfter = 16;
constexpr int kCrossing = 5;  // blocks after the change's own that the 4 ms fade still takes at 32 samples
constexpr int kPrograms[2] = {90, 94};
constexpr int kParts = 4;

enum class Blocks { Own, Crossing, After, Quiet };

// What the blocks of one pass cost: processEvents and processReplacing apart.
struct Pass {
    std::vector<double> events, render;
};

Pass playPass(const std::string& path, bool midi, int blocks, Blocks counted, int after, bool timed) {
    CVst2Host host;
    host.setSampleRate(kRate);
    host.setBlockSize(kBlock);
    CVst2Plugin* plugin = host.loadPlugin(path.c_str());
    Pass pass;
    if (!plugin) return pass;
    plugin->start(kBlock, kRate);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(std::size_t(kBlock)));
    float* outputs[8];
    for (int c = 0; c < 8; ++c) outputs[c] = buffers[std::size_t(c)].data();
    plugin->setProgram(kPrograms[0]);
    std::vector<VstMidiEvent> events = partChords(kParts);
    for (int block = -64; block < blocks; ++block) {
        int program = -1;
        if (block > 0 && block % kChangeEvery == 0) program = kPrograms[(block / kChangeEvery) % 2];
        if (block > kChangeEvery && block % kChangeEvery == kChordsAfter) events = partChords(kParts);
        const int since = block >= kChangeEvery ? block % kChangeEvery : -1;
        // Only the changes to the second program, under callgrind.
        const bool toSecond = (block / kChangeEvery) % 2 == 1;
        bool collect = toSecond && since >= 0;
        if (counted == Blocks::Own) collect = collect && since == 0;
        if (counted == Blocks::Crossing) collect = collect && since >= 1 && since <= kCrossing;
        if (counted == Blocks::After) collect = collect && since == after;
        if (counted == Blocks::Quiet) collect = collect && since == 32;
        if (collect) CALLGRIND_START_INSTRUMENTATION;
        double start = timed ? threadSeconds() : 0.0;
        if (program >= 0) {
            if (midi)
                events.push_back(midiEvent(0xC0, static_cast<uint8_t>(program), 0));
            else
                plugin->setProgram(program);
        }
        plugin->processEvents(events.data(), static_cast<int>(events.size()));
        const double eventsTime = timed ? threadSecondsSince(start) : 0.0;
        start = timed ? threadSeconds() : 0.0;
        plugin->processReplacing(nullptr, outputs, kBlock);
        const double renderTime = timed ? threadSecondsSince(start) : 0.0;
        if (collect) CALLGRIND_STOP_INSTRUMENTATION;
        events.clear();
        if (block < 0) continue;
        pass.events.push_back(eventsTime);
        pass.render.push_back(renderTime);
    }
    return pass;
}

}  // namespace

int main(int argc, char** argv) {
    Blocks counted = Blocks::Own;
    int after = 0;
    bool midi = true;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "own") counted = Blocks::Own;
        else if (arg == "crossing") counted = Blocks::Crossing;
        else if (arg == "quiet") counted = Blocks::Quiet;
        else if (arg.size() == 6 && arg.compare(0, 5, "after") == 0 && arg[5] >= '1' && arg[5] <= '5') {
            counted = Blocks::After;
            after = arg[5] - '0';
        }
        else if (arg == "midi") midi = true;
        else if (arg == "host") midi = false;
        else if (arg.find(".so") != std::string::npos) paths.push_back(arg);
        else {
            std::fprintf(stderr, "usage: zarvo_program_change_cost [own|crossing|after1..after5|quiet] [midi|host] [A/Zarvo.so B/Zarvo.so ...]\n");
            return 2;
        }
    }
    if (paths.empty()) paths.push_back(findZarvo());
    if (RUNNING_ON_VALGRIND) {
        if (playPass(paths[0], midi, 8 * kChangeEvery, counted, after, false).events.empty()) return 1;
        return 0;
    }
    // Several builds take turns pass by pass, so that a shared machine's load falls on all alike.
    constexpr int kBlocks = 1536;
    std::vector<Pass> shortest(paths.size());
    for (int pass = 0; pass < 15; ++pass) {
        for (std::size_t k = 0; k < paths.size(); ++k) {
            const Pass p = playPass(paths[k], midi, kBlocks, counted, after, true);
            if (p.events.empty()) {
                std::fprintf(stderr, "zarvo_program_change_cost: cannot load %s\n", paths[k].c_str());
                return 1;
            }
            keepSmaller(shortest[k].events, p.events);
            keepSmaller(shortest[k].render, p.render);
        }
    }
    for (std::size_t k = 0; k < paths.size(); ++k) {
        std::printf("%s, %s program change, us (processEvents + processReplacing), median over the changes:\n",
                    paths[k].c_str(), midi ? "MIDI" : "effSetProgram");
        for (int way = 0; way < 2; ++way) {
            std::printf("  to program %d:\n", kPrograms[way]);
            const auto row = [&](const char* what, int from, int to) {
                std::vector<double> e, r, t;
                for (int at = kChangeEvery; at < kBlocks; at += kChangeEvery) {
                    if ((at / kChangeEvery) % 2 != way) continue;
                    for (int b = at + from; b <= at + to; ++b) {
                        e.push_back(shortest[k].events[std::size_t(b)]);
                        r.push_back(shortest[k].render[std::size_t(b)]);
                        t.push_back(shortest[k].events[std::size_t(b)] + shortest[k].render[std::size_t(b)]);
                    }
                }
                std::printf("    %-22s %6.2f + %6.2f = %6.2f\n", what, median(e) * 1e6, median(r) * 1e6,
                            median(t) * 1e6);
            };
            row("the change's block", 0, 0);
            for (int b = 1; b <= kCrossing + 2; ++b) row(("block " + std::to_string(b) + " after").c_str(), b, b);
            row("quiet (16-63 after)", kChordsAfter + 1, kChangeEvery - 1);
        }
    }
    return 0;
}
