#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <xmmintrin.h>

#include "engine/modulators/Modulation.h"
#include "engine/support/WidePaths.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/EngineShared.h"
#include "engine/voice/VoiceDrive.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace PartRow;

constexpr int kBlock = kControlBlock;
constexpr int kModulationSourceCount = 12;  // "off", "Osc1".."Osc3", "Noise", "LFO1".."Env4"
constexpr int kFirstControlModulationSource = 5;
// The control-rate modulation choices "LFO1".."Env4" read these sources.
constexpr int kControlModulationSources[] = {ModSource::Lfo1, ModSource::Lfo2, ModSource::Lfo3, ModSource::FilterEnvelope,
                                             ModSource::AmpEnvelope, ModSource::AmpEnvelope + 1, ModSource::AmpEnvelope + 2};
constexpr int kRoutingParallel = 0;  // any other value is serial
constexpr float kNoiseShareScale = 0.76f;
constexpr float kMaxShare = 0.5f;

// The block loops, on pointers the compiler may take as unaliased so that they vectorise.
// Four vectors spelled out: the compiler leaves the plain loop a loop of four vector steps.
void addBlock(float* __restrict out, const float* __restrict x) {
    static_assert(kBlock == 16, "a block is four vectors");
#pragma GCC unroll 4
    for (int i = 0; i < kBlock; i += 4) _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_loadu_ps(x + i)));
}
void addSamples(float* __restrict out, const float* __restrict x, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) out[i] += x[i];
}
// A block copied in a few register moves: std::copy_n between arrays the compiler cannot prove
// apart becomes a call to memmove.
void copyBlock(float* __restrict out, const float* __restrict x) { std::memcpy(out, x, sizeof(float) * kBlock); }
float share(float x) { return std::min(std::max(x, 0.0f), kMaxShare); }
// The amplifier ramp's steps at each sample of a block: 1 to 16, each exact as a float.
alignas(32) constexpr float kRampSteps[kBlock] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The inputs one mixer bus takes, mixed in one pass that keeps the bus in registers: per sample
// the first input times its gain, then each further product added in input order, as scaling the
// first into the bus and adding each further one to it would.
struct Mix {
    const float* inputs[5];
    float gains[5];
    int count = 0;
    void add(const float* x, float g) {
        inputs[count] = x;
        gains[count] = g;
        ++count;
    }
    void run(float* out) const {
        __m128 g = _mm_set1_ps(gains[0]);
        const float* x = inputs[0];
        __m128 s0 = _mm_mul_ps(_mm_loadu_ps(x), g);
        __m128 s1 = _mm_mul_ps(_mm_loadu_ps(x + 4), g);
        __m128 s2 = _mm_mul_ps(_mm_loadu_ps(x + 8), g);
        __m128 s3 = _mm_mul_ps(_mm_loadu_ps(x + 12), g);
        for (int k = 1; k < count; ++k) {
            g = _mm_set1_ps(gains[k]);
            x = inputs[k];
            s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(x), g));
            s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(x + 4), g));
            s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_loadu_ps(x + 8), g));
            s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_loadu_ps(x + 12), g));
        }
        _mm_storeu_ps(out, s0);
        _mm_storeu_ps(out + 4, s1);
        _mm_storeu_ps(out + 8, s2);
        _mm_storeu_ps(out + 12, s3);
    }
};
static_assert(kBlock == 16, "a mixer pass is four vectors");

#if ZARVO_WIDE_PATHS
// Both buses eight samples a step, with the four-a-step pass's products and sums in their
// order; a bus nothing feeds takes the guard noise.
[[gnu::target("avx")]] void mixBusesWide(const Mix (&mix)[2], float (&bus)[2][kBlock], const float* guard) {
    for (int b = 0; b < 2; ++b) {
        const Mix& m = mix[b];
        float* out = bus[b];
        if (m.count == 0) {
            _mm256_storeu_ps(out, _mm256_loadu_ps(guard));
            _mm256_storeu_ps(out + 8, _mm256_loadu_ps(guard + 8));
            continue;
        }
        __m256 g = _mm256_set1_ps(m.gains[0]);
        const float* x = m.inputs[0];
        __m256 s0 = _mm256_mul_ps(_mm256_loadu_ps(x), g);
        __m256 s1 = _mm256_mul_ps(_mm256_loadu_ps(x + 8), g);
        for (int k = 1; k < m.count; ++k) {
            g = _mm256_set1_ps(m.gains[k]);
            x = m.inputs[k];
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(x), g));
            s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_loadu_ps(x + 8), g));
        }
        _mm256_storeu_ps(out, s0);
        _mm256_storeu_ps(out + 8, s1);
    }
}
#endif

// An input joins each bus its share there reaches.
void take(Mix (&mix)[2], const float* left, const float* right, const float (&g)[2]) {
    if (g[0] > 0.0f) mix[0].add(left, g[0]);
    if (g[1] > 0.0f) mix[1].add(right, g[1]);
}

// The most steps an envelope clock takes at once: it is a block or two behind the voice, and
// finds the end of a note within a few blocks after the voice's.
constexpr int kClockCatchUp = 256;

}  // namespace

// The envelope tables at 44.1 kHz, for the voices' envelope clocks at other rates.
const DspContext& Voice::referenceContext() {
    static const DspContext context;
    return context;
}

