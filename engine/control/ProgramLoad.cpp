// Program loads while the engine renders: a sounding part fades out from the load's own sample
// and takes its new values when the fade ends, so a program change never clicks and never
// touches the other parts; the part's MIDI waits for the new program meanwhile.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/control/SynthEngine.h"
#include "engine/support/PeakOf.h"
#include "parameters/ParameterTables.h"

namespace {

// Below this peak (-100 dB) over the last window and the current one, and without voices, a
// part counts as silent: it loads at once. Two windows of 20 ms always hold a crest of the
// lowest tones a part plays.
constexpr float kSilentPeak = 1e-5f;
constexpr double kPeakWindowSeconds = 0.02;

}  // namespace

// The thread holding the engine (the audio thread between blocks, or a command).
void SynthEngine::loadPartProgram(int part, const float* values, uint32_t offset) {
    if (part < 0 || part >= kNumParts || !values) return;
    // The plug-in's arrays may be written by another thread meanwhile: whole floats only. The
    // bytes are all the part keeps of them, so the load at the fade's end only copies.
    for (int i = 0; i < kPartParameterCount; ++i)
        stagedBytes_[part][i] =
            quantisedByte(std::atomic_ref<float>(const_cast<float&>(values[i])).load(std::memory_order_relaxed));
    stagedTermsReady_[part] = false;
    stageProgramLoad(part, offset);
}

// The thread holding the engine.
void SynthEngine::loadPartBytes(int part, const uint8_t* bytes, uint32_t offset) {
    if (part < 0 || part >= kNumParts || !bytes) return;
    std::memcpy(stagedBytes_[part], bytes, kPartParameterCount);
    stagedTermsReady_[part] = false;
    stageProgramLoad(part, offset);
}

void SynthEngine::stageProgramLoad(int part, uint32_t offset) {
    if (part < 0 || part >= kNumParts) return;
    // Changes already waiting for the load's own sample came first: they meet the old program.
    for (int32_t i = timedNext_; i < timedCount_; ++i) {
        TimedParameter& change = timedParameters_[i];
        if (change.part == part && change.offset == offset) change.beforeLoad = true;
    }
    ProgramSwitch& s = switches_[part];
    if (s.pending) {  // a later load replaces the values of one still fading
        s.start = std::min(s.start, offset);
        return;
    }
    if (std::memcmp(stagedBytes_[part], partBytes_[part], kPartParameterCount) == 0) return;
    s.pending = true;
    s.begun = false;
    s.fading = false;
    s.faded = 0;
    s.heldCount = 0;
    s.start = offset;
}

// A value set while a load waits belongs to the program being loaded.
void SynthEngine::storeWhileLoading(int part, int index, float value) {
    if (index < 0 || index >= kPartParameterCount) return;
    stagedBytes_[part][index] = quantisedByte(value);
    stagedTermsReady_[part] = false;
}

// Chunk start: starts the fades that are due, loads the programs whose fade has ended, and
// answers how many samples may render before the next such moment. A part's take-over (its
// held notes' starts, its effects) is the dearest moment of a program change, so while the
// engine sounds, parts take over one at a time, loadSpacing_ apart, and not in the arrival's
// own stretch: at the small buffers where a block's cost counts most, no block carries two
// take-overs, nor one on top of the plug-in's work of the arrival. A silent engine has little
// else to do in a block: its parts take over at once.
uint32_t SynthEngine::advanceProgramLoads() {
    uint32_t until = UINT32_MAX;
    int quiet = -1;  // whether every part is silent, worked out once it matters
    const auto engineSilent = [&] {
        if (quiet < 0) {
            quiet = 1;
            for (int part = 0; part < kNumParts && quiet; ++part) quiet = partSilent(part);
        }
        return quiet == 1;
    };
    for (int part = 0; part < kNumParts; ++part) {
        ProgramSwitch& s = switches_[part];
        if (!s.pending) continue;
        if (blockDone_ < s.start) {
            until = std::min(until, s.start - blockDone_);
            continue;
        }
        if (!s.begun) {
            s.begun = true;
            s.fading = !partSilent(part);
            nextLoadAt_ = std::max(nextLoadAt_, renderedSamples_ + loadSpacing_);
        }
        if (s.fading && s.faded < fadeLength_) {
            if (s.faded > 0 && !stagedTermsReady_[part]) prepareStagedTerms(part);
            until = std::min(until, static_cast<uint32_t>(fadeLength_ - s.faded));
            continue;
        }
        if (renderedSamples_ < nextLoadAt_ && !engineSilent()) {
            until = std::min(until, static_cast<uint32_t>(nextLoadAt_ - renderedSamples_));
            continue;
        }
        finishProgramLoad(part);
        nextLoadAt_ = renderedSamples_ + loadSpacing_;
    }
    return until;
}

