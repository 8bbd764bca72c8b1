// One allpass delay unit of the reverb: a read and a write index on a power-of-two line that
// the reverb owns, and two gains. A few lines hold all twenty units' block state: the loop's
// damping filters, which only its closing unit runs, belong to the reverb.
#pragma once

#include <cstdint>

#include "engine/support/Prefetch.h"

// The part of a delay below whole samples, on what a whole-sample read gives: a first-order
// allpass, flat in level so that a loop's decay keeps its colour, with its phase delay d (best
// kept within 0.5..1.5 samples) near the bottom of the band. d = 0 passes the read as it is.
struct FractionDelay {
    void setDelay(double d) {
        none = !(d > 0.0);
        eta = none ? 0.0f : static_cast<float>((1.0 - d) / (1.0 + d));
    }
    float tick(float x) {
        if (none) return x;
        const float y = eta * (x - lastOut) + lastIn;
        lastIn = x;
        lastOut = y;
        return y;
    }
    void clear() { lastIn = lastOut = 0.0f; }

    float eta = 0.0f;  // d = 1: one whole sample
    bool none = false;
    float lastIn = 0.0f;
    float lastOut = 0.0f;
};

struct ReverbDelayUnit {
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
    // Audio thread, before a block: the lines its two indices touch first.
    [[gnu::always_inline]] void prefetch() const {
        prefetchLines(line, mask, readIndex);
        prefetchLines(line, mask, writeIndex);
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
    // The two steps with the delay a fraction of a sample longer. On the own line nothing reads
    // the read position again. On the shared line what the unit gives on replaces what was read,
    // so it travels on as late as the delay is: the fraction is on every later read's time too.
    float allpassFractional(float x) {
        const float delayed = fraction.tick(line[readIndex]);
        const float v = delayed * feedbackGain + x;
        line[writeIndex] = v;
        advance();
        return delayed - v * feedForwardGain;
    }
    void allpassAddingFractional() {
        const float delayed = fraction.tick(line[readIndex]);
        line[writeIndex] += delayed * feedbackGain;
        line[readIndex] = delayed - line[writeIndex] * feedForwardGain;
        advance();
    }

    float* line = nullptr;
    int32_t length = 0;
    int32_t mask = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    float feedbackGain = 0.0f;
    float feedForwardGain = 0.0f;
    FractionDelay fraction;
};
