// The voice's control step: once per 16-sample block its LFOs and envelopes advance, its
// destination values are smoothed towards the part parameters and modulated by the modifiers,
// the matrix and the fixed routings.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include <emmintrin.h>

#include "engine/modulators/Modulation.h"
#include "engine/support/WidePaths.h"
#include "engine/voice/ModulatorLanes.h"
#include "engine/voice/Voice.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace PartRow;

constexpr int kEnvelopeInputs = 4;  // attack, decay, sustain, release

// The nine fixed routings: source row (the amount row follows it) and destination.
struct FixedRouting {
    int sourceRow;
    int destination;
};
constexpr FixedRouting kFixedRoutings[] = {
    {PitchModSource, ModDest::Pitch},
    {Osc1WaveSource, ModDest::Osc1Wave},
    {Osc1WaveSource + OscStride, ModDest::Osc2Wave},
    {Osc1WaveSource + 2 * OscStride, ModDest::Osc3Wave},
    {F1CutoffModSource, ModDest::F1Cutoff},
    {F1CutoffModSource + FilterStride, ModDest::F2Cutoff},
    {F1PanModSource, ModDest::F1Pan},
    {F1PanModSource + FilterStride, ModDest::F2Pan},
    {AmpModSource, ModDest::Volume},
};

constexpr int kMatrixSlots = 16;
constexpr int kOffsetSlots = 4;  // slots whose amounts "M1 Amount".."M4 Amount" move
constexpr uint8_t kNeutralAmount = 64;

// The sources that move only with a note's events (keytrack, velocities, controllers), whose
// routings the matrix's base holds. The keytrack moves with the pitch, which the oscillators'
// pitches compare; the others are compared as 16 from the velocity, the last two not slow.
constexpr int kFirstSlowSource = ModSource::Keytrack;
constexpr int kFirstComparedSource = ModSource::Velocity;
constexpr int kSlowSourceEnd = 25;
constexpr bool slowSource(int source) { return source >= kFirstSlowSource && source < kSlowSourceEnd; }
static_assert(kFirstComparedSource + 14 == kSlowSourceEnd && kFirstComparedSource + 16 <= ModSource::Count);

