/*
 * Runs a plug-in block by block and checks each output sample it delivers. load or configure sizes
 * the buffers and the pointer arrays handed to the plug-in. Each process call then fills the
 * outputs with a marker value, makes the input sine and the transport time, calls the plug-in
 * under a RealtimeGuard scope and inspects the result. position_, the sample count since the last
 * configure, ties the steps together: it gives the transport time and the place of a fault.
 */
#include "tools/validate/PluginInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/validate/RealtimeGuard.h"

namespace {

// A NaN with a payload no arithmetic produces: the host's fill of output buffers.
constexpr uint32_t kFillBits = 0x7FA5A5A5;

// Copies the bits with memcpy, since converting the integer would give the number 2.14e9 and not a
// NaN.
float fillValue() {
    float f;
    std::memcpy(&f, &kFillBits, sizeof(f));
    return f;
}

// The fill can be recognised only by its bits, because a NaN compares unequal even to itself.
uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

}  // namespace

// Gives an empty string when nothing was found; 512 unwritten and 3 NaN samples read "512 samples
// not written, 3 NaN samples (first: ...)".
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

// Fields not set here stay zero. A status such as 0x90 keeps its bits in the cast, though it may
// be negative as a char.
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

// The host gets rate and size only when both are positive, and before the plug-in is loaded. The
// buffers fall back separately: a rate of 0 with a block of 256 gives 44100 Hz and 256 frames. On
// failure plugin_ is null and the buffers are not set up.
bool PluginInstance::load(const std::string& path, float sampleRate, int32_t blockSize, std::string& error) {
    host_ = std::make_unique<CVst2Host>();
    if (sampleRate > 0.0f && blockSize > 0) {
        host_->setSampleRate(sampleRate);
        host_->setBlockSize(blockSize);
    }
    plugin_ = host_->loadPlugin(path.c_str());
    if (!plugin_) {
        error = host_->getLastError();
        return false;
    }
    plugin_->getChannelCounts(numInputs_, numOutputs_);
    sampleRate_ = sampleRate > 0.0f ? sampleRate : 44100.0f;
    blockSize_ = blockSize > 0 ? blockSize : 512;
    // Hosts hand even a plug-in without inputs a valid array; here one silent channel.
    in_.assign(std::max(numInputs_, 1), std::vector<float>(blockSize_, 0.0f));
    out_.assign(numOutputs_, std::vector<float>(blockSize_, 0.0f));
    inPtr_.clear();
    outPtr_.clear();
    for (auto& b : in_) inPtr_.push_back(b.data());
    for (auto& b : out_) outPtr_.push_back(b.data());
    return true;
}

// Needs a loaded plug-in. The input phase and the faults found so far carry over; only the
// position starts again.
void PluginInstance::configure(float sampleRate, int32_t blockSize) {
    sampleRate_ = sampleRate;
    blockSize_ = blockSize;
    host_->setSampleRate(sampleRate);
    host_->setBlockSize(blockSize);
    for (auto& b : in_) b.assign(blockSize, 0.0f);
    for (auto& b : out_) b.assign(blockSize, 0.0f);
    // assign may have moved the samples, so the old pointers must be replaced before the plug-in
    // runs again.
    for (size_t i = 0; i < in_.size(); ++i) inPtr_[i] = in_[i].data();
    for (size_t i = 0; i < out_.size(); ++i) outPtr_[i] = out_[i].data();
    plugin_->start(blockSize, sampleRate);
    position_ = 0;
}

// frames must not exceed blockSize_, the length of every buffer.
void PluginInstance::fillBuffers(int32_t frames) {
    const float fill = fillValue();
    for (auto& b : out_) std::fill(b.begin(), b.begin() + frames, fill);
    // The stand-in channel stays silent even if the plug-in used it as scratch space.
    if (numInputs_ == 0) std::fill(in_[0].begin(), in_[0].begin() + frames, 0.0f);
    // Phase is counted in cycles and kept below 1, so the sine runs on smoothly from block to
    // block; at 44000 Hz each sample adds 0.01.
    const double step = 440.0 / sampleRate_;
    for (int32_t i = 0; i < frames; ++i) {
        const float v = inputLevel_ > 0.0f ? inputLevel_ * static_cast<float>(std::sin(2.0 * M_PI * inputPhase_)) : 0.0f;
        inputPhase_ += step;
        if (inputPhase_ >= 1.0) inputPhase_ -= 1.0;
        for (int32_t c = 0; c < numInputs_; ++c) in_[c][i] = v;
    }
    // position_ is still the block's first sample here. 120 beats a minute are 2 quarters a
    // second: sample 120000 at 48000 Hz is 2.5 s, quarter 5, in the bar that began at quarter 4.
    VstTimeInfo& t = host_->getTimeInfo();
    t.samplePos = double(position_);
    t.sampleRate = sampleRate_;
    t.tempo = 120.0;
    t.ppqPos = double(position_) / sampleRate_ * 2.0;
    t.barStartPos = std::floor(t.ppqPos / 4.0) * 4.0;
    t.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
}

void PluginInstance::inspect(int32_t frames) {
    float peak = 0.0f;
    for (int32_t c = 0; c < numOutputs_; ++c) {
        const float* out = outPtr_[c];
        for (int32_t i = 0; i < frames; ++i) {
            const float v = out[i];
            const uint32_t bits = bitsOf(v);
            const char* fault = nullptr;
            // Must come before the NaN test, as the fill is itself a NaN.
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
                // Exponent bits all zero with a non-zero fraction: 1e-40 is caught, while 0 and -0
                // pass.
                ++check.subnormal;
                fault = "subnormal";
            } else {
                peak = std::max(peak, std::fabs(v));
            }
            // Only the first fault is put into words; outputs count from 1, samples from 0.
            if (fault && check.first.empty()) {
                check.first = std::string(fault) + " at output " + std::to_string(c + 1) + ", sample " +
                              std::to_string(position_ + i) + " of the run (" + std::to_string(sampleRate_) +
                              " Hz, block " + std::to_string(blockSize_) + ")";
            }
        }
    }
    lastPeak_ = peak;
    position_ += frames;
}

void PluginInstance::process(int32_t frames, const VstMidiEvent* events, int count) {
    fillBuffers(frames);
    {
        // The scope covers the plug-in's calls alone, so that strings built by inspect are not
        // counted against it.
        RealtimeGuard::Scope guard;
        if (count > 0) plugin_->processEvents(events, count);
        plugin_->processReplacing(inPtr_.data(), outPtr_.data(), frames);
    }
    inspect(frames);
}

void PluginInstance::processUnchecked(int32_t frames) {
    fillBuffers(frames);
    AEffect* e = effect();
    {
        RealtimeGuard::Scope guard;
        CVst2Host::AudioCallScope scope;
        // Goes straight to the function pointer in the AEffect, past the plugin_ wrapper that
        // process uses.
        e->processReplacing(e, inPtr_.data(), outPtr_.data(), frames);
    }
    inspect(frames);
}

void PluginInstance::unload() {
    // The plug-in goes with its host, so plugin_ must not be used after this; check can still be
    // read.
    host_.reset();
    plugin_ = nullptr;
}
