// The host chunk: bank and program chunks byte for byte, restored with the conversions the
// announced version asks for, refused whole when they are not complete; MIDI program names.
#include "ZarvoFixture.h"

#include "parameters/Bank.h"
#include "parameters/BankChunk.h"
#include "parameters/BigEndian.h"
#include "parameters/FxbHeader.h"
#include "parameters/ZarvoProgram.h"

#include <cstring>
#include <vector>

namespace {

// Gives the tests two helpers that speak to the plug-in through its dispatcher, as a host would,
// and one that fills a bank with telling values. Most tests save a chunk, spoil the state, restore
// and compare, so the spoiling in between is what gives the comparison its meaning.
class Chunks : public ZarvoFixture {
protected:
    // Index 1 asks for the current program and 0 for the whole bank. The plug-in owns the buffer
    // it hands out, so the bytes are copied here; a test can then hold one chunk while asking for
    // the next.
    std::vector<uint8_t> chunk(bool program) {
        void* data = nullptr;
        const auto size = zarvo->dispatcher(effGetChunk, program ? 1 : 0, 0, &data, 0.0f);
        return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    // Takes the bytes by value because the dispatcher wants a writable pointer, which leaves the
    // caller's copy untouched for later comparisons. The result is 1 for a chunk that was loaded
    // and 0 for one that was refused.
    intptr_t restore(std::vector<uint8_t> data, bool program) {
        return zarvo->dispatcher(effSetChunk, program ? 1 : 0, intptr_t(data.size()), data.data(), 0.0f);
    }
    // A bank that differs from the defaults everywhere that matters.
    void editBank() {
        // Parameter 132 gets a different value in each program: p / 127 is the plain value p,
        // which the engine sees as p / 128. A program restored into the wrong slot therefore shows
        // up.
        for (int32_t p = 0; p < kZarvoNumPrograms; ++p) {
            zarvo->setProgram(p);
            zarvo->getCurrentProgram()->setName("Program " + std::to_string(p));
            zarvo->setParameter(132, float(p) / 127.0f);
            zarvo->setParameter(501 + 86, 0.25f + float(p % 7) / 20.0f);
        }
        zarvo->setParameter(kGlobalIndexBase, 0.75f);
        // Has to come last, since the loop leaves program 127 current. The tests expect 42 as the
        // final byte of the bank chunk.
        zarvo->setProgram(42);
    }
};

TEST_F(Chunks, BankChunkRoundTripsByteForByte) {
    editBank();
    const std::vector<uint8_t> saved = chunk(false);
    // 128 program blocks of 8100 bytes (a 60-byte header and 2010 floats) make 1036800. The
    // globals add another 60-byte header and three floats, and the program byte ends the chunk:
    // 1036800 + 72 + 1.
    ASSERT_EQ(saved.size(), 1036873u);
    EXPECT_EQ(saved.back(), 42);

    // Spoil everything, then restore.
    for (int32_t p = 0; p < kZarvoNumPrograms; ++p) zarvo->initProgram(p);
    zarvo->setParameter(kGlobalIndexBase, 0.1f);
    zarvo->setProgram(3);
    // Forgets the calls made so far, so that the display update checked below must come from the
    // restore.
    host.clear();
    EXPECT_EQ(restore(saved, false), 1);
    EXPECT_EQ(zarvo->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 42);
    EXPECT_EQ(zarvo->getProgram(17)->getName(), "Program 17");
    // The 0.75 set by editBank() is the plain value 96, not the 0.1 written while spoiling.
    EXPECT_FLOAT_EQ(zarvo->getParameter(kGlobalIndexBase), zarvo->plainToNormalised(kGlobalIndexBase, 96.0f));
    EXPECT_EQ(chunk(false), saved);
    EXPECT_FALSE(host.callsOf(audioMasterUpdateDisplay).empty());
    // The engine's values follow the restored current program.
    EXPECT_FLOAT_EQ(zarvo->getPartValueArray(0)[132], 42.0f / 128.0f);
}

TEST_F(Chunks, ProgramChunkRoundTrips) {
    zarvo->setProgram(9);
    zarvo->setParameter(132, 0.5f);
    const std::vector<uint8_t> saved = chunk(true);
    // A program chunk has no header: 2010 floats make 8040 bytes, and the program number follows
    // as one byte.
    ASSERT_EQ(saved.size(), 8041u);
    EXPECT_EQ(saved.back(), 9);
    zarvo->setParameter(132, 0.0f);
    EXPECT_EQ(restore(saved, true), 1);
    EXPECT_EQ(chunk(true), saved);
    // 0.5 lies between two steps, 0.5 * 127 = 63.5, and is stored as 64.
    EXPECT_FLOAT_EQ(zarvo->getParameterPlain(0, 132), 64.0f);
}

TEST_F(Chunks, ValuesALoadWouldChangeAreKeptSoFromTheStart) {
    // A host may set any value; those a load stores otherwise are stored so at once, so that
    // every state a host reaches survives the chunk.
    zarvo->setParameter(1, 0.9f);     // the format version
    zarvo->setParameter(139, 1.0f);   // a reserved switch
    zarvo->setParameter(2009, 0.8f);  // the input level
    zarvo->setParameter(143, 4.0f / 5.0f);       // slot 1: a delay
    zarvo->setParameter(143 + 9, 0.9f);          // its clock: on or off only
    const std::vector<uint8_t> saved = chunk(true);
    // Read after saving but before restoring, so the loop below compares the state the host saw
    // with the state the load produces. It fails if a value is corrected only on loading.
    const std::vector<float> before = [&] {
        std::vector<float> v;
        for (int32_t i = 0; i < kHostParameterCount; ++i) v.push_back(zarvo->getParameter(i));
        return v;
    }();
    EXPECT_EQ(restore(saved, true), 1);
    for (int32_t i = 0; i < kHostParameterCount; ++i) ASSERT_FLOAT_EQ(zarvo->getParameter(i), before[i]) << i;
    EXPECT_FLOAT_EQ(zarvo->getParameterPlain(0, 1), 9.0f);
    // The 0.9 given to the clock is already a full 1 in plain form.
    EXPECT_FLOAT_EQ(zarvo->getParameterPlain(0, 152), 1.0f);
}

TEST_F(Chunks, ChunksCutShortOrForeignAreRefusedAndChangeNothing) {
    editBank();
    const std::vector<uint8_t> bank = chunk(false);
    // Moves the state away from the saved bank, in the current program and in one value. Were they
    // equal, a load that stopped halfway would leave no trace in the comparisons with the state
    // below.
    zarvo->setProgram(2);
    zarvo->setParameter(132, 0.33f);
    const std::vector<uint8_t> state = chunk(false);

    EXPECT_EQ(restore(std::vector<uint8_t>(bank.begin(), bank.end() - 100), false), 0) << "cut inside the globals";
    // Ends inside the block of program 61, which starts at 61 * 8100 = 494100, so 61 complete
    // programs precede the cut and still must not be taken over.
    EXPECT_EQ(restore(std::vector<uint8_t>(bank.begin(), bank.begin() + 500000), false), 0);
    EXPECT_EQ(chunk(false), state);

    const std::vector<uint8_t> program = chunk(true);
    EXPECT_EQ(restore(std::vector<uint8_t>(program.begin(), program.begin() + 4000), true), 0);
    std::vector<uint8_t> foreign(8100);
    writeProgramHeader(foreign.data(), "Foreign", 2010);
    patchProgramSizes(foreign.data(), foreign.size());
    // Offset 16 of the header holds the plug-in id. It is overwritten after the helpers have
    // filled in the header, so that they cannot replace it.
    writeBigEndianU32(foreign.data() + 16, 0x41424344u);
    EXPECT_EQ(restore(foreign, true), 0);
    EXPECT_EQ(chunk(false), state);
    EXPECT_EQ(zarvo->dispatcher(effSetChunk, 0, 0, nullptr, 0.0f), 0);

    // Blocks of exactly the size of headerless values that no plug-in wrote.
    std::vector<uint8_t> noise(128 * kProgramValuesSize);
    uint32_t seed = 99;
    // The fixed seed gives the same bytes on every run. The top byte is taken because the low bits
    // of such a generator repeat after short periods.
    for (uint8_t& b : noise) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    EXPECT_EQ(restore(noise, false), 0) << "random bytes as a bank";
    EXPECT_EQ(restore(std::vector<uint8_t>(128 * kProgramValuesSize, 0), false), 0) << "zeros as a bank";
    EXPECT_EQ(restore(std::vector<uint8_t>(noise.begin(), noise.begin() + kProgramValuesSize), true), 0);
    EXPECT_EQ(restore(std::vector<uint8_t>(kProgramChunkSize, 0), true), 0) << "zeros as a program";
    EXPECT_EQ(chunk(false), state);
}

TEST_F(Chunks, BankChunkWithoutItsProgramByteOrBehindAFileHeader) {
    editBank();
    std::vector<uint8_t> saved = chunk(false);
    zarvo->setProgram(5);
    zarvo->initProgram(5);
    // Drops the program byte, 42, and leaves the programs and globals complete.
    saved.pop_back();
    EXPECT_EQ(restore(saved, false), 1);
    EXPECT_EQ(zarvo->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 5) << "no program byte: the current stays";
    EXPECT_EQ(zarvo->getProgram(5)->getName(), "Program 5");
    EXPECT_FLOAT_EQ(zarvo->getPartValueArray(0)[132], 5.0f / 128.0f) << "and its restored values reach the engine";

    std::vector<uint8_t> file(kFxBankChunkHeaderSize);
    writeBankHeader(file.data(), 128, 0);
    // 11 differs from both the saved 42 and the current 5, so the check below shows that the byte
    // is found behind the file header as well.
    saved.push_back(11);
    file.insert(file.end(), saved.begin(), saved.end());
    EXPECT_EQ(restore(file, false), 1);
    EXPECT_EQ(zarvo->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 11);
}

TEST_F(Chunks, GlobalCountsNeverReachBeyondTheGlobals) {
    std::vector<uint8_t> saved = chunk(false);
    // The globals start right after the 128 program blocks. The pointer stays valid only while the
    // saved vector is not resized.
    uint8_t* global = saved.data() + 128 * kProgramBlockSize;
    // Fourteen values: a reader trusting the count would reach Control Mode and the
    // program-selection ids.
    std::vector<uint8_t> longer(saved.begin(), saved.begin() + long(128 * kProgramBlockSize));
    std::vector<uint8_t> block(60 + 14 * 4);
    std::memcpy(block.data(), global, 60);
    // Offset 24 of the header holds the number of values, normally three for the globals.
    writeBigEndianU32(block.data() + 24, 14);
    for (int j = 0; j < 14; ++j) writeBigEndianFloat(block.data() + 60 + 4 * j, 1.0f);
    longer.insert(longer.end(), block.begin(), block.end());
    // The program byte belongs after all fourteen values. A big-endian 1.0f begins with 0x3F, so a
    // reader that looked for the byte after the third value would select program 63 instead of 0.
    longer.push_back(0);
    // Starts at 0, so that one of the surplus 1.0 values landing here would be seen.
    zarvo->setParameter(kControlModeIndex, 0.0f);
    EXPECT_EQ(restore(longer, false), 1);
    EXPECT_FLOAT_EQ(zarvo->getParameter(kControlModeIndex), 0.0f);
    EXPECT_FLOAT_EQ(zarvo->getParameter(kGlobalIndexBase + 2), 1.0f);
    EXPECT_EQ(zarvo->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(Chunks, OlderDataTakesTheVoiceCountFromTheGlobalMaximum) {
    // Saved before the global maximum changes; restoring it later puts the starting state back.
    const std::vector<uint8_t> saved = chunk(false);
    zarvo->setParameter(kGlobalIndexBase + 1, zarvo->plainToNormalised(kGlobalIndexBase + 1, 48.0f));
    std::vector<uint8_t> withGlobals = chunk(false);
    VstPatchChunkInfo info{1, kZarvoUniqueId, 0x200, 128, {}};
    // The announcement carries the version that wrote the data, and the chunk has to follow it. It
    // counts for one load: the same bytes restored again further down keep their own voice count
    // of 16.
    EXPECT_EQ(zarvo->dispatcher(effBeginLoadBank, 0, 0, &info, 0.0f), 1);
    EXPECT_EQ(restore(withGlobals, false), 1);
    for (int32_t p : {0, 64, 127}) EXPECT_FLOAT_EQ(zarvo->getProgram(p)->getValue(kPartLevelIndexBase + 2), 48.0f);

    // Without the announcement nothing of the kind happens; nor for a later chunk.
    EXPECT_EQ(restore(saved, false), 1);
    EXPECT_EQ(restore(withGlobals, false), 1);
    EXPECT_FLOAT_EQ(zarvo->getProgram(0)->getValue(kPartLevelIndexBase + 2), 16.0f);

    VstPatchChunkInfo foreign{1, 0x41424344, 0x200, 128, {}};
    // Data announced for another plug-in id is turned down with -1 before a chunk is sent.
    EXPECT_EQ(zarvo->dispatcher(effBeginLoadProgram, 0, 0, &foreign, 0.0f), -1);
}

TEST_F(Chunks, CategoriesFollowTheRestoredPrograms) {
    for (int32_t p = 0; p < kZarvoNumPrograms; ++p) zarvo->setProgramCategory(p, p % 2 ? "Pad" : "Lead");
    const std::vector<uint8_t> saved = chunk(false);
    // Replaces every category, so the list checked below can only come from the restored programs.
    // "Pad" returns as "Pad " because a category is kept at four characters.
    for (int32_t p = 0; p < kZarvoNumPrograms; ++p) zarvo->setProgramCategory(p, "zzzz");
    EXPECT_EQ(restore(saved, false), 1);
    EXPECT_EQ(zarvo->getCategoryList(), (std::vector<std::string>{"Lead", "Pad "}));
    EXPECT_EQ(zarvo->getProgram(1)->getUserData(), 5) << "\"Pad \" sorts fifth";
    EXPECT_EQ(zarvo->getProgram(0)->getUserData(), 0);
}

// Names reach the plug-in from hosts, files and older banks with tabs and line breaks in them;
// they are stored as one line, and a bank holding any name is never refused.
TEST_F(Chunks, NamesWithControlCharactersSurviveASession) {
    // Each control character becomes one space, so the length stays the same: escape and delete
    // give two spaces. Bytes of multi-byte UTF-8 characters pass unchanged.
    const struct {
        int32_t program;
        const char* given;
        const char* stored;
    } names[] = {
        {0, "Tab\there", "Tab here"},
        {1, "Two\nlines\r", "Two lines "},
        {2, "Caf\xc3\xa9 \xe2\x99\xaa", "Caf\xc3\xa9 \xe2\x99\xaa"},
        {3, "\x1b\x7f", "  "},
    };
    for (const auto& n : names) {
        zarvo->dispatcher(effSetProgram, 0, n.program, nullptr, 0.0f);
        zarvo->dispatcher(effSetProgramName, 0, 0, const_cast<char*>(n.given), 0.0f);
        char read[kVstMaxProgNameLen + 1] = {};
        zarvo->dispatcher(effGetProgramName, 0, 0, read, 0.0f);
        EXPECT_STREQ(read, n.stored) << n.program;
    }
    // 26 letters and a two-byte character: the name field holds 27 bytes, so the character goes whole.
    zarvo->getProgram(4)->setName(std::string(26, 'a') + "\xc3\xa9");

    const std::vector<uint8_t> saved = chunk(false);
    for (int32_t p = 0; p < kZarvoNumPrograms; ++p) zarvo->initProgram(p);
    ASSERT_EQ(restore(saved, false), 1);
    for (const auto& n : names) EXPECT_EQ(zarvo->getProgram(n.program)->getName(), n.stored) << n.program;
    EXPECT_EQ(zarvo->getProgram(4)->getName(), std::string(26, 'a'));

    // A bank saved before names were cleaned holds the bytes as given: all of it loads.
    std::vector<uint8_t> older = saved;
    // The name starts 28 bytes into a program block and fills 28 bytes, the last one being the
    // terminator. For program 9 that is 9 * 8100 + 28 = 72928.
    const std::size_t field = 9 * kProgramBlockSize + 28;
    // Clears the whole field first, because the eight bytes copied next bring no terminator of
    // their own.
    std::memset(older.data() + field, 0, 28);
    std::memcpy(older.data() + field, "Old\tone\n", 8);
    for (int32_t p = 0; p < kZarvoNumPrograms; ++p) zarvo->initProgram(p);
    ASSERT_EQ(restore(older, false), 1);
    EXPECT_EQ(zarvo->getProgram(9)->getName(), "Old one ");
    EXPECT_EQ(zarvo->getProgram(0)->getName(), "Tab here");
}

TEST_F(Chunks, MidiProgramNames) {
    zarvo->getProgram(3)->setName(std::string(70, 'n'));
    MidiProgramName name{};
    name.thisProgramIndex = 3;
    EXPECT_EQ(zarvo->dispatcher(effGetMidiProgramName, 0, 0, &name, 0.0f), 128) << "the number of programs";
    // The structure has room for 64 bytes, so 70 letters are cut to 63 and a terminator. The name
    // in memory may thus be longer than the 27 bytes a chunk keeps.
    EXPECT_EQ(std::string(name.name), std::string(63, 'n'));
    EXPECT_EQ(name.midiProgram, 3);
    EXPECT_EQ(name.midiBankMsb, -1);
    EXPECT_EQ(name.midiBankLsb, -1);

    // Beyond the last program, 127. The structure still holds the answer for program 3, so the
    // checks show that the old name and number are cleared and not left standing.
    name.thisProgramIndex = 200;
    zarvo->dispatcher(effGetMidiProgramName, 0, 0, &name, 0.0f);
    EXPECT_STREQ(name.name, "");
    EXPECT_EQ(name.midiProgram, 0);

    zarvo->setProgram(7);
    // Starts zeroed, so the index 7 must have been written by the plug-in, which also returns it.
    MidiProgramName current{};
    EXPECT_EQ(zarvo->dispatcher(effGetCurrentMidiProgram, 0, 0, &current, 0.0f), 7);
    EXPECT_EQ(current.thisProgramIndex, 7);
    EXPECT_EQ(zarvo->dispatcher(effGetMidiProgramName, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(zarvo->dispatcher(effGetMidiProgramCategory, 0, 0, nullptr, 0.0f), 0);
}

}  // namespace
