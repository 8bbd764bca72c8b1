// What a listener hears from the whole engine: the pitch of notes, parts on their own outputs,
// notes starting on their sample, the same sound whatever the block size, chords, sustain,
// pitch bend, mono legato, glide, unison, the arpeggiator's timing, and quiet, finite tails.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <map>

#include "EngineRig.h"
#include "tools/analyze/AudioAnalysis.h"

namespace {

using namespace PartRow;

// A minute; the sanitizer builds (unoptimised, and slower by two orders) listen for 15 s.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSilentSeconds = 15;
#else
constexpr int kSilentSeconds = 60;
#endif

// A song for the engine, rendered in host blocks of any size: timed MIDI, and the changes the
// plug-in makes on the audio thread at an event's sample (parameters a controller drives,
// program loads).
struct Song {
    using Action = std::function<void(EngineRig&, uint32_t offset)>;
    std::multimap<uint64_t, Action> events;  // absolute sample -> what happens there
    void at(uint64_t sample, uint8_t status, uint8_t data1, uint8_t data2) {
        events.insert({sample, [=](EngineRig& rig, uint32_t offset) {
                           rig.midi(static_cast<int32_t>(offset), status, data1, data2);
                       }});
    }
    void change(uint64_t sample, Action action) { events.insert({sample, std::move(action)}); }
};

// Renders count samples of the song in blocks of `block`; the left and right output of a part.
std::array<std::vector<float>, SynthEngine::kOutputCount> play(EngineRig& rig, const Song& song, uint64_t count,
                                                               uint32_t block) {
    std::array<std::vector<float>, SynthEngine::kOutputCount> all;
    for (uint64_t start = 0; start < count; start += block) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(block, count - start));
        for (auto it = song.events.lower_bound(start); it != song.events.end() && it->first < start + n; ++it)
            it->second(rig, static_cast<uint32_t>(it->first - start));
        rig.render(n);
        for (int c = 0; c < SynthEngine::kOutputCount; ++c) all[c].insert(all[c].end(), rig.out[c].begin(), rig.out[c].end());
    }
    return all;
}

using Outputs = std::array<std::vector<float>, SynthEngine::kOutputCount>;

// Every output rendered at each block size agrees with the reference to 90 dB below its peak.
void expectSameAtEveryBlockSize(const std::function<Outputs(uint32_t block)>& render, uint32_t referenceBlock,
                                std::initializer_list<uint32_t> blocks) {
    const Outputs reference = render(referenceBlock);
    double loudest = 0.0;
    for (const auto& output : reference)
        for (float v : output) loudest = std::max(loudest, double(std::fabs(v)));
    ASSERT_GT(loudest, 0.01);
    for (uint32_t block : blocks) {
        const Outputs other = render(block);
        for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
            double worst = 0.0;
            std::size_t where = 0;
            for (std::size_t i = 0; i < reference[c].size(); ++i) {
                const double d = std::fabs(reference[c][i] - other[c][i]);
                if (d > worst) {
                    worst = d;
                    where = i;
                }
            }
            EXPECT_LT(worst, loudest * 3.16e-5)
                << "block " << block << ", output " << c + 1 << " at sample " << where << ": 90 dB below the peak";
        }
    }
}

double frequencyOf(const std::vector<float>& x, double rate, double from, double seconds, double guess) {
    const auto start = static_cast<std::size_t>(from * rate);
    return analysis::partialFrequency(x.data() + start, static_cast<std::size_t>(seconds * rate), rate, guess);
}

double levelOf(const std::vector<float>& x, double rate, double from, double seconds) {
    return analysis::rms(x.data() + static_cast<std::size_t>(from * rate), static_cast<std::size_t>(seconds * rate));
}

double keyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

struct PitchCase {
    int key;
    float rate;
};

class EnginePitch : public ::testing::TestWithParam<PitchCase> {};

