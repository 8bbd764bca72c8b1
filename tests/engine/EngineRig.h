// One engine with its control, rendering into eight outputs as a host would, with the host's
// transport advanced from block to block.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/control/EngineControl.h"
#include "engine/control/SynthEngine.h"
#include "parameters/ParameterTables.h"

struct EngineRig {
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineControl> control = std::make_unique<EngineControl>(*engine);
    std::array<std::vector<float>, SynthEngine::kOutputCount> out;
    EngineTime time;
    float rate;

    explicit EngineRig(float sampleRate = 44100.0f) : rate(sampleRate) { control->setSampleRate(sampleRate); }
    // An engine that makes its voices as its voice counts ask for them, as the plug-in's does.
    EngineRig(float sampleRate, SynthEngine::VoicesOnDemand onDemand)
        : engine(std::make_unique<SynthEngine>(onDemand)), rate(sampleRate) {
        control->setSampleRate(sampleRate);
    }

    // A part parameter by its byte value (0..127), or a part-level one by its normalised value.
    void set(int part, int row, int byteValue) { control->setParameter(part, row, byteValue / 128.0f); }
    void setPartLevel(int index, float normalised) { control->setParameter(SynthEngine::kPartLevelPart, index, normalised); }
    void activate(int part) { set(part, PartRow::PartActive, 1); }

    void midi(int32_t offset, uint8_t status, uint8_t data1, uint8_t data2) {
        uint8_t message[4] = {status, data1, data2, 0};
        engine->queueMidiEvent(offset, message);
    }
    void noteOn(int channel, int key, int velocity = 100, int32_t offset = 0) {
        midi(offset, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity));
    }
    void noteOff(int channel, int key, int32_t offset = 0) {
        midi(offset, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 64);
    }

    // One block; the transport moves on by its length when it plays.
    void render(uint32_t count, const float* const* inputs = nullptr) {
        float* pointers[SynthEngine::kOutputCount];
        for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
            out[c].assign(count, 0.0f);
            pointers[c] = out[c].data();
        }
        engine->render(pointers, inputs, count, time);
        if (time.playing) {
            time.samplePosition += count;
            time.ppqPosition += count * time.tempo / 60.0 / rate;
        }
    }
    // count samples in blocks of the given size, outputs appended.
    std::array<std::vector<float>, SynthEngine::kOutputCount> renderSplit(uint32_t count, uint32_t block) {
        std::array<std::vector<float>, SynthEngine::kOutputCount> all;
        for (uint32_t done = 0; done < count; done += block) {
            render(std::min(block, count - done));
            for (int c = 0; c < SynthEngine::kOutputCount; ++c) all[c].insert(all[c].end(), out[c].begin(), out[c].end());
        }
        return all;
    }
    int activeVoices(int part = -1) const {
        int n = 0;
        for (int i = 0; i < SynthEngine::kVoiceCount; ++i) {
            const Voice& v = engine->voice(i);
            if (v.active != 0 && (part < 0 || v.part == part)) ++n;
        }
        return n;
    }
};
