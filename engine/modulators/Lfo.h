// A voice LFO: one modulation value per 16-sample block, free running on a speed curve or
// following the song tempo, with a start phase (set, random or shared by the voices of a
// part), a delay and a fade in or out; LFO 3 also has a smoothed step shape. Also the voice's
// coloured noise source.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/voice/DspContext.h"

struct DspContext;
struct EngineShared;
struct VoiceRandom;

namespace LfoShape {
inline constexpr int32_t Sine = 0;
inline constexpr int32_t Triangle = 1;
inline constexpr int32_t Square = 2;
inline constexpr int32_t Saw = 3;
inline constexpr int32_t SmoothRandom = 4;
inline constexpr int32_t SampleHold = 5;
inline constexpr int32_t Step = 6;  // LFO 3 only
}  // namespace LfoShape

namespace lfo_tables {
// The fade gain steps by "LFO Fade" value: positive below 64 (fade out), 0 at 64, negative
// above (fade in). Process-wide, built once on first use.
const float* fadeCurve();
}  // namespace lfo_tables

class alignas(64) Lfo {
    // What a block reads and writes, in one cache line; the rest follows the public fields.
    double phase_ = 0.0;
    double freeRate_ = 0.0;
    // The last block's speed input's bits as given, before its clamp; kNoSpeed, which no bits
    // match, before the first.
    static constexpr uint64_t kNoSpeed = uint64_t{1} << 32;
    uint64_t speedKey_ = kNoSpeed;
    const uint8_t* bytes_ = nullptr;
    DspContext* dsp_ = nullptr;
    // The delay's blocks left and the tempo sync side by side, so the usual LFO tests both in one.
    struct Gates {
        int32_t delayCountdown = 0;
        int32_t clockSync = 0;
    } gates_;
    int32_t slot_ = 0;
    // The shape and whether anything reads the value side by side, so the usual sine that is read
    // passes one test.
    struct Kind {
        uint8_t shape = LfoShape::Sine;
        bool read = true;
    } kind_;
    static constexpr uint16_t kReadSine = std::bit_cast<uint16_t>(Kind{LfoShape::Sine, true});

public:
    // An LFO's byte and value blocks, relative to its "LFO1 Shape" row.
    static constexpr int kShape = 0;
    static constexpr int kSync = 3;
    static constexpr int kClock = 4;
    static constexpr int kStartPhase = 5;
    static constexpr int kDelay = 6;
    static constexpr int kFade = 7;
    // The step block of LFO 3 ("LFO3 Step Count", 16 steps, "LFO3 Contour").
    static constexpr int kStepContour = 17;

    Lfo();

