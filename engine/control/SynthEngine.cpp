#include "engine/control/SynthEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ZARVO_HAS_MXCSR 1
#endif

#include "engine/effects/EffectSupply.h"
#include "engine/effects/EqualiserCurve.h"
#include "engine/oscillators/Wavetables.h"
#include "engine/support/PeakOf.h"
#include "engine/voice/VoiceFilter.h"
#include "parameters/ParameterTables.h"

namespace {

constexpr float kGuardNoise = 1e-12f;
constexpr uint32_t kGuardBits = std::bit_cast<uint32_t>(kGuardNoise);
constexpr uint32_t kGuardStretch = 256;
constexpr double kBassBoostCoefficient = 0.029687500000000002;
constexpr float kBassBoostGain = 2.078125f;
constexpr int32_t kInputHistory = 32;
// The time constant of the fall of a stolen voice's last sample to zero.
constexpr double kStolenTailSeconds = 0.002;
constexpr int32_t kClockGap = 32;        // a tick this close to the last one sends nothing
constexpr int64_t kLongestTick = 1 << 30;
// Sample positions a host may send and the block counters still add to without overflow
// (2^62 samples: millions of years at any rate); farther ones are held at this bound.
constexpr double kFarthestPosition = 4.611686018427387904e18;
constexpr double kProgramFadeSeconds = 0.004;  // the fade of the voices a program load retires
// A part sleeps after this long below the floor: longer than the delay's line (2.97 s) and every
// other effect's, so that its lines hold nothing written before the quiet began.
constexpr double kSleepAfterSeconds = 4.0;
constexpr float kNoiseFloor = 1e-8f;  // -160 dBFS: what a tail below it leaves after a wake stays far below -120

// Part parameters the render reads.
constexpr int kInputGainRow = 5;
constexpr int kInputMixRow = 139;

// The first whole sample at or after an exact position; a position a rounding error past a
// whole sample counts as on it.
int64_t firstSampleAt(double position) { return static_cast<int64_t>(std::ceil(position - 1e-6)); }

// The bass boost of one channel: a low pass of the signal added back, with its state.
void boostBass(float* samples, uint32_t n, float& state, double coefficient) {
    float s = state;
    for (uint32_t i = 0; i < n; ++i) {
        const float x = samples[i];
        s = static_cast<float>(double(s) + (double(x) - double(s)) * coefficient);
        samples[i] = x + s * kBassBoostGain;
    }
    state = s;
}

// A silent input for blocks without one; pieces never exceed the effect block.
const float* silentInput() {
    static const float zeros[kEffectBlockLimit] = {};
    return zeros;
}

}  // namespace

SynthEngine::SynthEngine() : SynthEngine(VoicesOnDemand{}) { makeVoices(kVoiceCount); }

SynthEngine::SynthEngine(VoicesOnDemand) {
    std::fill_n(events_.data(), kFirstPageEvents, QueuedEvent{});
    for (auto& part : reverbs_)
        for (auto*& reverb : part) reverb = makeSlotReverb();
    setSampleRate(44100.0f);
    for (auto& part : eqApplied_) std::fill(std::begin(part), std::end(part), 0xFFFFFFFFu);
    voiceCount_ = 256;
    wantedVoices_.store(voiceCount_, std::memory_order_release);
    for (int part = 0; part < kNumParts; ++part) {
        partStates_[part] = PartState();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            EffectSlot& s = slots_[part][slot];
            s.current = &passThrough_[part][slot];
            s.kind = EffectKind::PassThrough;
            passThrough_[part][slot].setDspContext(&dsp_);
            passThrough_[part][slot].useSlotBuffers(slotBuffer(kSilence), slotBuffer(kSilence), nullptr);
            reverbs_[part][slot]->setDspContext(&dsp_);
        }
        float defaults[kPartParameterCount];
        for (int i = 0; i < kPartParameterCount; ++i) defaults[i] = PartParameterTable[i].defaultValue / 128.0f;
        bindArpeggiator(part);
        setPartProgram(part, defaults);
        const uint8_t reset[3] = {arp_message::Reset, 0, 0};
        arpeggiators_[part].processMidi(0, reset);
        arpeggiators_[part].followMode();
    }
    std::memset(bassBoostState_, 0, sizeof bassBoostState_);
}

int SynthEngine::soundingVoices() const {
    int sounding = 0;
    for (uint32_t i = 0, n = madeVoices(); i < n; ++i) sounding += voices_[i].active != 0 ? 1 : 0;
    return sounding;
}