Voice::Voice() {
    // Built here, off the audio thread, so the first block finds them ready.
    mod_tables::resonanceCurve();
    mod_tables::matrixAmountCurve();
    mod_tables::octaveTable();
    guardNoise_ = dsp_tables::noiseSigns();
    clockEnvelope_.setDspContext(&referenceContext());
}

void Voice::setDspContext(DspContext* dsp, EngineShared* shared, float* combLines) {
    if (!combLines) {
        ownCombLines_.reset(new float[kCombLineFloats]);
        combLines = ownCombLines_.get();
    }
    for (int n = 0; n < 2; ++n) filters_[n].setDelayLine(combLines + n * VoiceFilter::kDelaySize);
    dsp_ = dsp;
    shared_ = shared;
    for (Envelope& envelope : envelopes) envelope.setDspContext(dsp);
    for (Lfo& lfo : lfos_) {
        lfo.setDspContext(dsp, shared);
        lfo.setVoiceRandom(&random_);
    }
    for (Oscillator& oscillator : oscillators_) oscillator.setDspContext(dsp);
    for (VoiceFilter& filter : filters_) filter.setDspContext(dsp);
    filters_[0].index = 1;
    filters_[1].index = 0;
}

void Voice::startFilters() {
    match_.reset();  // the paths matched to a drive start from silence, as the filters do
    for (int n = 0; n < 2; ++n) {
        const int row = n * FilterStride;
        VoiceFilter& filter = filters_[n];
        filter.init(bytes + F1Type + row);
        drive_[n].reset();  // the filter starts from silence, and so does its drive
        const int source = b(F1FmSource + row);
        filter.modSource = getModulationSourceBuffer(source);
        filter.modStride = source <= kOscCount + 1 ? 1 : 0;
        filter.modOn = filter.modSource != nullptr && b(F1FmAmount + row) != 0;
    }
}

void Voice::setNoteCounterSources(int counter) {
    noteCounter = counter;
    sources[ModSource::VoiceNumber] = (counter & 31) / 32.0f;
    sources[ModSource::VoiceNumber + 1] = (counter & 15) / 16.0f;
    sources[ModSource::VoiceNumber + 2] = (counter & 7) / 8.0f;
    sources[ModSource::VoiceNumber + 3] = (counter & 3) / 4.0f;
    sources[ModSource::VoiceNumber + 4] = (counter & 1) / 2.0f;
}

void Voice::startLfos() {
    for (int n = 0; n < kLfoCount; ++n) {
        const int row = Lfo1Shape + n * LfoStride;
        lfos_[n].start(bytes + row, values + row, destinationTargets_[ModDest::Lfo1Speed + n], (part & 3) + 4 * n);
    }
    lfos_[2].stepData = bytes + Lfo3StepCount;
}

void Voice::noteOn(const uint8_t* message, const uint8_t* partBytes, const float* partValues, float glideStart,
                   const float* controllers, int counter, const PartTerms* terms) {
    // A voice taken while it sounds stops its last note's oscillators here.
    if (active != 0 && dsp_->rateRatio != 1.0f) endOscillatorRun(true);
    bytes = partBytes;
    values = partValues;
    velocity = message[2];
    key = message[1];
    part = message[0] & 0x0F;
    keyChannel = key * 256 + part;
    sources[ModSource::Velocity] = velocity / 128.0f;

    pitch = glidePosition_ = glideStart;
    targetPitch_ = key / 128.0f;
    gliding_ = targetPitch_ != glideStart;
    glideClock_ = 1.0f - dsp_->rateRatio;  // the first move comes with the next block

    blockPos_ = kBlock;
    sources[ModSource::Pressure] = controllers[ModSource::Pressure];
    for (int i = ModSource::PitchBend; i <= ModSource::LastController; ++i) sources[i] = controllers[i];
    // Polyphonic pressure belongs to the key; a new note starts without the last one's.
    sources[ModSource::PolyPressure] = 0.0f;
    std::fill_n(matrixAmountOffsets_, 4, 0.0f);
    unisonPosition = 0.0f;
    setNoteCounterSources(counter);

    random_.seed(++shared_->voiceSeeds);
    started = 1;
    ampGain_ = 0.0f;
    keepLastOutput(0.0f, 0.0f);  // nothing of this note has sounded yet
    active = EnvelopeStage::Start;
    dsp_->voiceBlockClock = dsp_->sampleCounter;

    for (int n = 0; n < kEnvelopeCount; ++n) {
        const int row = FeMode + n * EnvelopeStride;
        envelopes[n].init(bytes + row, values + row);
    }
    // Bound at any rate: a rate changed while the note sounds steps it on its release.
    clockEnvelope_.init(bytes + FeMode + kAmpEnvelope * EnvelopeStride, values + FeMode + kAmpEnvelope * EnvelopeStride);
    if (dsp_->rateRatio != 1.0f) {
        noteStart_ = dsp_->sampleCounter;
        blocksRun_ = clockSteps_ = clockEnd_ = 0;
        clockStepSamples_ = double(kBlock) / dsp_->rateRatio;
    }

    for (int n = 0; n < kOscCount; ++n) {
        const int row = n * OscStride;
        const int shape = std::min<int>(b(Osc1Shape + row) + 1, kShapeLastWavetable);
        oscShapes_[n] = b(Osc1Active + row) != 0 ? static_cast<uint8_t>(shape) : kShapeOff;
        Oscillator& oscillator = oscillators_[n];
        oscillator.setShape(oscShapes_[n], n < 2 && b(Osc1Limit + row) != 0);
        const int source = b(Osc1FmSource + row);
        oscillator.fmSource = getModulationSourceBuffer(source);
        oscillator.fmStride = source <= kOscCount + 1 ? 1 : 0;
        oscillator.syncToOther = n == 1 && b(Osc2SyncToOsc3) != 0 ? 1 : 0;
    }

    // Only oscillator 3's cycle ends can restart another oscillator (oscillator 2).
    for (int n = 0; n < kOscCount; ++n) oscillators_[n].leadsSync = 0;
    oscillators_[2].leadsSync = oscShapes_[1] != kShapeOff && oscillators_[1].syncToOther != 0 ? 1 : 0;
    startFilters();

    for (auto& buffer : oscBuffers_) std::fill_n(buffer, kBlock, 0.0f);
    std::fill_n(noiseBuffer_, kBlock, 0.0f);
    // The noise is only rendered while something reads it: a mixer share, or an FM input.
    static constexpr int kNoiseChoice = kOscCount + 1;
    fmReadsNoise_ = false;
    for (int n = 0; n < kOscCount; ++n)
        fmReadsNoise_ |= oscShapes_[n] != 0 && b(Osc1FmSource + n * OscStride) == kNoiseChoice;
    for (int n = 0; n < 2; ++n)
        fmReadsNoise_ |= b(F1FmSource + n * FilterStride) == kNoiseChoice && b(F1FmAmount + n * FilterStride) != 0;
    updateParameters(terms);
    startLfos();

    std::copy_n(destinationTargets_ + ModDest::FirstDelayed, ModDest::DelayedCount, d_ + ModDest::FirstDelayed);
    sources[ModSource::Maximum] = 1.0f;
    sources[ModSource::Minimum] = -1.0f;
}

