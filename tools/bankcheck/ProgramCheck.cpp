#include "tools/bankcheck/ProgramCheck.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "aax/Vst2Host.h"
#include "parameters/ParameterTables.h"
#include "tools/bankcheck/Loudness.h"
#include "tools/render/PlayingTime.h"
#include "tools/render/PresetFile.h"
#include "tools/render/WavWriter.h"

namespace {

struct TimedEvent {
    double seconds;
    uint8_t bytes[3];
};

struct Material {
    std::vector<TimedEvent> events;  // in time order
    double lastNoteOff = 0.0;
    double length = 0.0;  // seconds rendered; 0: until the release has ended
};

// The first note comes a moment after the start, as in a host that has been running: the
// arpeggiator takes its settings at the first clock tick.
constexpr double kLeadIn = 0.1;

// The chord a player strikes firmly with both hands, for every playing channel: C3, G3, C4 and
// E4 at velocity 100.
Material chordMaterial(const std::vector<int>& channels) {
    static const int keys[] = {48, 55, 60, 64};
    Material m;
    for (int channel : channels)
        for (int key : keys) m.events.push_back({kLeadIn, {uint8_t(0x90 | channel), uint8_t(key), kChordVelocity}});
    for (int channel : channels)
        for (int key : keys) m.events.push_back({kLeadIn + 2.0, {uint8_t(0x80 | channel), uint8_t(key), 64}});
    m.lastNoteOff = kLeadIn + 2.0;
    return m;
}

// Eighths at 120 bpm from C1 to C7, then middle C held for three seconds.
Material phraseMaterial(const std::vector<int>& channels) {
    static const int run[] = {36, 43, 48, 55, 60, 64, 67, 72, 76, 79, 84, 91, 96};
    Material m;
    double t = kLeadIn;
    for (int key : run) {
        for (int channel : channels) m.events.push_back({t, {uint8_t(0x90 | channel), uint8_t(key), 100}});
        for (int channel : channels) m.events.push_back({t + 0.22, {uint8_t(0x80 | channel), uint8_t(key), 64}});
        t += 0.25;
    }
    for (int channel : channels) m.events.push_back({t, {uint8_t(0x90 | channel), 60, 100}});
    for (int channel : channels) m.events.push_back({t + 3.0, {uint8_t(0x80 | channel), 60, 64}});
    m.lastNoteOff = t + 3.0;
    std::stable_sort(m.events.begin(), m.events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.seconds < b.seconds; });
    return m;
}

// Middle C, E and G held 1.5 s at velocity 100 and cut 0.5 s after the note-offs (the
// effects' tails count), plainly or with one gesture: velocity 40, the mod wheel up from the
// start, or channel or key pressure rising over 0.3 s after the notes and held, sent every
// 20 ms as a keyboard sends it.
Material gestureMaterial(const std::vector<int>& channels, int gesture) {
    static const int keys[] = {60, 64, 67};
    constexpr double kHold = 1.5, kRise = 0.3, kStep = 0.02;
    const uint8_t velocity = gesture == kVelocityGesture ? 40 : 100;
    Material m;
    for (int channel : channels) {
        const uint8_t c = uint8_t(channel);
        // Every rendering names the wheel and the pressure it starts from.
        m.events.push_back({0.0, {uint8_t(0xB0 | c), 1, uint8_t(gesture == kModWheelGesture ? 127 : 0)}});
        m.events.push_back({0.0, {uint8_t(0xD0 | c), 0, 0}});
        for (int key : keys) m.events.push_back({kLeadIn, {uint8_t(0x90 | c), uint8_t(key), velocity}});
        if (gesture == kPressureGesture || gesture == kPolyPressureGesture) {
            for (double t = kStep; t < kHold; t += kStep) {
                const uint8_t amount = uint8_t(std::lround(127.0 * std::min(1.0, t / kRise)));
                if (gesture == kPressureGesture) m.events.push_back({kLeadIn + t, {uint8_t(0xD0 | c), amount, 0}});
                else
                    for (int key : keys) m.events.push_back({kLeadIn + t, {uint8_t(0xA0 | c), uint8_t(key), amount}});
            }
        }
        for (int key : keys) m.events.push_back({kLeadIn + kHold, {uint8_t(0x80 | c), uint8_t(key), 64}});
    }
    std::stable_sort(m.events.begin(), m.events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.seconds < b.seconds; });
    m.lastNoteOff = kLeadIn + kHold;
    m.length = m.lastNoteOff + 0.5;
    return m;
}

double cpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

struct Rendering {
    std::vector<std::vector<float>> outputs;
    double release = kNoEnd;  // seconds from the last note-off to silence
    uint64_t nonFinite = 0;
    double cpuSeconds = 0.0;
};

// Renders the material and goes on after the last note-off until every output has stayed
// below the silence level for half a second, or the cap is reached.
void render(CVst2Host& host, CVst2Plugin& plugin, const Material& material, int outputCount, Rendering& out) {
    const int block = kCheckBlock;
    const std::size_t window = std::size_t(0.05 * kCheckRate);
    const double silence = std::pow(10.0, kSilenceDbfs / 10.0) * double(window);  // sum of squares
    const uint64_t noteOff = uint64_t(std::llround(material.lastNoteOff * kCheckRate));
    const uint64_t cap = noteOff + uint64_t(kReleaseCap * kCheckRate);

    // The outputs keep their storage from the last rendering, with room for the longest one:
    // growing them block by block, on fresh pages each time, cost more than the rendering.
    const uint64_t longest = material.length > 0.0 ? uint64_t(std::ceil(material.length * kCheckRate)) : cap;
    out.outputs.resize(std::size_t(outputCount));
    for (auto& output : out.outputs) {
        output.clear();
        output.reserve(std::size_t(longest) + std::size_t(block));
    }
    out.release = kNoEnd;
    out.nonFinite = 0;
    out.cpuSeconds = 0.0;
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(outputCount), std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<float*> pointers;
    for (auto& b : buffers) pointers.push_back(b.data());
    std::vector<VstMidiEvent> events(CVst2Plugin::kMaxEvents);
    VstTimeInfo& time = host.getTimeInfo();

    std::size_t next = 0;
    uint64_t quietSince = 0;  // start of the current run of quiet windows
    int quietWindows = 0;
    std::size_t windowsDone = 0;
    for (uint64_t pos = 0;; pos += uint64_t(block)) {
        int count = 0;
        while (next < material.events.size() && count < CVst2Plugin::kMaxEvents) {
            const TimedEvent& e = material.events[next];
            const uint64_t at = uint64_t(std::llround(e.seconds * kCheckRate));
            if (at >= pos + uint64_t(block)) break;
            VstMidiEvent& v = events[std::size_t(count++)];
            v = VstMidiEvent{};
            v.type = kVstMidiType;
            v.byteSize = sizeof(VstMidiEvent);
            v.deltaFrames = at > pos ? int32_t(at - pos) : 0;
            for (int i = 0; i < 3; ++i) v.midiData[i] = char(e.bytes[i]);
            ++next;
        }
        setPlayingTime(time, pos, kCheckRate, kCheckTempo);
        for (auto& b : buffers) std::fill(b.begin(), b.end(), 0.0f);
        const double before = cpuNow();
        if (count) plugin.processEvents(events.data(), count);
        plugin.processReplacing(nullptr, pointers.data(), block);
        out.cpuSeconds += cpuNow() - before;
        for (int c = 0; c < outputCount; ++c) {
            for (float& v : buffers[std::size_t(c)]) {
                if (!std::isfinite(v)) {
                    ++out.nonFinite;
                    v = 0.0f;
                }
            }
            out.outputs[std::size_t(c)].insert(out.outputs[std::size_t(c)].end(), buffers[std::size_t(c)].begin(),
                                               buffers[std::size_t(c)].end());
        }

        // Whole 50 ms windows after the last note-off, loudest output first.
        const std::size_t frames = out.outputs[0].size();
        const std::size_t firstWindow = std::size_t(noteOff / window);
        windowsDone = std::max(windowsDone, firstWindow);
        while ((windowsDone + 1) * window <= frames) {
            double loudest = 0.0;
            for (const auto& channel : out.outputs) {
                double sum = 0.0;
                for (std::size_t i = windowsDone * window; i < (windowsDone + 1) * window; ++i)
                    sum += double(channel[i]) * channel[i];
                loudest = std::max(loudest, sum);
            }
            if (loudest < silence) {
                if (quietWindows++ == 0) quietSince = windowsDone * window;
            } else {
                quietWindows = 0;
            }
            ++windowsDone;
        }
        if (next >= material.events.size() && quietWindows >= 10) {
            out.release = std::max(0.0, double(int64_t(quietSince) - int64_t(noteOff)) / kCheckRate);
            return;
        }
        if (pos + uint64_t(block) >= cap) return;
        if (material.length > 0.0 && double(pos + uint64_t(block)) >= material.length * kCheckRate) return;
    }
}

