/*
 * Exercises saving and restoring of a hosted plug-in's settings through two kinds of chunk: the
 * plug-in's own bank with its program number, and a list of parameter values keyed by identifier.
 * Most tests set values on one instance, take a chunk from it or build one by hand, and give it
 * back to that instance or to a fresh one. They then compare three views: the synth's log, the
 * host's stored values and the requests queued in the controller. The log is shared by the
 * instances of one synth bundle, so counters are read just before a step and compared after it.
 * Requests take effect on the host's side when controller.pump() runs, so where it stands in a
 * test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "AdapterFixture.h"
#include "aax/AaxParameterIds.h"
#include "platform/aax/AAX_CChunkDataParser.h"

using namespace fakeaax;

namespace {

// The same four characters are also expected as the text in the chunk's name field.
constexpr AAX_CTypeID kState = AAX_FourCC('0', '0', '0', '1');
// Offered at index 0, ahead of the state chunk, and still there when the plug-in has no program
// chunks.
constexpr AAX_CTypeID kControls = AAX_FourCC('e', 'l', 'c', 'k');

// Builds by hand the layout the adapter writes: the raw floats, then, with a marker, EDID, a zero
// byte and the program in four bytes. Four values with program 3 make 16 + 5 + 4 = 25 bytes.
// Without a marker the program argument is ignored.
ChunkBuffer stateChunk(const std::vector<float>& values, bool marker, int32_t program) {
    std::vector<char> data(values.size() * 4);
    std::memcpy(data.data(), values.data(), data.size());
    if (marker) {
        const char tail[5] = {'E', 'D', 'I', 'D', 0};
        data.insert(data.end(), tail, tail + 5);
        // Lowest byte first. The cast to unsigned keeps the shifts well defined for negative
        // programs: 50 becomes 32 00 00 00 in hex, and -1 becomes four FF bytes.
        for (int i = 0; i < 4; ++i) data.push_back(char(uint32_t(program) >> (8 * i)));
    }
    return makeChunk(kState, data.data(), int32_t(data.size()));
}

// One test synth with two outputs and four parameters, and one running instance of it. Tests that
// need a second instance create it from the same bundle.
struct ChunkFixture : testing::Test {
    explicit ChunkFixture(int32_t programChunks = 1) : synth(config(programChunks)), instance(synth.bundle.effect()) {
        // Taken at once, because lastEffect follows the newest instance and would point to another
        // effect after a test creates one.
        effect = synth.log().lastEffect;
    }
    // Static because it runs in the initializer list, before any member exists.
    static TestPluginConfig config(int32_t programChunks) {
        TestPluginConfig c = synthConfig(2, 4);
        c.programChunks = programChunks;
        // The parameters start at 0.1, 0.2, 0.3 and 0.4, so a test can tell an untouched value
        // from a restored one.
        c.risingDefaults = 1;
        return c;
    }
    AAX_IEffectParameters* p() { return instance.parameters(); }
    int32_t program() { return int32_t(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f)); }
    // Speaks to the plug-in directly, past the adapter, so a chunk taken later is right only if
    // the adapter asks the plug-in for its program. The number travels in the value argument, not
    // the index.
    void selectProgram(int32_t n) { effect->dispatcher(effect, effSetProgram, 0, n, nullptr, 0.0f); }

    // Declared before the instance, which is built from its effect and has to be destroyed first.
    TestSynthBundle synth;
    AaxInstance instance;
    AEffect* effect = nullptr;
};

TEST_F(ChunkFixture, TheStateChunkIsTheBankThenEdidZeroAndTheProgram) {
    int32_t count = 0;
    EXPECT_EQ(p()->GetNumberOfChunks(&count), 0);
    EXPECT_EQ(count, 2);
    AAX_CTypeID id = 0;
    EXPECT_EQ(p()->GetChunkIDFromIndex(0, &id), 0);
    EXPECT_EQ(id, kControls);
    EXPECT_EQ(p()->GetChunkIDFromIndex(1, &id), 0);
    EXPECT_EQ(id, kState);
    EXPECT_EQ(p()->GetChunkIDFromIndex(2, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
    // A refused index also clears the identifier, so the one from the previous call does not
    // linger.
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(p()->GetChunkIDFromIndex(-1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);

    selectProgram(3);
    ChunkBuffer chunk;
    ASSERT_EQ(instance.getChunk(kState, chunk), 0);
    // Four floats take 16 bytes; the marker, its zero byte and the program take 9.
    ASSERT_EQ(chunk.size(), 16 + 9);
    EXPECT_EQ(chunk.get()->fChunkID, kState);
    EXPECT_EQ(chunk.get()->fVersion, 0);
    // The 28 elements not listed are zero, so the comparison demands zero padding through the
    // whole field.
    const unsigned char name[32] = {'0', '0', '0', '1'};
    EXPECT_EQ(std::memcmp(chunk.get()->fName, name, sizeof(name)), 0);  // no stale bytes after the name
    float values[4];
    std::memcpy(values, chunk.data(), 16);
    EXPECT_EQ(values[2], 0.3f);
    // The literal holds zero bytes, so it is compared by length and not as a string. The byte
    // after the first zero is program 3.
    EXPECT_EQ(std::memcmp(chunk.data() + 16, "EDID\0\3\0\0\0", 9), 0);
    EXPECT_EQ(chunk.bytes.back(), char(0x5A));  // nothing past the size it announced
}

// No size was asked for on this instance yet, so both known chunks are refused even with a roomy
// buffer, while an unknown identifier gets an error of its own.
TEST_F(ChunkFixture, GettingAChunkNeedsItsSizeAskedFirst) {
    ChunkBuffer chunk = makeChunk(0, nullptr, 4096);
    EXPECT_EQ(p()->GetChunk(kState, chunk.get()), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_EQ(p()->GetChunk(kControls, chunk.get()), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_EQ(p()->GetChunk(AAX_FourCC('n', 'o', 'n', 'e'), chunk.get()), AAX_ERROR_INVALID_CHUNK_ID);
    // Starts at a value other than zero, to show that the failing call writes the zero itself.
    uint32_t size = 7;
    EXPECT_EQ(p()->GetChunkSize(AAX_FourCC('n', 'o', 'n', 'e'), &size), AAX_ERROR_INVALID_CHUNK_ID);
    EXPECT_EQ(size, 0u);
    // Identifier zero is not an error: it answers a size of no bytes.
    EXPECT_EQ(p()->GetChunkSize(0, &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(p()->GetChunkSize(kState, nullptr), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(p()->GetChunkSize(kState, &size), 0);
    // The size was asked just before, which leaves the null buffer as the only reason to refuse.
    EXPECT_EQ(p()->GetChunk(kState, nullptr), AAX_ERROR_NULL_OBJECT);
}

TEST_F(ChunkFixture, AStateChunkRestoresBankAndProgramInAFreshInstance) {
    // Each value is half the parameter's default, so none of the later checks can pass because a
    // parameter was left alone.
    for (int i = 0; i < 4; ++i) p()->SetParameterNormalizedValue(makeParameterId(i).text, 0.05 * (i + 1));
    selectProgram(2);
    ChunkBuffer saved;
    ASSERT_EQ(instance.getChunk(kState, saved), 0);

    AaxInstance fresh(synth.bundle.effect());
    AEffect* other = synth.log().lastEffect;
    // Read after the second instance exists, so that only selections made by the chunk are
    // counted.
    const int32_t programsBefore = synth.log().setPrograms;
    EXPECT_EQ(fresh.setChunk(kState, saved), 0);
    // The adapter cuts the nine-byte tail off the 25 bytes and hands the plug-in the bare bank.
    EXPECT_EQ(synth.log().lastChunkSize, 16);
    EXPECT_EQ(synth.log().setPrograms, programsBefore + 1);
    EXPECT_EQ(other->dispatcher(other, effGetProgram, 0, 0, nullptr, 0.0f), 2);
    for (int i = 0; i < 4; ++i) {
        // The bank holds 32-bit floats, so 0.05 returns as the nearest float. The expected values
        // make the same trip through float instead of being compared as doubles.
        EXPECT_EQ(synth.log().params[i], float(0.05 * (i + 1))) << i;
        // The host learns every restored value, at once in the store and through its automation.
        EXPECT_DOUBLE_EQ(fresh.value(makeParameterId(i).text), double(float(0.05 * (i + 1)))) << i;
    }
    // One request for each of the synth's four parameters; those outside the bank, such as the
    // bypass, get none.
    EXPECT_EQ(fresh.controller.requests.size(), 4u);
    ChunkBuffer again;
    ASSERT_EQ(fresh.getChunk(kState, again), 0);
    EXPECT_EQ(again.bytes, saved.bytes);
}

TEST_F(ChunkFixture, AMarkerWithANegativeProgramGoesToThePluginWhole) {
    // The marker itself is correct; only the program, stored as four FF bytes, keeps the tail from
    // being treated as one.
    const ChunkBuffer chunk = stateChunk({0.5f, 0.5f, 0.5f, 0.5f}, true, -1);
    const int32_t programsBefore = synth.log().setPrograms;
    // The test synth takes only chunks of its exact size: it refuses this one.
    EXPECT_EQ(instance.setChunk(kState, chunk), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_EQ(synth.log().lastChunkSize, 25);
    EXPECT_EQ(synth.log().setPrograms, programsBefore);
    EXPECT_EQ(synth.log().params[0], 0.1f);
}

// With 1 byte, looking back over a nine-byte tail would start before the data; with 9 bytes the
// tail would be the whole chunk and leave no bank.
TEST_F(ChunkFixture, ShortChunksGoToThePluginWhole) {
    for (int32_t size : {1, 9}) {
        const std::vector<char> data(size_t(size), 'E');
        EXPECT_EQ(instance.setChunk(kState, makeChunk(kState, data.data(), size)), AAX_ERROR_INCORRECT_CHUNK_SIZE);
        EXPECT_EQ(synth.log().lastChunkSize, size);
    }
}

TEST_F(ChunkFixture, AProgramThePluginDoesNotHaveRestoresTheBankWithoutSelectingIt) {
    const int32_t programsBefore = synth.log().setPrograms;
    // The marker is accepted and cut off, so the plug-in gets its 16 bytes. Program 50 is then
    // passed over, and the restore still counts as a success.
    EXPECT_EQ(instance.setChunk(kState, stateChunk({0.9f, 0.8f, 0.7f, 0.6f}, true, 50)), 0);
    EXPECT_EQ(synth.log().lastChunkSize, 16);
    EXPECT_EQ(synth.log().params[0], 0.9f);
    EXPECT_EQ(synth.log().setPrograms, programsBefore);
}

TEST_F(ChunkFixture, BadStateChunksAreRefusedAndChangeNothing) {
    EXPECT_EQ(p()->SetChunk(kState, nullptr), AAX_ERROR_NULL_OBJECT);
    ChunkBuffer negative = stateChunk({0.5f}, false, 0);
    // The buffer stays as it was; only the size in its header is made wrong.
    negative.get()->fSize = -5;
    EXPECT_EQ(instance.setChunk(kState, negative), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_EQ(instance.setChunk(kState, makeChunk(kState, nullptr, 0)), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    // Identifiers the adapter does not know are answered with success but ignored, as the log
    // shows below: no chunk reached the plug-in.
    EXPECT_EQ(instance.setChunk(0, stateChunk({0.5f}, false, 0)), 0);
    EXPECT_EQ(instance.setChunk(AAX_FourCC('a', 'b', 'c', 'd'), stateChunk({0.5f}, false, 0)), 0);
    EXPECT_EQ(synth.log().lastChunkSize, 0);
    EXPECT_EQ(synth.log().params[0], 0.1f);
    EXPECT_TRUE(instance.controller.requests.empty());
}

TEST_F(ChunkFixture, TheControlsChunkRestoresEveryParameterIncludingBypassAndGain) {
    p()->SetParameterNormalizedValue("00001", 0.625);
    p()->SetParameterNormalizedValue("MasterBypassID", 1.0);
    p()->SetParameterNormalizedValue("Gain", 0.25);
    instance.controller.pump();
    ChunkBuffer controls;
    ASSERT_EQ(instance.getChunk(kControls, controls), 0);
    EXPECT_EQ(controls.get()->fVersion, AAX_CChunkDataParser::kChunkVersion);
    EXPECT_STREQ(reinterpret_cast<const char*>(controls.get()->fName), "Complete Controls State");
    EXPECT_EQ(controls.bytes.back(), char(0x5A));

    AaxInstance fresh(synth.bundle.effect());
    EXPECT_EQ(fresh.setChunk(kControls, controls), 0);
    // The plug-in has the value as soon as SetChunk returns; the host's store is checked after the
    // pump.
    EXPECT_EQ(synth.log().params[1], 0.625f);
    fresh.controller.pump();
    EXPECT_DOUBLE_EQ(fresh.value("00001"), 0.625);
    EXPECT_DOUBLE_EQ(fresh.value("MasterBypassID"), 1.0);
    EXPECT_DOUBLE_EQ(fresh.value("Gain"), 0.25);
    bool equal = false;
    EXPECT_EQ(fresh.parameters()->CompareActiveChunk(controls.get(), &equal), 0);
    EXPECT_TRUE(equal);
    // Moves one parameter away from its restored 0.3, which is enough to make the comparison fail.
    fresh.parameters()->SetParameterNormalizedValue("00002", 0.0);
    fresh.controller.pump();
    EXPECT_EQ(fresh.parameters()->CompareActiveChunk(controls.get(), &equal), 0);
    EXPECT_FALSE(equal);
}

TEST_F(ChunkFixture, TheControlsChunkNeverGoesStale) {
    // A value the plug-in's editor changed, still waiting for the host's answer.
    effect->setParameter(effect, 3, 0.875f);
    // This is how a VST 2 plug-in reports a change to its host. Without a pump the request stays
    // open, yet the chunk must hold 0.875 and not the default 0.4.
    synth.synth.callHost(effect, audioMasterAutomate, 3, 0, nullptr, 0.875f);
    ChunkBuffer controls;
    ASSERT_EQ(instance.getChunk(kControls, controls), 0);
    AAX_CChunkDataParser parser;
    ASSERT_TRUE(parser.LoadChunk(controls.get()));
    double value = 0;
    ASSERT_TRUE(parser.FindDouble("00003", &value));
    EXPECT_DOUBLE_EQ(value, 0.875);
}

TEST_F(ChunkFixture, AControlsChunkAfterTheStateChunkDoesNotUndoTheBank) {
    ChunkBuffer state;
    ASSERT_EQ(instance.getChunk(kState, state), 0);  // parameters at 0.1 .. 0.4
    // Newer than the saved bank, so the two chunks disagree about this parameter: 0.1 in the
    // state, 0.99 in the controls.
    p()->SetParameterNormalizedValue("00000", 0.99);
    p()->SetParameterNormalizedValue("MasterBypassID", 1.0);
    instance.controller.pump();
    ChunkBuffer laterControls;
    ASSERT_EQ(instance.getChunk(kControls, laterControls), 0);

    AaxInstance fresh(synth.bundle.effect());
    ASSERT_EQ(fresh.setChunk(kState, state), 0);
    // Coming straight after the state chunk, it yields to the bank for the plug-in's own
    // parameters.
    ASSERT_EQ(fresh.setChunk(kControls, laterControls), 0);
    fresh.controller.pump();
    EXPECT_EQ(synth.log().params[0], 0.1f);
    EXPECT_DOUBLE_EQ(fresh.value("00000"), double(0.1f));
    EXPECT_DOUBLE_EQ(fresh.value("MasterBypassID"), 1.0);  // what the state chunk does not hold still comes back
    // Alone, later, the controls chunk applies.
    ASSERT_EQ(fresh.setChunk(kControls, laterControls), 0);
    EXPECT_FLOAT_EQ(synth.log().params[0], 0.99f);
}

TEST_F(ChunkFixture, BadControlsChunksAreRefusedAndChangeNothing) {
    AAX_CChunkDataParser parser;
    parser.AddDouble("00000", 0.5);
    // The parser reports how much room its values need; the chunk is made that large and then
    // filled in.
    ChunkBuffer good = makeChunk(kControls, nullptr, parser.GetChunkDataSize());
    parser.WriteChunk(good.get());
    std::vector<ChunkBuffer> bad;
    bad.push_back(makeChunk(kControls, good.data(), good.size() - 1));  // cut short
    bad.push_back(good);
    // The bytes begin with the header, so this index reaches the second byte of the data.
    bad.back().bytes[AAX_ChunkHeaderSize + 1] = 100;  // identifier longer than the data
    bad.push_back(good);
    bad.back().get()->fVersion = 99;
    bad.push_back(makeChunk(kControls, "garbage!", 8));
    AAX_CChunkDataParser outOfRange;
    // Well formed, but the value lies outside the normalized range of 0 to 1. The whole chunk is
    // refused, not clamped.
    outOfRange.AddDouble("00000", 1.5);
    bad.push_back(makeChunk(kControls, nullptr, outOfRange.GetChunkDataSize()));
    outOfRange.WriteChunk(bad.back().get());
    for (const ChunkBuffer& chunk : bad) EXPECT_EQ(instance.setChunk(kControls, chunk), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_EQ(p()->SetChunk(kControls, nullptr), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(synth.log().params[0], 0.1f);
    EXPECT_TRUE(instance.controller.requests.empty());
    // Starts true, so the false below must come from the call. A chunk that cannot be applied
    // compares as different, without an error.
    bool equal = true;
    EXPECT_EQ(p()->CompareActiveChunk(bad.back().get(), &equal), 0);
    EXPECT_FALSE(equal);
    // The state chunk is not compared.
    EXPECT_EQ(p()->CompareActiveChunk(stateChunk({0.0f}, false, 0).get(), &equal), 0);
    // The answer is equal although the chunk's 0.0 is not the current value.
    EXPECT_TRUE(equal);
}

// TEST_F builds its fixture without arguments, so a derived type is needed to pass zero program
// chunks.
struct NoProgramChunks : ChunkFixture {
    NoProgramChunks() : ChunkFixture(0) {}
};

TEST_F(NoProgramChunks, OnlyTheControlsChunkIsOffered) {
    int32_t count = 0;
    p()->GetNumberOfChunks(&count);
    EXPECT_EQ(count, 1);
    AAX_CTypeID id = 7;
    EXPECT_EQ(p()->GetChunkIDFromIndex(1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
    EXPECT_EQ(id, 0u);
    uint32_t size = 7;
    EXPECT_EQ(p()->GetChunkSize(kState, &size), AAX_ERROR_INVALID_CHUNK_ID);
    EXPECT_EQ(size, 0u);
    ChunkBuffer chunk = makeChunk(0, nullptr, 64);
    EXPECT_EQ(p()->GetChunk(kState, chunk.get()), AAX_ERROR_INVALID_CHUNK_ID);
    // Accepted without an error, so a host can go on loading, but nothing is passed to the
    // plug-in.
    EXPECT_EQ(instance.setChunk(kState, stateChunk({0.9f, 0.9f, 0.9f, 0.9f}, true, 1)), 0);
    EXPECT_EQ(synth.log().lastChunkSize, 0);
    EXPECT_EQ(synth.log().params[0], 0.1f);
}

TEST(AaxChunkDataParser, RoundTripsAndRefusesWhatItCannotRead) {
    AAX_CChunkDataParser parser;
    EXPECT_FALSE(parser.AddDouble("", 0.5));
    EXPECT_FALSE(parser.AddDouble(nullptr, 0.5));
    // Identifiers may have 1 to 255 characters: 256 is refused here, and 255 is added and found
    // again below.
    EXPECT_FALSE(parser.AddDouble(std::string(256, 'x').c_str(), 0.5));
    EXPECT_TRUE(parser.AddDouble(std::string(255, 'x').c_str(), 0.25));
    EXPECT_TRUE(parser.AddDouble("a", 1.0));
    ChunkBuffer chunk = makeChunk(kControls, nullptr, parser.GetChunkDataSize());
    ASSERT_EQ(parser.WriteChunk(chunk.get()), 0);
    AAX_CChunkDataParser reader;
    ASSERT_TRUE(reader.LoadChunk(chunk.get()));
    double value = 0;
    EXPECT_TRUE(reader.FindDouble("a", &value));
    EXPECT_EQ(value, 1.0);
    EXPECT_TRUE(reader.FindDouble(std::string(255, 'x').c_str(), &value));
    EXPECT_EQ(value, 0.25);
    EXPECT_FALSE(reader.FindDouble("b", &value));
    EXPECT_TRUE(reader.LoadChunk(makeChunk(kControls, nullptr, 0).get()));  // no values at all
    AAX_CChunkDataParser twice;
    // The same name twice, even with equal values, makes a chunk the reader refuses.
    twice.AddDouble("a", 0.5);
    twice.AddDouble("a", 0.5);
    ChunkBuffer repeated = makeChunk(kControls, nullptr, twice.GetChunkDataSize());
    twice.WriteChunk(repeated.get());
    EXPECT_FALSE(reader.LoadChunk(repeated.get()));
    EXPECT_FALSE(reader.FindDouble("a", &value));  // a refused chunk leaves nothing behind
}

TEST(AaxChunks, ZarvoRestoresItsWholeStateInAFreshInstance) {
    DescribedBundle zarvo(builtBundlePath());
    ASSERT_TRUE(zarvo.ok());
    AaxInstance first(zarvo.effect());
    // The indexes are spread widely over the parameter list. 0.3125 is exact in binary, so turning
    // it into a float loses nothing.
    for (int i : {0, 7, 501, 1502, 2009}) first.parameters()->SetParameterNormalizedValue(makeParameterId(i).text, 0.3125);
    first.controller.pump();
    ChunkBuffer state, controls;
    ASSERT_EQ(first.getChunk(kState, state), 0);
    ASSERT_EQ(first.getChunk(kControls, controls), 0);
    // Program 0 was active, so all five bytes after the marker's letters are zero.
    EXPECT_EQ(std::memcmp(state.data() + state.size() - 9, "EDID\0\0\0\0\0", 9), 0);

    AaxInstance second(zarvo.effect());
    ASSERT_EQ(second.setChunk(kState, state), 0);
    ASSERT_EQ(second.setChunk(kControls, controls), 0);
    second.controller.pump();
    ChunkBuffer restored;
    ASSERT_EQ(second.getChunk(kState, restored), 0);
    EXPECT_EQ(restored.bytes, state.bytes);
    // Zarvo keeps its own steps of a value: the first instance, given its own state back,
    // shows the host the same values the second shows.
    ASSERT_EQ(first.setChunk(kState, state), 0);
    first.controller.pump();
    ChunkBuffer firstControls, secondControls;
    ASSERT_EQ(first.getChunk(kControls, firstControls), 0);
    ASSERT_EQ(second.getChunk(kControls, secondControls), 0);
    EXPECT_EQ(secondControls.bytes, firstControls.bytes);
    // The tolerance is one step of 127: 0.3125 lies between 39/127, about 0.3071, and 40/127,
    // about 0.3150, and either one passes.
    EXPECT_NEAR(second.value("00007"), 0.3125, 1.0 / 127);
}

}  // namespace
