// Part parameters and effect-slot switching: the engine's byte copies, the sounding voices, the
// equaliser bands, the arpeggiator's latch and the effect slots follow the part values.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <thread>

#include "engine/control/SynthEngine.h"
#include "engine/effects/EqualiserCurve.h"
#include "engine/support/WidePaths.h"
#include "parameters/ParameterTables.h"

namespace {

constexpr int kLatchInputRow = 140;
constexpr int kFirstEqBand = PartRow::EqActive + 1;  // 446
constexpr int kTypeRows[SynthEngine::kSlotCount] = {PartRow::FX1Type, PartRow::FX2Type};
constexpr int kSlotLastRow[SynthEngine::kSlotCount] = {PartRow::FX1Active + 16, PartRow::FX2Active + 16};
constexpr int kAskOnly = -144;  // a relative index that only asks whether the object must change
// How long a reverb chosen before its lines were written waits: longer than writing the lines of
// four reverbs at 48 kHz takes (5.8 MB, about 1,400 pages of 4 KB each; some 70 ms on a virtual
// machine whose first write to a page costs tens of microseconds).
constexpr double kReverbLendSeconds = 0.1;

}  // namespace

// byte / 128 exactly, as quantise stores it; in runs of 16, which the compiler vectorises.
void SynthEngine::valuesOfBytes(const uint8_t* __restrict bytes, float* __restrict values) {
    constexpr int kRuns = kPartParameterCount / 16 * 16;
    for (int i = 0; i < kRuns; i += 16)
        for (int j = i; j < i + 16; ++j) values[j] = float(bytes[j]) * (1.0f / 128.0f);
    for (int i = kRuns; i < kPartParameterCount; ++i) values[i] = float(bytes[i]) * (1.0f / 128.0f);
}

void SynthEngine::valuesOfChangedBytes(const uint8_t* __restrict bytes, const uint8_t* __restrict before,
                                       float* __restrict values) {
    constexpr int kRuns = kPartParameterCount / 16 * 16;
    for (int i = 0; i < kRuns; i += 16) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(now, then)) == 0xFFFF) continue;
        for (int j = i; j < i + 16; ++j) values[j] = float(bytes[j]) * (1.0f / 128.0f);
    }
    for (int i = kRuns; i < kPartParameterCount; ++i) values[i] = float(bytes[i]) * (1.0f / 128.0f);
}

#if ZARVO_WIDE_PATHS
namespace {

[[gnu::target("avx2")]] inline __m256i eightSteps(const float* values) {
    const __m256 sane = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(values), _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_mul_ps(sane, _mm256_set1_ps(128.0f)));
}

// Thirty-two values a step, as the SSE steps below; answers how many it has done.
[[gnu::target("avx2")]] int quantisedBytesAvx2(const float* values, uint8_t* bytes, int count) {
    const __m256i top = _mm256_set1_epi16(127);
    // The packs work within each 128-bit half: this puts the four-byte groups back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i low = _mm256_min_epi16(_mm256_packs_epi32(eightSteps(values + i), eightSteps(values + i + 8)), top);
        const __m256i high =
            _mm256_min_epi16(_mm256_packs_epi32(eightSteps(values + i + 16), eightSteps(values + i + 24)), top);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), packed);
    }
    return i;
}

}  // namespace
#endif

void SynthEngine::quantisedBytes(const float* values, uint8_t* bytes, int count) {
    int i = 0;
#if ZARVO_WIDE_PATHS
    if (wide_paths::hasAvx2) i = quantisedBytesAvx2(values, bytes, count);
#endif
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(128.0f);
    const __m128i top = _mm_set1_epi16(127);
    // The maximum takes its second operand when the first is not a number: 0, as quantisedByte.
    const auto lanes = [&](int at) {
        const __m128 sane = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(values + at), zero), one);
        return _mm_cvttps_epi32(_mm_mul_ps(sane, scale));
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_min_epi16(_mm_packs_epi32(lanes(i), lanes(i + 4)), top);
        const __m128i high = _mm_min_epi16(_mm_packs_epi32(lanes(i + 8), lanes(i + 12)), top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i) bytes[i] = quantisedByte(values[i]);
}

