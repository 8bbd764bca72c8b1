// A voice on its own with the engine's context and shared state, playing the default part
// values (each table default / 128, the byte values beside them).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/voice/DspContext.h"
#include "engine/voice/EngineShared.h"
#include "engine/voice/Voice.h"
#include "parameters/ParameterTables.h"

struct PartValues {
    float values[kPartParameterCount] = {};
    uint8_t bytes[kPartParameterCount] = {};

    PartValues() {
        for (int i = 0; i < kPartParameterCount; ++i) set(i, static_cast<int>(PartParameterTable[i].defaultValue));
    }
    void set(int row, int byte) {
        bytes[row] = static_cast<uint8_t>(byte);
        values[row] = byte / 128.0f;
    }
};

struct VoiceRig {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    std::unique_ptr<EngineShared> shared = std::make_unique<EngineShared>();
    std::unique_ptr<PartValues> part = std::make_unique<PartValues>();
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();
    float controllers[Voice::kSourceCount] = {};

    explicit VoiceRig(float rate = 44100.0f) {
        dsp->setSampleRate(rate);
        voice->setDspContext(dsp.get(), shared.get());
    }
    float rate() const { return dsp->sampleRate; }

    void noteOn(int key, int velocity = 100, int channel = 0) { noteOnGliding(key, key / 128.0f, velocity, channel); }
    void noteOnGliding(int key, float glideStart, int velocity = 100, int channel = 0) {
        const uint8_t message[4] = {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
                                    static_cast<uint8_t>(velocity), 0};
        voice->noteOn(message, part->bytes, part->values, glideStart, controllers, 0);
    }
    void noteOff(int key, int velocity = 64) {
        const uint8_t message[4] = {0x80, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity), 0};
        voice->noteOff(message);
    }

    // Host input, when set: the voice reads it through the context as the engine hands it over.
    std::vector<float> inputLeft, inputRight;
    void setConstantInput(float left, float right, size_t count) {
        inputLeft.assign(count, left);
        inputRight.assign(count, right);
    }

    // Renders count samples in host ranges of the given length, with the engine's bookkeeping of
    // the sample counter, position and input; appends to left and right.
    void render(std::vector<float>& left, std::vector<float>& right, size_t count, size_t range = 256) {
        const size_t start = left.size();
        left.resize(start + count, 0.0f);
        right.resize(start + count, 0.0f);
        if (!inputLeft.empty() && inputLeft.size() < start + count) {
            // The input holds its last value.
            inputLeft.resize(start + count, inputLeft.back());
            inputRight.resize(start + count, inputRight.back());
        }
        for (size_t done = 0; done < count;) {
            const size_t n = std::min(range, count - done);
            const size_t at = start + done;
            if (!inputLeft.empty()) {
                dsp->inputLeft = inputLeft.data() + at;
                dsp->inputRight = inputRight.data() + at;
                for (int i = 0; i < 32; ++i) {
                    const long p = static_cast<long>(at) - 32 + i;
                    dsp->inputHistoryLeft[i] = inputLeft[p >= 0 ? p : 0];  // constant before the start
                    dsp->inputHistoryRight[i] = inputRight[p >= 0 ? p : 0];
                }
            }
            dsp->inputReadPosition = -32;
            if (voice->active != 0) voice->render(left.data() + at, right.data() + at, static_cast<uint32_t>(n));
            dsp->sampleCounter = static_cast<int32_t>(static_cast<uint32_t>(dsp->sampleCounter) + n);  // wraps as the engine's
            dsp->samplePosition += static_cast<double>(n);
            done += n;
        }
    }
    std::vector<float> renderLeft(size_t count, size_t range = 256) {
        std::vector<float> left, right;
        render(left, right, count, range);
        return left;
    }
};