void SynthEngine::makeVoices(uint32_t count) {
    voicePool_.make(count, [this](Voice& voice, uint32_t i) {
        voice.setDspContext(&dsp_, &shared_, combLines_.data() + std::size_t(i) * Voice::kCombLineFloats);
    });
}

uint32_t SynthEngine::poolFor(float value) {
    const int64_t voices = std::clamp<int64_t>(static_cast<int64_t>(saneValue(value) * 256.0f) + 1, 1, 256);
    return static_cast<uint32_t>(voices + kFadeVoices);
}

SynthEngine::~SynthEngine() {
    EngineCommand command;
    while (commands_->pop(command)) {
        for (const PreparedEffect& effect : command.effects) delete effect.object;
    }
    while (cp1fx* object = takeHeldObject()) delete object;
    for (const LeavingChain& l : leaving_)
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (l.kinds[slot] >= 0 && l.kinds[slot] < EffectKind::Allocated) delete l.objects[slot];
    cp1fx* returned = nullptr;
    while (returns_.pop(returned)) delete returned;
    for (int part = 0; part < kNumParts; ++part) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            EffectSlot& s = slots_[part][slot];
            if (s.kind >= 0 && s.kind < EffectKind::Allocated) delete s.current;
            for (cp1fx* spare : s.spares) delete spare;
            delete reverbs_[part][slot];
        }
    }
}

// --- MIDI in ---------------------------------------------------------------------------

// The engine keeps the message as sent: whether all parts hear it is decided at its own sample,
// since a program change earlier in the block may turn "All Parts" on or off.
void SynthEngine::queueMidiEvent(int32_t offset, uint8_t* message) {
    uint8_t sent[4];
    std::memcpy(sent, message, 4);
    if (allPartsMidi_.load(std::memory_order_relaxed)) message[0] = static_cast<uint8_t>((message[0] & 0xF0) | 4);
    if (rendering_) {
        if (pendingCount_ < kPendingSize) std::memcpy(pending_[pendingCount_++], sent, 4);
        return;
    }
    if (eventWrite_ == kEventQueueSize) return;
    QueuedEvent& event = events_.data()[eventWrite_++];
    event.offset = static_cast<uint32_t>(offset);
    std::memcpy(event.message, sent, 4);
}

void SynthEngine::setParameterAt(int part, int index, float value, uint32_t offset) {
    if (offset == 0) {
        setParameter(part, index, value);
        return;
    }
    if (timedCount_ == kTimedParameterSize) {  // a flood: what waits applies now, in order
        applyTimedParameters(UINT32_MAX);
        setParameter(part, index, value);
        return;
    }
    int32_t at = timedCount_++;
    for (; at > timedNext_ && timedParameters_[at - 1].offset > offset; --at) timedParameters_[at] = timedParameters_[at - 1];
    timedParameters_[at] = {offset, static_cast<int16_t>(part), static_cast<int16_t>(index), value, false};
}

// Applies the waiting changes meant for samples up to `until` and answers how many samples
// from blockDone_ may render before the next one.
uint32_t SynthEngine::applyTimedParameters(uint32_t until) {
    for (; timedNext_ < timedCount_ && timedParameters_[timedNext_].offset <= until; ++timedNext_) {
        const TimedParameter& change = timedParameters_[timedNext_];
        beforeLoad_ = change.beforeLoad;
        setParameter(change.part, change.index, change.value);
        beforeLoad_ = false;
    }
    if (timedNext_ < timedCount_) return timedParameters_[timedNext_].offset - blockDone_;
    timedCount_ = timedNext_ = 0;
    return UINT32_MAX;
}

// --- the render ------------------------------------------------------------------------

void SynthEngine::render(float* const* outputs, const float* const* inputs, uint32_t count, const EngineTime& time) {
    beginBlock(inputs, count, time);
    renderPiece(outputs, count);
    endBlock();
}