void SynthEngine::quantise(int part, int index) {
    const uint8_t value = quantisedByte(partValues_[part][index]);
    partBytes_[part][index] = value;
    partValues_[part][index] = value / 128.0f;
}

void SynthEngine::applyEqualiserRow(int part, int row) {
    const float value = partValues_[part][row];
    uint32_t& applied = eqApplied_[part][row - kFirstEqBand];
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if (bits == applied) return;
    applied = bits;
    equaliser::applyValue(eqBands_[part][0], row, value);
    // Both channels always hold the same settings: the right one copies the left's design.
    const int band = (row - kFirstEqBand) / 3;
    eqBands_[part][1][band].takeSettings(eqBands_[part][0][band]);
}

// The rows of `band` whose values differ from those last applied, as bits (1 << row in the band),
// now recorded as applied.
uint32_t SynthEngine::takeChangedEqRows(int part, int band) {
    const int first = kFirstEqBand + 3 * band;
    uint32_t rows = 0;
    for (int k = 0; k < 3; ++k) {
        const uint32_t bits = std::bit_cast<uint32_t>(partValues_[part][first + k]);
        uint32_t& applied = eqApplied_[part][first + k - kFirstEqBand];
        if (bits == applied) continue;
        applied = bits;
        rows |= 1u << k;
    }
    return rows;
}

// A whole program's rows: each band whose rows changed is designed once, rather than once a row.
void SynthEngine::applyEqualiser(int part) {
    for (int band = 0; band < kBandCount; ++band) {
        const uint32_t rows = takeChangedEqRows(part, band);
        if (rows == 0) continue;
        equaliser::applyBand(eqBands_[part][0], band, &partValues_[part][kFirstEqBand + 3 * band], rows);
        eqBands_[part][1][band].takeSettings(eqBands_[part][0][band]);
    }
}

void SynthEngine::takeEqualiser(int part, const CResonator* bands) {
    for (int band = 0; band < kBandCount; ++band) {
        if (takeChangedEqRows(part, band) == 0) continue;
        for (auto& channel : eqBands_[part]) channel[band].takeSettings(bands[band]);
    }
}

const PreparedTakeOver* SynthEngine::preparedTakeOver(int part, const uint8_t* bytes) const {
    const PreparedTakeOver& prepared = stagedTakeOver_[part];
    if (!stagedTakeOverSet_[part] || prepared.rate != dsp_.sampleRate) return nullptr;
    return std::memcmp(prepared.bytes, bytes, kPartParameterCount) == 0 ? &prepared : nullptr;
}

PreparedTakeOver* SynthEngine::preparedBuffer(int part) {
    if (part < 0 || part >= kNumParts) return nullptr;
    for (int i = 0; i < kPreparedBuffers; ++i) {
        if (preparedSent_[part][i].load(std::memory_order_acquire)) continue;
        preparedSent_[part][i].store(true, std::memory_order_relaxed);
        return &preparedBuffers_[part][i];
    }
    return nullptr;
}

// As the render works them out: the terms from the bytes and their values, and each band from a
// band set up afresh at the rate, all its rows applied (a design depends only on its settings).
void SynthEngine::prepareTakeOver(PreparedTakeOver& prepared, const uint8_t* bytes, float rate) {
    std::memcpy(prepared.bytes, bytes, kPartParameterCount);
    prepared.rate = rate;
    float values[kPartParameterCount];
    valuesOfBytes(bytes, values);
    prepared.terms.compute(bytes, values);
    prepared.terms.generation = 0;
    for (CResonator& band : prepared.bands) {
        band = CResonator();
        band.setSampleRate(rate);
    }
    equaliser::setupBands(prepared.bands);
    for (int band = 0; band < kBandCount; ++band)
        equaliser::applyBand(prepared.bands, band, &values[kFirstEqBand + 3 * band], 7u);
}

