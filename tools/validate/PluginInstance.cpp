#include "tools/validate/PluginInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/validate/RealtimeGuard.h"

namespace {

// A NaN with a payload no arithmetic produces: the host's fill of output buffers.
constexpr uint32_t kFillBits = 0x7FA5A5A5;

float fillValue() {
    float f;
    std::memcpy(&f, &kFillBits, sizeof(f));
    return f;
}

uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

}  // namespace

std::string OutputCheck::describe() const {
    std::string text;
    auto add = [&](uint64_t n, const char* what) {
        if (!n) return;
        if (!text.empty()) text += ", ";
        text += std::to_string(n) + " " + what;
    };
    add(notWritten, "samples not written");
    add(nan, "NaN samples");
    add(infinite, "infinite samples");
    add(subnormal, "subnormal samples");
    if (!first.empty()) text += " (first: " + first + ")";
    return text;
}

VstMidiEvent midiEvent(int32_t deltaFrames, int status, int data1, int data2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = deltaFrames;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(data1);
    e.midiData[2] = static_cast<char>(data2);
    return e;
}

bool PluginInstance::load(const std::string& path, float sampleRate, int32_t blockSize, std::string& error) {
    m_host = std::make_unique<CVst2Host>();
    if (sampleRate > 0.0f && blockSize > 0) {
        m_host->setSampleRate(sampleRate);
        m_host->setBlockSize(blockSize);
    }
    m_plugin = m_host->loadPlugin(path.c_str());
    if (!m_plugin) {
        error = m_host->getLastError();
        return false;
    }
    m_plugin->getChannelCounts(m_numInputs, m_numOutputs);
    m_sampleRate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    m_blockSize = blockSize > 0 ? blockSize : 512;
    // Hosts hand even a plug-in without inputs a valid array; here one silent channel.
    m_in.assign(std::max(m_numInputs, 1), std::vector<float>(m_blockSize, 0.0f));
    m_out.assign(m_numOutputs, std::vector<float>(m_blockSize, 0.0f));
    m_inPtr.clear();
    m_outPtr.clear();
    for (auto& b : m_in) m_inPtr.push_back(b.data());
    for (auto& b : m_out) m_outPtr.push_back(b.data());
    return true;
}

void PluginInstance::configure(float sampleRate, int32_t blockSize) {
    m_sampleRate = sampleRate;
    m_blockSize = blockSize;
    m_host->setSampleRate(sampleRate);
    m_host->setBlockSize(blockSize);
    for (auto& b : m_in) b.assign(blockSize, 0.0f);
    for (auto& b : m_out) b.assign(blockSize, 0.0f);
    for (size_t i = 0; i < m_in.size(); ++i) m_inPtr[i] = m_in[i].data();
    for (size_t i = 0; i < m_out.size(); ++i) m_outPtr[i] = m_out[i].data();
    m_plugin->start(blockSize, sampleRate);
    m_position = 0;
}

void PluginInstance::fillBuffers(int32_t frames) {
    const float fill = fillValue();
    for (auto& b : m_out) std::fill(b.begin(), b.begin() + frames, fill);
    // The stand-in channel stays silent even if the plug-in used it as scratch space.
    if (m_numInputs == 0) std::fill(m_in[0].begin(), m_in[0].begin() + frames, 0.0f);
    const double step = 440.0 / m_sampleRate;
    for (int32_t i = 0; i < frames; ++i) {
        const float v = m_inputLevel > 0.0f ? m_inputLevel * static_cast<float>(std::sin(2.0 * M_PI * m_inputPhase)) : 0.0f;
        m_inputPhase += step;
        if (m_inputPhase >= 1.0) m_inputPhase -= 1.0;
        for (int32_t c = 0; c < m_numInputs; ++c) m_in[c][i] = v;
    }
    VstTimeInfo& t = m_host->getTimeInfo();
    t.samplePos = double(m_position);
    t.sampleRate = m_sampleRate;
    t.tempo = 120.0;
    t.ppqPos = double(m_position) / m_sampleRate * 2.0;
    t.barStartPos = std::floor(t.ppqPos / 4.0) * 4.0;
    t.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
}

void PluginInstance::inspect(int32_t frames) {
    float peak = 0.0f;
    for (int32_t c = 0; c < m_numOutputs; ++c) {
        const float* out = m_outPtr[c];
        for (int32_t i = 0; i < frames; ++i) {
            const float v = out[i];
            const uint32_t bits = bitsOf(v);
            const char* fault = nullptr;
            if (bits == kFillBits) {
                ++check.notWritten;
                fault = "not written";
            } else if (std::isnan(v)) {
                ++check.nan;
                fault = "NaN";
            } else if (std::isinf(v)) {
                ++check.infinite;
                fault = "infinite";
            } else if ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0) {
                ++check.subnormal;
                fault = "subnormal";
            } else {
                peak = std::max(peak, std::fabs(v));
            }
            if (fault && check.first.empty()) {
                check.first = std::string(fault) + " at output " + std::to_string(c + 1) + ", sample " +
                              std::to_string(m_position + i) + " of the run (" + std::to_string(m_sampleRate) +
                              " Hz, block " + std::to_string(m_blockSize) + ")";
            }
        }
    }
    m_lastPeak = peak;
    m_position += frames;
}

void PluginInstance::process(int32_t frames, const VstMidiEvent* events, int count) {
    fillBuffers(frames);
    {
        RealtimeGuard::Scope guard;
        if (count > 0) m_plugin->processEvents(events, count);
        m_plugin->processReplacing(m_inPtr.data(), m_outPtr.data(), frames);
    }
    inspect(frames);
}

void PluginInstance::processUnchecked(int32_t frames) {
    fillBuffers(frames);
    AEffect* e = effect();
    {
        RealtimeGuard::Scope guard;
        CVst2Host::AudioCallScope scope;
        e->processReplacing(e, m_inPtr.data(), m_outPtr.data(), frames);
    }
    inspect(frames);
}

void PluginInstance::unload() {
    m_host.reset();
    m_plugin = nullptr;
}