// The default part plays its saw at the key's equal-tempered pitch (A4 = 440 Hz).
TEST_P(EnginePitch, NotesSoundAtTheirKeysPitch) {
    const PitchCase c = GetParam();
    EngineRig rig(c.rate);
    rig.activate(0);
    Song song;
    song.at(0, 0x90, static_cast<uint8_t>(c.key), 100);
    const auto out = play(rig, song, static_cast<uint64_t>(c.rate * 1.2), 512);
    const double f = frequencyOf(out[0], c.rate, 0.2, 1.0, keyFrequency(c.key));
    EXPECT_NEAR(analysis::cents(f, keyFrequency(c.key)), 0.0, 0.1) << "key " << c.key << " at " << c.rate << " Hz: " << f;
}

INSTANTIATE_TEST_SUITE_P(KeysAndRates, EnginePitch,
                         ::testing::Values(PitchCase{69, 48000.0f}, PitchCase{69, 44100.0f}, PitchCase{69, 96000.0f},
                                           PitchCase{69, 22050.0f}, PitchCase{45, 48000.0f}, PitchCase{33, 44100.0f},
                                           PitchCase{60, 48000.0f}, PitchCase{81, 96000.0f}, PitchCase{93, 48000.0f}),
                         [](const auto& info) {
                             return "Key" + std::to_string(info.param.key) + "At" +
                                    std::to_string(static_cast<int>(info.param.rate));
                         });

TEST(EngineSound, PartsAnswerTheirChannelsOnTheirOwnOutputs) {
    for (int part = 0; part < 4; ++part) {
        EngineRig rig(48000.0f);
        for (int p = 0; p < 4; ++p) rig.activate(p);
        Song song;
        song.at(0, static_cast<uint8_t>(0x90 | part), 69, 100);
        const auto out = play(rig, song, 24000, 256);
        for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
            const double level = levelOf(out[c], 48000.0, 0.1, 0.3);
            if (c / 2 == part)
                EXPECT_GT(level, 0.01) << "part " << part + 1 << " on output " << c + 1;
            else
                EXPECT_LT(level, 1e-9) << "part " << part + 1 << " leaks to output " << c + 1;
        }
    }
}

TEST(EngineSound, NotesStartOnTheirSample) {
    for (uint32_t offset : {0u, 1u, 15u, 16u, 100u, 511u}) {
        EngineRig rig(48000.0f);
        rig.activate(0);
        rig.set(0, 244, 0);  // "AE Attack" 0: full level from the first sample
        rig.render(64);
        rig.noteOn(0, 69, 127, static_cast<int32_t>(offset));
        rig.render(512);
        std::size_t first = 512;
        for (std::size_t i = 0; i < 512; ++i)
            if (std::fabs(rig.out[0][i]) > 1e-6f) {
                first = i;
                break;
            }
        EXPECT_EQ(first, offset);
    }
}