void SynthEngine::beginBlock(const float* const* inputs, uint32_t count, const EngineTime& time) {
    blockCount_ = count;
    blockDone_ = 0;
    chunkStart_ = 0;
    blockRefused_ = !tryAcquire();
    if (blockRefused_) return;  // another thread is applying changes: this block stays silent
#ifdef ZARVO_HAS_MXCSR
    savedCsr_ = _mm_getcsr();
    _mm_setcsr(savedCsr_ | 0x8040);  // flush denormals to zero, treat denormal inputs as zero
#endif
    applyCommands();
    applyDeferred();
    askForVoices();
    drainArpeggiators();
    refreshVoices();
    rendering_ = true;

    const bool withInputs = inputs && inputs[0] && inputs[1];
    blockInputs_[0] = withInputs ? inputs[0] : nullptr;
    blockInputs_[1] = withInputs ? inputs[1] : nullptr;

    // The clock: a tick every ceil(rate x 60 / (tempo x 24)) samples; while the transport
    // plays it re-aligns to the host's quarter-note position.
    // Tempos beyond these bounds come only from a host's garbage; within them every clock and
    // synced time stays a finite float.
    const double tempo = std::isfinite(time.tempo) && time.tempo > 0.0 ? std::clamp(time.tempo, 1e-9, 1e12) : 120.0;
    dsp_.tempo = static_cast<float>(tempo);
    const double perClock = double(dsp_.sampleRate) * 60.0 / (double(dsp_.tempo) * 24.0);
    dsp_.samplesPerClock = static_cast<float>(perClock);
    tickLength_ = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(double(dsp_.samplesPerClock))), 1, kLongestTick);
    if (time.playing && std::isfinite(time.ppqPosition) && std::isfinite(time.samplePosition)) {
        // A tick on the first sample at or after each 24th of a quarter note, computed from the
        // position in double precision so a block boundary never moves it.
        dsp_.samplePosition = time.samplePosition;
        // A position past double's useful range is a whole number of clocks: no fraction, no NaN.
        const double q = time.ppqPosition * 24.0;
        const double fraction = std::isfinite(std::ceil(q) - q) ? std::ceil(q) - q : 0.0;
        tickStep_ = std::clamp(perClock, 1.0, double(kLongestTick));
        tickDistance_ = std::clamp(fraction * tickStep_, 0.0, tickStep_);
        songClockKnown_ = std::fabs(q) < 1e15;
        songClock_ = songClockKnown_ ? static_cast<int64_t>(std::ceil(q)) : 0;
    } else {
        songClockKnown_ = false;
        tickStep_ = double(tickLength_);
        tickDistance_ = double(std::max<int64_t>(samplesToNextClock_, 0));
    }
    nextTick_ = firstSampleAt(tickDistance_);
    if (!std::isfinite(dsp_.samplePosition)) dsp_.samplePosition = 0.0;
    dsp_.samplePosition = std::clamp(dsp_.samplePosition, -kFarthestPosition, kFarthestPosition);
    basePosition_ = static_cast<int64_t>(dsp_.samplePosition);
}

// An effect takes at most kEffectBlockLimit samples a call: longer pieces go in stretches of
// that length, each treated like a block of its own for the input, which gives the same output.
void SynthEngine::renderPiece(float* const* outputs, uint32_t count) {
    float* stretch[kOutputCount];
    for (uint32_t done = 0; done < count;) {
        uint32_t n = std::min<uint32_t>(count - done, kEffectBlockLimit);
        if (!blockRefused_) {
            n = std::min(n, applyTimedParameters(blockDone_));
            n = std::min(n, advanceProgramLoads());
            n = std::min(n, startWaitingReverbs());
            refreshVoices();  // the changes reach sounding voices at their sample, not at the block's start
        }
        for (int c = 0; c < kOutputCount; ++c) stretch[c] = outputs[c] + done;
        n = renderChunk(stretch, n);
        renderedSamples_ += n;
        done += n;
    }
}

