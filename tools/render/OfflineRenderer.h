// Plays a MIDI song through a loaded VST 2 plug-in block by block, as a host's audio thread
// would, and measures what comes out and what it cost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aax/Vst2Host.h"
#include "tools/render/MidiSong.h"

struct RenderSettings {
    float sampleRate = 44100.0f;
    int32_t blockSize = 512;
    double tailSeconds = 2.0;  // rendered after the song's end so releases are heard
};

class RenderSink {
public:
    virtual bool write(const float* const* channels, int frames) = 0;

protected:
    ~RenderSink() = default;
};

struct RenderStats {
    int channels = 0;
    uint64_t frames = 0;
    std::vector<double> sumSquares;  // per output channel
    std::vector<float> peak;         // per output channel, absolute
    uint64_t nonFinite = 0;          // NaN or infinite samples
    double cpuSeconds = 0.0;         // process CPU time spent inside the plug-in's calls (Windows: time)
    int delayedEvents = 0;           // events sent in a later block than their own (more than the list holds)

    double audioSeconds(float sampleRate) const { return double(frames) / sampleRate; }
    double rms(int channel) const;
    double rmsAll() const;
    float peakAll() const;
};

// The song's events from next on that fall before pos + frames, at most capacity of them, as
// the block's VST events; next moves past them. Returns how many; delayed counts those sent
// after their own block.
int collectBlockEvents(const MidiSong& song, size_t& next, uint64_t pos, int32_t frames, double rate,
                       VstMidiEvent* events, int capacity, int& delayed);

// Decibels relative to full scale; -inf for silence.
double toDecibels(double linear);

class OfflineRenderer {
public:
    // Main thread: the host's rate and block size are the settings'; buffers are made here.
    OfflineRenderer(CVst2Host& host, CVst2Plugin& plugin, const RenderSettings& settings);

    // Renders the song and its tail; false when the sink refuses the audio.
    bool render(const MidiSong& song, RenderSink* sink, RenderStats& stats, std::string& error);

private:
    CVst2Host& host_;
    CVst2Plugin& plugin_;
    RenderSettings settings_;
    int32_t numInputs_ = 0;
    int32_t numOutputs_ = 0;
    std::vector<std::vector<float>> inputBuffers_, outputBuffers_;
    std::vector<float*> inputs_, outputs_;
    std::vector<VstMidiEvent> events_;
};