void SynthEngine::setParameter(int part, int index, float value) {
    if (part < 0) return;
    if (part >= kNumParts) {
        value = saneValue(value);
        switch (index) {
        case PartLevelRow::AllParts:
            allPartsMidi_.store(value != 0.0f, std::memory_order_relaxed);
            break;
        case PartLevelRow::NumberOfVoices: {
            const uint32_t pool = poolFor(value);
            // A program load sets the count again: the same count leaves every part sounding.
            if (voiceCount_ == pool) break;
            for (uint32_t i = 0, n = madeVoices(); i < n; ++i) voices_[i].active = 0;
            voiceCount_ = pool;
            wantedVoices_.store(pool, std::memory_order_release);
            voicesAsked_ = false;
            askForVoices();
            enforceVoiceLimit();
            break;
        }
        case PartLevelRow::StereoOnly:
            stereoOnly_ = value != 0.0f;
            break;
        case PartLevelRow::MasterTune: {
            // A is 376 to 503 Hz in steps of 1 Hz; pitch runs 1625.5 times per unit.
            const float hertz = 376.0f + std::round(value * 127.0f);
            dsp_.masterTune = std::log(hertz / 440.0f) / std::log(1625.4987f);
            break;
        }
        default:
            break;
        }
        return;
    }
    if (loadBegun(part)) {
        if (index < 0)
            finishProgramLoad(part, true);
        else
            storeWhileLoading(part, index, value);
        return;
    }
    if (index < 0) {
        setPartProgram(part, partValues_[part]);
        return;
    }
    if (index >= kPartParameterCount) return;

    // Resets see the byte values from before the change.
    if (index == PartRow::Allocation || index == PartRow::PartActive ||
        (index == PartRow::UnisonoVoices && byte(part, PartRow::Allocation) != 0))
        resetPart(part);
    partValues_[part][index] = saneValue(value);
    if (index >= kFirstEqBand && index <= PartRow::EqLast) applyEqualiserRow(part, index);
    quantise(part, index);
    if (index == kLatchInputRow) {
        const bool on = (static_cast<int32_t>(saneValue(value) * 128.0f) & 0xFF) != 0;
        const uint8_t latch[3] = {static_cast<uint8_t>((on ? 0x90 : 0x80) | part), 60, 100};
        arpeggiators_[part].processMidi(0, latch);
    }
    if (index == PartRow::BassBoost) bassBoostState_[part][0] = bassBoostState_[part][1] = 0.0f;
    valuesChanged(part);
    switchEffect(part, index);
}

void SynthEngine::setPartProgram(int part, const float* values) {
    if (part < 0 || part >= kNumParts || !values) return;
    // The plug-in's arrays may be written by another thread meanwhile: whole floats only.
    uint8_t bytes[kPartParameterCount];
    for (int i = 0; i < kPartParameterCount; ++i)
        bytes[i] = quantisedByte(std::atomic_ref<float>(const_cast<float&>(values[i])).load(std::memory_order_relaxed));
    takePartProgram(part, bytes);
}