uint32_t SynthEngine::renderChunk(float* const* outputs, uint32_t count) {
    if (blockRefused_) {
        for (int c = 0; c < kOutputCount; ++c) std::fill_n(outputs[c], count, 0.0f);
        blockDone_ += count;
        return count;
    }
    for (int c = 0; c < kOutputCount; ++c) std::fill_n(outputs[c], count, 0.0f);
    // The voices' outputs: the parts', then the leaving buses of the voices that loads retired.
    float* voiceOutputs[2 * kOutputCount];
    std::copy_n(outputs, kOutputCount, voiceOutputs);
    for (int part = 0; part < kNumParts; ++part) {
        for (int c = 0; c < 2; ++c) {
            voiceOutputs[kOutputCount + 2 * part + c] = leavingBus(part, c);
            if (leaving_[part].remaining > 0) std::fill_n(leavingBus(part, c), count, 0.0f);
        }
    }

    // The host's input for this piece; the voices read 32 samples behind, the first from the
    // history of the previous piece.
    const uint32_t pieceStart = blockDone_;
    chunkStart_ = pieceStart;
    const bool withInputs = blockInputs_[0] != nullptr;
    dsp_.inputLeft = withInputs ? blockInputs_[0] + pieceStart : silentInput();
    dsp_.inputRight = withInputs ? blockInputs_[1] + pieceStart : silentInput();
    dsp_.inputReadPosition = -kInputHistory;
    // Split at ticks and events so each lands on its own sample.
    const uint32_t pieceEnd = pieceStart + count;
    while (blockDone_ < pieceEnd) {
        const uint32_t u = blockDone_;
        uint64_t stretch = static_cast<uint64_t>(nextTick_ - u);
        if (eventRead_ != eventWrite_) stretch = std::min<uint64_t>(stretch, uint32_t(events_.data()[eventRead_].offset - u));
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(pieceEnd - u, stretch));
        if (n > 0) {
            renderStretch(voiceOutputs, pieceStart, n);
            blockDone_ += n;
        }
        if (int64_t(blockDone_) == nextTick_) clockTick();
        deliverEvents();
        // A part reset here ends the chunk: what the part played before it goes through its
        // effects first, and only then are they cleared.
        if (resetsDue_ != 0) break;
    }
    count = blockDone_ - pieceStart;
    chunkStart_ = blockDone_;  // from here on a reset has no samples of the part still to finish

    // The active parts' voices lose their direct current (an inactive part's blocker starts afresh
    // when the part comes back). Then every output gets +-1e-12, so no effect decays into
    // denormal numbers: the noise made once a stretch, added by the blockers' pass.
    bool blocks[kNumParts];
    for (int part = 0; part < kNumParts; ++part) blocks[part] = byte(part, PartRow::PartActive) != 0;
    uint32_t state = static_cast<uint32_t>(guardNoiseState_);
    for (uint32_t from = 0; from < count; from += kGuardStretch) {
        float guard[kGuardStretch];
        const uint32_t m = std::min(count - from, kGuardStretch);
        // Without a branch: the signs are pseudo-random, so a branch would miss half the time.
        for (uint32_t i = 0; i < m; ++i) {
            const uint32_t notPositive = 0u - static_cast<uint32_t>(static_cast<int32_t>(state) <= 0);
            guard[i] = std::bit_cast<float>(kGuardBits | (notPositive & 0x80000000u));
            state = (state << 1) ^ (notPositive & 175u);
        }
        static_assert(kOutputCount == DcBlockers::kChannels);
        float* channels[kOutputCount];
        for (int c = 0; c < kOutputCount; ++c) channels[c] = outputs[c] + from;
        dcBlockers_.process(channels, m, dcRetention_, guard, blocks);
    }
    guardNoiseState_ = static_cast<int32_t>(state);
    if (crossingParts_ > 0) {
        bool crossing[kNumParts];
        for (int part = 0; part < kNumParts; ++part) crossing[part] = leaving_[part].remaining > 0;
        leavingBlockers_.process(voiceOutputs + kOutputCount, count, dcRetention_, silentInput(), crossing);
    }
    // The host's input, past the blocker.
    if (withInputs) {
        for (int part = 0; part < kNumParts; ++part) {
            if (byte(part, kInputMixRow) == 0 || byte(part, kInputGainRow) == 0) continue;
            const float gain = byte(part, kInputGainRow) * 0.1f;
            float* left = outputs[2 * part];
            float* right = outputs[2 * part + 1];
            for (uint32_t i = 0; i < count; ++i) {
                left[i] += dsp_.inputLeft[i] * gain;
                right[i] += dsp_.inputRight[i] * gain;
            }
        }
    }

    if (withInputs) {
        const auto keep = [&](float* history, const float* input) {
            if (count >= uint32_t(kInputHistory)) {
                std::memcpy(history, input + count - kInputHistory, sizeof(float) * kInputHistory);
            } else {
                std::memmove(history, history + count, sizeof(float) * (kInputHistory - count));
                std::memcpy(history + kInputHistory - count, input, sizeof(float) * count);
            }
        };
        keep(dsp_.inputHistoryLeft, dsp_.inputLeft);
        keep(dsp_.inputHistoryRight, dsp_.inputRight);
        historySilent_ = false;
    } else if (!historySilent_) {
        std::memset(dsp_.inputHistoryLeft, 0, sizeof dsp_.inputHistoryLeft);
        std::memset(dsp_.inputHistoryRight, 0, sizeof dsp_.inputHistoryRight);
        historySilent_ = true;
    }
    finishPiece(outputs, count, piecesSounded_);
    piecesSounded_ = 0;
    for (; resetsDue_ != 0; resetsDue_ &= resetsDue_ - 1) finishReset(std::countr_zero(resetsDue_), 0);
    return count;
}

