/*
 * Runs one voice: note events set its pitch, sources and envelopes, and render mixes its output
 * into the caller's buffers. Rendering works in blocks of 16 samples, whatever count the host asks
 * for, and blockPos_ remembers how much of the current block is used. setDspContext must come
 * first, then noteOn, which binds the part's parameters that the later calls read. The amplifier
 * envelope decides when the voice ends.
 */
#include "engine/Voice.h"

#include <algorithm>
#include <cstring>

#include "engine/DspContext.h"
#include "engine/EngineShared.h"

namespace {
// Rows of the part parameters that start each envelope ("FE Mode", "AE Mode", "E3 Mode", "E4 Mode").
constexpr int kEnvelopeModeRow[Voice::kEnvelopeCount] = {229, 242, 255, 268};
// Envelope inputs among the destinations: attack, decay, sustain, release of each envelope.
constexpr int kFirstEnvelopeDestination = 34;
// The delayed range covers destinations 31 to 49, ending with the last input of the fourth
// envelope (34 + 15).
constexpr int kFirstDelayedDestination = 31;
// Rows of each envelope's attack, decay, sustain and release relative to its "Mode".
constexpr int kEnvelopeInputRows[4] = {3, 5, 6, 9};
}  // namespace

Voice::Voice() = default;

void Voice::setDspContext(DspContext* dsp, EngineShared* shared) {
    dsp_ = dsp;
    shared_ = shared;
    // Zero would be stuck: doubled it stays zero, and it is never negative, so the XOR would not
    // apply.
    if (shared_->noiseState == 0) shared_->noiseState = 1;
    for (Envelope& envelope : envelopes) envelope.setDspContext(dsp);
}

void Voice::noteOn(const uint8_t* message, const uint8_t* partBytes, const float* partValues, float glideStart,
                   const float* controllers, int counter) {
    bytes = partBytes;
    values = partValues;
    velocity = message[2];
    key = message[1];
    part = message[0] & 0x0F;
    // Key and part packed in one number: key 60 on part 2 gives 15362.
    keyChannel = key * 256 + part;
    sources[11] = velocity / 128.0f;
    pitch = glidePosition_ = glideStart;
    targetPitch_ = key / 128.0f;
    gliding_ = targetPitch_ != glideStart;
    // 16 means the block is used up, so the first render call computes a new one at once.
    blockPos_ = 16;
    sources[13] = controllers[13];
    for (int i = 15; i <= 23; ++i) sources[i] = controllers[i];
    unisonPosition = 0.0f;
    noteCounter = counter;
    started = 1;
    ampGain_ = 0.0f;
    active = EnvelopeStage::Start;
    dsp_->voiceBlockClock = dsp_->sampleCounter;
    for (int i = 0; i < kEnvelopeCount; ++i)
        envelopes[i].init(bytes + kEnvelopeModeRow[i], values + kEnvelopeModeRow[i]);
    updateParameters();
    // Has to follow updateParameters, which fills the targets copied here; the first block reads
    // its envelope inputs from this copy.
    std::copy_n(destinationTargets_ + kFirstDelayedDestination, 19, delayedDestinations_);
}

// Moves a sounding voice to another key. The pitch jumps straight to the target, and the envelopes
// and the current block carry on without a restart.
void Voice::retrigger(const uint8_t* message, int counter) {
    velocity = message[2];
    key = message[1];
    part = message[0] & 0x0F;
    keyChannel = key * 256 + part;
    targetPitch_ = key / 128.0f;
    pitch = targetPitch_;
    noteCounter = counter;
    updateParameters();
}

void Voice::noteOff(const uint8_t* message) { releaseAll(message[2]); }

void Voice::releaseAll(int velocityByte) {
    sources[12] = velocityByte / 128.0f;
    for (Envelope& envelope : envelopes) envelope.release();
}

void Voice::setUnisonPosition(int i, int n) {
    // Spreads n voices evenly over -1..1: three get -1, 0 and 1. A single voice keeps its
    // position, as n - 1 would divide by zero. noteOn resets the position to 0, so call this after
    // it.
    if (n > 1) unisonPosition = 2.0f * i / (n - 1) - 1.0f;
}

void Voice::parametersChanged() { updateParameters(); }

const float* Voice::getModulationSourceBuffer(int) const { return nullptr; }

void Voice::updateParameters() {
    // For example, the sustain of the second envelope goes from row 242 + 6 = 248 to destination
    // 34 + 4 + 2 = 40.
    for (int i = 0; i < kEnvelopeCount; ++i)
        for (int k = 0; k < 4; ++k)
            destinationTargets_[kFirstEnvelopeDestination + 4 * i + k] = values[kEnvelopeModeRow[i] + kEnvelopeInputRows[k]];
}

bool Voice::renderBlock() {
    // The stage is read before the envelopes advance, so a voice that reaches Off during a block
    // still delivers that block and ends at the next.
    active = envelopes[kAmpEnvelope].stage;
    if (active == EnvelopeStage::Off) {
        if (keyChannel != -1) {
            // Neither -1 nor part 255 can come from a real note, so an ended voice matches no key
            // or part.
            keyChannel = -1;
            part = 255;
        }
        return false;
    }
    for (int i = 0; i < kEnvelopeCount; ++i) {
        const float* in = delayedDestinations_ + (kFirstEnvelopeDestination - kFirstDelayedDestination) + 4 * i;
        sources[6 + i] = envelopes[i].process({in[0], in[1], in[2], in[3]});
    }
    std::fill_n(blockLeft_, 16, 0.0f);
    std::fill_n(blockRight_, 16, 0.0f);
    started = 0;
    return true;
}

void Voice::render(float* left, float* right, uint32_t count) {
    // Both values refer to the start of the next block: with 8 samples of the current one left
    // (blockPos_ 8), that is 8 samples ahead.
    dsp_->voiceBlockPosition = static_cast<float>(dsp_->samplePosition + 16 - blockPos_);
    dsp_->voiceBlockClock = dsp_->sampleCounter - blockPos_ + 16;
    uint32_t done = 0;
    while (done < count) {
        if (blockPos_ == 16) {
            // An ended voice leaves the rest of the output as it is, and blockPos_ stays 16 for
            // the next call.
            if (!renderBlock()) return;
            blockPos_ = 0;
        }
        // Takes what is left of the block or of the request, whichever is smaller. A fresh voice
        // asked for 40 samples takes 16, 16 and 8; the other 8 wait for the next call.
        const uint32_t n = std::min<uint32_t>(count - done, 16 - blockPos_);
        for (uint32_t i = 0; i < n; ++i) {
            left[done + i] += blockLeft_[blockPos_ + i];
            right[done + i] += blockRight_[blockPos_ + i];
        }
        done += n;
        blockPos_ += static_cast<int32_t>(n);
    }
}