// A free-running oscillator starts a note where its voice's last note stopped, and a voice stops
// at the end of one of its 16-sample blocks: a shorter time at a higher rate. The next note on the
// voice starts on the phase it starts on at 44.1 kHz, or the onsets of repeated notes (an
// arpeggio) differ from rate to rate, and with them the low bands they fill. (A high pulse drifts
// by up to 0.025 cycles over a note anyway: its periods are whole 1/256 samples, a little longer
// in time at 44.1 kHz.)
TEST(EngineSound, AVoicesNextNoteStartsOnThePhaseItHasAt44kHz) {
    constexpr int kAmp = EnvelopeStride;  // the amplifier envelope's rows
    constexpr double kFirst = 0.05, kOff = 0.25, kNext = 0.5, kWindow = 0.02;
    // The phase of the second note's fundamental over its first 20 ms, in cycles.
    const auto nextNotePhase = [&](float rate, int shape, int key, int release) {
        EngineRig rig(rate);
        rig.activate(0);
        rig.set(0, Osc1Shape, shape);
        rig.set(0, FeAttack + kAmp, 0);
        rig.set(0, FeSustain + kAmp, 127);
        rig.set(0, FeRelease + kAmp, release);
        Song song;
        const auto at = [&](double seconds) { return static_cast<uint64_t>(std::llround(seconds * rate)); };
        song.at(at(kFirst), 0x90, static_cast<uint8_t>(key), 100);
        song.at(at(kOff), 0x80, static_cast<uint8_t>(key), 64);
        song.change(at(kNext) - 256, [&](EngineRig& r, uint32_t) {
            EXPECT_EQ(r.activeVoices(), 0) << "the first note has ended; the second takes its voice";
        });
        song.at(at(kNext), 0x90, static_cast<uint8_t>(key), 100);
        const auto out = play(rig, song, at(kNext + kWindow) + 1, 256);
        const double f = keyFrequency(key);
        double re = 0.0, im = 0.0;
        for (uint64_t i = at(kNext); i < at(kNext + kWindow); ++i) {
            const double t = double(i) / rate - kNext;
            re += out[0][i] * std::cos(2.0 * M_PI * f * t);
            im -= out[0][i] * std::sin(2.0 * M_PI * f * t);
        }
        return std::atan2(im, re) / (2.0 * M_PI);
    };
    for (const int shape : {0, 3}) {  // pulse, sine
        for (const int key : {60, 72, 84}) {
            for (const int release : {20, 30, 40}) {
                const double reference = nextNotePhase(44100.0f, shape, key, release);
                for (const float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
                    double difference = nextNotePhase(rate, shape, key, release) - reference;
                    difference -= std::round(difference);
                    EXPECT_LT(std::fabs(difference), 0.05) << (shape == 0 ? "pulse" : "sine") << ", key " << key << ", release "
                                                           << release << " at " << rate << " Hz: " << difference << " cycles";
                }
            }
        }
    }
}

// A narrow pulse through the overdrive at full drive: the clipped lopsided wave comes out with an
// offset, which the part loses after its effects as its voices lose theirs before them.
TEST(EngineSound, AClippingEffectLeavesNoOffset) {
    EngineRig rig(48000.0f);
    rig.activate(0);
    rig.set(0, Osc1Wave, 24);  // a pulse of about 2 %
    rig.set(0, FX1Active, 1);
    rig.set(0, FX1Type, kEffectOverdrive);
    rig.set(0, FX1Mix, 127);
    rig.set(0, FX1Mix + 1, 127);  // drive
    rig.set(0, FX1Mix + 5, 127);  // cutoff open
    rig.render(0);
    rig.noteOn(0, 45, 127);
    rig.render(96000);
    for (int c = 0; c < 2; ++c) {
        double sum = 0.0, power = 0.0;
        for (std::size_t i = 48000; i < 96000; ++i) {
            sum += rig.out[c][i];
            power += double(rig.out[c][i]) * rig.out[c][i];
        }
        EXPECT_GT(std::sqrt(power / 48000.0), 0.01) << "output " << c + 1;
        EXPECT_LT(std::fabs(sum / 48000.0), 3.2e-4) << "output " << c + 1;  // -70 dBFS
    }
}

TEST(EngineSound, TheBlockSizeChangesNothing) {
    Song song;
    for (int i = 0; i < 12; ++i) {
        song.at(1000 + 3001 * i, static_cast<uint8_t>(0x90 | (i % 4)), static_cast<uint8_t>(48 + 5 * i), 100);
        song.at(9000 + 3001 * i, static_cast<uint8_t>(0x80 | (i % 4)), static_cast<uint8_t>(48 + 5 * i), 0);
    }
    song.at(20000, 0xE0, 0, 100);
    song.at(23000, 0xB1, 1, 90);
    const auto render = [&](uint32_t block) {
        EngineRig rig(48000.0f);
        for (int p = 0; p < 4; ++p) rig.activate(p);
        rig.set(1, FX1Active, 1);
        rig.set(1, FX1Type, kEffectChorus);
        rig.set(2, FX1Active, 1);
        rig.set(2, FX1Type, kEffectDelay);
        rig.set(3, FX2Active, 1);
        rig.set(3, FX2Type, kEffectReverb);
        rig.set(0, EqActive, 1);
        rig.render(0);  // the settings first
        return play(rig, song, 48000, block);
    };
    const auto reference = render(1024);
    for (uint32_t block : {1u, 17u, 256u, 4096u, 20000u}) {
        const auto other = render(block);
        for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
            float worst = 0.0f;
            for (std::size_t i = 0; i < reference[c].size(); ++i)
                worst = std::max(worst, std::fabs(reference[c][i] - other[c][i]));
            EXPECT_LT(worst, 1e-6f) << "block " << block << ", output " << c + 1;
        }
    }
}

