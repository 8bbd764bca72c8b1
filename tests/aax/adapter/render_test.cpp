/*
 * Checks what the adapter's render call hands to a VST 2 plug-in: time information, MIDI events
 * and block lengths. The first tests call the timing functions directly; the others render through
 * a fake host and read the blocks and events the test plug-in logged. Blocks are split at 1024
 * samples, and earlier where one event list would overflow, so many checks add a sub-block's start
 * to an event's offset. The last tests render a phrase through the adapter and through a plain VST
 * 2 host and demand identical samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AdapterFixture.h"
#include "aax/AaxTimeInfo.h"
#include "aax/Vst2Host.h"

using namespace fakeaax;

namespace {

// Gives a position in samples, a sample rate, a tempo in quarter notes per minute and the expected
// quarter note inside the group of four.
struct PpqCase {
    double position;
    float rate;
    double tempo;
    double ppq;
};

class AaxQuarterNotes : public testing::TestWithParam<PpqCase> {};

TEST_P(AaxQuarterNotes, CountInsideTheCurrentGroupOfFour) {
    const PpqCase& c = GetParam();
    EXPECT_NEAR(quarterNotesInBar(c.position, c.rate, c.tempo), c.ppq, 1e-9) << c.position << " " << c.tempo;
}

// At 48000 and tempo 120 a quarter note lasts 24000 samples. Position 120000 is thus quarter 5,
// which is 1 inside its group, and 336000 is quarter 14, which is 2. Negative positions keep their
// sign, so -24000 gives -1. A tempo that is zero, negative or not finite gives 0, as does a NaN
// position.
INSTANTIATE_TEST_SUITE_P(
    Positions, AaxQuarterNotes,
    testing::Values(PpqCase{120000, 48000, 120, 1.0}, PpqCase{96000 * 3 + 48000, 48000, 120, 2.0}, PpqCase{0, 48000, 120, 0.0},
                    PpqCase{120000, 48000, 0, 0.0}, PpqCase{120000, 48000, -120, 0.0}, PpqCase{120000, 48000, NAN, 0.0},
                    PpqCase{120000, 48000, INFINITY, 0.0}, PpqCase{-24000, 48000, 120, -1.0},
                    PpqCase{-96000, 48000, 120, 0.0}, PpqCase{44100, 44100, 60, 1.0}, PpqCase{NAN, 48000, 120, 0.0}));

TEST(AaxQuarterNotes, HugePositionsStayFiniteAndInRange) {
    for (double position : {9.2e18, -9.2e18, 1e300}) {
        // Only the range is checked. Near 9.2e18 neighbouring doubles lie 1024 samples apart, so
        // the exact phase carries no meaning there.
        const double ppq = quarterNotesInBar(position, 48000.0f, 133.0);
        EXPECT_TRUE(std::isfinite(ppq)) << position;
        EXPECT_LT(std::fabs(ppq), 4.0) << position;
    }
}

TEST(AaxTimeInfo, TheRenderRewritesOnlyTransportFields) {
    CVst2Host host;  // the defaults a plug-in sees
    // Works on a copy of the host's defaults, so that the fields the update leaves alone can be
    // recognised afterwards.
    VstTimeInfo info = host.getTimeInfo();
    updateTimeInfo(info, 120000.0, 120.0, false, 48000.0f);
    EXPECT_EQ(info.flags, 0);  // the default playing and tempo-valid flags are gone
    EXPECT_EQ(info.samplePos, 120000.0);
    EXPECT_EQ(info.sampleRate, 48000.0);
    EXPECT_EQ(info.ppqPos, 1.0);
    // The time signature and the frame rate still have their defaults, since the update does not
    // touch them.
    EXPECT_EQ(info.timeSigNumerator, 4);
    EXPECT_EQ(info.smpteFrameRate, 25);
    updateTimeInfo(info, 0.0, 133.33333333333, true, 48000.0f);
    EXPECT_EQ(info.flags, kVstTransportPlaying);
    // The tempo passes through a float, which removes the digits beyond float precision; the
    // expected value is rounded in the same way.
    EXPECT_EQ(info.tempo, double(float(133.33333333333)));
    for (double tempo : {-1.0, double(NAN), double(INFINITY)}) {
        updateTimeInfo(info, 0.0, tempo, true, 48000.0f);
        EXPECT_EQ(info.tempo, 0.0) << tempo;
    }
    updateTimeInfo(info, 0.0, 1e9, true, 48000.0f);
    EXPECT_EQ(info.tempo, kMaxTempo);
}

// Creates the instance first and configures the synth again afterwards, so that block and event
// indices in the tests start at 0. The default argument lets gtest construct the fixture without
// parameters.
struct RenderFixture : testing::Test {
    explicit RenderFixture(TestPluginConfig config = synthConfig(8, 4)) : synth(config), instance(synth.bundle.effect()) {
        synth.synth.configure(config);  // the log of this instance only
    }
    const TestPluginBlock& block(int i) { return synth.log().blocks[i]; }
    TestSynthBundle synth;
    AaxInstance instance;
};

TEST_F(RenderFixture, TransportBecomesTheTimeInformationOfTheBlock) {
    instance.transport.position = 120000;
    instance.transport.tempo = 120.0;
    instance.transport.playing = true;
    instance.render(256);
    instance.transport.playing = false;
    instance.transport.position = -24000;
    instance.render(256);
    ASSERT_EQ(synth.log().blockCount, 2);
    EXPECT_EQ(block(0).samplePos, 120000.0);
    EXPECT_EQ(block(0).ppqPos, 1.0);
    EXPECT_EQ(block(0).tempo, 120.0);
    EXPECT_EQ(block(0).timeFlags, kVstTransportPlaying);
    EXPECT_EQ(block(1).samplePos, -24000.0);
    EXPECT_EQ(block(1).ppqPos, -1.0);
    EXPECT_EQ(block(1).timeFlags, 0);
    // 2000 frames are split into 1024 and 976, so the second sub-block would start past the
    // largest 64-bit position. Its time must still be finite.
    instance.transport.position = INT64_MAX;
    instance.transport.tempo = -5.0;
    instance.render(2000);
    // Two blocks from the renders above and two from this one.
    ASSERT_EQ(synth.log().blockCount, 4);
    for (int i = 2; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(block(i).samplePos)) << i;
        EXPECT_EQ(block(i).ppqPos, 0.0) << i;
        EXPECT_EQ(block(i).tempo, 0.0) << i;  // the plug-in's own default applies
    }
}

// A list longer than one VstEvents list carries: the block renders in shorter sub-blocks, each
// with the events due in it, none lost.
struct SubBlock {
    int32_t frames;
    int32_t events;
};

// Describes one render call: the host's block length, its packets, and the sub-blocks the plug-in
// must see, whose frames add up to the block length.
struct LongListCase {
    const char* name;
    int32_t frames;
    std::vector<AAX_CMidiPacket> packets;  // in time order
    std::vector<SubBlock> subBlocks;
};

// gtest finds this function by its name and argument type and prints the case's name in messages,
// instead of the raw bytes of the struct.
void PrintTo(const LongListCase& c, std::ostream* os) { *os << c.name; }

// Controllers told apart by their data bytes, at the samples stampOf(i) gives.
template <typename Stamp>
std::vector<AAX_CMidiPacket> controllers(int count, Stamp stampOf) {
    // The two data bytes hold the low seven bits of i and the bits above them, so each of up to
    // 16384 packets is unique: i = 300 gives 44 and 2.
    std::vector<AAX_CMidiPacket> packets;
    for (int i = 0; i < count; ++i)
        packets.push_back(midiPacket(uint32_t(stampOf(i)), 0xB0, uint8_t(i & 0x7F), uint8_t(i >> 7)));
    return packets;
}

// Takes the list by value and puts a note-on at sample 0 before it and a note-off after it. The
// note-off must not be earlier than the last inner packet, or the list is no longer in time order.
std::vector<AAX_CMidiPacket> betweenNoteOnAndOff(std::vector<AAX_CMidiPacket> inner, uint32_t noteOff) {
    inner.insert(inner.begin(), midiPacket(0, 0x90, 60, 100));
    inner.push_back(midiPacket(noteOff, 0x80, 60, 0));
    return inner;
}

// A list holds 300 events, and a sub-block ends at the sample whose event no longer fits. In the
// first case the note-on and the controllers at samples 1 to 299 fill the list, so the sub-block
// has 300 frames; the controllers at 300 and 301 and the note-off fill the other 212. In the last
// case a list covers 600 samples twice, then the limit of 1024 samples applies and 276 frames
// remain without events.
std::vector<LongListCase> longListCases() {
    return {
        {"301ControllersThenANoteOff", 512, betweenNoteOnAndOff(controllers(301, [](int i) { return 1 + i; }), 511),
         {{300, 300}, {212, 3}}},
        {"1000ControllersThenANoteOff", 1024, betweenNoteOnAndOff(controllers(1000, [](int i) { return i; }), 1023),
         {{299, 300}, {300, 300}, {300, 300}, {125, 102}}},
        // The ones that do not fit into a sample's list follow a sample later each.
        {"1000EventsAtOneSample", 512, betweenNoteOnAndOff(controllers(1000, [](int) { return 100; }), 511),
         {{100, 1}, {1, 300}, {1, 300}, {1, 300}, {409, 101}}},
        // No later sample is left: the last one takes them all.
        {"1000EventsPastTheBlock", 512, betweenNoteOnAndOff(controllers(1000, [](int i) { return 600 + i; }), 9999),
         {{511, 1}, {1, 1001}}},
        {"700EventsInALongBlock", 2500, controllers(700, [](int i) { return 2 * i; }),
         {{600, 300}, {600, 300}, {1024, 100}, {276, 0}}},
    };
}

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class LongEventLists : public RenderFixture, public testing::WithParamInterface<LongListCase> {};

TEST_P(LongEventLists, EveryEventArrivesInOrderInItsSubBlock) {
    const LongListCase& c = GetParam();
    instance.transport.position = 5000;
    instance.render(c.frames, c.packets);
    const TestPluginLog& log = synth.log();
    // The counts are asserted first, because the loops below use them to index the log.
    ASSERT_EQ(log.blockCount, int32_t(c.subBlocks.size()));
    ASSERT_EQ(log.eventsReceived, int32_t(c.packets.size()));
    ASSERT_EQ(log.eventCount, int32_t(c.packets.size()));
    // Each event plays at its own sample, or where more share one than a list carries, a sample
    // later for each full list before it, never past the block.
    std::vector<int32_t> expected;
    for (size_t i = 0; i < c.packets.size(); ++i) {
        // A time stamp beyond the block counts as its last sample, so 600 in a block of 512
        // becomes 511. The unsigned comparison also sends very large stamps there.
        const int32_t stamp = int32_t(std::min<uint32_t>(c.packets[i].mTimestamp, uint32_t(c.frames - 1)));
        int32_t rank = 0;
        // The rank is the number of earlier packets that fall on the same sample after clamping.
        for (size_t j = 0; j < i; ++j)
            rank += int32_t(std::min<uint32_t>(c.packets[j].mTimestamp, uint32_t(c.frames - 1))) == stamp;
        // Each full list ahead of an event delays it by one sample. Of 1000 events at sample 100,
        // rank 299 stays at 100, rank 300 moves to 101 and rank 999 to 103. The limit keeps the
        // result inside the block, so at the last sample nothing moves.
        expected.push_back(std::min(stamp + rank / CVst2Plugin::kMaxEvents, c.frames - 1));
    }
    int32_t start = 0;
    int32_t event = 0;
    for (size_t p = 0; p < c.subBlocks.size(); ++p) {
        const TestPluginBlock& rendered = block(int(p));
        EXPECT_EQ(rendered.frames, c.subBlocks[p].frames) << p;
        EXPECT_EQ(rendered.events, c.subBlocks[p].events) << p;
        // Time information has to be renewed for each sub-block, starting at the host's position
        // plus the frames already rendered.
        EXPECT_EQ(rendered.samplePos, 5000.0 + start) << p;
        for (int32_t e = event; e < event + rendered.events && e < log.eventCount; ++e) {
            const TestPluginEvent& got = log.events[e];
            EXPECT_EQ(std::memcmp(got.bytes, c.packets[size_t(e)].mData, 3), 0) << "event " << e;
            // The logged offset counts from the start of its sub-block, so start is added to
            // compare it with a sample of the host's block.
            EXPECT_EQ(start + got.deltaFrames, expected[size_t(e)]) << "event " << e;
            EXPECT_GE(got.deltaFrames, 0) << "event " << e;
            EXPECT_LT(got.deltaFrames, rendered.frames) << "event " << e;
        }
        start += rendered.frames;
        event += rendered.events;
    }
    // The sub-blocks must cover the host's block completely, with no frame rendered twice or left
    // out.
    EXPECT_EQ(start, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Lists, LongEventLists, testing::ValuesIn(longListCases()),
                         [](const testing::TestParamInfo<LongListCase>& info) { return std::string(info.param.name); });

TEST_F(RenderFixture, LongHostBlocksAreSplitWithTheirMidiAndTime) {
    instance.transport.position = 1000;
    instance.render(2500, {midiPacket(0, 0x90, 60, 100), midiPacket(1500, 0x80, 60, 0), midiPacket(2499, 0x90, 62, 90),
                           midiPacket(9999, 0x80, 62, 0)});
    ASSERT_EQ(synth.log().blockCount, 3);
    // 2500 frames become 1024, 1024 and 452.
    const int32_t frames[] = {1024, 1024, 452};
    const int32_t events[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(block(i).frames, frames[i]) << i;
        EXPECT_EQ(block(i).events, events[i]) << i;
        EXPECT_EQ(block(i).samplePos, 1000.0 + 1024.0 * i) << i;
    }
    ASSERT_EQ(synth.log().eventCount, 4);
    // Offsets count within a sub-block: 1500 - 1024 = 476, and 2499 - 2048 = 451. The stamp 9999
    // is first limited to 2499 and so also ends at 451.
    const int32_t deltas[] = {0, 476, 451, 451};  // a time stamp past the block plays at its end
    for (int i = 0; i < 4; ++i) EXPECT_EQ(synth.log().events[i].deltaFrames, deltas[i]) << i;
    for (const auto& channel : instance.outputs)
        for (float s : channel) ASSERT_NE(s, 12345.0f);  // every sample of the host's buffers written
}

TEST_F(RenderFixture, OnlyChannelMessagesWithAStatusByteBecomeEvents) {
    AAX_CMidiPacket sysex = midiPacket(0, 0xF0, 0x7E, 0x7F, 4);
    AAX_CMidiPacket empty = midiPacket(1, 0x90, 60, 100, 0);
    // The first byte has its top bit clear, so it is data and not a status byte, and the packet is
    // dropped.
    AAX_CMidiPacket dataOnly = midiPacket(2, 0x40, 0x40, 0);
    AAX_CMidiPacket programChange = midiPacket(3, 0xC1, 5, 0x77, 2);
    AAX_CMidiPacket clock = midiPacket(4, 0xF8, 0, 0, 1);
    // Claims 1000 bytes although the packet stores four; the copy has to be limited by the storage
    // and not by the stated length.
    AAX_CMidiPacket overlong = midiPacket(5, 0x90, 61, 1, 1000);
    overlong.mData[3] = 9;
    instance.render(64, {sysex, empty, dataOnly, programChange, clock, overlong});
    // The program change, the clock and the overlong note-on remain. System exclusive, the packet
    // of length 0 and the one without a status byte are dropped.
    ASSERT_EQ(synth.log().eventCount, 3);
    EXPECT_EQ(synth.log().events[2].bytes[3], 9);  // never more than the packet's four bytes
    const TestPluginEvent& program = synth.log().events[0];
    EXPECT_EQ(program.deltaFrames, 3);
    EXPECT_EQ(program.bytes[0], 0xC1);
    EXPECT_EQ(program.bytes[1], 5);
    // The packet holds 0x77 here but gives its length as 2, so the third byte must arrive as zero.
    EXPECT_EQ(program.bytes[2], 0);  // beyond the packet's length
    EXPECT_EQ(synth.log().events[1].bytes[0], 0xF8);
}

TEST(AaxRender, APluginThatWantsNoMidiRendersWithoutIt) {
    TestPluginConfig config = synthConfig(2, 4);
    // The plug-in denies MIDI support, so the note must not be sent, while audio is still
    // rendered.
    config.canDoMidi = 0;
    TestSynthBundle synth(config);
    AaxInstance instance(synth.bundle.effect());
    instance.render(64, {midiPacket(0, 0x90, 60, 100)});
    EXPECT_EQ(synth.log().eventsReceived, 0);
    EXPECT_GE(synth.log().processCalls, 1);
}

TEST_F(RenderFixture, DegenerateContextsRenderNothing) {
    // Covers contexts that cannot be rendered as well as a block of zero frames. None of them may
    // reach the plug-in's process call.
    instance.renderDegenerate(true, false);
    instance.renderDegenerate(false, true);
    instance.render(0);
    EXPECT_EQ(synth.log().processCalls, 0);
}

TEST(AaxRender, ChannelsWithoutAStemAreRenderedAndDropped) {
    TestPluginConfig config = synthConfig(2, 4);
    config.pinMode = kPinsNone;
    TestSynthBundle synth(config);
    AaxInstance instance(synth.bundle.effect());
    // The plug-in has outputs but the component offers none to the host. It must still be
    // processed, once for these 1024 frames, with its output discarded.
    EXPECT_EQ(instance.component().outputChannels(), 0);
    instance.render(1024, {midiPacket(0, 0x90, 69, 100)});
    EXPECT_EQ(synth.log().processCalls, 1);
}

// Renders the same blocks into the plug-in as the adapter does, through a VST 2 host of the
// test itself: sub-blocks of at most 1024 samples, events and time information per sub-block.
struct DirectRender {
    DirectRender(const char* path, float rate) : rate(rate) {
        // Block size and rate are set before loading, so the plug-in starts with the same settings
        // as the adapter's.
        host.setBlockSize(1024);
        host.setSampleRate(rate);
        plugin = host.loadPlugin(path);
    }
    // Takes packets as they are: it neither drops messages nor splits a sub-block whose event list
    // is full. The phrase used for the comparison must therefore contain only channel messages,
    // and few of them.
    void render(int64_t position, int32_t frames, const std::vector<AAX_CMidiPacket>& packets, double tempo,
                std::vector<std::vector<float>>& out) {
        int32_t outputs = 0, inputs = 0;
        plugin->getChannelCounts(inputs, outputs);
        out.assign(size_t(outputs), std::vector<float>(size_t(frames), 0.0f));
        for (int32_t offset = 0; offset < frames; offset += 1024) {
            const int32_t length = std::min(1024, frames - offset);
            VstTimeInfo& time = host.getTimeInfo();
            time.samplePos = double(position + offset);
            time.sampleRate = rate;
            time.tempo = tempo;
            // The length of four quarter notes in samples: 48000 * 240 / 120 = 96000. Position
            // 120000 is 1.25 bars, whose fraction times four gives quarter 1. The tempo must be
            // positive.
            const double bar = double(rate) * 240.0 / tempo;
            time.ppqPos = std::fmod(time.samplePos / bar, 1.0) * 4.0;
            time.flags = kVstTransportPlaying;
            std::vector<VstMidiEvent> events;
            for (const AAX_CMidiPacket& p : packets) {
                const int32_t stamp = int32_t(std::min<uint32_t>(p.mTimestamp, uint32_t(frames - 1)));
                // Each packet belongs to exactly one sub-block; its offset is then measured from
                // that sub-block's start.
                if (stamp < offset || stamp >= offset + length) continue;
                VstMidiEvent e{};
                e.type = kVstMidiType;
                e.byteSize = sizeof(e);
                e.deltaFrames = stamp - offset;
                // Copies at most the four bytes that exist. Bytes past the stated length stay zero
                // from the initialisation above.
                std::memcpy(e.midiData, p.mData, std::min<uint32_t>(p.mLength, 4));
                events.push_back(e);
            }
            // Events go in before the audio call they apply to, and the call is made even when the
            // list is empty.
            plugin->processEvents(events.data(), int(events.size()));
            std::vector<float*> channels;
            for (auto& c : out) channels.push_back(c.data() + offset);
            plugin->processReplacing(nullptr, channels.data(), length);
        }
    }
    float rate;
    CVst2Host host;
    CVst2Plugin* plugin = nullptr;
};

struct Block {
    int32_t frames;
    std::vector<AAX_CMidiPacket> midi;
};

// The lengths exercise the splitting: 2048 is exactly two sub-blocks, 100 has no events, and 3000
// ends in a shorter one. Events sit on first and last samples, such as 1024, which is offset 0 of
// the second sub-block. The packets of the 3000-sample block are not in time order.
std::vector<Block> phrase() {
    return {{512, {midiPacket(10, 0x90, 60, 100), midiPacket(20, 0x91, 64, 90)}},
            {2048, {midiPacket(1100, 0x92, 67, 80), midiPacket(1500, 0x80, 60, 0)}},
            {100, {}},
            {1024, {midiPacket(0, 0x93, 48, 127), midiPacket(1023, 0x81, 64, 0)}},
            {3000, {midiPacket(2999, 0x82, 67, 0), midiPacket(1024, 0xB0, 1, 64), midiPacket(2048, 0xE0, 0, 80)}},
            {777, {midiPacket(300, 0x83, 48, 0)}}};
}

// Answers the loudest sample rendered.
float expectIdenticalRenders(const DescribedBundle& bundle, const char* directPath) {
    constexpr float rate = 48000.0f;
    AaxInstance instance(bundle.effect(), rate);
    DirectRender direct(directPath, rate);
    // Without the direct plug-in there is nothing to compare, and rendering would use a null
    // pointer.
    if (!direct.plugin) {
        ADD_FAILURE() << "cannot load " << directPath;
        return 0.0f;
    }
    float peak = 0.0f;
    instance.transport.tempo = 120.0;
    instance.transport.playing = true;
    int64_t position = 0;
    std::vector<std::vector<float>> expected;
    for (const Block& block : phrase()) {
        instance.transport.position = position;
        instance.render(block.frames, block.midi);
        direct.render(position, block.frames, block.midi, 120.0, expected);
        EXPECT_EQ(instance.outputs.size(), expected.size());
        // A differing channel count is reported above without stopping the test, so the loop keeps
        // to the channels both sides have.
        for (size_t c = 0; c < expected.size() && c < instance.outputs.size(); ++c) {
            // Compares bytes, not values within a tolerance, so any difference in events, timing
            // or splitting that changes a single sample is found.
            EXPECT_EQ(std::memcmp(instance.outputs[c].data(), expected[c].data(), sizeof(float) * expected[c].size()), 0)
                << "channel " << c << " of the block at " << position;
            for (float s : expected[c]) peak = std::max(peak, std::fabs(s));
        }
        position += block.frames;
    }
    // The callers check this peak, because two silent renders would also be identical.
    return peak;
}

TEST(AaxRenderMatchesDirect, TheTestSynthSoundsTheSameThroughTheAdapter) {
    TestSynthBundle synth(synthConfig(8, 4));
    // A second module with the same configuration serves the direct host, so the two renders do
    // not share one plug-in module.
    TestVstModule direct("good", synthConfig(8, 4));
    EXPECT_GT(expectIdenticalRenders(synth.bundle, direct.path().c_str()), 0.1f);
    EXPECT_GT(synth.log().eventsReceived, 0);
}

TEST(AaxRenderMatchesDirect, ZarvoSoundsTheSameThroughTheAdapter) {
    DescribedBundle zarvo(builtBundlePath());
    ASSERT_TRUE(zarvo.ok());
    // Loosely: the phrase is heard at all.
    EXPECT_GT(expectIdenticalRenders(zarvo, ZARVO_SO_PATH), 1e-3f);
}

}  // namespace