void mixToStereo(const Rendering& r, std::vector<float>& left, std::vector<float>& right) {
    const std::size_t frames = r.outputs.empty() ? 0 : r.outputs[0].size();
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    for (std::size_t c = 0; c < r.outputs.size(); ++c) {
        std::vector<float>& side = (c % 2 == 0 || r.outputs.size() == 1) ? left : right;
        for (std::size_t i = 0; i < frames; ++i) side[i] += r.outputs[c][i];
    }
    if (r.outputs.size() == 1) right = left;
}

// False with the problem set when the file cannot be written.
bool writeMix(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
              ProgramFigures& figures) {
    WavWriter writer;
    std::string error;
    const float* channels[2] = {left.data(), right.data()};
    if (writer.open(path, 2, int(kCheckRate), error) && writer.write(channels, int(left.size())) && writer.close(error))
        return true;
    std::snprintf(figures.problem, sizeof figures.problem, "%s cannot be written", path.c_str());
    return false;
}

float plainValue(CVst2Plugin& plugin, int index, const ParameterDefinition& d) {
    return d.min + std::round(plugin.getParameter(index) * (d.max - d.min));
}

// A fresh instance with the program selected; null with the problem set.
std::unique_ptr<CVst2Host> openProgram(const CheckOptions& options, int number, ProgramFigures& figures,
                                       CVst2Plugin*& plugin) {
    auto host = std::make_unique<CVst2Host>();
    host->setSampleRate(float(kCheckRate));
    host->setBlockSize(kCheckBlock);
    plugin = host->loadPlugin(options.pluginPath.c_str());
    if (!plugin) {
        std::snprintf(figures.problem, sizeof figures.problem, "%s", host->getLastError().c_str());
        return nullptr;
    }
    if (!plugin->start(kCheckBlock, float(kCheckRate))) {
        std::snprintf(figures.problem, sizeof figures.problem, "the plug-in does not start");
        return nullptr;
    }
    std::string error;
    if (!options.bankPath.empty() && !loadPresetIntoPlugin(*plugin, options.bankPath, true, error)) {
        std::snprintf(figures.problem, sizeof figures.problem, "%s", error.c_str());
        return nullptr;
    }
    if (number > plugin->getProgramCount()) return nullptr;
    plugin->setProgram(number - 1);
    return host;
}

}  // namespace