// Modifier bit operations on 16.16 fixed point; out-of-range values saturate.
int32_t fixed16(float x) {
    const float scaled = x * 65536.0f;
    if (!(scaled > -2147483648.0f)) return INT32_MIN;
    if (scaled >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

#if ZARVO_WIDE_PATHS
// A block's destinations from the smoothed ones, 32 bytes a move.
[[gnu::target("avx")]] void copyDestinationsWide(float* to, const float* from) {
#pragma GCC unroll 8
    for (int i = 0; i < PartTerms::kPaddedDestinations; i += 8) _mm256_storeu_ps(to + i, _mm256_loadu_ps(from + i));
}
#endif

}  // namespace

void PartTerms::compute(const uint8_t* bytes, const float* values) {
    const auto v = [values](int row) { return values[row]; };
    const auto b = [bytes](int row) { return bytes[row]; };
    const auto bipolar = [&](int row) { return bytes[row] == 127 ? 1.0f : 2.0f * values[row] - 1.0f; };
    float* t = targets;
    for (int n = 0; n < 3; ++n) {
        const int row = n * OscStride;
        t[ModDest::Osc1Pitch + 3 * n] = 0.0f;
        t[ModDest::Osc1Fm + 3 * n] = v(Osc1FmAmount + row);
        const float wave = v(Osc1Wave + row);
        t[ModDest::Osc1Wave + 3 * n] = n < 2 && b(Osc1Shape + row) >= 2 ? 2.0f * wave - 1.0f : wave;
    }
    t[ModDest::Pitch] = 0.0f;
    for (int j = 0; j < 5; ++j) {
        // Oscillators 1..3 and noise are level/balance pairs from "Osc 1 Level"; the ring
        // modulator has its own pair.
        const int row = j < 3 ? Osc1Level + 2 * j : j == 3 ? RingModulation : NoiseLevel;
        const float level = v(row);
        t[ModDest::Osc1Level + 2 * j] = level * level;
        t[ModDest::Osc1Level + 2 * j + 1] = bipolar(row + 1);
    }
    const float* resonance = mod_tables::resonanceCurve();
    for (int n = 0; n < 2; ++n) {
        const int row = n * FilterStride;
        float* f = t + ModDest::F1Cutoff + 5 * n;
        f[0] = 2.0f * v(F1Cutoff + row) - 1.0f;
        f[1] = resonance[b(F1Resonance + row) & 127];
        const float fm = v(F1FmAmount + row);
        f[2] = fm * fm;
        f[3] = v(F1Drive + row);
        f[4] = bipolar(F1Pan + row);
    }
    t[ModDest::Volume] = v(PartVolume);
    for (int n = 0; n < 3; ++n) {
        const int row = n * LfoStride;
        t[ModDest::Lfo1Speed + n] = v(Lfo1Speed + row);
        lfoKeytrack[n] = v(Lfo1Keytrack + row) - 0.5f;
    }
    static constexpr int kInputRows[kEnvelopeInputs] = {FeAttack, FeDecay, FeSustain, FeRelease};
    for (int n = 0; n < Voice::kEnvelopeCount; ++n)
        for (int k = 0; k < kEnvelopeInputs; ++k)
            t[ModDest::FirstEnvelope + kEnvelopeInputs * n + k] = v(kInputRows[k] + n * EnvelopeStride);
    for (int n = 0; n < Voice::kEnvelopeCount; ++n)
        attackPowers[n] = Envelope::attackPower(t[ModDest::FirstEnvelope + kEnvelopeInputs * n], attackPowers[n]);
    for (int n = 0; n < 4; ++n) t[ModDest::M1Amount + n] = 0.0f;
    t[ModDest::Osc1SubDiv] = b(Osc1SubOctave) * 0.25f;
    t[ModDest::Osc1SubVol] = v(Osc1SubLevel);
    t[ModDest::Osc2SubDiv] = b(Osc1SubOctave + OscStride) * 0.25f;
    t[ModDest::Osc2SubVol] = v(Osc1SubLevel + OscStride);

    // The slots and routings that can act, so the control step walks only those: slots 1..4
    // with a source (their amounts move), slots 5..16 and the fixed routings with a source and
    // an amount away from the centre.
    const float* amounts = mod_tables::matrixAmountCurve();
    routingCount = 0;
    readsModifiers = false;
    sourcesRead = 0;
    const auto add = [&](int source, int destination, uint8_t amount, int offsetSlot) {
        if (source == 0 || source >= ModSource::Count || destination >= ModDest::Count) return;
        if (offsetSlot < 0 && amount == kNeutralAmount) return;
        routings[routingCount++] = {static_cast<uint8_t>(source), static_cast<uint8_t>(destination),
                                    static_cast<int8_t>(offsetSlot), amounts[amount & 127]};
        readsModifiers |= source >= ModSource::Modifier1 && source < ModSource::Modifier1 + 4;
        sourcesRead |= uint64_t{1} << source;
    };
    static_assert(ModSource::Count <= 64);
    for (int n = 0; n < kMatrixSlots; ++n) {
        const uint8_t* slot = bytes + Modulation1Source + 3 * n;
        add(slot[0], slot[1], slot[2], n < kOffsetSlots ? n : -1);
    }
    for (const FixedRouting& routing : kFixedRoutings)
        add(b(routing.sourceRow), routing.destination, b(routing.sourceRow + 1), -1);

    velocityAmount = 2.0f * v(AmpVelocity) - 1.0f;
    const float* octaves = mod_tables::octaveTable();
    for (int n = 0; n < 3; ++n) {
        const float* p = values + Osc1Octave + n * OscStride;
        const int octave = std::clamp(static_cast<int>(32.0f * p[0]), 0, mod_tables::kOctaveEntries - 1);
        pitchBase[n] = octaves[octave] + p[1] + p[2] / 64.0f - 1.0703125f;
        pitchBendScale[n] = p[3] - 0.5f;
        pitchKeytrack[n] = p[4] - 0.5f;
        brilliance[n] = v(Osc1Brilliance + n * OscStride);
    }
    for (int n = 0; n < 2; ++n) {
        const int row = F1EnvelopeAmount + n * FilterStride;
        filterEnvelopeOn[n] = b(row) != 64 || b(row + 1) != 64;
        filterEnvelopeAmount[n] = v(row) - 0.5f;
        filterEnvelopeVelocity[n] = v(row + 1) - 0.5f;
        cutoffKeytrack[n] = v(F1Keytrack + n * FilterStride) - 0.5f;
    }
}

void Voice::updateParameters(const PartTerms* terms) {
    if (terms != nullptr) {
        updateParameters(*terms);
        return;
    }
    PartTerms own;
    own.compute(bytes, values);
    updateParameters(own);
}

void Voice::updateParameters(const PartTerms& terms) {
    termsGeneration_ = terms.generation;
    std::copy_n(terms.targets, kPaddedDestinations, destinationTargets_);
    // Whole, a fixed size the compiler copies in a few moves rather than through a call.
    std::memcpy(routings_, terms.routings, sizeof(routings_));
    routingCount_ = terms.routingCount;
    for (int i = 0; i < kOffsetSlots; ++i) ownAmounts_[i] = terms.routings[i].amount;
    moveAmounts();
    readsModifiers_ = terms.readsModifiers;
    markReadSources(terms.sourcesRead);
    for (int n = 0; n < kEnvelopeCount; ++n) envelopes[n].setAttackPower(terms.attackPowers[n]);
    clockEnvelope_.setAttackPower(terms.attackPowers[kAmpEnvelope]);
    updateKeyTerms(terms);
}

// The shares of the terms that follow the key and the velocity; alone, what updateParameters
// makes of terms the voice holds already.
void Voice::updateKeyTerms(const PartTerms& terms) {
    smoothingSettled_ = false;
    const float keyOffset = (key - 64) / 32.0f;
    for (int n = 0; n < kLfoCount; ++n)
        destinationTargets_[ModDest::Lfo1Speed + n] = terms.targets[ModDest::Lfo1Speed + n] + terms.lfoKeytrack[n] * keyOffset;
    updateNoteTerms(terms);
    for (int n = 0; n < kOscCount; ++n) oscillators_[n].setBrilliance(terms.brilliance[n]);  // the rate may have moved
}

void Voice::updateNoteTerms(const PartTerms& terms) {
    const float velocityAmount = terms.velocityAmount;
    const float vel = velocity / 128.0f;
    velocityVolume_ = velocityAmount >= 0.0f ? 1.0f + velocityAmount * (vel - 1.0f) : 1.0f + velocityAmount * vel;
    for (int n = 0; n < kOscCount; ++n) {
        pitchBase_[n] = terms.pitchBase[n];
        pitchBendScale_[n] = terms.pitchBendScale[n];
        pitchKeytrack_[n] = terms.pitchKeytrack[n];
    }
    pitchesKnown_ = false;
    matrixBaseKnown_ = false;
    const float keyOffset = (key - 64) * 0.0625f;
    for (int n = 0; n < 2; ++n) {
        filterEnvelopeOn_[n] = terms.filterEnvelopeOn[n];
        filterEnvelopeScale_[n] = terms.filterEnvelopeVelocity[n] * vel + terms.filterEnvelopeAmount[n];
        cutoffKeytrack_[n] = terms.cutoffKeytrack[n] * keyOffset;
    }
}

void Voice::controlStep() {
    float* d = d_;
    float* s = sources;

    // 2, 3. LFOs and envelopes run on the last block's speeds and times, which the destinations
    // hold until they move on below.
    const float* delayed = d + ModDest::FirstDelayed;
    // Stepped already in the batch's lanes, the block's values wait there.
    const float* lanes = laneValues_;
    if (lanes != nullptr) {
        laneValues_ += ModulatorLanes::kBlockStride;
        s[ModSource::Lfo1] = lanes[0];
        s[ModSource::Lfo2] = lanes[ModulatorLanes::kLanes];
        s[ModSource::Lfo3] = lanes[2 * ModulatorLanes::kLanes];
    } else {
        s[ModSource::Lfo1] = lfos_[0].process(delayed[0]);
        s[ModSource::Lfo2] = lfos_[1].process(delayed[1]);
        s[ModSource::Lfo3] = lfos_[2].process(delayed[2]);
    }
    s[ModSource::Lfo1ModWheel] = s[ModSource::Lfo1] * s[ModSource::ModWheel];
    s[ModSource::Lfo2Pressure] = s[ModSource::Lfo2] * s[ModSource::Pressure];
    const float* envelopeInputs = delayed + (ModDest::FirstEnvelope - ModDest::FirstDelayed);
    if (started != 0) {
        const float ratio = dsp_->rateRatio;
        onsetBlocks_ = ratio < 1.0f ? static_cast<int32_t>(std::ceil(1.0f / ratio)) - 1 : 0;
        // The same first step at 44.1 kHz: where each envelope stands after 16 samples there.
        for (int n = 0; n < kEnvelopeCount && onsetBlocks_ > 0; ++n) {
            const float* in = envelopeInputs + kEnvelopeInputs * n;
            Envelope reference = envelopes[n];
            reference.setDspContext(&referenceContext());
            onsetEnvelopes_[n] = reference.process({in[0], in[1], in[2], in[3]});
        }
    }
    if (lanes != nullptr) {
#pragma GCC unroll 4
        for (int n = 0; n < kEnvelopeCount; ++n)
            s[ModSource::FilterEnvelope + n] = lanes[(ModulatorLanes::kLfos + n) * ModulatorLanes::kLanes];
    } else {
#pragma GCC unroll 4
        for (int n = 0; n < kEnvelopeCount; ++n) {
            const float* in = envelopeInputs + kEnvelopeInputs * n;
            s[ModSource::FilterEnvelope + n] = envelopes[n].process(in);
        }
    }
    {
        const float* in = delayed + (ModDest::FirstEnvelope - ModDest::FirstDelayed) + kEnvelopeInputs * kAmpEnvelope;
        ampInputs_ = {in[0], in[1], in[2], in[3]};
    }

    // 1. Destinations: the first block takes the targets as they are.
    static_assert(DspContext::kSmoothedDestinations == kPaddedDestinations);
    const float* smoothing = dsp_->destinationSmoothing;
    bool baseKnown = matrixBaseKnown_ && started == 0 && smoothingSettled_;
    if (started != 0) {
        std::copy_n(destinationTargets_, kPaddedDestinations, destinationSmoothed_);
        smoothingSettled_ = true;
    } else if (!smoothingSettled_) {
        // Once a pass changes nothing, no later pass can until the targets move, so the
        // smoothing rests until then.
        int changed = 0;
        for (int i = 0; i < kPaddedDestinations; ++i) {
            const float before = destinationSmoothed_[i];
            const float after = before + (destinationTargets_[i] - before) * smoothing[i];
            changed |= after != before ? 1 : 0;
            destinationSmoothed_[i] = after;
        }
        smoothingSettled_ = changed == 0;
    }
    s[ModSource::Keytrack] = 2.0f * pitch - 1.0f;

    // 6. Oscillator pitches from octave, semitone, detune, bend range and keytrack.
    // They move only with the bend and the glide.
    const float bend = s[ModSource::PitchBend];
    const uint32_t bendBits = std::bit_cast<uint32_t>(bend);
    const uint32_t pitchBits = std::bit_cast<uint32_t>(pitch);
    if (!pitchesKnown_ || bendBits != pitchInputs_[0] || pitchBits != pitchInputs_[1]) {
        for (int n = 0; n < kOscCount; ++n)
            oscPitches_[n] = pitchBase_[n] + pitchBendScale_[n] * bend + 0.5f + (pitch - 0.5f) * pitchKeytrack_[n] * 4.0f;
        pitchInputs_[0] = bendBits;
        pitchInputs_[1] = pitchBits;
        pitchesKnown_ = true;
        baseKnown = false;
    }
    if (baseKnown) {
        // The slow sources as bits, as the base took them. The keytrack, just stored, is left
        // out: a wide load of a narrow store waits for it.
        const auto sameFour = [&](int i) {
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + kFirstComparedSource + i));
            const __m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slowSources_ + i));
            return _mm_cmpeq_epi32(now, then);
        };
        __m128i same = _mm_or_si128(sameFour(12), _mm_setr_epi32(0, 0, -1, -1));
        same = _mm_and_si128(same, _mm_and_si128(sameFour(0), _mm_and_si128(sameFour(4), sameFour(8))));
        baseKnown = _mm_movemask_ps(_mm_castsi128_ps(same)) == 0xF;
    }
    // The block starts from the matrix's base where it holds, else from the smoothed destinations.
    const float* first = baseKnown ? matrixBase_ : destinationSmoothed_;
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx)
        copyDestinationsWide(d, first);
    else