void Voice::retrigger(const uint8_t* message, int counter, const PartTerms* terms) {
    velocity = message[2];
    key = message[1];
    part = message[0] & 0x0F;
    keyChannel = key * 256 + part;
    sources[ModSource::Velocity] = velocity / 128.0f;
    targetPitch_ = key / 128.0f;

    if (b(GlideActive) != 0 || shared_->arpGlide[part & 3] != 0) {
        gliding_ = true;
        glideClock_ = 1.0f - dsp_->rateRatio;
    } else {
        // The stepped glide's accumulator jumps too, so a later glide starts from here.
        pitch = glidePosition_ = targetPitch_;
    }

    if (dsp_->rateRatio != 1.0f) {
        // The note goes on at 44.1 kHz too, from here even where it had ended there.
        const double elapsed = elapsedSamples();
        stepClockEnvelope(elapsed, false);
        if (clockEnd_ != 0) clockSteps_ = static_cast<int32_t>(std::ceil(elapsed * dsp_->rateRatio / kBlock));
        clockEnd_ = 0;
    }
    if (envelopes[kAmpEnvelope].stage > EnvelopeStage::LoopRelease) {
        for (int n = 0; n < kEnvelopeCount; ++n)
            if (b(FeTrigger + n * EnvelopeStride) == 0) envelopes[n].stage = EnvelopeStage::Attack;
        if (b(FeTrigger + kAmpEnvelope * EnvelopeStride) == 0) clockEnvelope_.stage = EnvelopeStage::Attack;
    } else {
        clockEnvelope_.stage = EnvelopeStage::Attack;
        for (Envelope& envelope : envelopes) envelope.stage = EnvelopeStage::Attack;
        startLfos();
    }

    setNoteCounterSources(counter);
    // A chord's later keys on a mono part meet terms the voice took with the first.
    if (terms != nullptr && terms->generation != 0 && terms->generation == termsGeneration_)
        updateKeyTerms(*terms);
    else
        updateParameters(terms);
}

void Voice::noteOff(const uint8_t* message) { releaseAll(message[2]); }

void Voice::releaseAll(int velocityByte) {
    sources[ModSource::ReleaseVelocity] = velocityByte / 128.0f;
    for (Envelope& envelope : envelopes) envelope.release();
    if (dsp_->rateRatio != 1.0f) {
        // The 44.1 kHz blocks that start before this sample step before the release.
        stepClockEnvelope(elapsedSamples(), false);
        clockEnvelope_.release();
    }
}

// The 44.1 kHz blocks that start by `until` samples after the note start (before it, unless
// `atUntil`), on the last block's inputs, until the note ends there.
void Voice::stepClockEnvelope(double until, bool atUntil, int first) {
    for (int k = first; clockEnd_ == 0; ++k) {
        const double at = clockSteps_ * clockStepSamples_;
        if (atUntil ? at > until : at >= until) return;
        if (k == kClockCatchUp) {
            // Far behind (a note from before a change of rate): lost for this note.
            clockEnd_ = -1;
            return;
        }
        clockEnvelope_.process(ampInputs_);
        ++clockSteps_;
        if (clockEnvelope_.stage == EnvelopeStage::Off) clockEnd_ = clockSteps_;
    }
}