// With the transport playing at 44.1 kHz a clock tick lasts 918.75 samples: the arpeggiators'
// ticks, tempo-synced LFOs and delays must land on the same samples whatever the host's blocks,
// and voices that play noise or random LFOs side by side must draw the same values.
TEST(EngineSound, TheBlockSizeChangesNothingWhileTheTransportPlays) {
    constexpr uint64_t kLength = 3 * 44100;
    Song song;
    for (int key : {57, 60, 64}) song.at(700, 0x90, static_cast<uint8_t>(key), 100);  // the arpeggio
    for (int i = 0; i < 10; ++i) {  // fifths, so noise and random LFOs run in two voices at once
        const auto channel = static_cast<uint8_t>(1 + i % 3);
        for (int key : {50 + 3 * i, 57 + 3 * i}) {
            song.at(1500 + 11025 * i, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 100);
            song.at(9000 + 11025 * i, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0);
        }
    }
    for (int key : {57, 60, 64}) song.at(100000, 0x80, static_cast<uint8_t>(key), 0);
    const auto render = [&](uint32_t block) {
        EngineRig rig(44100.0f);
        for (int p = 0; p < 4; ++p) rig.activate(p);
        rig.set(0, ArpActive, 1);
        rig.set(0, ArpClock, 3);
        rig.set(0, 244, 0);   // "AE Attack"
        rig.set(0, 247, 40);  // "AE Decay"
        rig.set(0, 248, 30);  // "AE Sustain"
        for (int p = 1; p < 3; ++p) {  // noise, and a tempo-synced LFO on the cutoff
            rig.set(p, NoiseLevel, 80);
            rig.set(p, F1Active, 1);
            rig.set(p, F1Cutoff, 60);
            rig.set(p, Lfo1Shape, p == 1 ? 1 : 5);
            rig.set(p, 179, 1);  // "LFO1 Sync"
            rig.set(p, 180, 20 + 10 * p);  // "LFO1 Clock"
            rig.set(p, Modulation1Source, 1);
            rig.set(p, Modulation1Source + 1, 20);  // "F1 Cutoff"
            rig.set(p, Modulation1Source + 2, 110);
        }
        rig.set(2, FX1Active, 1);
        rig.set(2, FX1Type, kEffectDelay);
        rig.set(2, FX1Type + 9, 1);  // the delay follows the clock
        rig.set(3, FX1Active, 1);
        rig.set(3, FX1Type, kEffectFlanger);
        rig.set(3, FX2Active, 1);
        rig.set(3, FX2Type, kEffectReverb);
        rig.time = {120.0, 0.0, 0.0, true};
        rig.render(0);  // the settings first
        return play(rig, song, kLength, block);
    };
    expectSameAtEveryBlockSize(render, 64, {1u, 7u, 256u, 4096u, 8192u});
}

