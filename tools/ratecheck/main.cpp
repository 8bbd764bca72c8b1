// zarvo-ratecheck: plays every program of an instrument at several sample rates and checks
// that each sounds the same at all of them: the held chord's level per octave band, the
// release's levels and its decay time, each rate's rendering against every other's.
//   zarvo-ratecheck <plugin.so> [--rates 44100,48000,...] [--programs 1-128] [--every n] [--allow n]
//                   [--bank file.fxb] [--all] [--detail]
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "aax/Vst2Host.h"
#include "aax/Vst2Plugin.h"
#include "parameters/ParameterTables.h"
#include "tools/ratecheck/RateFigures.h"
#include "tools/render/ChildProcesses.h"
#include "tools/render/PlayingTime.h"
#include "tools/render/PresetFile.h"

using namespace rate_check;

namespace {

// The defaults quoted here are set in main, where empty lists are filled in, so a change to either
// has to be made in both.
const char* kUsage =
    "usage: zarvo-ratecheck <plugin.so> [--rates <list>] [--programs <list>] [--every <n>] [--allow <n>]\n"
    "                       [--bank <file.fxb>] [--all] [--detail]\n"
    "  --rates     sample rates in hertz, each compared with every other (default 44100,48000,88200,96000,192000)\n"
    "  --programs  which programs (1-based): \"1-128\" (default), \"5\", \"1-8,17\"\n"
    "  --every     only every n-th of them (a quick run)\n"
    "  --allow     pass with up to n failing comparisons (of all programs at all pairs of rates)\n"
    "  --bank      load this bank into each instance first (a variant of the factory bank)\n"
    "  --all       print every program's line, not only the failures\n"
    "  --detail    under each printed line, both renderings' band levels, release levels and decay\n"
    "The exit status is 0 when every program passes (or no more fail than allowed), 1 when one fails,\n"
    "2 for a usage error.\n";

// Frames per processing call, also announced to the host and to the plug-in's start. Notes need
// not fall on a block's edge, since each event carries its offset within the block.
constexpr int kBlock = 256;
constexpr double kTempo = 120.0;
constexpr double kLeadIn = 0.1;  // the arpeggiators take their settings at the first clock tick
// A part's index doubles as the zero-based MIDI channel that plays it.
constexpr int kParts = 4;
const int kKeys[] = {48, 55, 60, 64};

// Returns the usage-error status, so that main can leave with a plain return of this call. A null
// problem prints the help alone.
int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "zarvo-ratecheck: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// Reads comma-separated whole numbers within low..high and, where ranges is set, inclusive spans:
// "1-8,17" appends nine numbers. It appends to out and keeps order and duplicates. On failure out
// may already hold the items before the bad one, so callers have to stop on false.
bool readList(const std::string& text, int low, int high, bool ranges, std::vector<int>& out) {
    std::size_t start = 0;
    // The test is <= so that a trailing comma is noticed: for "5," the second pass starts at 2,
    // the text's size, and finds an empty item, which is refused.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        // Without ranges a dash is not looked for, and "1-8" then fails below because strtol stops
        // at the dash.
        const std::size_t dash = ranges ? item.find('-') : std::string::npos;
        char* stop = nullptr;
        errno = 0;
        const long first = std::strtol(item.c_str(), &stop, 10);
        long last = first;
        if (dash != std::string::npos) {
            // The first number has to end exactly at the dash. This also refuses "-5", whose dash
            // is at 0 while strtol reads on past it.
            if (stop != item.c_str() + dash) return false;
            last = std::strtol(item.c_str() + dash + 1, &stop, 10);
        }
        // strtol turns an empty item into 0 without complaint, which would pass where low is 0,
        // hence the explicit test. errno catches numbers too large for a long. As last is not
        // below first, checking one bound on each covers the whole span.
        if (errno || item.empty() || *stop || first < low || last > high || last < first) return false;
        for (long n = first; n <= last; ++n) out.push_back(int(n));
        start = end + 1;
    }
    return !out.empty();
}

// Scales the plug-in's 0..1 value to the parameter's own range and rounds it to a step before
// testing. With a range of 0 to 1, 0.7 becomes 1 and is on, 0.3 becomes 0 and is off. The index
// and the definition must describe the same parameter.
bool partParameterOn(CVst2Plugin& plugin, int index, const ParameterDefinition& d) {
    return d.min + std::round(plugin.getParameter(index) * (d.max - d.min)) > 0.5f;
}