// The note is over (or, when stolen, stops where the next one starts): the oscillators move on
// or back to where they stop at 44.1 kHz, that is after the blocks the note lasts there. When
// the voice ends first, a few more steps on the last inputs find the end.
void Voice::endOscillatorRun(bool stolen) {
    if (stolen) {
        stepClockEnvelope(elapsedSamples(), false);
        if (clockEnd_ == 0) clockEnd_ = clockSteps_;
    }
    for (int k = 0; k < kClockCatchUp && clockEnd_ == 0; ++k)
        stepClockEnvelope(clockSteps_ * clockStepSamples_, true);
    if (clockEnd_ <= 0) return;  // a long release went on past the voice's end: left as it is
    const double shift = (clockEnd_ / dsp_->rateRatio - blocksRun_) * double(kBlock);
    for (int n = 0; n < kOscCount; ++n)
        if (oscShapes_[n] != kShapeOff) oscillators_[n].shiftTime(shift, d_[ModDest::Osc1Pitch + 3 * n]);
}

double Voice::elapsedSamples() const {
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(dsp_->sampleCounter) - static_cast<uint32_t>(noteStart_)));
}

void Voice::startFastFade() {
    if (dsp_->rateRatio != 1.0f) stepClockEnvelope(elapsedSamples(), false);
    envelopes[kAmpEnvelope].stage = EnvelopeStage::FastFade;
    clockEnvelope_.stage = EnvelopeStage::FastFade;
}

void Voice::startFadeOut(int32_t blocks) {
    if (dsp_->rateRatio != 1.0f) stepClockEnvelope(elapsedSamples(), false);
    envelopes[kAmpEnvelope].fadeOut(blocks);
    clockEnvelope_.fadeOut(blocks);
}

void Voice::setUnisonPosition(int i, int n) {
    if (n > 1) unisonPosition = 2.0f * i / (n - 1) - 1.0f;
}

void Voice::parametersChanged() { updateParameters(nullptr); }

void Voice::parametersChanged(const PartTerms& terms) { updateParameters(terms); }

const float* Voice::getModulationSourceBuffer(int index) const {
    if (index <= 0 || index >= kModulationSourceCount) return nullptr;
    if (index <= kOscCount) return b(Osc1Active + (index - 1) * OscStride) != 0 ? oscBuffers_[index - 1] : nullptr;
    if (index == kOscCount + 1) return noiseBuffer_;
    return &sources[kControlModulationSources[index - kFirstControlModulationSource]];
}

void Voice::runGlide() {
    // Both glides move once per block at 44.1 kHz. At other rates they move as often in time, by
    // the same amounts: a glide is over within a few of the oscillators' periods, and where those
    // periods start in its steps sets their phase against the part's other voices for the rest of
    // the note.
    const float ratio = dsp_->rateRatio;
    if (ratio != 1.0f) {
        glideClock_ += ratio;
        while (glideClock_ >= 1.0f && gliding_) {
            glideClock_ -= 1.0f;
            moveGlide();
        }
        return;
    }
    moveGlide();
}

void Voice::moveGlide() {
    const float t = 1.0f - v(GlideTime);
    if (b(GlideSteps) == 0) {
        const float half = t / 2.0f;
        pitch += half * half * (targetPitch_ - pitch);
        return;
    }
    const float step = t * t * 0.00078125f;
    glidePosition_ += targetPitch_ > glidePosition_ ? step : -step;
    pitch = static_cast<float>(static_cast<int32_t>(glidePosition_ * 128.0f)) / 128.0f;
    if (pitch == targetPitch_) gliding_ = false;
}

// The block's stages, each called from one place, go inline into their caller: GCC keeps them
// apart (they are large), and the calls' register saves cost as much as some of the stages.
ZARVO_INLINE void Voice::renderOscillators() {
    const float* d = d_;
    if (started != 0) {
        for (int n = 0; n < kOscCount; ++n)
            oscillators_[n].prepare(d[ModDest::Osc1Wave + 3 * n], d[ModDest::Osc1Pitch + 3 * n],
                                    b(Osc1StartPhase + n * OscStride));
    }
    // Order 1, 3, 2: oscillator 2 follows the sync events of oscillator 3. An oscillator that is
    // off keeps the silent buffer it was given at the start and leaves no sync events.
    const auto render = [&](int n, const SubInput* sub) {
        if (oscShapes_[n] == kShapeOff) return;
        const OscInput input{d[ModDest::Osc1Pitch + 3 * n], d[ModDest::Osc1Fm + 3 * n], d[ModDest::Osc1Wave + 3 * n]};
        oscillators_[n].render(oscBuffers_[n], input, sub);
    };
    const SubInput sub1{d[ModDest::Osc1SubDiv], d[ModDest::Osc1SubVol]};
    const SubInput sub2{d[ModDest::Osc2SubDiv], d[ModDest::Osc2SubVol]};
    dsp_->syncCount = 0;
    render(0, &sub1);
    dsp_->syncCount = 0;
    render(2, nullptr);
    render(1, &sub2);
}

void Voice::renderNoise() {
    if (dsp_->rateRatio == 1.0f)
        Lfo::renderNoiseBlock(random_.noiseState, noiseState_, noiseBuffer_, v(NoiseColour));
    else
        Lfo::renderNoiseBlock(random_.noiseState, noiseState_, noiseClock_, dsp_->rateRatio, noiseBuffer_,
                              v(NoiseColour));
}

void Voice::readInput() {
    const int32_t position = inputPosition_;
    const float* inputs[2] = {dsp_->inputLeft, dsp_->inputRight};
    const float* history[2] = {dsp_->inputHistoryLeft, dsp_->inputHistoryRight};
    for (int c = 0; c < 2; ++c) {
        float* out = inputBuffers_[c];
        for (int i = 0; i < kBlock; ++i) {
            const int32_t p = position + i;
            out[i] = p < 0 ? (p >= -32 ? history[c][32 + p] : 0.0f) : inputs[c] != nullptr ? inputs[c][p] : 0.0f;
        }
    }
}