void SynthEngine::renderStretch(float* const* outputs, uint32_t pieceStart, uint32_t n) {
    const uint32_t at = blockDone_ - pieceStart;
    dsp_.samplePosition = double(basePosition_ + blockDone_);
    voiceBatch_.render(voices_, poolVoices(), shared_.voiceSeeds, outputs, at, n);
    // The parts whose own voices sounded, and the first stretch of the piece each sounded in (the
    // retired voices' bits are their leaving buses').
    const uint32_t sounded = voiceBatch_.takeSoundedParts() & ((1u << kNumParts) - 1);
    for (uint32_t first = sounded & ~piecesSounded_; first != 0; first &= first - 1)
        firstSounded_[std::countr_zero(first)] = at;
    piecesSounded_ |= sounded;
    if (stolenTails_ != 0) addStolenTails(outputs, at, n);
    dsp_.sampleCounter = static_cast<int32_t>(static_cast<uint32_t>(dsp_.sampleCounter) + n);
    dsp_.inputReadPosition += static_cast<int32_t>(n);
    dsp_.samplePosition += n;
}

// A voice taken from a sounding note stops where its sound stood: that last sample falls to
// zero in the part's output over a few milliseconds instead of at once, however many voices are
// taken at one sample.
void SynthEngine::addStolenTails(float* const* outputs, uint32_t at, uint32_t n) {
    const float retention = tailRetention_;
    for (uint32_t parts = stolenTails_; parts != 0; parts &= parts - 1) {
        const int part = std::countr_zero(parts);
        bool left = false;
        for (int channel = 0; channel < 2; ++channel) {
            float tail = stolenTail_[part][channel];
            float* out = outputs[2 * part + channel] + at;
            for (uint32_t i = 0; i < n; ++i) {
                out[i] += tail;
                tail *= retention;
            }
            stolenTail_[part][channel] = std::fabs(tail) >= 1e-7f ? tail : 0.0f;
            left |= stolenTail_[part][channel] != 0.0f;
        }
        if (!left) stolenTails_ &= ~(1u << part);
    }
}

void SynthEngine::clockTick() {
    const auto position = static_cast<int64_t>(dsp_.samplePosition);
    if (!clockSent_ || static_cast<uint32_t>(position - lastClockPosition_) > uint32_t(kClockGap)) {
        clockSent_ = true;
        // A tick other than the one after the last (the host jumped: a loop, a locate): the
        // arpeggios keep their steps where they fall in the song, as the synced LFOs do.
        if (songClockKnown_ && lastSongClockKnown_ && songClock_ != lastSongClock_ + 1)
            for (Arpeggiator& arp : arpeggiators_) arp.relock(2 * (songClock_ - lastSongClock_ - 1));
        lastSongClockKnown_ = songClockKnown_;
        lastSongClock_ = songClock_;
        const uint8_t tick[3] = {arp_message::Clock, 0, 0};
        const auto offset = static_cast<uint16_t>(blockDone_);
        for (int round = 0; round < 2; ++round) {
            for (Arpeggiator& arp : arpeggiators_) {
                arp.processMidi(offset, tick);
                drainArpeggiators();
            }
        }
    }
    lastClockPosition_ = static_cast<int32_t>(static_cast<uint32_t>(position));
    ++songClock_;
    tickDistance_ += tickStep_;
    nextTick_ = firstSampleAt(tickDistance_);
}

void SynthEngine::deliverEvents() {
    while (eventRead_ != eventWrite_ && events_.data()[eventRead_].offset <= blockDone_) {
        QueuedEvent& event = events_.data()[eventRead_++];
        const int channel = allPartsMidi_.load(std::memory_order_relaxed) ? kNumParts : event.message[0] & 15;
        if (channel < kNumParts) {
            if (holdsEvent(channel, event.offset, event.message, false)) continue;
            arpeggiators_[channel].processMidi(static_cast<uint16_t>(event.offset), event.message);
            drainArpeggiators();
        } else if (channel == kNumParts) {
            for (int part = 0; part < kNumParts; ++part) deliverToPart(part, event.offset, event.message);
        }
    }
}

void SynthEngine::deliverToPart(int part, uint32_t offset, uint8_t* message) {
    uint8_t copy[4] = {static_cast<uint8_t>((message[0] & 0xF0) | part), message[1], message[2], message[3]};
    if (holdsEvent(part, offset, copy, true)) return;
    if ((copy[0] & 0xF0) == 0x90 && byte(part, PartRow::PartActive) == 0) return;
    arpeggiators_[part].processMidi(0, copy);
    drainArpeggiators();
}