// The plug-in hands the engine what a MIDI event changes at the event's own sample: controllers
// that drive modulation sources, parameters that controllers drive, "All Parts", and program
// loads, all in the middle of host blocks. None of it may move with the blocks.
TEST(EngineSound, TheBlockSizeChangesNothingForControllersParametersAndProgramChanges) {
    constexpr uint64_t kLength = 3 * 44100;
    Song song;
    const auto setAt = [&](uint64_t sample, int part, int row, int byteValue) {
        song.change(sample, [=](EngineRig& rig, uint32_t offset) {
            rig.control->setParameterNow(part, row, byteValue / 128.0f, offset);
        });
    };
    for (int key : {57, 60, 64}) song.at(300, 0x90, static_cast<uint8_t>(key), 100);
    for (int part = 1; part < 4; ++part) {
        for (int i = 0; i < 6; ++i) {
            const auto key = static_cast<uint8_t>(45 + 7 * part + 2 * i);
            song.at(700 + 19997 * i + 101 * part, static_cast<uint8_t>(0x90 | part), key, 90);
            song.at(700 + 19997 * i + 101 * part + 15000, static_cast<uint8_t>(0x80 | part), key, 0);
        }
    }
    for (int i = 0; i < 200; ++i) {  // the wheel, pressure and the bend move all along
        const uint64_t at = 1000 + 577 * static_cast<uint64_t>(i);
        const auto value = static_cast<uint8_t>((i * 13) % 128);
        song.at(at, 0xB0, 1, value);
        song.at(at + 131, 0xD1, value, 0);
        song.at(at + 262, 0xA3, static_cast<uint8_t>(45 + 7 * 3), value);
        song.at(at + 393, 0xE2, value, value);
    }
    for (int i = 0; i < 40; ++i) {  // parameters of the voices, the effects and the equaliser
        const uint64_t at = 1500 + 2903 * static_cast<uint64_t>(i);
        setAt(at, 3, F1Cutoff, 30 + (i * 37) % 90);
        setAt(at + 7, 3, FX1Mix, (i * 29) % 128);
        setAt(at + 11, 2, PartVolume, 60 + (i * 17) % 60);
        setAt(at + 13, 1, EqActive, i % 2);
    }
    song.change(60013, [](EngineRig& rig, uint32_t offset) {  // "All Parts" on, then off
        rig.control->setParameterNow(SynthEngine::kPartLevelPart, PartLevelRow::AllParts, 1.0f, offset);
    });
    song.at(60500, 0x90, 72, 100);
    song.at(70000, 0x80, 72, 0);
    song.change(80021, [](EngineRig& rig, uint32_t offset) {
        rig.control->setParameterNow(SynthEngine::kPartLevelPart, PartLevelRow::AllParts, 0.0f, offset);
    });
    const auto loadAt = [&](uint64_t sample, int part, int shape, int effect) {
        song.change(sample, [=](EngineRig& rig, uint32_t offset) {
            float values[kPartParameterCount];
            for (int i = 0; i < kPartParameterCount; ++i) values[i] = PartParameterTable[i].defaultValue / 128.0f;
            values[PartActive] = 1 / 128.0f;
            values[Osc1Shape] = shape / 128.0f;
            values[FX1Active] = 1 / 128.0f;
            values[FX1Type] = effect / 128.0f;
            rig.control->setPartProgramNow(part, values, offset);
        });
    };
    loadAt(40009, 1, 2, kEffectReverb);  // while notes sound: a fade from its sample
    loadAt(40009 + 5, 2, 3, kEffectChorus);
    loadAt(100003, 3, 1, kEffectDelay);
    song.at(100003 + 77, 0x93, 64, 100);  // waits for the load's fade
    song.at(125000, 0x93, 64, 0);
    const auto render = [&](uint32_t block) {
        EngineRig rig(44100.0f);
        for (int p = 0; p < 4; ++p) rig.activate(p);
        rig.set(0, ArpActive, 1);
        rig.set(0, ArpClock, 3);
        // The wheel, channel pressure, the bend and key pressure move each part's cutoff.
        constexpr int kSources[4] = {16, 13, 15, 14};
        for (int p = 0; p < 4; ++p) {
            rig.set(p, F1Active, 1);
            rig.set(p, F1Cutoff, 70);
            rig.set(p, Modulation1Source, kSources[p]);
            rig.set(p, Modulation1Source + 1, 20);  // "F1 Cutoff"
            rig.set(p, Modulation1Source + 2, 100);
        }
        rig.set(3, FX1Active, 1);
        rig.set(3, FX1Type, kEffectChorus);
        rig.set(1, EqActive, 1);
        rig.time = {120.0, 0.0, 0.0, true};
        rig.render(0);  // the settings first
        return play(rig, song, kLength, block);
    };
    expectSameAtEveryBlockSize(render, 64, {1u, 7u, 256u, 4096u, 8192u});
}

