// Streams 32-bit float samples into a WAV file (WAVE_FORMAT_EXTENSIBLE above two channels).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class WavWriter {
public:
    // The most sample bytes a file takes: its sizes are 32-bit numbers.
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFF00u;

    ~WavWriter();
    // false with a reason when the file cannot be created.
    bool open(const std::string& path, int channels, int sampleRate, std::string& error);
    // channels[c][0 .. frames) for each channel.
    bool write(const float* const* channels, int frames);
    // Writes the final sizes; false when the file could not be completed.
    bool close(std::string& error);

private:
    bool writeHeader(uint64_t frames);

    std::FILE* file_ = nullptr;
    int channels_ = 0;
    int sampleRate_ = 0;
    uint64_t frames_ = 0;
    bool failed_ = false;
    std::vector<float> interleaved_;
};