void SynthEngine::takePartProgram(int part, const uint8_t* bytes, const float* values) {
    const PreparedTakeOver* prepared = preparedTakeOver(part, bytes);
    // Worked out for the load that brought it: later take-overs (a MIDI program change) need
    // not compare their bytes with it.
    stagedTakeOverSet_[part] = false;
    const uint8_t flush[3] = {arp_message::Stop, static_cast<uint8_t>(part), 0};
    arpeggiators_[part].processMidi(0, flush);
    // The value array goes with the bytes the part has until here: where it holds exactly their
    // values, only the rows whose bytes change are written (a load back to the program before
    // the last writes none).
    if (!values && partValuesExact_[part])
        valuesOfChangedBytes(bytes, partBytes_[part], partValues_[part]);
    else if (!values)
        valuesOfBytes(bytes, partValues_[part]);
    else if (values != partValues_[part])  // a load's values may be the part's already (exchanged)
        std::memcpy(partValues_[part], values, sizeof(float) * kPartParameterCount);
    if (!values) partValuesExact_[part] = true;
    else if (values != partValues_[part]) partValuesExact_[part] = false;
    if (bytes == stagedBytes_[part]) {  // a load's: the two arrays are exchanged rather than copied
        std::swap(partBytes_[part], stagedBytes_[part]);
        bindArpeggiator(part);
    } else {
        std::memcpy(partBytes_[part], bytes, kPartParameterCount);
    }
    valuesChanged(part);
    const cp1fx* const before[kSlotCount] = {slots_[part][0].current, slots_[part][1].current};
    switchEffect(part, -1);
    // A fresh object of the type a slot keeps takes over from the used one, so the reset
    // below has nothing to clear on this thread.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int32_t kind = slots_[part][slot].kind;
        const EffectSlot& s = slots_[part][slot];
        if (kind < 0 || kind >= EffectKind::Allocated || s.untouched) continue;
        const bool offered = offered_[slot].object && offered_[slot].kind == kind;
        if (offered || (s.spares[kind] && !s.spareDirty[kind])) installEffect(part, slot, kind);
    }
    // Also re-attaches both slots' objects, which clears their state; an object installed just
    // now already starts from silence with these values.
    uint32_t installed = 0;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (slots_[part][slot].current != before[slot]) installed |= 1u << slot;
    resetPart(part, installed);
    if (!eqSetUp_[part]) {  // types and ranges never change after: once is enough
        for (auto& channel : eqBands_[part]) equaliser::setupBands(channel);
        std::fill(std::begin(eqApplied_[part]), std::end(eqApplied_[part]), 0xFFFFFFFFu);
        eqSetUp_[part] = true;
    }
    // Programs mostly share their bands: one compare of the whole row set first.
    static_assert(sizeof eqApplied_[part] == sizeof(float) * (PartRow::EqLast + 1 - kFirstEqBand));
    if (std::memcmp(&partValues_[part][kFirstEqBand], eqApplied_[part], sizeof eqApplied_[part]) != 0) {
        if (prepared) {
            takeEqualiser(part, prepared->bands);
            eqDue_ &= ~(1u << part);
        } else {
            eqDue_ |= 1u << part;
        }
    }
    if (prepared) {
        *partTerms_[part] = prepared->terms;
        partTerms_[part]->generation = nextTermsGeneration();
        termsStale_[part] = false;
    }
    if (byte(part, kLatchInputRow) != 0) {
        const uint8_t tick[3] = {arp_message::Clock, 0, 0};
        const uint8_t latch[3] = {static_cast<uint8_t>(0x90 | part), 60, 100};
        arpeggiators_[part].processMidi(0, tick);
        arpeggiators_[part].processMidi(0, latch);
    }
}

void SynthEngine::resetPart(int part) { resetPart(part, 0); }

void SynthEngine::resetPart(int part, uint32_t installedSlots) {
    if (part < 0 || part >= kNumParts) return;
    wake(part);
    if (!keepRetired_) endLeaving(part);
    if (loadBegun(part)) {  // a reset takes the waiting program at once, silent
        dcBlockers_.reset(part);
        effectDcBlockers_.reset(part);
        finishProgramLoad(part, false);
        return;
    }
    const uint8_t flush[3] = {arp_message::Stop, static_cast<uint8_t>(part), 0};
    arpeggiators_[part].processMidi(0, flush);
    arpeggiators_[part].followMode();
    // The voices above those in use are free already. A load's own reset leaves the ones it
    // retired, and comes right after it retired all of the part's own: it has none to end.
    for (uint32_t i = 0, n = keepRetired_ ? 0 : dispatchVoices(); i < n; ++i) {
        if (voices_[i].part == part || voices_[i].part == (part | kRetiredPart)) voices_[i].active = 0;
    }
    partStates_[part].reset();
    stolenTail_[part][0] = stolenTail_[part][1] = 0.0f;
    // Within a chunk, the samples the part played before the reset have still to pass its
    // effects: they would otherwise enter the cleared lines and echo after the reset.
    if (rendering_ && blockDone_ > chunkStart_ && installedSlots == 0)
        resetsDue_ |= 1u << part;
    else
        finishReset(part, installedSlots);
}