// The channels that reach the program's active parts (one when every channel plays every part).
std::vector<int> playingChannels(CVst2Plugin& plugin) {
    std::vector<int> channels;
    for (int part = 0; part < kParts; ++part)
        if (partParameterOn(plugin, part * kPartParameterCount + PartRow::PartActive,
                            PartParameterTable[PartRow::PartActive]))
            channels.push_back(part);
    // With one channel reaching all parts, sending the chord on several would play it several
    // times over. The list is left empty when no part is active, and such a program then gets no
    // notes.
    if (!channels.empty() && partParameterOn(plugin, kPartLevelIndexBase + PartLevelRow::AllParts,
                                             PartLevelParameterTable[PartLevelRow::AllParts]))
        channels.assign(1, 0);
    return channels;
}

// The chord from the lead-in on, held, then released and rendered on; the mono mix of every
// output from the note-ons.
std::vector<float> renderChord(CVst2Host& host, CVst2Plugin& plugin, double rate, int outputs) {
    // Read from the plug-in's current parameters, so the program has to be selected before this
    // function is called.
    const std::vector<int> channels = playingChannels(plugin);
    const auto at = [&](double seconds) { return uint64_t(std::llround(seconds * rate)); };
    // Sample positions counted from the start of rendering: at 44100 Hz these are 4410, 48510 and
    // 158760.
    const uint64_t on = at(kLeadIn), off = at(kLeadIn + kHold), end = at(kLeadIn + kHold + kTail);
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(outputs), std::vector<float>(kBlock));
    // These point into the buffers' storage, so the buffers must not be resized from here on.
    std::vector<float*> pointers;
    for (auto& b : buffers) pointers.push_back(b.data());
    std::vector<VstMidiEvent> events;
    std::vector<float> mix;
    mix.reserve(std::size_t(end - on));
    VstTimeInfo& time = host.getTimeInfo();
    // Whole blocks are rendered even if the last runs past the end: at 44100 Hz it starts at
    // 158720 and only its first 40 frames are kept.
    for (uint64_t pos = 0; pos < end; pos += kBlock) {
        events.clear();
        for (const uint64_t moment : {on, off}) {
            if (moment < pos || moment >= pos + kBlock) continue;
            for (int channel : channels) {
                for (int key : kKeys) {
                    VstMidiEvent e{};
                    e.type = kVstMidiType;
                    e.byteSize = sizeof(VstMidiEvent);
                    // The offset within the block: a note-on at sample 4410 goes out with the
                    // block starting at 4352, at frame 58.
                    e.deltaFrames = int32_t(moment - pos);
                    // Status 0x90 is a note-on and 0x80 a note-off, with the channel in the low
                    // four bits.
                    e.midiData[0] = char((moment == on ? 0x90 : 0x80) | channel);
                    e.midiData[1] = char(key);
                    e.midiData[2] = char(moment == on ? 100 : 64);
                    events.push_back(e);
                }
            }
        }
        setPlayingTime(time, pos, rate, kTempo);
        // Cleared so that an output the plug-in leaves unwritten adds silence rather than the
        // previous block again.
        for (auto& b : buffers) std::fill(b.begin(), b.end(), 0.0f);
        // Events go in ahead of the block they belong to. The vector is not cleared until the next
        // pass, so its storage stays valid while the block is processed.
        if (!events.empty()) plugin.processEvents(events.data(), int(events.size()));
        plugin.processReplacing(nullptr, pointers.data(), kBlock);
        for (int i = 0; i < kBlock; ++i) {
            // Drops the lead-in and the surplus of the last block, so that mix[0] is the moment of
            // the note-ons, which measure's times rely on.
            if (pos + uint64_t(i) < on || pos + uint64_t(i) >= end) continue;
            float sum = 0.0f;
            // A NaN or infinity counts as zero, because a single one would spoil every sum and
            // transform it enters.
            for (const auto& b : buffers) sum += std::isfinite(b[std::size_t(i)]) ? b[std::size_t(i)] : 0.0f;
            mix.push_back(sum);
        }
    }
    return mix;
}

