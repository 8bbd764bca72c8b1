#include "tools/render/OfflineRenderer.h"

#include <time.h>

#include <algorithm>
#include <cmath>

namespace {

double processCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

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
    : m_host(host), m_plugin(plugin), m_settings(settings) {
    plugin.getChannelCounts(m_numInputs, m_numOutputs);
    // Hosts hand even a plug-in without inputs a valid array; here one silent channel.
    m_inputBuffers.assign(std::max(m_numInputs, 1), std::vector<float>(settings.blockSize, 0.0f));
    m_outputBuffers.assign(m_numOutputs, std::vector<float>(settings.blockSize, 0.0f));
    for (auto& b : m_inputBuffers) m_inputs.push_back(b.data());
    for (auto& b : m_outputBuffers) m_outputs.push_back(b.data());
    m_events.resize(CVst2Plugin::kMaxEvents);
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
    const double rate = m_settings.sampleRate;
    const int32_t block = m_settings.blockSize;
    // Always (re)started: the plug-in may have run at another rate or block size, and the
    // host refuses blocks longer than the one announced.
    m_plugin.start(block, m_settings.sampleRate);

    stats = RenderStats();
    stats.channels = m_numOutputs;
    stats.sumSquares.assign(m_numOutputs, 0.0);
    stats.peak.assign(m_numOutputs, 0.0f);

    const uint64_t total = static_cast<uint64_t>(std::ceil((song.lengthSeconds + m_settings.tailSeconds) * rate));
    size_t next = 0;  // next song event to send
    VstTimeInfo& time = m_host.getTimeInfo();

    for (uint64_t pos = 0; pos < total; pos += block) {
        const int32_t frames = static_cast<int32_t>(std::min<uint64_t>(block, total - pos));
        const int count = collectBlockEvents(song, next, pos, frames, rate, m_events.data(), CVst2Plugin::kMaxEvents,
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
        for (auto& b : m_inputBuffers) std::fill(b.begin(), b.begin() + frames, 0.0f);
        for (auto& b : m_outputBuffers) std::fill(b.begin(), b.begin() + frames, 0.0f);
        const double before = processCpuSeconds();
        if (count) m_plugin.processEvents(m_events.data(), count);
        m_plugin.processReplacing(m_inputs.data(), m_outputs.data(), frames);
        stats.cpuSeconds += processCpuSeconds() - before;

        for (int c = 0; c < m_numOutputs; ++c) {
            const float* out = m_outputs[c];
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
        if (sink && !sink->write(m_outputs.data(), frames)) {
            error = "the audio could not be written";
            return false;
        }
    }
    return true;
}