void SynthEngine::finishReset(int part, uint32_t installedSlots) {
    dcBlockers_.reset(part);  // the voices are cut: so are the filters' tails
    effectDcBlockers_.reset(part);  // the effects start afresh
    bassBoostState_[part][0] = bassBoostState_[part][1] = 0.0f;
    for (auto& channel : eqBands_[part])
        for (CResonator& band : channel) band.reset();
    reattachEffects(part, installedSlots);
    // The chain holds nothing now, as one whose lines have emptied: it sleeps until something
    // feeds it (a program change between phrases then runs only the leaving chain).
    if (sleepAllowed_) quietSamples_[part] = sleepAfter_;
}

void SynthEngine::releasePart(int part) {
    for (uint32_t i = 0, n = std::min(256u, madeVoices()); i < n; ++i) {
        if (voices_[i].active != 0 && voices_[i].part == part) voices_[i].releaseAll(64);
    }
}

void SynthEngine::freeAllVoices() {
    for (uint32_t i = 0, n = std::min(256u, madeVoices()); i < n; ++i) voices_[i].active = 0;
}

void SynthEngine::refreshVoices() {
    while (voicesDirty_ != 0) {
        const int part = std::countr_zero(voicesDirty_);
        voicesDirty_ &= voicesDirty_ - 1;
        for (uint32_t i = 0, n = poolVoices(); i < n; ++i) {
            Voice& voice = voices_[i];
            if (voice.active != 0 && voice.values == partValues_[part]) voice.parametersChanged(partTerms(part));
        }
    }
}

const PartTerms& SynthEngine::partTerms(int part) {
    if (termsStale_[part]) {
        partTerms_[part]->compute(partBytes_[part], partValues_[part]);
        partTerms_[part]->generation = nextTermsGeneration();
        termsStale_[part] = false;
    }
    return *partTerms_[part];
}

// --- effect slots ----------------------------------------------------------------------

bool SynthEngine::isPreallocatedReverb(const cp1fx* object) const {
    for (const auto& part : reverbs_)
        for (const cp1fx* reverb : part)
            if (object == reverb) return true;
    return false;
}

int32_t SynthEngine::wantedKind(int part, int slot) const { return kindOf(partBytes_[part], slot); }

int32_t SynthEngine::kindOf(const uint8_t* bytes, int slot) {
    const int typeRow = kTypeRows[slot];
    if (bytes[typeRow - 1] == 0) return EffectKind::PassThrough;
    const int type = bytes[typeRow];
    if (type < EffectKind::Allocated) return type;
    return type == kEffectReverb ? EffectKind::Reverb : EffectKind::PassThrough;
}