// One rate: a fresh instance for each program, so every voice starts from the same state (an
// oscillator that runs freely keeps its phase from the voice's last note).
void renderRate(const std::string& pluginPath, const std::string& bankPath, double rate, const std::vector<int>& programs,
                RateFigures* out) {
    // out has one slot per entry of programs. A slot that is not written keeps rendered false,
    // which main reports as a failure.
    for (std::size_t k = 0; k < programs.size(); ++k) {
        CVst2Host host;
        host.setSampleRate(float(rate));
        host.setBlockSize(kBlock);
        CVst2Plugin* plugin = host.loadPlugin(pluginPath.c_str());
        if (!plugin || !plugin->start(kBlock, float(rate))) {
            std::fprintf(stderr, "zarvo-ratecheck: %s does not start at %.0f Hz: %s\n", pluginPath.c_str(), rate,
                         host.getLastError().c_str());
            // Gives up on this rate altogether; the programs still to come stay unrendered and are
            // each counted by main.
            return;
        }
        int32_t inputs = 0, outputs = 0;
        plugin->getChannelCounts(inputs, outputs);
        // Program numbers are 1-based, so a number equal to the count is still valid.
        if (programs[k] > plugin->getProgramCount() || outputs < 1) continue;
        std::string error;
        if (!bankPath.empty() && !loadPresetIntoPlugin(*plugin, bankPath, true, error)) {
            std::fprintf(stderr, "zarvo-ratecheck: %s\n", error.c_str());
            return;
        }
        // Comes after the bank, so that the program is chosen from the loaded bank, and before
        // renderChord, which reads the program's part switches.
        plugin->setProgram(programs[k] - 1);
        const std::vector<float> mix = renderChord(host, *plugin, rate, outputs);
        // The note-offs as an index into the mix, which starts at the note-ons; the lead-in is
        // therefore not added.
        out[k] = measure(mix, rate, std::size_t(std::llround(kHold * rate)));
    }
}

