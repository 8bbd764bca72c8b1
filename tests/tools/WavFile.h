// Reads back the float WAV files the render tool writes.
#pragma once

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Walks the chunks of a RIFF/WAVE file held in memory, keeps the channel count and rate from "fmt
// " and the "data" bytes as interleaved floats, from which the frame count and the peak are worked
// out.
struct WavFile {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples;  // interleaved

    size_t frames() const { return channels ? samples.size() / channels : 0; }
    float peak() const {
        float p = 0.0f;
        for (float v : samples) p = std::max(p, std::fabs(v));
        return p;
    }

    bool read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
        if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) return false;
        size_t pos = 12;
        while (pos + 8 <= d.size()) {
            uint32_t size;
            std::memcpy(&size, &d[pos + 4], 4);
            // A chunk that claims more bytes than the file holds fails the read; what earlier
            // chunks set stays set.
            if (pos + 8 + size > d.size()) return false;
            if (!std::memcmp(&d[pos], "fmt ", 4)) {
                // The body starts 8 bytes into the chunk, so offset 10 is its third byte: two
                // bytes, low one first.
                channels = d[pos + 10] | d[pos + 11] << 8;
                std::memcpy(&sampleRate, &d[pos + 12], 4);
            } else if (!std::memcmp(&d[pos], "data", 4)) {
                samples.resize(size / 4);
                if (!samples.empty()) std::memcpy(samples.data(), &d[pos + 8], samples.size() * 4);
            }
            pos += 8 + size;
        }
        return channels > 0;
    }
};