// A load's take-over while the part sounds, its arrays retired and the new program staged: the
// part's chain as it is becomes the leaving one, every slot's object with it. The new program's
// slots take objects of their own; one that finds none at hand (the slot's one reverb, a kind
// without a spare) passes its sound through until the leaving chain gives its object back.
void SynthEngine::beginLeaving(int part) {
    LeavingChain& l = leaving_[part];
    const uint8_t* old = retiredBytes_[part];
    // The blocker goes with the old voices; the new ones start afresh, as after any load.
    for (int c = 2 * part; c < 2 * part + 2; ++c) {
        leavingBlockers_.lastIn[c] = dcBlockers_.lastIn[c];
        leavingBlockers_.lastOut[c] = dcBlockers_.lastOut[c];
    }
    dcBlockers_.reset(part);
    // So do the filters' memories of their sound; the new chain's start from silence.
    l.eqOn = old[PartRow::EqActive] != 0;
    for (int c = 0; c < 2; ++c) {
        if (l.eqOn) std::copy(std::begin(eqBands_[part][c]), std::end(eqBands_[part][c]), l.eq[c]);
        for (CResonator& band : eqBands_[part][c]) band.reset();
    }
    l.boostOn = old[PartRow::BassBoost] != 0;
    for (int c = 0; c < 2; ++c) {
        l.boost[c] = bassBoostState_[part][c];
        bassBoostState_[part][c] = 0.0f;
    }
    // The blocker of the effects' offset goes with them too.
    l.effected = false;
    for (int c = 0; c < 2; ++c) {
        l.effectIn[c] = effectDcBlockers_.lastIn[2 * part + c];
        l.effectOut[c] = effectDcBlockers_.lastOut[2 * part + c];
    }
    effectDcBlockers_.reset(part);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EffectSlot& s = slots_[part][slot];
        l.objects[slot] = nullptr;
        l.kinds[slot] = s.kind;
        if (s.kind == EffectKind::PassThrough) continue;
        l.effected = true;
        l.objects[slot] = s.current;
        s.current = &passThrough_[part][slot];
        s.kind = EffectKind::PassThrough;
    }
    l.length = l.remaining = std::clamp<int32_t>(fadeLength_, 1, kLeavingLimit);
    ++crossingParts_;
}

// The leaving chain's objects go where replaced objects go; voices still fading with it end
// (the chain's output has faded out by then).
void SynthEngine::endLeaving(int part) {
    LeavingChain& l = leaving_[part];
    if (l.remaining == 0) return;
    const auto retired = static_cast<uint8_t>(part | kRetiredPart);
    for (uint32_t i = 0, n = dispatchVoices(); i < n; ++i)
        if (voices_[i].part == retired) voices_[i].active = 0;
    --crossingParts_;
    l.remaining = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        cp1fx* object = l.objects[slot];
        const int32_t kind = l.kinds[slot];
        l.objects[slot] = nullptr;
        l.kinds[slot] = EffectKind::PassThrough;
        if (!object) continue;
        EffectSlot& s = slots_[part][slot];
        // A slot of the new program that wants this kind and found none at hand takes it now.
        const bool wanted = s.kind == EffectKind::PassThrough && wantedKind(part, slot) == kind;
        if (kind == EffectKind::Reverb) {
            reverbHolder_[part][slot].store(kReverbFree, std::memory_order_release);
            if (!wanted) continue;
            if (s.reverbFrom >= 0) {  // it waited for this reverb, not for its memory
                s.reverbFrom = -1;
                --reverbsLent_;
            }
        } else {
            retire(part, slot, object, kind);
        }
        if (wanted) installEffect(part, slot, kind);
    }
}

bool SynthEngine::switchEffect(int part, int index) {
    if (part < 0 || part >= kNumParts) return false;
    if (index == -1) {
        const bool second = switchSlot(part, 1, kAskOnly);
        const bool first = switchSlot(part, 0, kAskOnly);
        return first || second;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (index >= kTypeRows[slot] - 1 && index <= kSlotLastRow[slot]) return switchSlot(part, slot, index - kTypeRows[slot]);
    }
    return false;
}

// The object applies the change and answers whether it is still the right kind; the slot's
// Active and Type bytes say which kind is right, so an object of the right kind stays (an active
// slot of an unknown type keeps its pass-through: a new one would be the same).
bool SynthEngine::switchSlot(int part, int slot, int relativeIndex) {
    EffectSlot& s = slots_[part][slot];
    s.current->parameterChanged(relativeIndex);
    const int32_t kind = wantedKind(part, slot);
    if (kind == s.kind) return false;
    installEffect(part, slot, kind);
    return true;
}