void SynthEngine::bindArpeggiator(int part) {
    arpeggiators_[part].bind(part, &partBytes_[part][PartRow::ArpActive], &partBytes_[part][PartRow::ArpStep1],
                             shared_.arpGlide);
}

// The arpeggiators' output into note dispatch, part 0 first after every event.
void SynthEngine::drainArpeggiators() {
    for (;;) {
        const uint8_t* next = nullptr;
        for (Arpeggiator& arp : arpeggiators_) {
            if ((next = arp.nextOutputEvent())) break;
        }
        if (!next) return;
        uint8_t message[4] = {next[0], next[1], next[2], next[3]};
        dispatchMidiEvent(message);
    }
}

void SynthEngine::finishPiece(float* const* outputs, uint32_t n, uint32_t sounded) {
    const bool withInputs = blockInputs_[0] != nullptr;
    for (int part = 0; part < kNumParts; ++part) {
        float* left = outputs[2 * part];
        float* right = outputs[2 * part + 1];
        if (byte(part, PartRow::PartActive) == 0) continue;
        // What may sound in this piece through the part's chain, beside the effects' tails: the
        // voices, a load still waiting, the host's input. The old program's voices leaving sound
        // through the leaving chain instead.
        const bool voices = (sounded >> part & 1) != 0;
        const bool fedThroughout = switches_[part].pending ||
                                   (withInputs && byte(part, kInputMixRow) != 0 && byte(part, kInputGainRow) != 0);
        const bool fed = voices || fedThroughout;
        // A sleeping part wakes at the sample its first voice starts, as though the piece ended
        // there, so that where the host's blocks end changes nothing.
        const uint32_t from = partAsleep(part) && voices && !fedThroughout ? std::min(firstSounded_[part], n) : 0;
        if (fed || !sleepAllowed_) wake(part);
        const uint32_t skipped = partAsleep(part) ? n : from;
        if (skipped > 0) {
            for (EffectSlot& slot : slots_[part])
                if (slot.kind != EffectKind::PassThrough) slot.current->skip(static_cast<int32_t>(skipped));
        }
        if (skipped == n) continue;
        left += from;
        right += from;
        const uint32_t m = n - from;
        if (byte(part, PartRow::EqActive) != 0) {
            settleEqualiser(part);
            for (int band = 0; band < kBandCount; ++band) {
                eqBands_[part][0][band].process(left, left, static_cast<int32_t>(m));
                eqBands_[part][1][band].process(right, right, static_cast<int32_t>(m));
            }
        }
        for (EffectSlot& slot : slots_[part]) {
            // A slot passing its sound through has nothing to process, but its mix still applies.
            if (slot.kind != EffectKind::PassThrough) slot.current->process(left, right, static_cast<int32_t>(m));
            slot.current->mixWet(left, right, static_cast<int32_t>(m));
            slot.untouched = false;
        }
        if (byte(part, PartRow::BassBoost) != 0) {
            boostBass(left, m, bassBoostState_[part][0], bassBoostCoefficient_);
            boostBass(right, m, bassBoostState_[part][1], bassBoostCoefficient_);
        }
        if (fed || !sleepAllowed_) continue;
        float peak = peakOf(left, right, m, 0.0f);
        for (const EffectSlot& slot : slots_[part])
            if (slot.kind != EffectKind::PassThrough) peak = std::max(peak, slot.current->wetPeak(static_cast<int32_t>(m)));
        quietSamples_[part] = peak < kNoiseFloor ? std::min(quietSamples_[part] + n, sleepAfter_) : 0;
    }
    // A clipping effect turns a lopsided wave into an offset: the parts whose effects play lose it
    // as their voices lost theirs.
    bool effected[kNumParts];
    bool anyEffected = false;
    for (int part = 0; part < kNumParts; ++part) {
        effected[part] = false;
        if (byte(part, PartRow::PartActive) == 0) continue;
        for (const EffectSlot& slot : slots_[part]) effected[part] = effected[part] || slot.kind != EffectKind::PassThrough;
        anyEffected = anyEffected || effected[part];
    }
    static constexpr float kNoOffset[64] = {};
    if (!anyEffected) effectDcBlockers_ = DcBlockers{};  // nothing to block: every part starts afresh
    for (uint32_t from = 0; anyEffected && from < n; from += 64) {
        float* channels[kOutputCount];
        for (int c = 0; c < kOutputCount; ++c) channels[c] = outputs[c] + from;
        effectDcBlockers_.process(channels, std::min<uint32_t>(n - from, 64), dcRetention_, kNoOffset, effected);
    }
    // The old programs' sound, past their own chains and blockers, fades out over the new.
    for (int part = 0; crossingParts_ > 0 && part < kNumParts; ++part)
        if (leaving_[part].remaining > 0) processLeaving(part, outputs[2 * part], outputs[2 * part + 1], n);
    if (stereoOnly_) {
        for (int part = 1; part < kNumParts; ++part) {
            for (int channel = 0; channel < 2; ++channel) {
                float* sum = outputs[channel];
                float* from = outputs[2 * part + channel];
                for (uint32_t i = 0; i < n; ++i) sum[i] += from[i];
                std::fill_n(from, n, 0.0f);
            }
        }
    }
}