ZARVO_INLINE void Voice::mixSources(VoiceBlock& block) {
    const float* d = d_;

    const bool ring = oscShapes_[0] != 0 && oscShapes_[1] != 0;
    const bool external = b(InputLeft) != 0;
    const uint8_t inputChannels = external ? b(InputChannels) : 0;
    if (external) readInput();

    // The five inputs in order: oscillators 1..3, ring, noise (or the external input per bus).
    // An oscillator that is off, or the ring without both of its oscillators, adds nothing.
    // Each bus gathers the inputs it takes, then mixes them in one pass.
    Mix mix[2];
    const auto shares = [&](int j, float (&out)[2]) {
        const float level = d[ModDest::Osc1Level + 2 * j];
        const float balance = d[ModDest::Osc1Level + 2 * j + 1];
        out[0] = share((1.0f - balance) * level * 0.25f);
        out[1] = share((1.0f + balance) * level * 0.25f);
    };
    // The oscillators' and the ring's shares side by side, with share's operations: max(0, x)
    // and min(kMaxShare, y) keep x and y on a tie and a NaN, as std::max and std::min do.
    static_assert(ModDest::RingLevel == ModDest::Osc1Level + 2 * kOscCount, "the ring's pair follows the oscillators'");
    alignas(16) float shareOf[2][4];
    {
        const __m128 low = _mm_loadu_ps(d + ModDest::Osc1Level);
        const __m128 high = _mm_loadu_ps(d + ModDest::Osc1Level + 4);
        const __m128 level = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 balance = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 one = _mm_set1_ps(1.0f), quarter = _mm_set1_ps(0.25f);
        const __m128 zero = _mm_setzero_ps(), most = _mm_set1_ps(kMaxShare);
        const __m128 left = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, balance), level), quarter);
        const __m128 right = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(one, balance), level), quarter);
        _mm_store_ps(shareOf[0], _mm_min_ps(most, _mm_max_ps(zero, left)));
        _mm_store_ps(shareOf[1], _mm_min_ps(most, _mm_max_ps(zero, right)));
    }
    float g[2];
#pragma GCC unroll 3
    for (int j = 0; j < kOscCount; ++j) {
        if (oscShapes_[j] == 0) continue;
        g[0] = shareOf[0][j];
        g[1] = shareOf[1][j];
        take(mix, oscBuffers_[j], oscBuffers_[j], g);
    }
    if (ring) {
        g[0] = shareOf[0][kOscCount];
        g[1] = shareOf[1][kOscCount];
        if (g[0] > 0.0f || g[1] > 0.0f) {
            ring_.render(oscBuffers_[0], oscBuffers_[1], ringBuffer_);
            take(mix, ringBuffer_, ringBuffer_, g);
        } else {
            ring_.rest();
        }
    } else {
        ring_.rest();
    }
    // At level 0 neither share can pass 0: the noise (or the input) mixes into no bus.
    if (d[ModDest::Osc1Level + 2 * (kOscCount + 1)] != 0.0f) {
        shares(kOscCount + 1, g);
        g[0] *= kNoiseShareScale;
        g[1] *= kNoiseShareScale;
        const bool left = (inputChannels & 1) != 0;
        const bool right = (inputChannels & 2) != 0;
        if (!fmReadsNoise_ && ((!left && g[0] > 0.0f) || (!right && g[1] > 0.0f))) renderNoise();
        take(mix, left ? inputBuffers_[0] : noiseBuffer_, right ? inputBuffers_[1] : noiseBuffer_, g);
    }
    // A bus nothing feeds carries the guard noise, so the filters never decay into denormals.
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx) {
        mixBusesWide(mix, block.bus, guardNoise_);
        return;
    }
#endif
    for (int bus = 0; bus < 2; ++bus) {
        if (mix[bus].count == 0) copyBlock(block.bus[bus], guardNoise_);
        else mix[bus].run(block.bus[bus]);
    }
}

// The amplifier's gain ramp and pans, from this block's destinations.
ZARVO_INLINE void Voice::prepareAmplifier(VoiceBlock& block) {
    const float* d = d_;
    const float gain = std::max(0.0f, 2.0f * d[ModDest::Volume] * sources[ModSource::AmpEnvelope]);
    if (started != 0 && d[ModDest::AeAttack] <= 0.0f) ampGain_ = gain;
    block.ampStep = (gain - ampGain_) / 16.0f;
    block.ampStart = ampGain_;
    ampGain_ = gain;

    // The four pan gains side by side, each clamped to 0..1 (a NaN passes through, as with
    // std::min and std::max); 1 + (-pan) is 1 - pan to the bit.
    const float level2 = v(F1Level + FilterStride);
    block.serial = b(FilterRouting) != kRoutingParallel;
    const float level1 = block.level1 = v(F1Level);
    const float pan2 = d[ModDest::F2Pan], pan1 = d[ModDest::F1Pan];
    const __m128 sides = _mm_add_ps(_mm_set1_ps(1.0f), _mm_setr_ps(-pan2, pan2, -pan1, pan1));
    const __m128 gains = _mm_mul_ps(sides, _mm_setr_ps(level2, level2, level1, level1));
    _mm_storeu_ps(block.gains, _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), gains)));
}