void SynthEngine::setSlotValuesAt(int part, int slot, const float* values, uint32_t offset) {
    if (part < 0 || part >= kNumParts || slot < 0 || slot >= kSlotCount || !values) return;
    if (offset != 0) {  // each waits for its sample, in order, as one by one
        for (int k = 0; k < EffectValue::Count; ++k) setParameterAt(part, kTypeRows[slot] + k, values[k], offset);
        return;
    }
    setSlotValues(part, slot, values);
}

// The object a slot keeps or takes computes its settings from the final values: the same
// settings as after the values one by one, which only ever recompute them in full.
void SynthEngine::setSlotValues(int part, int slot, const float* values) {
    const int first = kTypeRows[slot];
    if (loadBegun(part)) {
        for (int k = 0; k < EffectValue::Count; ++k) storeWhileLoading(part, first + k, values[k]);
        return;
    }
    for (int k = 0; k < EffectValue::Count; ++k) {
        partValues_[part][first + k] = saneValue(values[k]);
        quantise(part, first + k);
    }
    // No voice reads a slot's values: the part's voices keep their terms (a refresh of every
    // sounding voice would cost the change's block about a microsecond).
    EffectSlot& s = slots_[part][slot];
    const int32_t kind = wantedKind(part, slot);
    if (kind != s.kind)
        installEffect(part, slot, kind);
    else
        s.current->parameterChanged(-1);
}

// An object installed starts from silence: a sleeping part sleeps on until something feeds it.
void SynthEngine::installEffect(int part, int slot, int32_t kind) {
    EffectSlot& s = slots_[part][slot];
    const uint8_t* bytes = &partBytes_[part][kTypeRows[slot]];
    const float* values = &partValues_[part][kTypeRows[slot]];
    cp1fx* next = nullptr;
    bool prepared = false;
    if (kind >= 0 && kind < EffectKind::Allocated) {
        if (offered_[slot].object && offered_[slot].kind == kind) {
            next = offered_[slot].object;
            offered_[slot] = PreparedEffect();
            prepared = true;
        } else if (s.spares[kind]) {
            next = s.spares[kind];
            prepared = !s.spareDirty[kind];
            s.spares[kind] = nullptr;
            takenSpares_[part][slot].store(next, std::memory_order_release);
            sparesTaken_ = true;
        } else {
            kind = EffectKind::PassThrough;  // nothing at hand: pass the audio through
        }
    }
    if (kind == EffectKind::PassThrough) {
        next = &passThrough_[part][slot];
        next->bindParameters(bytes, values);  // its work buffers never leave zero
    } else if (kind == EffectKind::Reverb && deferReverb(part, slot)) {
        kind = EffectKind::PassThrough;
        next = &passThrough_[part][slot];
        next->bindParameters(bytes, values);
    } else if (kind == EffectKind::Reverb) {
        next = reverbs_[part][slot];
        next->attachParameters(bytes, values);
    } else {
        next->setDspContext(&dsp_);
        if (prepared) {
            next->bindParameters(bytes, values);
            next->parameterChanged(-1);
        } else {
            next->attachParameters(bytes, values);
        }
    }
    if (kind != EffectKind::PassThrough)
        next->useSlotBuffers(slotBuffer(kFirstSlotLeft + 2 * slot), slotBuffer(kFirstSlotRight + 2 * slot), slotBuffer(kScratch));
    cp1fx* old = s.current;
    const int32_t oldKind = s.kind;
    s.current = next;
    s.kind = kind;
    s.untouched = true;
    if (oldKind == EffectKind::Reverb) reverbHolder_[part][slot].store(kReverbFree, std::memory_order_release);
    retire(part, slot, old, oldKind);
}