#endif
        std::copy_n(first, kPaddedDestinations, d);
    if (!baseKnown) {
        // 5. Velocity scales the volume.
        d[ModDest::Volume] *= velocityVolume_;

        // An oscillator that is off reads its pitch only at the note's start, but the store costs
        // less than the test that would skip it.
        for (int n = 0; n < kOscCount; ++n) d[ModDest::Osc1Pitch + 3 * n] = oscPitches_[n];
    }

    // 7. Unison sources.
    s[ModSource::Unison] = unisonPosition;
    s[ModSource::UnisonDetune] = unisonPosition * v(UnisonoDetune);
    s[ModSource::UnisonSpread] = unisonPosition * v(UnisonoSpread);

    // 8..10. Modifiers (only while something reads them), matrix, fixed routings.
    if (readsModifiers_) runModifiers();
    if (!baseKnown) takeMatrixBase();
    // Without moving routings (the init program's) the block has nothing to add: no call.
    if (movingCount_ != 0) runMatrix();
    if (onsetBlocks_ > 0) shiftOnsetCutoffs();

    // 11. The first four slots' amount offsets act in the next block; the amounts move only
    // when the offsets do (compared as bits: -0 and a NaN move them at worst once too often).
    if (std::memcmp(d + ModDest::M1Amount, matrixAmountOffsets_, sizeof matrixAmountOffsets_) != 0) {
        std::copy_n(d + ModDest::M1Amount, 4, matrixAmountOffsets_);
        moveAmounts();
    }

    // 12. Unison detune and spread.
    if (unisonPosition != 0.0f) {
        d[ModDest::Pitch] += s[ModSource::UnisonDetune] * 0.008828f;
        d[ModDest::F1Pan] += 2.0f * s[ModSource::UnisonSpread];
        d[ModDest::F2Pan] += 2.0f * s[ModSource::UnisonSpread];
    }

    // 13. The common pitch and the instrument's tuning move all three oscillators.
    const float common = d[ModDest::Pitch] + dsp_->masterTune;
    if (common != 0.0f) {
        d[ModDest::Osc1Pitch] += common;
        d[ModDest::Osc2Pitch] += common;
        d[ModDest::Osc3Pitch] += common;
    }

    // 14. Both filters follow the filter envelope.
    for (int n = 0; n < 2; ++n)
        if (filterEnvelopeOn_[n]) d[ModDest::F1Cutoff + 5 * n] += filterEnvelopeScale_[n] * s[ModSource::FilterEnvelope] * 4.0f;

    // 15. LFO speeds and envelope times act in the next block, from where they stand in d.

    // 16. Filter keytrack.
    d[ModDest::F1Cutoff] += cutoffKeytrack_[0];
    d[ModDest::F2Cutoff] += cutoffKeytrack_[1];
}