// Takes a copy because it sorts. For an even count it returns the upper of the two middle values:
// 3 for 1, 2, 3, 4.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// Reads the options, renders in one child process per rate into a shared table, then compares the
// rates pair by pair and turns the number of failures into the exit status.
int main(int argc, char** argv) {
    std::string pluginPath, bankPath;
    std::vector<int> rates, numbers;
    int every = 1, allowed = 0;
    bool all = false, detail = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The next argument, or null at the end; an option that uses it also advances i past it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--rates") {
            if (!value || !readList(value, 8000, 384000, false, rates) || rates.size() < 2)
                return usage("--rates needs two or more rates such as 44100,96000");
            ++i;
        } else if (arg == "--programs") {
            if (!value || !readList(value, 1, 100000, true, numbers)) return usage("--programs needs a list such as 1-8,17");
            ++i;
        } else if (arg == "--every") {
            std::vector<int> n;
            if (!value || !readList(value, 1, 1000, false, n) || n.size() != 1) return usage("--every needs a number");
            every = n[0];
            ++i;
        } else if (arg == "--allow") {
            std::vector<int> n;
            if (!value || !readList(value, 0, 100000, false, n) || n.size() != 1) return usage("--allow needs a number");
            allowed = n[0];
            ++i;
        } else if (arg == "--bank") {
            if (!value) return usage("--bank needs a bank file");
            bankPath = value;
            ++i;
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--detail") {
            detail = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else if (pluginPath.empty()) {
            pluginPath = arg;
        } else {
            return usage("too many arguments");
        }
    }
    if (pluginPath.empty()) return usage("no plug-in given");
    if (rates.empty()) rates = {44100, 48000, 88200, 96000, 192000};
    if (numbers.empty())
        for (int n = 1; n <= 128; ++n) numbers.push_back(n);
    std::vector<int> programs;
    // Steps through positions in the list, not program numbers: "1-8,17" with --every 4 gives 1, 5
    // and 17.
    for (std::size_t k = 0; k < numbers.size(); k += std::size_t(every)) programs.push_back(numbers[k]);

    // One process per rate, each with its own instance, writing its figures into memory they
    // all share with this one.
    const std::size_t count = programs.size() * rates.size();
    const std::size_t bytes = count * sizeof(RateFigures);
    // A shared mapping made before the fork is what lets the children's results reach this
    // process; ordinary heap memory would become a private copy in each child.
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::fprintf(stderr, "zarvo-ratecheck: no memory for the figures\n");
        return 1;
    }
    auto* figures = static_cast<RateFigures*>(shared);
    // Starts each slot as not rendered, so whatever a crashed child did not reach shows up as
    // such. RateFigures has to stay free of strings, vectors and pointers, since heap memory a
    // child allocates does not exist in this process.
    for (std::size_t k = 0; k < count; ++k) new (&figures[k]) RateFigures();
    // Child r writes only row r, programs.size() slots long, so no locking is needed. The call
    // returns after all started children have ended, and only then is the table read.
    if (!runInChildProcesses(int(rates.size()), "zarvo-ratecheck", [&](int r) {
            renderRate(pluginPath, bankPath, rates[std::size_t(r)], programs, figures + std::size_t(r) * programs.size());
        }))
        return 1;

    const Tolerance tolerance;
    std::printf("Each program's rendering at every rate against those at the other rates: octave bands within %.1f dB\n"
                "(the 16 kHz band %.1f dB) down to %.0f dB below the loudest, release levels within %.1f dB above\n"
                "%.0f dBFS, decay time within %.0f %% + %.0f ms.\n\n",
                tolerance.band, tolerance.topBand, tolerance.bandSpan, tolerance.tail, tolerance.floor,
                tolerance.decay * 100.0, tolerance.decaySlack * 1000.0);
    int failed = 0;
    // Each pair once, the lower rate the reference; a program not rendered at a rate fails once.
    for (std::size_t r = 0; r < rates.size(); ++r)
        for (std::size_t k = 0; k < programs.size(); ++k)
            if (!figures[r * programs.size() + k].rendered) {
                std::printf("%6d Hz  program %3d  FAIL not rendered\n", rates[r], programs[k]);
                // Counted once per program and rate. The pair loop skips such a program, so with
                // five rates one missing rendering adds one failure, not four.
                ++failed;
            }
    // The rate earlier in the list serves as the reference. The five default rates make ten pairs.
    for (std::size_t a = 0; a < rates.size(); ++a) {
        for (std::size_t r = a + 1; r < rates.size(); ++r) {
            std::vector<double> bands, tails, oneSecond, decays;
            int pairFailed = 0;
            for (std::size_t k = 0; k < programs.size(); ++k) {
                const RateFigures& reference = figures[a * programs.size() + k];
                const RateFigures& other = figures[r * programs.size() + k];
                if (!reference.rendered || !other.rendered) continue;
                const Deviation d = compare(reference, other, tolerance);
                bands.push_back(std::fabs(d.worstBand));
                tails.push_back(std::fabs(d.worstTail));
                // Kept signed, unlike the other three, so that the median shows whether one rate's
                // tails lean louder or quieter overall.
                oneSecond.push_back(d.tailAtOneSecond);
                decays.push_back(std::fabs(d.decay));
                if (!d.pass) ++pairFailed;
                if (!d.pass || all)
                    std::printf("%6d / %6d Hz  program %3d  %s  band %+5.1f dB  tail %+5.1f dB  decay %+6.3f s%s%s\n",
                                rates[a], rates[r], programs[k], d.pass ? "pass" : "FAIL", d.worstBand, d.worstTail,
                                d.decay, d.pass ? "" : "  ", d.why.c_str());
                if (detail && (!d.pass || all)) {
                    for (const RateFigures* f : {&reference, &other}) {
                        std::printf("      %6d Hz bands", f == &reference ? rates[a] : rates[r]);
                        for (double b : f->band) std::printf(" %6.1f", b);
                        std::printf("  tail");
                        for (double t : f->tail) std::printf(" %6.1f", t);
                        std::printf("  decay %.2f s\n", f->decay);
                    }
                }
            }
            const auto largest = [](const std::vector<double>& v) {
                // An empty list arises when no program was rendered at both rates; max_element
                // would then return end, which must not be dereferenced.
                return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
            };
            std::printf("%6d / %6d Hz: %zu programs, %d fail; worst band %.2f dB, worst tail %.2f dB, median tail at "
                        "1.2 s %+.2f dB, worst decay %.3f s\n",
                        rates[a], rates[r], programs.size(), pairFailed, largest(bands), largest(tails),
                        median(oneSecond), largest(decays));
            failed += pairFailed;
        }
    }
    // The figures are plain numbers that need no destructors, so unmapping is enough once the last
    // pair has been read.
    munmap(shared, bytes);
    std::printf("\n%d renderings fail, %d allowed\n", failed, allowed);
    // failed adds up missing renderings and failing pairs, so --allow covers both kinds together.
    return failed > allowed ? 1 : 0;
}