// A reverb whose lines have not been written yet would meet pages the system has still to bring
// in (tens of microseconds each) wherever they first run, dozens in its first blocks: it is lent
// to another thread that writes them through, and the slot passes its sound through meanwhile,
// for a fixed time counted in samples, so the sound never depends on how soon that thread is
// done. The reverb stays with that thread until then, whatever the slot chooses meanwhile.
bool SynthEngine::deferReverb(int part, int slot) {
    EffectSlot& s = slots_[part][slot];
    if (s.reverbFrom >= 0) return true;
    uint8_t free = kReverbFree;
    if (reverbHolder_[part][slot].compare_exchange_strong(free, kReverbInSlot, std::memory_order_acquire)) {
        if (!lendSignal_ || !reverbs_[part][slot]->awaitsMemory(dsp_.sampleRate)) return false;
        reverbHolder_[part][slot].store(kReverbLent, std::memory_order_relaxed);
        lentRate_[part][slot] = dsp_.sampleRate;
        lentReverbs_.fetch_or(1u << (part * kSlotCount + slot), std::memory_order_release);
        lendSignal_->post();
    }  // else another thread prepares it right now
    ++reverbsLent_;
    s.reverbFrom = renderedSamples_ + std::max<int64_t>(1, std::lround(double(dsp_.sampleRate) * kReverbLendSeconds));
    return true;
}

// Chunk start: the lent reverbs whose time has come return to their slots, and take them when
// chosen; answers how many samples may render before the next one returns.
uint32_t SynthEngine::startWaitingReverbs() {
    uint32_t until = UINT32_MAX;
    for (int part = 0; part < kNumParts && reverbsLent_ != 0; ++part) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            EffectSlot& s = slots_[part][slot];
            if (s.reverbFrom < 0) continue;
            if (s.reverbFrom > renderedSamples_) {
                until = static_cast<uint32_t>(std::min<int64_t>(until, s.reverbFrom - renderedSamples_));
                continue;
            }
            // A thread slower than the lend (a render faster than real time, a starved machine)
            // is waited for offline: it does the rest of the work the render would otherwise do
            // itself. In real time the slot passes its sound through until the reverb is back.
            if (reverbHolder_[part][slot].load(std::memory_order_acquire) == kReverbLent) {
                if (realtime_) continue;
                while (reverbHolder_[part][slot].load(std::memory_order_acquire) == kReverbLent) std::this_thread::yield();
            }
            s.reverbFrom = -1;
            --reverbsLent_;
            if (wantedKind(part, slot) == EffectKind::Reverb && s.kind != EffectKind::Reverb)
                installEffect(part, slot, EffectKind::Reverb);
        }
    }
    return until;
}

void SynthEngine::prepareLentReverbs() {
    const uint32_t lent = lentReverbs_.exchange(0, std::memory_order_acquire);
    for (int part = 0; part < kNumParts; ++part) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (!(lent & (1u << (part * kSlotCount + slot)))) continue;
            reverbs_[part][slot]->prepareMemory(lentRate_[part][slot]);
            reverbHolder_[part][slot].store(kReverbFree, std::memory_order_release);
        }
    }
}

void SynthEngine::prepareReverb(int part, int slot, float rate) {
    uint8_t free = kReverbFree;
    if (!reverbHolder_[part][slot].compare_exchange_strong(free, kReverbLent, std::memory_order_acquire)) return;
    reverbs_[part][slot]->prepareMemory(rate);
    reverbHolder_[part][slot].store(kReverbFree, std::memory_order_release);
}

void SynthEngine::reattachEffects(int part, uint32_t installedSlots) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (installedSlots & (1u << slot)) continue;
        EffectSlot& s = slots_[part][slot];
        const uint8_t* bytes = &partBytes_[part][kTypeRows[slot]];
        const float* values = &partValues_[part][kTypeRows[slot]];
        if (s.kind == EffectKind::PassThrough) {
            s.current->bindParameters(bytes, values);
        } else if (s.untouched) {
            s.current->bindParameters(bytes, values);
            s.current->parameterChanged(-1);
        } else {
            s.current->attachParameters(bytes, values);
            s.untouched = true;
        }
    }
}