namespace {

// In place: the filters' outputs become the left and right output.
void amplifyNarrow(VoiceBlock& block) {
    // In vectors spelled out, with the plain loops' products and sums in their order: the
    // compiler keeps those loops four vector steps with a counter.
    float (&bus)[2][kBlock] = block.bus;
    const __m128 start = _mm_set1_ps(block.ampStart);
    const __m128 step = _mm_set1_ps(block.ampStep);
    const __m128 mL = _mm_set1_ps(block.gains[0]);
    const __m128 mR = _mm_set1_ps(block.gains[1]);
    if (block.serial) {
#pragma GCC unroll 4
        for (int i = 0; i < kBlock; i += 4) {
            const __m128 g = _mm_add_ps(start, _mm_mul_ps(_mm_load_ps(kRampSteps + i), step));
            const __m128 f2 = _mm_loadu_ps(bus[1] + i);
            _mm_storeu_ps(bus[0] + i, _mm_mul_ps(_mm_mul_ps(f2, mL), g));
            _mm_storeu_ps(bus[1] + i, _mm_mul_ps(_mm_mul_ps(f2, mR), g));
        }
    } else {
        const __m128 lL = _mm_set1_ps(block.gains[2]);
        const __m128 lR = _mm_set1_ps(block.gains[3]);
#pragma GCC unroll 4
        for (int i = 0; i < kBlock; i += 4) {
            const __m128 g = _mm_add_ps(start, _mm_mul_ps(_mm_load_ps(kRampSteps + i), step));
            const __m128 f1 = _mm_loadu_ps(bus[0] + i);
            const __m128 f2 = _mm_loadu_ps(bus[1] + i);
            _mm_storeu_ps(bus[0] + i, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(f2, mL), _mm_mul_ps(f1, lL)), g));
            _mm_storeu_ps(bus[1] + i, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(f2, mR), _mm_mul_ps(f1, lR)), g));
        }
    }
}

#if ZARVO_WIDE_PATHS
// Eight samples a step, with the four-a-step loop's operations per sample in its order.
[[gnu::target("avx")]] void amplifyWide(VoiceBlock& block) {
    float (&bus)[2][kBlock] = block.bus;
    const __m256 start = _mm256_set1_ps(block.ampStart);
    const __m256 step = _mm256_set1_ps(block.ampStep);
    const __m256 mL = _mm256_set1_ps(block.gains[0]);
    const __m256 mR = _mm256_set1_ps(block.gains[1]);
    if (block.serial) {
        for (int i = 0; i < kBlock; i += 8) {
            const __m256 g = _mm256_add_ps(start, _mm256_mul_ps(_mm256_load_ps(kRampSteps + i), step));
            const __m256 f2 = _mm256_loadu_ps(bus[1] + i);
            _mm256_storeu_ps(bus[0] + i, _mm256_mul_ps(_mm256_mul_ps(f2, mL), g));
            _mm256_storeu_ps(bus[1] + i, _mm256_mul_ps(_mm256_mul_ps(f2, mR), g));
        }
    } else {
        const __m256 lL = _mm256_set1_ps(block.gains[2]);
        const __m256 lR = _mm256_set1_ps(block.gains[3]);
        for (int i = 0; i < kBlock; i += 8) {
            const __m256 g = _mm256_add_ps(start, _mm256_mul_ps(_mm256_load_ps(kRampSteps + i), step));
            const __m256 f1 = _mm256_loadu_ps(bus[0] + i);
            const __m256 f2 = _mm256_loadu_ps(bus[1] + i);
            _mm256_storeu_ps(bus[0] + i, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(f2, mL), _mm256_mul_ps(f1, lL)), g));
            _mm256_storeu_ps(bus[1] + i, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(f2, mR), _mm256_mul_ps(f1, lR)), g));
        }
    }
}

// Eight samples a step, with the narrow loop's sums.
[[gnu::target("avx")]] void addBlocksWide(float* left, float* right, const VoiceBlock* blocks, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k, left += kBlock, right += kBlock) {
        const VoiceBlock& block = blocks[k];
        for (int i = 0; i < kBlock; i += 8) {
            _mm256_storeu_ps(left + i, _mm256_add_ps(_mm256_loadu_ps(left + i), _mm256_loadu_ps(block.bus[0] + i)));
            _mm256_storeu_ps(right + i, _mm256_add_ps(_mm256_loadu_ps(right + i), _mm256_loadu_ps(block.bus[1] + i)));
        }
    }
}
#endif

}  // namespace

void Voice::addBlocks(float* left, float* right, const VoiceBlock* blocks, uint32_t n, bool wide) {
#if ZARVO_WIDE_PATHS
    if (wide && wide_paths::hasAvx) return addBlocksWide(left, right, blocks, n);
#else
    (void)wide;
#endif
    for (uint32_t k = 0; k < n; ++k, left += kBlock, right += kBlock) {
        addBlock(left, blocks[k].bus[0]);
        addBlock(right, blocks[k].bus[1]);
    }
}

void Voice::amplify(VoiceBlock& block, bool wide) {
#if ZARVO_WIDE_PATHS
    if (wide && wide_paths::hasAvx) return amplifyWide(block);
#else
    (void)wide;
#endif
    amplifyNarrow(block);
}