bool checkProgram(const CheckOptions& options, int number, ProgramFigures& figures) {
    figures = ProgramFigures();
    figures.number = number;
    CVst2Plugin* plugin = nullptr;
    std::unique_ptr<CVst2Host> host = openProgram(options, number, figures, plugin);
    // Without a problem the plug-in simply has fewer programs.
    figures.present = host || figures.problem[0];
    if (!host) return false;
    std::snprintf(figures.name, sizeof figures.name, "%s", plugin->getProgramName(number - 1));

    // What the program is made of, read through its parameters as a host would.
    const int category = PartRow::Category;
    for (int k = 0; k < 4; ++k)
        figures.category[k] = char(plainValue(*plugin, category + k, PartParameterTable[std::size_t(category + k)]));
    for (int k = 3; k >= 0 && figures.category[k] == ' '; --k) figures.category[k] = 0;
    for (int part = 0; part < kCheckParts; ++part) {
        const int row = PartRow::PartActive;
        if (plainValue(*plugin, part * kPartParameterCount + row, PartParameterTable[std::size_t(row)]) > 0.5f)
            figures.activeParts = uint8_t(figures.activeParts | 1 << part);
    }
    const auto partLevel = [&](int row) {
        return plainValue(*plugin, kPartLevelIndexBase + row, PartLevelParameterTable[std::size_t(row)]) > 0.5f;
    };
    figures.stereoOnly = partLevel(PartLevelRow::StereoOnly);
    figures.allParts = partLevel(PartLevelRow::AllParts);
    std::vector<int> channels;
    for (int part = 0; part < kCheckParts; ++part)
        if (figures.activeParts & (1 << part)) channels.push_back(part);
    if (figures.allParts && !channels.empty()) channels.assign(1, 0);  // one channel reaches every part
    if (channels.empty()) {
        std::snprintf(figures.problem, sizeof figures.problem, "no part is active");
        return false;
    }
    int32_t inputs = 0, outputs = 0;
    plugin->getChannelCounts(inputs, outputs);
    if (outputs < 1) {
        std::snprintf(figures.problem, sizeof figures.problem, "the plug-in has no outputs");
        return false;
    }

    // Storage kept from one program to the next (see render).
    thread_local Rendering chord, phrase, gestureRendering;
    thread_local std::vector<float> plain, moved, left, right;
    render(*host, *plugin, chordMaterial(channels), outputs, chord);
    host.reset();
    host = openProgram(options, number, figures, plugin);
    if (!host) return false;
    render(*host, *plugin, phraseMaterial(channels), outputs, phrase);
    host.reset();

    // The gestures, each against the plain chord, every output side by side. Each rendering
    // has a fresh instance: one that has played before starts its oscillators elsewhere.
    const auto renderGesture = [&](int gesture, std::vector<float>& both) {
        host = openProgram(options, number, figures, plugin);
        if (!host) return false;
        const Material material = gestureMaterial(channels, gesture);
        render(*host, *plugin, material, outputs, gestureRendering);
        host.reset();
        both.clear();
        for (auto& output : gestureRendering.outputs) {
            output.resize(std::size_t(material.length * kCheckRate));  // an early end is silence
            both.insert(both.end(), output.begin(), output.end());
        }
        figures.nonFinite += gestureRendering.nonFinite;
        figures.audioSeconds += float(material.length);
        figures.cpuSeconds += float(gestureRendering.cpuSeconds);
        return true;
    };
    if (!renderGesture(-1, plain)) return false;
    for (int gesture = 0; gesture < kGestureCount; ++gesture) {
        if (!renderGesture(gesture, moved)) return false;
        figures.response[gesture] = float(changeDb(plain.data(), moved.data(), std::min(plain.size(), moved.size())));
    }

    const std::size_t from = std::size_t(kLeadIn * kCheckRate), to = from + std::size_t(2.0 * kCheckRate);
    for (int c = 0; c < outputs; ++c) {
        const std::vector<float>& x = chord.outputs[std::size_t(c)];
        double sum = 0.0;
        float peak = 0.0f;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (i >= from && i < to) sum += x[i];
            peak = std::max(peak, std::fabs(x[i]));
        }
        figures.dc = std::max(figures.dc, float(std::fabs(sum / double(to - from))));
        if (peak > figures.chordPeak) {
            figures.chordPeak = peak;
            figures.chordPeakOutput = c + 1;
        }
        for (float v : phrase.outputs[std::size_t(c)]) figures.phrasePeak = std::max(figures.phrasePeak, std::fabs(v));
    }
    figures.chordRelease = float(chord.release);
    figures.phraseRelease = float(phrase.release);
    figures.nonFinite += chord.nonFinite + phrase.nonFinite;

    mixToStereo(phrase, left, right);
    const std::size_t frames = left.size();
    figures.loudness = float(loudness::integrated(left.data(), right.data(), frames, kCheckRate));
    for (int part = 0; part < kCheckParts; ++part) {
        const std::size_t l = std::size_t(2 * part), r = std::size_t(2 * part + 1);
        figures.partLoudness[part] =
            figures.stereoOnly || r >= std::size_t(outputs)
                ? figures.loudness
                : float(loudness::integrated(phrase.outputs[l].data(), phrase.outputs[r].data(), frames, kCheckRate));
    }
    figures.print = makeSoundPrint(left.data(), right.data(), frames, kCheckRate, figures.loudness);
    const double edges[] = {kHighEdge, kAirEdge};
    double shares[2] = {};
    energySharesAbove(left.data(), right.data(), frames, kCheckRate, edges, shares, 2);
    figures.highShare = float(shares[0]);
    figures.airShare = float(shares[1]);
    figures.audioSeconds += float(double(frames + chord.outputs[0].size()) / kCheckRate);
    figures.cpuSeconds += float(chord.cpuSeconds + phrase.cpuSeconds);

    if (!options.wavFolder.empty()) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "/%03d-", number);
        if (writeMix(options.wavFolder + stem + "phrase.wav", left, right, figures)) {
            mixToStereo(chord, left, right);
            writeMix(options.wavFolder + stem + "chord.wav", left, right, figures);
        }
    }
    figures.rendered = true;
    return true;
}