TEST(EngineSound, ChordsSoundEveryNote) {
    EngineRig rig(48000.0f);
    rig.activate(0);
    Song song;
    for (int key : {60, 64, 67}) song.at(0, 0x90, static_cast<uint8_t>(key), 100);
    const auto out = play(rig, song, 48000, 256);
    for (int key : {60, 64, 67}) {
        const double f = frequencyOf(out[0], 48000.0, 0.3, 0.6, keyFrequency(key));
        EXPECT_NEAR(analysis::cents(f, keyFrequency(key)), 0.0, 0.5) << key;
    }
}

TEST(EngineSound, SustainKeepsNotesUntilThePedalIsLifted) {
    EngineRig rig(48000.0f);
    rig.activate(0);
    Song song;
    song.at(0, 0xB0, 64, 127);
    song.at(0, 0x90, 69, 100);
    song.at(4800, 0x80, 69, 0);
    song.at(48000, 0xB0, 64, 0);
    const auto out = play(rig, song, 72000, 512);
    const double held = levelOf(out[0], 48000.0, 0.5, 0.4);
    EXPECT_GT(held, 0.5 * levelOf(out[0], 48000.0, 0.05, 0.04)) << "still sounding after the note-off";
    EXPECT_LT(levelOf(out[0], 48000.0, 1.4, 0.1), 0.01 * held) << "released once the pedal is up";
}

TEST(EngineSound, PitchBendMovesByTheBendRange) {
    EngineRig rig(48000.0f);
    rig.activate(0);
    Song song;
    song.at(0, 0x90, 69, 100);
    song.at(24000, 0xE0, 127, 127);  // full up
    song.at(72000, 0xE0, 0, 0);      // full down
    const auto out = play(rig, song, 120000, 256);
    const double bend = 16383.0 / 8192.0 - 1.0;  // +0.99988
    const double up = 440.0 * std::pow(2.0, 2.0 * bend / 12.0);
    const double down = 440.0 * std::pow(2.0, -2.0 / 12.0);
    // The bend glides in through the destination smoothing: measured once it has settled.
    EXPECT_NEAR(analysis::cents(frequencyOf(out[0], 48000.0, 1.0, 0.4, up), up), 0.0, 1.0);
    EXPECT_NEAR(analysis::cents(frequencyOf(out[0], 48000.0, 2.0, 0.4, down), down), 0.0, 1.0);
}

TEST(EngineSound, MonoLegatoMovesThePitchWithoutANewAttack) {
    EngineRig rig(48000.0f);
    rig.activate(0);
    rig.set(0, Allocation, 1);
    Song song;
    song.at(0, 0x90, 69, 100);
    song.at(24000, 0x90, 76, 100);
    song.at(48000, 0x80, 76, 0);
    const auto out = play(rig, song, 72000, 256);
    EXPECT_NEAR(analysis::cents(frequencyOf(out[0], 48000.0, 0.2, 0.25, 440.0), 440.0), 0.0, 0.5);
    EXPECT_NEAR(analysis::cents(frequencyOf(out[0], 48000.0, 0.7, 0.25, keyFrequency(76)), keyFrequency(76)), 0.0, 0.5);
    EXPECT_NEAR(analysis::cents(frequencyOf(out[0], 48000.0, 1.2, 0.25, 440.0), 440.0), 0.0, 0.5) << "back to the held key";
    EXPECT_EQ(analysis::countOnsets(out[0].data(), out[0].size(), 48000.0), 1) << "one attack";
}