// The retired voices' sound of the chunk (in the part's leaving bus, past its blocker) through
// the chain of the program before the load, added to the part's output as it fades out.
void SynthEngine::processLeaving(int part, float* left, float* right, uint32_t n) {
    LeavingChain& l = leaving_[part];
    float* oldLeft = leavingBus(part, 0);
    float* oldRight = leavingBus(part, 1);
    const auto count = static_cast<int32_t>(n);
    if (l.eqOn) {
        for (int band = 0; band < kBandCount; ++band) {
            l.eq[0][band].process(oldLeft, oldLeft, count);
            l.eq[1][band].process(oldRight, oldRight, count);
        }
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (cp1fx* object = l.objects[slot]) {
            object->process(oldLeft, oldRight, count);
            object->mixWet(oldLeft, oldRight, count);
        }
    }
    if (l.boostOn) {
        boostBass(oldLeft, n, l.boost[0], bassBoostCoefficient_);
        boostBass(oldRight, n, l.boost[1], bassBoostCoefficient_);
    }
    if (l.effected) {  // as the part's blocker after its effects would have
        float* const bus[2] = {oldLeft, oldRight};
        for (int c = 0; c < 2; ++c) {
            float x = l.effectIn[c], y = l.effectOut[c];
            for (uint32_t i = 0; i < n; ++i) bus[c][i] = DcBlockers::step(bus[c][i], x, y, dcRetention_);
            l.effectIn[c] = x;
            l.effectOut[c] = y;
        }
    }
    const float step = 1.0f / static_cast<float>(l.length);
    for (uint32_t i = 0; i < n; ++i) {
        const float gain = static_cast<float>(l.remaining - static_cast<int32_t>(i)) * step;
        left[i] += oldLeft[i] * gain;
        right[i] += oldRight[i] * gain;
    }
    if (l.remaining > count)
        l.remaining -= count;
    else
        endLeaving(part);
}

void SynthEngine::endBlock() {
    if (blockRefused_) {
        blockRefused_ = false;
        return;  // the events wait for the next block
    }
    applyTimedParameters(UINT32_MAX);  // changes meant for a sample beyond the block apply at its end
    eventRead_ = eventWrite_ = 0;  // events beyond the block are dropped
    for (ProgramSwitch& s : switches_) s.start = 0;  // a load still waiting goes on from the next block's start
    samplesToNextClock_ = static_cast<int32_t>(std::min<int64_t>(nextTick_ - int64_t(blockDone_), INT32_MAX));
    for (int32_t i = 0; i < pendingCount_; ++i) {
        QueuedEvent& event = events_.data()[eventWrite_++];
        event.offset = 0;
        std::memcpy(event.message, pending_[i], 4);
    }
    pendingCount_ = 0;
    rendering_ = false;
    // One wake for every spare taken since the last block's end (a switch takes one per slot).
    if (sparesTaken_ && lendSignal_) lendSignal_->post();
    sparesTaken_ = false;
    // Only the thread holding the engine counts: a plain store, no locked add.
    renderedBlocks_.store(renderedBlocks_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
#ifdef ZARVO_HAS_MXCSR
    _mm_setcsr(savedCsr_);
#endif
    release();
}

// --- sample rate and queries -------------------------------------------------------------

void SynthEngine::setSampleRate(float rate) {
    if (!(rate >= 1.0f) || !std::isfinite(rate)) return;
    dsp_.setSampleRate(rate);
    fadeLength_ = std::max<int32_t>(1, static_cast<int32_t>(std::lround(double(rate) * kProgramFadeSeconds)));
    dcRetention_ = DcBlockers::retentionAt(rate);
    tailRetention_ = static_cast<float>(std::exp(-1.0 / (double(rate) * kStolenTailSeconds)));
    // The boost's low pass takes the same share per second as at 44.1 kHz, so its corner stays put.
    bassBoostCoefficient_ = rate == 44100.0f ? kBassBoostCoefficient
                                             : 1.0 - std::pow(1.0 - kBassBoostCoefficient, 44100.0 / double(rate));
    sleepAfter_ = static_cast<uint32_t>(std::lround(double(rate) * kSleepAfterSeconds));
    for (int part = 0; part < kNumParts; ++part) wake(part);
    for (auto& part : eqBands_)
        for (auto& channel : part)
            for (CResonator& band : channel) band.setSampleRate(rate);
}

void SynthEngine::prepareEffectRates() {
    // Every slot's reverb too (once a lent one is back): one that has not run yet keeps its pages
    // untouched, and none clears megabytes in the block that chooses it.
    for (int part = 0; part < kNumParts; ++part) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            while (reverbHolder_[part][slot].load(std::memory_order_acquire) == kReverbLent) std::this_thread::yield();
            reverbs_[part][slot]->followSampleRate();
        }
    }
    for (auto& part : slots_) {
        for (EffectSlot& slot : part) {
            slot.current->followSampleRate();
            if (slot.kind != EffectKind::PassThrough) slot.current->populate(dsp_.sampleRate);
            for (cp1fx* spare : slot.spares)
                if (spare) spare->followSampleRate();
        }
    }
}

