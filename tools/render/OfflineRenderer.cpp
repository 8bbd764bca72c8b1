#include "tools/render/OfflineRenderer.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <time.h>
#endif

#include <algorithm>
#include <cmath>

namespace {

// The clock that times the plug-in's calls: the process's CPU time, or on Windows the
// performance counter. Windows reads a process's CPU time from the kernel (under Wine a server
// round trip of about 35 us, twice a block: most of a 17-sample render); the counter is read in
// user space.
#if defined(_WIN32)
double callClockSeconds() {
    static const double period = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1.0 / double(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * period;
}
#else
double callClockSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}
#endif

}  // namespace

double RenderStats::rms(int channel) const {
    return frames ? std::sqrt(sumSquares[channel] / double(frames)) : 0.0;
}

double RenderStats::rmsAll() const {
    double sum = 0.0;
    for (double s : sumSquares) sum += s;
    return frames && channels ? std::sqrt(sum / (double(frames) * channels)) : 0.0;
}

float RenderStats::peakAll() const {
    float p = 0.0f;
    for (float v : peak) p = std::max(p, v);
    return p;
}

double toDecibels(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -INFINITY;
}

OfflineRenderer::OfflineRenderer(CVst2Host& host, CVst2Plugin& plugin, const RenderSettings& settings)
    : host_(host), plugin_(plugin), settings_(settings) {
    plugin.getChannelCounts(numInputs_, numOutputs_);
    // Hosts hand even a plug-in without inputs a valid array; here one silent channel.
    inputBuffers_.assign(std::max(numInputs_, 1), std::vector<float>(settings.blockSize, 0.0f));
    outputBuffers_.assign(numOutputs_, std::vector<float>(settings.blockSize, 0.0f));
    for (auto& b : inputBuffers_) inputs_.push_back(b.data());
    for (auto& b : outputBuffers_) outputs_.push_back(b.data());
    events_.resize(CVst2Plugin::kMaxEvents);
}

int collectBlockEvents(const MidiSong& song, size_t& next, uint64_t pos, int32_t frames, double rate,
                       VstMidiEvent* events, int capacity, int& delayed) {
    int count = 0;
    while (next < song.events.size()) {
        const MidiSongEvent& e = song.events[next];
        const uint64_t at = static_cast<uint64_t>(std::llround(e.seconds * rate));
        if (at >= pos + uint64_t(frames)) break;
        // The list is full: the rest waits for the next block.
        if (count == capacity) break;
        // Counted once, when it goes out late.
        if (at < pos) ++delayed;
        VstMidiEvent& v = events[count++];
        v = VstMidiEvent{};
        v.type = kVstMidiType;
        v.byteSize = sizeof(VstMidiEvent);
        v.deltaFrames = at > pos ? static_cast<int32_t>(at - pos) : 0;
        for (int i = 0; i < 3; ++i) v.midiData[i] = static_cast<char>(e.bytes[i]);
        ++next;
    }
    return count;
}

bool OfflineRenderer::render(const MidiSong& song, RenderSink* sink, RenderStats& stats, std::string& error) {
    const double rate = settings_.sampleRate;
    const int32_t block = settings_.blockSize;
    // Always (re)started: the plug-in may have run at another rate or block size, and the
    // host refuses blocks longer than the one announced.
    plugin_.start(block, settings_.sampleRate);

    stats = RenderStats();
    stats.channels = numOutputs_;
    stats.sumSquares.assign(numOutputs_, 0.0);
    stats.peak.assign(numOutputs_, 0.0f);

    const uint64_t total = static_cast<uint64_t>(std::ceil((song.lengthSeconds + settings_.tailSeconds) * rate));
    size_t next = 0;  // next song event to send
    VstTimeInfo& time = host_.getTimeInfo();

    for (uint64_t pos = 0; pos < total; pos += block) {
        const int32_t frames = static_cast<int32_t>(std::min<uint64_t>(block, total - pos));
        const int count = collectBlockEvents(song, next, pos, frames, rate, events_.data(), CVst2Plugin::kMaxEvents,
                                             stats.delayedEvents);

        const double seconds = double(pos) / rate;
        const double ppq = song.beatsAt(seconds);
        time.samplePos = double(pos);
        time.sampleRate = rate;
        time.ppqPos = ppq;
        time.tempo = song.bpmAt(seconds);
        time.barStartPos = std::floor(ppq / 4.0) * 4.0;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid |
                     (pos == 0 ? kVstTransportChanged : 0);

        // Inputs too: a plug-in may use them as scratch space.
        for (auto& b : inputBuffers_) std::fill(b.begin(), b.begin() + frames, 0.0f);
        for (auto& b : outputBuffers_) std::fill(b.begin(), b.begin() + frames, 0.0f);
        const double before = callClockSeconds();
        if (count) plugin_.processEvents(events_.data(), count);
        plugin_.processReplacing(inputs_.data(), outputs_.data(), frames);
        stats.cpuSeconds += callClockSeconds() - before;

        for (int c = 0; c < numOutputs_; ++c) {
            const float* out = outputs_[c];
            double sum = 0.0;
            float peak = stats.peak[c];
            for (int32_t i = 0; i < frames; ++i) {
                const float v = out[i];
                if (!std::isfinite(v)) {
                    ++stats.nonFinite;
                    continue;
                }
                sum += double(v) * v;
                peak = std::max(peak, std::fabs(v));
            }
            stats.sumSquares[c] += sum;
            stats.peak[c] = peak;
        }
        stats.frames += frames;
        if (sink && !sink->write(outputs_.data(), frames)) {
            error = "the audio could not be written";
            return false;
        }
    }
    return true;
}