TEST(EngineSound, GlideSlidesBetweenNotes) {
    EngineRig rig(48000.0f);
    rig.activate(0);
    rig.set(0, 57, 1);   // "Glide Active"
    rig.set(0, 61, 120);  // "Glide Time": about a third of a second
    Song song;
    song.at(0, 0x90, 57, 100);
    song.at(4800, 0x80, 57, 0);
    song.at(4800, 0x90, 69, 100);
    const auto out = play(rig, song, 144000, 256);
    std::vector<double> pitches;
    for (double t = 0.12; t < 2.9; t += 0.1) {
        const double f = analysis::fundamentalFrequency(out[0].data() + std::size_t(t * 48000), 4800, 48000.0);
        if (f > 0.0) pitches.push_back(f);
    }
    ASSERT_GT(pitches.size(), 10u);
    EXPECT_LT(pitches.front(), 400.0) << "starts from the previous note";
    EXPECT_NEAR(analysis::cents(pitches.back(), 440.0), 0.0, 10.0) << "arrives";
    for (std::size_t i = 1; i < pitches.size(); ++i) EXPECT_GE(pitches[i], pitches[i - 1] - 2.0) << "rises steadily";
}

TEST(EngineSound, UnisonStacksDetunedVoices) {
    EngineRig rig(48000.0f);
    rig.activate(0);
    Song song;
    song.at(0, 0x90, 69, 100);
    const double single = levelOf(play(rig, song, 48000, 256)[0], 48000.0, 0.3, 0.5);
    EngineRig stacked(48000.0f);
    stacked.activate(0);
    stacked.set(0, UnisonoVoices, 3);
    const auto out = play(stacked, song, 48000, 256);
    EXPECT_EQ(stacked.activeVoices(0), 4);
    EXPECT_GT(levelOf(out[0], 48000.0, 0.3, 0.5), 1.3 * single) << "four voices are louder than one";
    // Detuned around the key: the strongest partial stays near 440 Hz.
    EXPECT_NEAR(analysis::cents(analysis::dominantFrequency(out[0].data() + 14400, 24000, 48000.0), 440.0), 0.0, 30.0);
}

// A saw through a resonant comb is all spikes on one side; the saturating low pass after it
// turns that into an offset (22 dB below the note here), which must not reach the part's output.
TEST(EngineSound, ACombIntoALowPassLeavesNoOffset) {
    for (float rate : {44100.0f, 96000.0f}) {
        EngineRig rig(rate);
        rig.activate(0);
        rig.set(0, F1Type, 8);  // "Comb+"
        rig.set(0, F1Cutoff, 59);
        rig.set(0, F1Resonance, 60);
        rig.set(0, F1Active + FilterStride, 1);
        rig.set(0, F1Cutoff + FilterStride, 64);
        rig.set(0, FilterRouting, 1);  // serial
        Song song;
        song.at(0, 0x90, 52, 100);
        const auto out = play(rig, song, static_cast<uint64_t>(1.5 * rate), 256);
        const auto from = static_cast<std::size_t>(0.5 * rate), to = out[0].size();
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i) sum += out[0][i];
        const double offset = std::fabs(sum / double(to - from)), level = levelOf(out[0], rate, 0.5, 1.0);
        ASSERT_GT(level, 0.01) << rate;
        EXPECT_LT(offset, 1e-3 * level) << rate << " Hz: the offset is " << 20.0 * std::log10(offset / level)
                                        << " dB against the note";
    }
}