// The cutoffs as the envelopes at the end of the note's first 44.1 kHz block set them, through
// the filter envelope's own routing and the matrix (on the amounts the matrix took).
void Voice::shiftOnsetCutoffs() {
    --onsetBlocks_;
    float shift[kEnvelopeCount];
    for (int n = 0; n < kEnvelopeCount; ++n) shift[n] = onsetEnvelopes_[n] - sources[ModSource::FilterEnvelope + n];
    float* d = d_;
    for (int n = 0; n < 2; ++n)
        if (filterEnvelopeOn_[n]) d[ModDest::F1Cutoff + 5 * n] += filterEnvelopeScale_[n] * shift[0] * 4.0f;
    for (int i = 0; i < routingCount_; ++i) {
        const Routing& routing = routings_[i];
        const int envelope = routing.source - ModSource::FilterEnvelope;
        if (envelope < 0 || envelope >= kEnvelopeCount ||
            (routing.destination != ModDest::F1Cutoff && routing.destination != ModDest::F2Cutoff))
            continue;
        d[routing.destination] += routing.amount * shift[envelope];
    }
}

void Voice::runModifiers() {
    float* s = sources;
    for (int n = 0; n < 4; ++n) {
        const int row = Modifier1SourceA + 4 * n;
        const uint8_t sourceA = b(row);
        const uint8_t sourceB = b(row + 1);
        const float a = sourceA < ModSource::Count ? s[sourceA] : 0.0f;
        const float c = sourceB == 0 ? 2.0f * v(row + 3) - 1.0f : sourceB < ModSource::Count ? s[sourceB] : 0.0f;
        float result;
        switch (b(row + 2)) {
        case 0: result = a + c; break;
        case 1: result = a - c; break;
        case 2: result = a * c; break;
        case 3: result = static_cast<float>(fixed16(a) & fixed16(c)) / 65536.0f; break;
        case 4: result = static_cast<float>(fixed16(a) | fixed16(c)) / 65536.0f; break;
        case 5: result = static_cast<float>(fixed16(a) ^ fixed16(c)) / 65536.0f; break;
        case 6: result = std::max(a, c); break;
        case 7: result = std::min(a, c); break;
        default: result = 0.0f; break;
        }
        s[ModSource::Modifier1 + n] = result;
    }
}

void Voice::markReadSources(uint64_t read) {
    // An LFO whose value nothing reads skips its shape. The modifiers may read any source.
    const auto mark = [&](const float* input) {
        const std::less<const float*> below;  // inputs may point into other arrays
        if (input != nullptr && !below(input, sources) && below(input, sources + kSourceCount))
            read |= uint64_t{1} << (input - sources);
    };
    for (const Oscillator& oscillator : oscillators_) mark(oscillator.fmSource);
    for (const VoiceFilter& filter : filters_) mark(filter.modSource);
    const auto reads = [read](int source) { return ((read >> source) & 1u) != 0; };
    lfos_[0].setValueRead(readsModifiers_ || reads(ModSource::Lfo1) || reads(ModSource::Lfo1ModWheel));
    lfos_[1].setValueRead(readsModifiers_ || reads(ModSource::Lfo2) || reads(ModSource::Lfo2Pressure));
    lfos_[2].setValueRead(readsModifiers_ || reads(ModSource::Lfo3));
}

void Voice::moveAmounts() {
    matrixBaseKnown_ = false;
    for (int i = 0; i < routingCount_ && routings_[i].offsetSlot >= 0; ++i) {
        Routing& routing = routings_[i];
        routing.amount = std::clamp(ownAmounts_[i] + 4.0f * matrixAmountOffsets_[routing.offsetSlot], -2.0f, 2.0f);
    }
}

