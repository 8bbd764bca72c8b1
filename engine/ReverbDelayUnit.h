// One allpass delay unit of the reverb: a read and a write index on a power-of-two line that
// the reverb owns, two gains and (used by the loop's closing unit) a damping filter pair.
#pragma once

#include <cstdint>

#include "engine/onepole.h"

struct ReverbDelayUnit {
    ReverbDelayUnit() {
        highpass.setMode(onepole::kHighpass);
        highpass.setCutoff(0.0f);
    }

    void attachLine(float* samples, int32_t size) {
        line = samples;
        length = size;
        mask = size - 1;
    }
    void setPosition(int32_t offset) { writeIndex = (mask - offset) & mask; }
    // Delays beyond the line would read the sample about to be written; they get its length.
    void setDelay(int32_t delay) {
        if (length == 0) return;
        delay = delay < 0 ? 0 : (delay > mask ? mask : delay);
        readIndex = (writeIndex - delay) & mask;
    }
    void advance() {
        readIndex = (readIndex + 1) & mask;
        writeIndex = (writeIndex + 1) & mask;
    }
    // The allpass step on the unit's own line: -g x + (1 - g^2) x delayed when both gains are g.
    float allpass(float x) {
        line[writeIndex] = line[readIndex] * feedbackGain + x;
        line[readIndex] -= line[writeIndex] * feedForwardGain;
        const float y = line[readIndex];
        advance();
        return y;
    }
    // The same step on a shared line, adding into what travels on it.
    void allpassAdding() {
        line[writeIndex] += line[readIndex] * feedbackGain;
        line[readIndex] -= line[writeIndex] * feedForwardGain;
        advance();
    }

    float* line = nullptr;
    int32_t length = 0;
    int32_t mask = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    float feedbackGain = 0.0f;
    float feedForwardGain = 0.0f;
    onepole lowpass;   // lowpass mode, cutoff 1
    onepole highpass;  // highpass mode, cutoff 0
};