void SynthEngine::prepareFirstBlocks(uint32_t frames) {
    const std::size_t floats = std::min<std::size_t>(frames, kEffectBlockLimit);
    for (int which = 0; which < kSlotBuffers; ++which) std::memset(slotBuffer(which), 0, sizeof(float) * floats);
    for (int part = 0; part < kNumParts; ++part)
        for (int channel = 0; channel < 2; ++channel)
            populatePages(leavingBus(part, channel), sizeof(float) * std::min<std::size_t>(floats, kLeavingLimit));
    for (auto& part : slots_)
        for (EffectSlot& slot : part)
            for (const cp1fx* spare : slot.spares)
                if (spare) spare->prepareFirstBlocks(dsp_.sampleRate, static_cast<int32_t>(floats));
    // Every lane set the voices made may claim: a change to a program whose parts' filters are of
    // other kinds claims sets of its own beside those of the fading voices.
    voiceBatch_.prepare(frames, madeVoices());
    // Every object a slot lets go of passes through this ring; its pages would otherwise come in
    // one by one on the audio thread, a page every 512 objects.
    populatePages(&returns_, sizeof(returns_));
}

int SynthEngine::populateTakenSpares(float rate) {
    int populated = 0;
    for (auto& part : takenSpares_) {
        for (std::atomic<cp1fx*>& taken : part) {
            if (const cp1fx* object = taken.exchange(nullptr, std::memory_order_acq_rel)) {
                object->populate(rate);
                ++populated;
            }
        }
    }
    return populated;
}

float SynthEngine::getEqResponse(int part, float frequency) {
    if (part < 0 || part >= kNumParts || byte(part, PartRow::EqActive) == 0) return 1.0f;
    settleEqualiser(part);
    ComplexPair product(1.0, 0.0);
    for (const CResonator& band : eqBands_[part][0]) product *= band.getResponse(frequency);
    return static_cast<float>(std::abs(product));
}

void SynthEngine::getEqParameterText(int part, int index, float value, char* text, std::size_t size) {
    if (part < 0 || part >= kNumParts) return;
    equaliser::parameterText(index, value, text, size);
}

const float* SynthEngine::getWaveSamples(int table, int wave) { return waveSamples(table, wave); }

const char* SynthEngine::getWavetableName(int table) { return wavetableName(table); }

int SynthEngine::importLegacyUserData(int, const uint8_t*) { return 0; }

void SynthEngine::getFilterResponse(int32_t type, float cutoffValue, float resonance, float* output, int32_t count) {
    VoiceFilter::getFilterResponse(type, cutoffValue, resonance, output, count);
}

int SynthEngine::patternValue(int part, int index) const {
    if (part < 0 || part >= kNumParts || index < PartRow::ArpStep1 || index >= PartRow::ArpStep1 + ArpUserPattern::Count)
        return 0;
    return arpeggiators_[part].patternValue(index - PartRow::ArpStep1);
}