void Voice::takeMatrixBase() {
    float* d = d_;
    const float* s = sources;
    // In the slots' order; a slot whose moved amount is 0 adds nothing (not even 0 x an infinite
    // source), and one whose amount moves is never in the base.
    static_assert(ModDest::Count <= 64);
    uint64_t moving = 0;  // destinations that a moving routing has reached
    movingCount_ = 0;
    for (int i = 0; i < routingCount_; ++i) {
        const Routing& routing = routings_[i];
        if (routing.offsetSlot >= 0 && routing.amount == 0.0f) continue;
        const uint64_t bit = uint64_t{1} << routing.destination;
        if (routing.offsetSlot < 0 && slowSource(routing.source) && (moving & bit) == 0) {
            d[routing.destination] += routing.amount * s[routing.source];
        } else {
            movingRoutings_[movingCount_++] = routing;
            moving |= bit;
        }
    }
    std::copy_n(d, kPaddedDestinations, matrixBase_);
    std::copy_n(s + kFirstComparedSource, 16, slowSources_);
    matrixBaseKnown_ = true;
}

void Voice::runMatrix() {
    float* d = d_;
    const float* s = sources;
    const Routing* r = movingRoutings_;
    const Routing* const end = movingRoutings_ + movingCount_;
    for (const Routing* const fours = r + ((end - r) & ~3); r != fours; r += 4) {
        d[r[0].destination] += r[0].amount * s[r[0].source];
        d[r[1].destination] += r[1].amount * s[r[1].source];
        d[r[2].destination] += r[2].amount * s[r[2].source];
        d[r[3].destination] += r[3].amount * s[r[3].source];
    }
    for (; r != end; ++r) d[r->destination] += r->amount * s[r->source];
}