// Everything of a block up to the filters: glide, control step, oscillators, noise, mixer, and
// what the rest of the block reads from this block's destinations. Inline in both callers: in
// the engine's loop over a voice's blocks the voice's registers stay set from block to block.
ZARVO_INLINE bool Voice::prepareBlock(VoiceBlock& block) {
    active = envelopes[kAmpEnvelope].stage;
    if (active == EnvelopeStage::Off) {
        if (keyChannel != -1) {
            if (dsp_->rateRatio != 1.0f) endOscillatorRun(false);
            keyChannel = -1;
            part = 255;
        }
        return false;
    }
    if (gliding_) runGlide();
    controlStep();
    if (dsp_->rateRatio != 1.0f) {
        const double now = double(blocksRun_) * kBlock;
        if (clockEnd_ == 0 && now >= clockSteps_ * clockStepSamples_) {
            // Above 44.1 kHz a block needs one step at most: that step here, any further ones
            // (at lower rates) through the catch-up.
            clockEnvelope_.process(ampInputs_);
            ++clockSteps_;
            if (clockEnvelope_.stage == EnvelopeStage::Off) clockEnd_ = clockSteps_;
            else if (!(clockSteps_ * clockStepSamples_ > now)) stepClockEnvelope(now, true, 1);
        }
        ++blocksRun_;
    }

    const float* d = d_;
    renderOscillators();
    // The noise renders only while something reads it: here for the FM inputs, else when
    // the mixer reaches it.
    if (fmReadsNoise_) renderNoise();
    mixSources(block);

    // Straight into the block: a local array copied on was stored in one width and read back in
    // another, a store the processor cannot forward to the load, which waits for it.
    // Each filter's cutoff, resonance and modulation amount in one vector move: the fourth
    // float, its drive, lands on the next filter's cutoff (moved next) or the first drive (set
    // below).
    static_assert(ModDest::F1Resonance == ModDest::F1Cutoff + 1 && ModDest::F1Fm == ModDest::F1Cutoff + 2 &&
                      ModDest::F2Resonance == ModDest::F2Cutoff + 1 && ModDest::F2Fm == ModDest::F2Cutoff + 2 &&
                      ModDest::F2Drive == ModDest::F2Cutoff + 3,
                  "a filter's three controls are in a row, with its drive after them");
    static_assert(offsetof(VoiceBlock, drive) == offsetof(VoiceBlock, control) + sizeof(VoiceBlock::control),
                  "the drives follow the controls");
    _mm_storeu_ps(block.control[0], _mm_loadu_ps(d + ModDest::F1Cutoff));
    _mm_storeu_ps(block.control[1], _mm_loadu_ps(d + ModDest::F2Cutoff));
    for (int n = 0; n < 2; ++n) {
        const VoiceFilter& filter = filters_[n];
        // The modulated path reads its source after the voice has moved on: a copy of this block's.
        if (filter.modOn && filter.modSource != nullptr && filter.mode >= VoiceFilter::kLowPass &&
            filter.mode <= VoiceFilter::kNotch) {
            if (filter.modStride != 0) copyBlock(block.modulation[n], filter.modSource);
            else block.modulation[n][0] = filter.modSource[0];
        }
    }
    block.drive[0] = d[ModDest::F1Drive];
    block.drive[1] = d[ModDest::F2Drive];
    prepareAmplifier(block);
    started = 0;
    return true;
}

bool Voice::startFilter(int n, VoiceBlock& block) {
    VoiceFilter& filter = filters_[n];
    if (filter.startBlock(block.control[n])) return true;
    filter.finishBlock(block.bus[n], block.bus[n], block.control[n], block.modulation[n]);
    return false;
}

DriveBlock Voice::matchedDriveStage(int n, float* x, float amount) {
    // The match delays what the path would be were its stage not at twice the rate: the input of
    // such a stage, else the path's output.
    const bool staged = ::driveStageRuns(drive_[n], amount, b(F1DriveCurve + n * FilterStride));
    if (staged) match_.keep(n, x);
    const DriveBlock done = applyDriveStage(n, x, amount);
    if (!staged) match_.keep(n, x);
    return done;
}

bool Voice::driveStageRuns(int n, const VoiceBlock& block) const {
    return ::driveStageRuns(drive_[n], block.drive[n], b(F1DriveCurve + n * FilterStride));
}

void Voice::afterFirstFilter(VoiceBlock& block) {
    float* f1 = block.bus[0];
    float* f2 = block.bus[1];
    if (block.serial) {
        // Filter 2 hears its own input with filter 1's output: while filter 1's drive runs at twice
        // the rate, its own input goes as late as that drive is heard.
        matching_ = false;
        const bool match = driveStageRuns(0, block);
        const DriveBlock first = driveStage(0, f1, block.drive[0], false);
        if (match) {
            match_.keep(1, f2);
            match_.follow(1, f2, first);
        }
        const __m128 level1 = _mm_set1_ps(block.level1);
#pragma GCC unroll 4
        for (int i = 0; i < kBlock; i += 4)
            _mm_storeu_ps(f2 + i, _mm_add_ps(_mm_loadu_ps(f2 + i), _mm_mul_ps(level1, _mm_loadu_ps(f1 + i))));
    } else {
        // The filters' outputs sum: while either drive runs at twice the rate, both paths are kept.
        matching_ = driveStageRuns(0, block) || driveStageRuns(1, block);
        firstDrive_ = driveStage(0, f1, block.drive[0], matching_);
    }
}

void Voice::finishBlock(VoiceBlock& block) {
    const DriveBlock second = driveStage(1, block.bus[1], block.drive[1], matching_);
    if (matching_) match_.meet(block.bus[0], firstDrive_, block.bus[1], second);
    amplify(block, true);
}

bool Voice::renderBlock(VoiceBlock& block) {
    if (!prepareBlock(block)) return false;
    for (int n = 0; n < 2; ++n) {
        if (startFilter(n, block)) filters_[n].runBlock(block.bus[n], block.bus[n]);
        if (n == 0) afterFirstFilter(block);
    }
    finishBlock(block);
    copyBlock(outLeft(), block.bus[0]);
    copyBlock(outRight(), block.bus[1]);
    return true;
}

void Voice::render(float* left, float* right, uint32_t count) {
    dsp_->voiceBlockPosition = dsp_->samplePosition + kBlock - blockPos_;
    dsp_->voiceBlockClock = counterPlus(dsp_->sampleCounter, kBlock - blockPos_);
    VoiceBlock block;
    uint32_t done = 0;
    while (done < count) {
        if (blockPos_ == kBlock) {
            // A block reads the input 32 samples before its own start, wherever the host
            // range begins.
            inputPosition_ = dsp_->inputReadPosition + static_cast<int32_t>(done);
            if (!renderBlock(block)) return;
            blockPos_ = 0;
            dsp_->voiceBlockPosition += kBlock;
            dsp_->voiceBlockClock = counterPlus(dsp_->voiceBlockClock, kBlock);
        }
        const uint32_t n = std::min<uint32_t>(count - done, static_cast<uint32_t>(kBlock - blockPos_));
        addOutput(left + done, right + done, n);
        done += n;
        blockPos_ += static_cast<int32_t>(n);
    }
    if (count > 0) keepLastOutput(outLeft()[blockPos_ - 1], outRight()[blockPos_ - 1]);
}

uint32_t Voice::prepareBlocks(uint32_t count, VoiceBlock* blocks) {
    dsp_->voiceBlockPosition = dsp_->samplePosition + kBlock - blockPos_;
    dsp_->voiceBlockClock = counterPlus(dsp_->sampleCounter, kBlock - blockPos_);
    uint32_t prepared = 0;
    // The first block starts where the current one is used up.
    for (uint32_t start = static_cast<uint32_t>(kBlock - blockPos_); start < count; start += kBlock) {
        inputPosition_ = dsp_->inputReadPosition + static_cast<int32_t>(start);
        if (!prepareBlock(blocks[prepared])) break;
        ++prepared;
        dsp_->voiceBlockPosition += kBlock;
        dsp_->voiceBlockClock = counterPlus(dsp_->voiceBlockClock, kBlock);
    }
    if (laneValues_ != nullptr) {
        // The LFOs stepped in lanes leave their shared phases as their last block would have, in
        // the voices' order.
        for (Lfo& lfo : lfos_) lfo.writeSlot(counterPlus(dsp_->voiceBlockClock, -kBlock));
        laneValues_ = nullptr;
    }
    return prepared;
}

// From a range of a block or more, the parts of blocks at its ends go out as whole blocks' adds
// that reach into the zeros around the block: the sums all started from +0, so no sample is -0
// and adding +0 changes none.
void Voice::emitBlocks(float* left, float* right, uint32_t count, const VoiceBlock* blocks, uint32_t blockCount) {
    const bool whole = count >= static_cast<uint32_t>(kBlock);
    uint32_t done = 0;
    if (blockPos_ != kBlock) {
        done = std::min<uint32_t>(count, static_cast<uint32_t>(kBlock - blockPos_));
        if (whole) {
            addBlock(left, outLeft() + blockPos_);
            addBlock(right, outRight() + blockPos_);
        } else {
            addOutput(left, right, done);
        }
        blockPos_ += static_cast<int32_t>(done);
    }
    // Whole blocks go out at once, straight from the batch.
    const uint32_t wholeBlocks = std::min(blockCount, (count - done) / static_cast<uint32_t>(kBlock));
    addBlocks(left + done, right + done, blocks, wholeBlocks, true);
    done += wholeBlocks * kBlock;
    if (done == count && wholeBlocks > 0) {
        keepLastOutput(blocks[wholeBlocks - 1].bus[0][kBlock - 1], blocks[wholeBlocks - 1].bus[1][kBlock - 1]);
    } else if (done == count && count > 0) {
        keepLastOutput(outLeft()[blockPos_ - 1], outRight()[blockPos_ - 1]);
    }
    if (done == count || wholeBlocks == blockCount) return;  // the range is done, or the voice ended
    const VoiceBlock& block = blocks[wholeBlocks];
    copyBlock(outLeft(), block.bus[0]);
    copyBlock(outRight(), block.bus[1]);
    const uint32_t n = count - done;
    if (whole) {
        addBlock(left + count - kBlock, outLeft() - kBlock + n);
        addBlock(right + count - kBlock, outRight() - kBlock + n);
    } else {
        blockPos_ = 0;
        addOutput(left + done, right + done, n);
    }
    blockPos_ = static_cast<int32_t>(n);
    keepLastOutput(outLeft()[n - 1], outRight()[n - 1]);
}

void Voice::addOutput(float* left, float* right, uint32_t n) const {
    if (n == kBlock) {
        addBlock(left, outLeft());
        addBlock(right, outRight());
    } else {
        addSamples(left, outLeft() + blockPos_, n);
        addSamples(right, outRight() + blockPos_, n);
    }
}