void SynthEngine::finishProgramLoad(int part) {
    ProgramSwitch& s = switches_[part];
    s.pending = false;
    s.begun = false;
    s.fading = false;
    s.faded = 0;
    // The staged values become the part's: the part's old array takes the next staged values.
    if (stagedTermsReady_[part]) std::swap(partValues_[part], stagedValues_[part]);
    takePartProgram(part, stagedBytes_[part], stagedTermsReady_[part] ? partValues_[part] : nullptr);
    if (stagedTermsReady_[part]) {
        std::swap(partTerms_[part], stagedTerms_[part]);  // exchanged, not copied: a set spans several cache lines
        partTerms_[part]->generation = nextTermsGeneration();
        termsStale_[part] = false;
        stagedTermsReady_[part] = false;
    }
    // The load's reset has ended the part's voices, so none are left to refresh; the held notes
    // below start with the new values already, and would take them a second time.
    voicesDirty_ &= ~(1u << part);
    drainArpeggiators();  // a latched note starts with the program
    const auto offset = static_cast<uint16_t>(blockDone_);
    for (int32_t i = 0; i < s.heldCount; ++i) {
        const HeldEvent& event = s.held[i];
        if (event.allParts && (event.message[0] & 0xF0) == 0x90 && byte(part, PartRow::PartActive) == 0) continue;
        arpeggiators_[part].processMidi(offset, event.message);
        drainArpeggiators();
    }
    s.heldCount = 0;
}

// A block of the fade, lighter than the one that loads: the terms the part's first notes need,
// and the values the load takes.
void SynthEngine::prepareStagedTerms(int part) {
    valuesOfBytes(stagedBytes_[part], stagedValues_[part]);
    stagedTerms_[part]->compute(stagedBytes_[part], stagedValues_[part]);
    stagedTermsReady_[part] = true;
}

bool SynthEngine::partSilent(int part) const {
    if (std::max(windowPeak_[part], lastWindowPeak_[part]) >= kSilentPeak) return false;
    for (uint32_t i = 0; i < voiceCount_; ++i) {
        if (voices_[i].active != 0 && voices_[i].part == part) return false;
    }
    return true;
}

// Whether a part's pending load has reached its sample; before it, the part still plays its
// old program. Between blocks a load staged for a later sample of the coming block has not.
bool SynthEngine::loadBegun(int part) const {
    const ProgramSwitch& s = switches_[part];
    return s.pending && !beforeLoad_ && (rendering_ ? blockDone_ >= s.start : s.start == 0);
}

// Chunk end, before the fades: the parts' peaks, window by window.
void SynthEngine::trackPartPeaks(float* const* outputs, uint32_t n) {
    for (uint32_t done = 0; done < n;) {
        const uint32_t m = std::min(n - done, peakWindow_ - std::min(peakWindowFill_, peakWindow_));
        for (int part = 0; part < kNumParts; ++part)
            windowPeak_[part] = peakOf(outputs[2 * part] + done, outputs[2 * part + 1] + done, m, windowPeak_[part]);
        done += m;
        peakWindowFill_ += m;
        if (peakWindowFill_ >= peakWindow_) {
            std::copy(std::begin(windowPeak_), std::end(windowPeak_), lastWindowPeak_);
            std::fill(std::begin(windowPeak_), std::end(windowPeak_), 0.0f);
            peakWindowFill_ = 0;
        }
    }
}

// The rate sets the window; the sample grid goes on from where it is.
void SynthEngine::setPeakWindow(float rate) {
    peakWindow_ = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(double(rate) * kPeakWindowSeconds)));
}

// MIDI for a part that waits for its program from the load's sample on is kept for the new
// program (the oldest are kept when more come than fit).
bool SynthEngine::holdsEvent(int part, uint32_t offset, const uint8_t* message, bool allParts) {
    ProgramSwitch& s = switches_[part];
    if (!s.pending || offset < s.start) return false;
    if (s.heldCount < kHeldEvents) {
        HeldEvent& event = s.held[s.heldCount++];
        std::memcpy(event.message, message, 4);
        event.allParts = allParts;
    }
    return true;
}

// Chunk end: the fading parts' outputs ramp down; a chunk never runs past a fade's end.
void SynthEngine::fadeOutputs(float* const* outputs, uint32_t n) {
    const float step = 1.0f / static_cast<float>(fadeLength_);
    const __m128 steps = _mm_set1_ps(step);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    for (int part = 0; part < kNumParts; ++part) {
        ProgramSwitch& s = switches_[part];
        if (!s.fading) continue;
        float* left = outputs[2 * part];
        float* right = outputs[2 * part + 1];
        // Four samples at a time, each with the gain of its own position in the fade.
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4, s.faded += 4) {
            const __m128i remaining = _mm_sub_epi32(_mm_set1_epi32(fadeLength_ - 1 - s.faded), lanes);
            const __m128 gain = _mm_max_ps(_mm_mul_ps(_mm_cvtepi32_ps(remaining), steps), _mm_setzero_ps());
            _mm_storeu_ps(left + i, _mm_mul_ps(_mm_loadu_ps(left + i), gain));
            _mm_storeu_ps(right + i, _mm_mul_ps(_mm_loadu_ps(right + i), gain));
        }
        for (; i < n; ++i) {
            const float gain = std::max(0.0f, static_cast<float>(fadeLength_ - 1 - s.faded) * step);
            left[i] *= gain;
            right[i] *= gain;
            ++s.faded;
        }
    }
}