bool Voice::steadyModulators(uint32_t count, Envelope::SteadyDecay* decays, Lfo::FreeRun* runs, uint32_t& blocks) const {
    // The LFO speeds and the envelope inputs a block reads are the last block's destinations:
    // with the smoothing at rest and no routing to them, every block takes the same.
    constexpr int kFirst = ModDest::FirstDelayed;
    constexpr int kEnd = ModDest::FirstEnvelope + kEnvelopeCount * kEnvelopeInputs;
    blocks = blocksWithin(count);
    if (blocks == 0 || blocks > ModulatorLanes::kMostBlocks || started != 0 || gliding_ || !smoothingSettled_ ||
        std::memcmp(d_ + kFirst, destinationSmoothed_ + kFirst, sizeof(float) * (kEnd - kFirst)) != 0)
        return false;
    for (int i = 0; i < routingCount_; ++i)
        if (routings_[i].destination >= kFirst && routings_[i].destination < kEnd) return false;
    for (int n = 0; n < kLfoCount; ++n)
        if (!lfos_[n].freeRun(d_[ModDest::Lfo1Speed + n], runs[n])) return false;
    for (int n = 0; n < kEnvelopeCount; ++n)
        if (!envelopes[n].steadyDecay(d_ + ModDest::FirstEnvelope + kEnvelopeInputs * n + 1, decays[n])) return false;
    return true;
}

void Voice::takeModulatorLanes(const ModulatorLanes& lanes, int lane) {
    for (int n = 0; n < kEnvelopeCount; ++n) envelopes[n].endSteadyDecay(lanes.level[n][lane], lanes.rest[n][lane]);
    for (int n = 0; n < kLfoCount; ++n) lfos_[n].endFreeRun(lanes.phase[n][lane]);
    laneValues_ = &lanes.values[0][0][lane];
}

// The modulator lanes (ModulatorLanes.h).

void ModulatorLanes::add(const Envelope::SteadyDecay* decays, const Lfo::FreeRun* runs, uint32_t blockCount) {
    const int j = count++;
    for (int n = 0; n < kEnvelopes; ++n) {
        level[n][j] = decays[n].level;
        rest[n][j] = decays[n].rest;
        target[n][j] = decays[n].target;
        fraction[n][j] = decays[n].fraction;
    }
    for (int n = 0; n < kLfos; ++n) {
        phase[n][j] = runs[n].phase;
        rate[n][j] = runs[n].rate;
        read[n][j] = runs[n].read ? -1 : 0;
    }
    blocks[j] = static_cast<int32_t>(blockCount);
}