// A 1/16 arpeggio at 120 beats per minute and 48 kHz steps every 6000 samples, each on one of
// the host's clock ticks (every 1000 samples); the first step sounds with the key.
TEST(EngineSound, ArpeggioStepsEverySixteenthOnTheHostsTicks) {
    for (uint64_t keyAt : {1000u, 6000u, 8500u}) {
        EngineRig rig(48000.0f);
        rig.activate(0);
        rig.set(0, ArpActive, 1);
        rig.set(0, 244, 0);   // "AE Attack"
        rig.set(0, 247, 20);  // "AE Decay": a pluck
        rig.set(0, 248, 0);   // "AE Sustain"
        rig.time = {120.0, 0.0, 0.0, true};
        Song song;
        song.at(keyAt, 0x90, 69, 100);
        const auto out = play(rig, song, 70000, 500);
        // A step starts where the output moves after a still stretch (a pluck's end leaves a
        // slowly settling offset behind, never a step).
        std::vector<std::size_t> starts;
        std::size_t still = 1000;
        for (std::size_t i = 1; i < out[0].size(); ++i) {
            const bool moves = std::fabs(out[0][i] - out[0][i - 1]) > 1e-4f;
            if (moves && still >= 1000) starts.push_back(i);
            still = moves ? 0 : still + 1;
        }
        ASSERT_GE(starts.size(), 6u) << keyAt;
        EXPECT_EQ(starts[0], keyAt) << "the first step sounds with the key";
        EXPECT_EQ(starts[1] % 1000, 0u) << "on a tick";
        EXPECT_LE(starts[1] - starts[0], 7000u);
        for (std::size_t k = 2; k < starts.size(); ++k) EXPECT_EQ(starts[k] - starts[k - 1], 6000u) << "step " << k;
    }
}

// Noise, random arpeggio steps and the arpeggiator's glide flags belong to each engine: one
// instance plays the same whether or not another plays beside it.
TEST(EngineSound, InstancesDoNotDisturbEachOther) {
    const auto setUp = [](EngineRig& rig) {
        rig.activate(0);
        rig.set(0, NoiseLevel, 100);
        rig.set(0, ArpActive, 1);
        for (int step = 0; step < 16; ++step) {
            rig.set(0, ArpStep1 + step, 7);           // random steps
            rig.set(0, ArpStep1 + 16 + step, step % 2);  // glide on every other step
        }
        rig.time = {120.0, 0.0, 0.0, true};
    };
    Song song;
    for (int key : {57, 60, 64}) song.at(100, 0x90, static_cast<uint8_t>(key), 100);
    EngineRig alone(48000.0f);
    setUp(alone);
    const auto reference = play(alone, song, 48000, 480);

    EngineRig first(48000.0f), second(48000.0f);
    setUp(first);
    setUp(second);
    std::array<std::vector<float>, SynthEngine::kOutputCount> together;
    for (uint64_t start = 0; start < 48000; start += 480) {
        for (EngineRig* rig : {&first, &second}) {
            if (start == 0)
                for (int key : {57, 60, 64}) rig->noteOn(0, key, 100, 100);
            rig->render(480);
        }
        together[0].insert(together[0].end(), second.out[0].begin(), second.out[0].end());
    }
    EXPECT_EQ(together[0], reference[0]);
}

// Dense playing with every effect on, then a minute of silence: every sample is finite and
// none is denormal.
TEST(EngineSound, AMinuteOfSilenceAfterDensePlayingStaysClean) {
    EngineRig rig(48000.0f);
    for (int p = 0; p < 4; ++p) {
        rig.activate(p);
        rig.set(p, FX1Active, 1);
        rig.set(p, FX1Type, p + 1);
        rig.set(p, FX2Active, 1);
        rig.set(p, FX2Type, p == 0 ? kEffectChorus : kEffectReverb);
        rig.set(p, EqActive, 1);
        rig.set(p, 130, 1);
        rig.set(p, 88, 120);  // "F1 Resonance"
    }
    Song song;
    for (int i = 0; i < 400; ++i) {
        song.at(100 * i, static_cast<uint8_t>(0x90 | (i % 4)), static_cast<uint8_t>(24 + (i * 7) % 96), 127);
        song.at(100 * i + 2000, static_cast<uint8_t>(0x80 | (i % 4)), static_cast<uint8_t>(24 + (i * 7) % 96), 0);
    }
    const auto dense = play(rig, song, 48000, 480);
    EXPECT_GT(analysis::peak(dense[0].data(), dense[0].size()), 0.01f);
    long bad = 0;
    for (int second = 0; second < kSilentSeconds; ++second) {
        for (int b = 0; b < 100; ++b) {
            rig.render(480);
            for (const auto& channel : rig.out)
                for (float v : channel)
                    if (!std::isfinite(v) || (v != 0.0f && std::fabs(v) < FLT_MIN)) ++bad;
        }
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace
