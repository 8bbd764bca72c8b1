// One plug-in instance under test: loaded through our own host, with preallocated buffers,
// and every output sample of every block checked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "aax/Vst2Host.h"

// What the outputs of the blocks processed so far held that they must not.
struct OutputCheck {
    uint64_t notWritten = 0;  // samples still holding the host's fill pattern
    uint64_t nan = 0;
    uint64_t infinite = 0;
    uint64_t subnormal = 0;
    std::string first;  // the first fault, with channel and position

    bool ok(bool needWritten = true) const {
        return nan == 0 && infinite == 0 && subnormal == 0 && (!needWritten || notWritten == 0);
    }
    std::string describe() const;
};

VstMidiEvent midiEvent(int32_t deltaFrames, int status, int data1, int data2);

class PluginInstance {
public:
    // Main thread: loads, and starts when rate and block size are given (> 0).
    bool load(const std::string& path, float sampleRate, int32_t blockSize, std::string& error);
    // Main thread: suspends, sets rate and block size, resumes.
    void configure(float sampleRate, int32_t blockSize);
    CVst2Plugin& plugin() { return *plugin_; }
    AEffect* effect() { return plugin_->getEffect(); }
    CVst2Host& host() { return *host_; }
    int32_t numInputs() const { return numInputs_; }
    int32_t numOutputs() const { return numOutputs_; }
    float sampleRate() const { return sampleRate_; }
    int32_t blockSize() const { return blockSize_; }

    // Audio thread: one block (frames <= block size) with its events; outputs are checked.
    void process(int32_t frames, const VstMidiEvent* events = nullptr, int count = 0);
    // Audio thread: calls processReplacing whatever the plug-in's state (out-of-contract tests).
    void processUnchecked(int32_t frames);
    // A sine of this amplitude is fed to every input (0: silence).
    void setInputLevel(float amplitude) { inputLevel_ = amplitude; }

    // Peak of the last processed block over all outputs (finite samples only).
    float lastPeak() const { return lastPeak_; }
    OutputCheck check;

    // Destroys the plug-in (mains off, close).
    void unload();

private:
    void fillBuffers(int32_t frames);
    void inspect(int32_t frames);

    std::unique_ptr<CVst2Host> host_;
    CVst2Plugin* plugin_ = nullptr;
    int32_t numInputs_ = 0;
    int32_t numOutputs_ = 0;
    float sampleRate_ = 0.0f;
    int32_t blockSize_ = 0;
    float inputLevel_ = 0.0f;
    double inputPhase_ = 0.0;
    float lastPeak_ = 0.0f;
    uint64_t position_ = 0;
    std::vector<std::vector<float>> in_, out_;
    std::vector<float*> inPtr_, outPtr_;
};