#if ZARVO_WIDE_PATHS
namespace {

// Envelope::decay on a moving level, and Lfo::process's free phase and sine, per lane; a lane
// whose blocks are done keeps its state. One envelope or LFO at a time through the blocks, so its
// state stays in registers.
[[gnu::target("avx2")]] void runWide(ModulatorLanes& m) {
    using M = ModulatorLanes;
    int32_t most = 0;
    // Lanes past `count` hold no voice: no blocks.
    alignas(32) int32_t blocks[M::kLanes];
    for (int j = 0; j < M::kLanes; ++j) {
        blocks[j] = j < m.count ? m.blocks[j] : 0;
        most = std::max(most, blocks[j]);
    }
    const __m256i blockCounts = _mm256_load_si256(reinterpret_cast<const __m256i*>(blocks));
    const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0);
    const __m256 four = _mm256_set1_ps(4.0f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    for (int n = 0; n < M::kLfos; ++n) {
        __m256d phase[2], rate[2];
        for (int h = 0; h < 2; ++h) {
            phase[h] = _mm256_load_pd(m.phase[n] + 4 * h);
            rate[h] = _mm256_load_pd(m.rate[n] + 4 * h);
        }
        const __m256 read = _mm256_load_ps(reinterpret_cast<const float*>(m.read[n]));
        for (int32_t b = 0; b < most; ++b) {
            const __m256i on = _mm256_cmpgt_epi32(blockCounts, _mm256_set1_epi32(b));
            const __m256i onHalf[2] = {_mm256_cvtepi32_epi64(_mm256_castsi256_si128(on)),
                                       _mm256_cvtepi32_epi64(_mm256_extracti128_si256(on, 1))};
            __m128 p[2];
            for (int h = 0; h < 2; ++h) {
                __m256d next = _mm256_add_pd(phase[h], rate[h]);
                next = _mm256_sub_pd(next, _mm256_and_pd(_mm256_cmp_pd(next, one, _CMP_GE_OQ), two));
                phase[h] = _mm256_blendv_pd(phase[h], next, _mm256_castsi256_pd(onHalf[h]));
                p[h] = _mm256_cvtpd_ps(next);
            }
            const __m256 x = _mm256_set_m128(p[1], p[0]);
            const __m256 y = _mm256_mul_ps(_mm256_sub_ps(four, _mm256_mul_ps(four, _mm256_and_ps(x, magnitude))), x);
            _mm256_store_ps(m.values[b][n], _mm256_and_ps(y, read));  // +0 where nothing reads it
        }
        for (int h = 0; h < 2; ++h) _mm256_store_pd(m.phase[n] + 4 * h, phase[h]);
    }
    for (int n = 0; n < M::kEnvelopes; ++n) {
        __m256 level = _mm256_load_ps(m.level[n]);
        __m256i rest = _mm256_load_si256(reinterpret_cast<const __m256i*>(m.rest[n]));
        const __m256 target = _mm256_load_ps(m.target[n]);
        const __m256 fraction = _mm256_load_ps(m.fraction[n]);
        for (int32_t b = 0; b < most; ++b) {
            // A level at its rest stays; a moving one steps and, where the step changes nothing,
            // rests there.
            const __m256i before = _mm256_castps_si256(level);
            const __m256i running = _mm256_cmpgt_epi32(blockCounts, _mm256_set1_epi32(b));
            const __m256i moving = _mm256_andnot_si256(_mm256_cmpeq_epi32(before, rest), running);
            const __m256 next = _mm256_add_ps(level, _mm256_mul_ps(_mm256_sub_ps(target, level), fraction));
            const __m256i settles = _mm256_and_si256(moving, _mm256_cmpeq_epi32(_mm256_castps_si256(next), before));
            rest = _mm256_blendv_epi8(rest, before, settles);
            level = _mm256_blendv_ps(level, next, _mm256_castsi256_ps(moving));
            _mm256_store_ps(m.values[b][M::kLfos + n], level);
        }
        _mm256_store_ps(m.level[n], level);
        _mm256_store_si256(reinterpret_cast<__m256i*>(m.rest[n]), rest);
    }
}

}  // namespace
#endif

void ModulatorLanes::run() {
#if ZARVO_WIDE_PATHS
    runWide(*this);
#endif
}