    // Engine constructor thread.
    void setDspContext(DspContext* dsp, EngineShared* shared) {
        dsp_ = dsp;
        shared_ = shared;
    }
    // Engine constructor thread: the voice's own random values for the random shapes' new
    // values as the LFO runs (without one, the engine's shared generator).
    void setVoiceRandom(VoiceRandom* random) { random_ = random; }
    // Audio thread: note start or retrigger, with the LFO's blocks from its "Shape" row, its
    // speed input and its shared-phase slot (part + 4 x LFO number 0..2).
    void start(const uint8_t* bytes, const float* values, float speed, int slot);
    // Audio thread: one block at the given speed input; the modulation value. Inline, with the
    // rarer stages out of line: the voice's control step runs three a block.
    float process(float speed) {
        // The same input as the last block's has its rate looked up already.
        const uint32_t bits = std::bit_cast<uint32_t>(speed);
        if (bits != speedKey_) takeSpeed(bits, speed);
        // The usual LFO, free-running after its delay, passes one test.
        bool wrapped;
        uint64_t gates;
        std::memcpy(&gates, &gates_, sizeof gates);
        if (gates == 0) {
            wrapped = stepFreePhase();
        } else {
            if (gates_.delayCountdown != 0) {
                --gates_.delayCountdown;
                if (fadeDirection_ >= 0.0f) return 0.0f;
            }
            wrapped = gates_.clockSync != 0 ? followTempo() : stepFreePhase();
        }
        writeSlot(dsp_->voiceBlockClock);

        float y = 0.0f;
        uint16_t kind;
        std::memcpy(&kind, &kind_, sizeof kind);
        if (kind == kReadSine) {
            // The usual shape, without the call and the shapes' switch.
            const float p = static_cast<float>(phase_);
            y = (4.0f - 4.0f * std::fabs(p)) * p;
        } else {
            // The random and step shapes carry state from one value to the next, so they always run.
            const int32_t shape = kind_.shape;
            const bool stateless = shape < LfoShape::SmoothRandom || shape > LfoShape::Step;
            if (kind_.read || !stateless) y = shapeValue(static_cast<float>(phase_), wrapped);
        }
        const uint8_t fadeByte = bytes_[kFade];
        return fadeByte == 64 ? y : fade(y, fadeByte);
    }
    // A free run: an LFO past its delay, off the tempo and without a fade, whose speed input is
    // the last block's, that is read as a sine or not read with a shape that keeps no state,
    // moves only its phase from block to block and gives the sine's value or 0. The voices'
    // batch runs such steps for several voices side by side.
    struct FreeRun {
        double phase;
        double rate;
        bool read;
    };
    // Audio thread: true, with the state, when the next blocks at this speed input are such steps.
    bool freeRun(float speed, FreeRun& run) const {
        uint64_t gates;
        std::memcpy(&gates, &gates_, sizeof gates);
        const int32_t shape = kind_.shape;
        const bool stateless = shape < LfoShape::SmoothRandom || shape > LfoShape::Step;
        if (uint64_t{std::bit_cast<uint32_t>(speed)} != speedKey_ || gates != 0 || bytes_[kFade] != 64 ||
            (kind_.read ? shape != LfoShape::Sine : !stateless))
            return false;
        run = {phase_, freeRate_, kind_.read};
        return true;
    }
    // Audio thread: where such steps left the phase.
    void endFreeRun(double phase) { phase_ = phase; }
    // Audio thread: the part's shared phase slot takes the phase as of the block at `clock`.
    void writeSlot(int32_t clock) {
        dsp_->lfoSlotPhase[slot_] = static_cast<float>(phase_);
        dsp_->lfoSlotTime[slot_] = clock;
    }
    // Audio thread: the rates for a speed input; the one in use.
    float lookupRate(float speed);

    // Audio thread: 16 samples of a voice's noise from its generator, with the voice's own
    // filter state; colour 0 brown, 0.5 white, 1 bright.
    static void renderNoiseBlock(int32_t& generator, float& state, float* out, float colour);
    // The same noise at another rate: the generator steps at 44.1 kHz (ratio = 44100 / rate
    // steps per sample) and the samples between its steps are interpolated by a windowed sinc
    // of kNoiseTaps steps (half of them behind), flat to 20 kHz, so the noise keeps its spectrum
    // and its level per hertz at every rate.
    static constexpr int kNoiseTaps = 16;
    struct NoiseClock {
        float position = 0.0f;  // between the middle steps of the window (0) and the next (1)
        bool filled = false;    // the window holds steps (a new one starts full, not from silence)
        float steps[kNoiseTaps] = {};  // the window, oldest first
    };
    static void renderNoiseBlock(int32_t& generator, float& state, NoiseClock& clock, float ratio, float* out,
                                 float colour);

    // Audio thread (the voice): false while nothing reads the value. The phase, delay and fade
    // still run, so the value is the same as ever once something reads it again.
    void setValueRead(bool read) { kind_.read = read; }
    bool valueRead() const { return kind_.read; }
    // LFO 3: the part's bytes from "LFO3 Step Count" (count, 16 steps, contour); null otherwise.
    const uint8_t* stepData = nullptr;

private:
    float shapeValue(float p, bool wrapped);
    // The phase one block on at the free rate; whether it wrapped.
    bool stepFreePhase() {
        double next = phase_ + freeRate_;
        const bool wrapped = next >= 1.0;
        if (wrapped) next -= 2.0;
        phase_ = next;
        return wrapped;
    }
    // process's rarer stages: a new speed input, the tempo-synced phase (whether it wrapped),
    // and the fade of value y by the "Fade" byte.
    void takeSpeed(uint32_t bits, float speed);
    bool followTempo();
    float fade(float y, uint8_t fadeByte);

    uint8_t contourCache_ = 0;
    float stepCoefficient_ = 0.0f;
    double tempoRate_ = 0.0;
    float fadeAmount_ = 0.0f;
    float fadeDirection_ = 0.0f;
    float lastSpeed_ = 0.0f;
    float heldValue_ = 0.0f;
    float smoothValue_ = 0.0f;
    float tempoOffset_ = 0.0f;
    const float* values_ = nullptr;
    EngineShared* shared_ = nullptr;
    VoiceRandom* random_ = nullptr;
};
