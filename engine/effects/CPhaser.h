// One channel of the phaser: a cascade of second-order allpass sections whose common
// coefficient sweeps with a table LFO, with feedback from the last section.
#pragma once

#include <cstdint>

class CPhaser {
public:
    static constexpr int32_t kMaxStages = 12;
    static constexpr int32_t kTableSize = 256;  // plus two guard entries

    CPhaser();

    // Thread that sets parameters (between two blocks of process).
    void reset();
    // The sections' states and the feedback's history to silence; the sweep goes on.
    void clearFilters();
    void setSampleRate(float rate);
    void setStages(int32_t n);
    void setCenter(float x) { center_ = x; }
    float getCenterFrequency() const;
    void setSpacing(float x) { spacing_ = x; }
    void setWaveform(int32_t index);
    void setRate(float hertz);
    // Takes another phaser's speed; its steps are copied where they would come out the same
    // (the same rate), which spares a stereo pair half the work of a program load.
    void setRateLike(const CPhaser& other);
    void setDepth(float x);
    void setPhaseOffset(float x);
    void setFeedback(float x);
    void setMix(float x);
    void buildCoefficientTable();

    // Audio thread: count values of the LFO (0..1) into buffer.
    void renderLfo(float* buffer, int32_t count);
    // Audio thread: renders the LFO into modulation first (when the LFO is active), then
    // filters count samples of input into output.
    void process(const float* input, float* output, float* modulation, int32_t count);
    // Audio thread: count samples pass unheard: the LFO steps on (into modulation), the filters
    // keep their states.
    void skip(float* modulation, int32_t count);

    // The LFO phase without the offset, 0 to 1.
    float lfoPhase() const;
    float smoothedCenter() const { return smoothedCenter_; }
    float feedback() const { return feedback_; }
    // The rate the coefficient table was built for.
    float sampleRate() const { return sampleRate_; }

private:
    bool matchesReferenceDamping() const { return sampleRate_ > 44100.0f; }
    // kReference: at 44.1 kHz and below, where the damping is computed from the coefficient.
    template <int Sections, bool kReference>
    void run(const float* input, float* output, const float* modulation, int32_t count);
    template <int Sections>
    void runAtRate(const float* input, float* output, const float* modulation, int32_t count);

    float sampleRate_ = 44100.0f;
    float inverseRate_ = 1.0f / 44100.0f;
    float angularStep_ = 3.14159f / 44100.0f;
    float feedback_ = 0.0f;
    float mix_ = 1.0f;
    float spacing_ = 1.0f;
    int32_t stages_ = 5;
    float center_ = 0.5f;
    float smoothedCenter_ = 0.5f;
    double centerRetention_ = 0.99;  // per sample, of the smoothed centre
    double centerShare_ = 0.01;
    float phaseOffset_ = 0.0f;
    float coefficients_[kTableSize + 2] = {};
    float dampings_[kTableSize + 2] = {};  // per coefficient, at rates above 44.1 kHz
    float bands_[kMaxStages] = {};  // per section: the state-variable form's two states
    float lows_[kMaxStages] = {};
    float lastOutput_ = 0.0f;
    // Above 44.1 kHz the feedback comes from one 44.1 kHz sample ago (feedbackDelay_ samples,
    // read between two of the last outputs), so its resonances sit where they sit there.
    static constexpr int32_t kHistory = 16;  // a power of two above 384 kHz / 44.1 kHz + 1
    float history_[kHistory] = {};
    int32_t historyIndex_ = 0;  // where the newest output is
    int32_t feedbackWhole_ = 1;
    float feedbackFraction_ = 0.0f;
    float depth_ = 0.0f;
    bool lfoActive_ = true;
    int32_t waveform_ = 1;
    // Thread that sets parameters: the sweep's steps for its speed at this rate.
    void updateLfoSteps();

    // The LFO phase plus the phase offset. A float at 44.1 kHz (kept here in a double, which holds
    // it exactly); a double at other rates.
    double offsetPhase_ = 0.0;
    float lfoHertz_ = 0.0f;
    float lfoStep_ = 0.0f;  // at 44.1 kHz
    // At 44.1 kHz the float phase moves by the step rounded to its precision, so each octave of
    // the phase (0.5 to 1, 0.25 to 0.5, ...) has a speed of its own, some per cent off the
    // nominal. Other rates step through each octave as fast in seconds.
    static constexpr int32_t kLfoOctaves = 24;
    double lfoSteps_[kLfoOctaves + 1] = {};  // the last one below 2^-24
};
