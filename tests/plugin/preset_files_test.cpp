// Bank (.fxb) and program (.fxp) files: the chunk forms written byte for byte, all four forms
// read, other plug-ins' files refused and offered to the library's codecs, and the factory
// bank loaded from the module's resource.
#include "TempFolder.h"
#include "ZarvoFixture.h"

#include "framework/system/Resources.h"
#include "parameters/BankChunk.h"
#include "parameters/BigEndian.h"
#include "parameters/FxbHeader.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/PresetFiles.h"
#include "plugin/PresetLibrary.h"

#include <cstring>

namespace {

// Builds a program file in the parameter form: a 56-byte big-endian header, then one normalised
// float per value. The size field leaves out the first 8 bytes, so three values give a block of 68
// bytes and a size of 60. Passing another id makes a well-formed file of a different plug-in.
std::vector<uint8_t> parameterProgram(const char* name, const std::vector<float>& values, uint32_t id = kProgramFxID) {
    std::vector<uint8_t> block(56 + 4 * values.size());
    writeBigEndianU32(block.data(), kChunkMagic);
    writeBigEndianU32(block.data() + 4, uint32_t(block.size() - 8));
    writeBigEndianU32(block.data() + 8, kFxProgramMagic);
    writeBigEndianU32(block.data() + 12, 1);
    writeBigEndianU32(block.data() + 16, id);
    writeBigEndianU32(block.data() + 20, kProgramFxVersion);
    writeBigEndianU32(block.data() + 24, uint32_t(values.size()));
    // The name field covers bytes 28 to 55. Copying at most 27 bytes into the zeroed block keeps
    // its last byte as the terminator.
    std::strncpy(reinterpret_cast<char*>(block.data() + 28), name, 27);
    for (std::size_t i = 0; i < values.size(); ++i) writeBigEndianFloat(block.data() + 56 + 4 * i, values[i]);
    return block;
}

// Puts ready-made program blocks behind a bank header. The count is given apart from the list, so
// a test can claim more entries than it supplies. The current program is written whatever the
// version, so a version-1 bank can carry a number that the loader has to ignore.
std::vector<uint8_t> parameterBank(uint32_t version, uint32_t current, const std::vector<std::vector<uint8_t>>& programs,
                                   uint32_t count) {
    std::vector<uint8_t> bank(kFxBankHeaderSize, 0);
    writeBigEndianU32(bank.data(), kChunkMagic);
    writeBigEndianU32(bank.data() + 8, kFxBankMagic);
    writeBigEndianU32(bank.data() + 12, version);
    writeBigEndianU32(bank.data() + 16, kProgramFxID);
    writeBigEndianU32(bank.data() + 24, count);
    writeBigEndianU32(bank.data() + 28, current);
    for (const auto& p : programs) bank.insert(bank.end(), p.begin(), p.end());
    // Filled in last, because the size includes the programs appended above.
    writeBigEndianU32(bank.data() + 4, uint32_t(bank.size() - 8));
    return bank;
}

// A library whose codecs only record what they were offered.
class RecordingLibrary : public PresetLibrary {
public:
    bool addRootFolder(const std::string&, const std::string&, bool) override { return true; }
    std::vector<Root> getRootFolders() override { return {}; }
    void getFileTypes(uint32_t, std::vector<CodecFileType>& types) override { types.push_back({"Other", "oth", ""}); }
    // Notes the path and name and returns the prepared answer without loading anything.
    // loadProgramFile below records nothing, so the test of foreign files relies on program files
    // being offered here as well.
    bool loadBankFile(PlugIn&, const std::string& path, const std::string& fileName) override {
        offered.push_back(path + "|" + fileName);
        return answer;
    }
    bool loadProgramFile(ZarvoProgram&, const std::string&, const std::string&) override { return false; }
    std::string getDefaultProgramExtension() override { return "fxp"; }
    std::unique_ptr<uint8_t[]> saveProgram(ZarvoProgram&, std::size_t& size) override {
        size = 0;
        return nullptr;
    }
    bool loadProgramFromLibraryPath(const std::string&, ZarvoProgram&) override { return false; }
    bool loadSelection(PlugIn&, void*) override { return false; }

    std::vector<std::string> offered;
    // Lets a test play a codec that takes the file or, when false, one that turns it down.
    bool answer = true;
};

class PresetFiles : public ZarvoFixture {
protected:
    // Copies the bank chunk into a vector of its own (false asks for the bank, not one program),
    // so a snapshot keeps the old state while the plug-in is changed. Comparing two snapshots
    // checks everything the chunk stores at once, including which program is selected.
    std::vector<uint8_t> bankChunk() {
        void* data = nullptr;
        const int32_t size = zarvo->getChunk(&data, false);
        return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    TempFolder folder;
};

// Checks the layout at fixed offsets rather than by loading the files back, since a mistake made
// alike in writing and reading would pass a round trip.
TEST_F(PresetFiles, WrittenProgramAndBankFiles) {
    zarvo->setProgram(6);
    zarvo->getCurrentProgram()->setName("A program name of thirty chars");
    ASSERT_TRUE(zarvo->saveFile(true, folder.file("p.fxp")));
    const std::vector<uint8_t> program = TempFolder::read(folder.file("p.fxp"));
    // The file is a 60-byte header and a chunk of 8041 bytes. The size at offset 4 is 8 less than
    // the file, 8093, and the chunk's own size stands at offset 56.
    ASSERT_EQ(program.size(), 8101u);
    EXPECT_EQ(readBigEndianU32(&program[0]), kChunkMagic);
    EXPECT_EQ(readBigEndianU32(&program[4]), 8093u);
    EXPECT_EQ(readBigEndianU32(&program[8]), kFxProgramChunkMagic);
    EXPECT_EQ(readBigEndianU32(&program[16]), kProgramFxID);
    EXPECT_EQ(readBigEndianU32(&program[24]), 2010u);
    // The 30-character name is cut to 23 characters, although the header field has 28 bytes.
    EXPECT_STREQ(reinterpret_cast<const char*>(&program[28]), "A program name of thirt") << "as the host sees it";
    EXPECT_EQ(readBigEndianU32(&program[56]), 8041u);
    EXPECT_EQ(program.back(), 6);

    ASSERT_TRUE(zarvo->saveFile(false, folder.file("b.fxb")));
    const std::vector<uint8_t> bank = TempFolder::read(folder.file("b.fxb"));
    // Here the header takes 160 bytes and the chunk 1036873. The chunk size sits at offset 156,
    // behind 124 bytes that must stay zero.
    ASSERT_EQ(bank.size(), 1037033u);
    EXPECT_EQ(readBigEndianU32(&bank[4]), 1037025u);
    EXPECT_EQ(readBigEndianU32(&bank[8]), kFxBankChunkMagic);
    EXPECT_EQ(readBigEndianU32(&bank[12]), 2u);
    EXPECT_EQ(readBigEndianU32(&bank[24]), 128u);
    EXPECT_EQ(readBigEndianU32(&bank[28]), 6u);
    for (std::size_t i = 32; i < 156; ++i) ASSERT_EQ(bank[i], 0) << i;
    EXPECT_EQ(readBigEndianU32(&bank[156]), 1036873u);
    // The payload must be the very bytes a host gets from getChunk, so bank files and host
    // sessions share one format.
    EXPECT_EQ(std::vector<uint8_t>(bank.begin() + 160, bank.end()), bankChunk());
}

// Each program gets its own name and its own value of parameter 86, so programs that were swapped
// or skipped in loading would show up in the comparison.
TEST_F(PresetFiles, BankFileLoadsBackIdentically) {
    for (int32_t p = 0; p < kZarvoNumPrograms; ++p) {
        // setParameter and getCurrentProgram act on the selected program, so the selection has to
        // come first.
        zarvo->setProgram(p);
        zarvo->getCurrentProgram()->setName("Sound " + std::to_string(p));
        zarvo->setParameter(86, float(p) / 127.0f);
    }
    zarvo->setProgram(33);
    // The snapshot is taken with program 33 selected. Everything is then reset and program 0
    // chosen, so a load that did nothing could not pass.
    const std::vector<uint8_t> before = bankChunk();
    ASSERT_TRUE(zarvo->saveFile(false, folder.file("bank.fxb")));
    for (int32_t p = 0; p < kZarvoNumPrograms; ++p) zarvo->initProgram(p);
    zarvo->setProgram(0);
    EXPECT_TRUE(zarvo->loadFile(folder.file("bank.fxb"), false));
    EXPECT_EQ(bankChunk(), before);
    EXPECT_EQ(zarvo->getProgram(), 33);
}

// The engine plays the program a bank file selects: the one its chunk names, or the one its
// header names where that differs.
TEST_F(PresetFiles, ABankFileSendsTheProgramItSelectsToTheEngine) {
    // Joins the value arrays of all parts in part order. These are the values handed to the
    // engine, so they show whether it follows the selection and not just whether the program
    // number changed.
    const auto heard = [&] {
        std::vector<float> values;
        for (int32_t part = 0; part < kNumParts; ++part) {
            const float* array = zarvo->getPartValueArray(part);
            values.insert(values.end(), array, array + kPartParameterCount);
        }
        return values;
    };
    for (int32_t p : {33, 40}) {
        zarvo->setProgram(p);
        zarvo->setParameter(86, float(p) / 127.0f);
    }
    // The loop ends with program 40 selected, so its values are taken first, before going back to
    // 33.
    const std::vector<float> program40 = heard();
    zarvo->setProgram(33);
    const std::vector<float> program33 = heard();
    // If both programs gave equal values, the comparisons below could not tell which one had been
    // sent.
    ASSERT_NE(program33, program40);
    // Saved with 33 selected, so the chunk names 33. Writing 40 at offset 28 then makes header and
    // chunk disagree, and the header must win.
    ASSERT_TRUE(zarvo->saveFile(false, folder.file("bank.fxb")));
    std::vector<uint8_t> file = TempFolder::read(folder.file("bank.fxb"));

    struct Case {
        uint32_t headerProgram;
        int32_t selected;
    };
    for (const Case& c : {Case{33, 33}, Case{40, 40}}) {
        SCOPED_TRACE(c.headerProgram);
        // Starting from program 0 keeps values left over from the previous case from passing as
        // the result.
        zarvo->setProgram(0);
        writeBigEndianU32(file.data() + 28, c.headerProgram);
        ASSERT_TRUE(applyPresetFile(zarvo, file.data(), file.size()));
        EXPECT_EQ(zarvo->getProgram(), c.selected);
        EXPECT_EQ(heard(), c.selected == 33 ? program33 : program40);
    }
}

// Saves program 3 and loads the file while 5 is selected: the sound goes to the current slot, not
// back to the one it came from, and the selection stays at 5.
TEST_F(PresetFiles, ProgramFileLandsInTheCurrentProgram) {
    zarvo->setProgram(3);
    zarvo->setParameter(86, 0.25f);
    zarvo->getCurrentProgram()->setName("Third");
    ASSERT_TRUE(zarvo->saveFile(true, folder.file("third.fxp")));
    zarvo->setProgram(5);
    EXPECT_TRUE(zarvo->loadFile(folder.file("third.fxp"), true));
    EXPECT_EQ(zarvo->getProgram(), 5);
    EXPECT_EQ(zarvo->getProgram(5)->getName(), "Third");
    EXPECT_FLOAT_EQ(zarvo->getProgram(5)->getValue(86), zarvo->getProgram(3)->getValue(86));
    // The engine's array holds this parameter as the plain value divided by 128, so a plain 64
    // would appear as 0.5. This shows that the load reached the engine and not just the stored
    // program.
    EXPECT_FLOAT_EQ(zarvo->getPartValueArray(0)[86], zarvo->getProgram(3)->getValue(86) / 128.0f);
}

TEST_F(PresetFiles, ParameterProgramsAndBanks) {
    std::vector<float> values(kProgramParameterCount, 0.0f);
    // Files of this form hold normalised values: 1.0 for this parameter must come back as 127.
    values[132] = 1.0f;
    zarvo->setProgram(4);
    TempFolder::write(folder.file("fxck.fxp"), parameterProgram("Plain", values));
    EXPECT_TRUE(zarvo->loadFile(folder.file("fxck.fxp"), true));
    EXPECT_EQ(zarvo->getProgram(), 4);
    EXPECT_EQ(zarvo->getProgram(4)->getName(), "Plain");
    EXPECT_FLOAT_EQ(zarvo->getProgram(4)->getValue(132), 127.0f);

    // A version-1 bank of 128 parameter programs loads all and keeps the current program.
    std::vector<std::vector<uint8_t>> programs;
    for (int p = 0; p < 128; ++p) {
        std::vector<float> v(kProgramParameterCount, 0.0f);
        // Program p stores p / 127, so program 100 must read back as 100.
        v[86] = float(p) / 127.0f;
        programs.push_back(parameterProgram(("Bank " + std::to_string(p)).c_str(), v));
    }
    zarvo->setProgram(9);
    // The header names program 77, but with version 1 that number has to be ignored and 9 stays
    // selected. The same bank as version 2 selects 77 further down.
    std::vector<uint8_t> bank = parameterBank(1, 77, programs, 128);
    TempFolder::write(folder.file("v1.fxb"), bank);
    EXPECT_TRUE(zarvo->loadFile(folder.file("v1.fxb"), false));
    EXPECT_EQ(zarvo->getProgram(), 9) << "a version-1 bank names no program";
    EXPECT_EQ(zarvo->getProgram(100)->getName(), "Bank 100");
    EXPECT_FLOAT_EQ(zarvo->getProgram(100)->getValue(86), 100.0f);

    // Version 2 names the program; a chunkMagic other than "CcnK" does not matter.
    bank = parameterBank(2, 77, programs, 128);
    writeBigEndianU32(bank.data(), fourCharCode("XXXX"));
    EXPECT_TRUE(applyPresetFile(zarvo, bank.data(), bank.size()));
    EXPECT_EQ(zarvo->getProgram(), 77);
}

// Each control character becomes one space, so the length stays the same: a carriage return and a
// line feed give two spaces. This is checked for both parameter forms and then for both chunk
// forms.
TEST_F(PresetFiles, NamesWithControlCharactersLoadAsOneLine) {
    const std::vector<float> values(kProgramParameterCount, 0.5f);
    zarvo->setProgram(2);
    TempFolder::write(folder.file("tab.fxp"), parameterProgram("Tab\there\n", values));
    EXPECT_TRUE(zarvo->loadFile(folder.file("tab.fxp"), true));
    EXPECT_EQ(zarvo->getProgram(2)->getName(), "Tab here ");

    std::vector<std::vector<uint8_t>> programs;
    for (int p = 0; p < 128; ++p) programs.push_back(parameterProgram(("Line\r\n" + std::to_string(p)).c_str(), values));
    TempFolder::write(folder.file("lines.fxb"), parameterBank(1, 0, programs, 128));
    EXPECT_TRUE(zarvo->loadFile(folder.file("lines.fxb"), false));
    EXPECT_EQ(zarvo->getProgram(100)->getName(), "Line  100");

    // The program chunk forms of both files, as this plug-in writes them.
    zarvo->getProgram(2)->setName("Caf\xc3\xa9\tPad");
    zarvo->setProgram(2);
    ASSERT_TRUE(zarvo->saveFile(true, folder.file("cafe.fxp")));
    ASSERT_TRUE(zarvo->saveFile(false, folder.file("cafe.fxb")));
    // Clearing the slot after both saves means that the name seen next can only come from the bank
    // file.
    zarvo->initProgram(2);
    EXPECT_TRUE(zarvo->loadFile(folder.file("cafe.fxb"), false));
    EXPECT_EQ(zarvo->getProgram(2)->getName(), "Caf\xc3\xa9 Pad");
    zarvo->setProgram(6);
    EXPECT_TRUE(zarvo->loadFile(folder.file("cafe.fxp"), true));
    EXPECT_EQ(zarvo->getProgram(6)->getName(), "Caf\xc3\xa9 Pad");
}

// Tries one kind of damage after another against a single snapshot. The bank is compared once,
// after the refusals, so a load that returned false but had already changed something would still
// be caught.
TEST_F(PresetFiles, DamagedAndForeignFilesChangeNothing) {
    zarvo->setProgram(2);
    zarvo->setParameter(86, 0.4f);
    const std::vector<uint8_t> before = bankChunk();

    std::vector<float> values(kProgramParameterCount, 1.0f);
    std::vector<uint8_t> program = parameterProgram("Cut", values);
    // Four bytes less is exactly one value less than the count in the header promises.
    EXPECT_FALSE(applyPresetFile(zarvo, program.data(), program.size() - 4)) << "values cut short";
    // The size has to be worked out in more than 32 bits: 56 + 4 * 0xFFFFFFFF wraps to 52 there,
    // which would seem to fit in the file.
    writeBigEndianU32(program.data() + 24, 0xFFFFFFFFu);
    EXPECT_FALSE(applyPresetFile(zarvo, program.data(), program.size())) << "a count beyond the file";
    program = parameterProgram("Foreign", values, 0x41424344u);
    EXPECT_FALSE(applyPresetFile(zarvo, program.data(), program.size()));

    // A bank whose second program is cut short is refused whole.
    std::vector<std::vector<uint8_t>> programs = {parameterProgram("One", values), parameterProgram("Two", values)};
    std::vector<uint8_t> bank = parameterBank(2, 0, programs, 2);
    // The first program is complete, so storing entries while still reading would already have
    // changed program 0 by the time the cut is found.
    EXPECT_FALSE(applyPresetFile(zarvo, bank.data(), bank.size() - 1));
    std::vector<uint8_t> chunkBank(kFxBankChunkHeaderSize);
    writeBankHeader(chunkBank.data(), 128, 0);
    patchBankSizes(chunkBank.data(), 1037033);  // claims a whole chunk that is not there
    EXPECT_FALSE(applyPresetFile(zarvo, chunkBank.data(), chunkBank.size()));
    EXPECT_FALSE(applyPresetFile(zarvo, chunkBank.data(), 100)) << "a bank header cut short";
    const char text[] = "not a preset at all";
    // sizeof counts the terminating zero too, so 20 bytes are passed, fewer than either kind of
    // header.
    EXPECT_FALSE(applyPresetFile(zarvo, reinterpret_cast<const uint8_t*>(text), sizeof text));
    // Parameter banks that would load nothing: no programs, or chunk programs in their place.
    bank = parameterBank(2, 0, {}, 0);
    EXPECT_FALSE(applyPresetFile(zarvo, bank.data(), bank.size())) << "a bank of 0 programs";
    // The image is a valid program file by itself; it is refused here because of its place inside
    // a parameter bank.
    const std::vector<uint8_t> chunkProgram = buildPresetFileImage(zarvo, true);
    bank = parameterBank(2, 0, {chunkProgram, chunkProgram}, 2);
    EXPECT_FALSE(applyPresetFile(zarvo, bank.data(), bank.size())) << "entries of the chunk kind";
    EXPECT_EQ(bankChunk(), before);

    // An entry of an unknown kind ends a parameter bank (a wild count would loop until the
    // test's timeout).
    std::vector<uint8_t> odd = parameterBank(2, 0, {std::vector<uint8_t>(64, 0)}, 0xFFFFFFFFu);
    // The return value is left open. What counts is that the call comes back after the 64 zero
    // bytes instead of going on for 0xFFFFFFFF entries.
    applyPresetFile(zarvo, odd.data(), odd.size());
}

TEST_F(PresetFiles, OtherFilesAreOfferedToTheLibrarysCodecs) {
    auto owned = std::make_unique<RecordingLibrary>();
    // The reference is taken before the pointer is moved. Moving passes on ownership but leaves
    // the object where it is, so the test can still read and steer it while the plug-in holds it.
    RecordingLibrary& library = *owned;
    zarvo->setPresetLibrary(std::move(owned));
    std::vector<float> values(kProgramParameterCount, 1.0f);
    TempFolder::write(folder.file("foreign.fxp"), parameterProgram("Foreign", values, 0x41424344u));
    // The foreign id makes the plug-in's own reader refuse the file, and the result is then the
    // library's answer, true.
    EXPECT_TRUE(zarvo->loadFile(folder.file("foreign.fxp"), true));
    ASSERT_EQ(library.offered.size(), 1u);
    EXPECT_EQ(library.offered[0], folder.file("foreign.fxp") + "|foreign.fxp");
    library.answer = false;
    // This file does not exist, yet it is still offered, which makes two entries. The count at the
    // end must stay at two after the plug-in's own file has loaded.
    EXPECT_FALSE(zarvo->loadFile(folder.file("missing.fxb"), false));

    // The plug-in's own file never reaches them.
    ASSERT_TRUE(zarvo->saveFile(true, folder.file("own.fxp")));
    EXPECT_TRUE(zarvo->loadFile(folder.file("own.fxp"), true));
    EXPECT_EQ(library.offered.size(), 2u);
}

TEST_F(PresetFiles, AFailedSaveReportsFalseAndKeepsTheOldFile) {
    EXPECT_FALSE(zarvo->saveFile(true, folder.file("no/such/folder/p.fxp")));
    // A folder in the file's place takes no file: the save fails after writing its temporary file,
    // which goes again, and what was there stays as it was.
    std::filesystem::create_directory(folder.file("keep.fxp"));
    // The file inside keeps the folder from being empty, so it cannot simply be removed or
    // replaced by a rename.
    TempFolder::write(folder.file("keep.fxp/inside.fxp"), {1, 2, 3});
    EXPECT_FALSE(zarvo->saveFile(true, folder.file("keep.fxp")));
    EXPECT_EQ(TempFolder::read(folder.file("keep.fxp/inside.fxp")), (std::vector<uint8_t>{1, 2, 3}));
    std::vector<std::string> left;
    // The iterator does not go into subfolders, so keep.fxp is the one expected entry; a leftover
    // from either failed save would add another.
    for (const auto& entry : std::filesystem::directory_iterator(folder.file(""))) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep.fxp"}) << "no temporary file left behind";
}

// Saves a current file, sets its version field at offset 20 back to 0x200 and loads it again. The
// voice count of 40 is set as the global maximum alone, so finding it in the part-level parameter
// shows that the load carried it over.
TEST_F(PresetFiles, OldProgramFilesTakeTheVoiceCountFromTheGlobalMaximum) {
    // setParameter takes normalised values, so the plain 40 is converted first.
    zarvo->setParameter(kGlobalIndexBase + 1, zarvo->plainToNormalised(kGlobalIndexBase + 1, 40.0f));
    ASSERT_TRUE(zarvo->saveFile(true, folder.file("old.fxp")));
    std::vector<uint8_t> file = TempFolder::read(folder.file("old.fxp"));
    writeBigEndianU32(file.data() + 20, 0x200);  // written by plug-in version 0x200
    EXPECT_TRUE(applyPresetFile(zarvo, file.data(), file.size()));
    EXPECT_FLOAT_EQ(zarvo->getCurrentProgram()->getValue(kPartLevelIndexBase + 2), 40.0f);
}

TEST_F(PresetFiles, FactoryBankOnOpenAndRecallBank) {
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(zarvo->getProgram(0)->getName(), "Saw Lead");
    EXPECT_EQ(zarvo->getProgram(127)->getName(), "Downlifter");
    ASSERT_NE(zarvo->getFactoryProgram(1), nullptr);
    EXPECT_EQ(zarvo->getFactoryProgram(1)->getName(), "Sync Scream");
    const std::vector<uint8_t> factory = bankChunk();

    zarvo->setProgram(1);
    zarvo->getCurrentProgram()->setName("Edited");
    zarvo->setParameter(86, 0.0f);
    // Recalling replaces the programs but keeps the selection, here program 1.
    zarvo->setParameterPlain(0, InternalId::RecallBank, 1.0f);  // "Recall Bank"
    EXPECT_EQ(zarvo->getProgram(1)->getName(), "Sync Scream");
    EXPECT_EQ(zarvo->getProgram(), 1);
    // The chunk also stores the selected program, so 0 has to be chosen again before it can equal
    // the snapshot taken after opening.
    zarvo->setProgram(0);
    EXPECT_EQ(bankChunk(), factory);

    zarvo->getProgram(2)->setName("Edited again");
    // The menu is a second way to the same recall. The program edited this time is not the
    // selected one, so the recall must cover the whole bank.
    zarvo->setParameterPlain(0, InternalId::FirstMenu, 6.0f);  // the file menu's "Recall Bank"
    EXPECT_EQ(zarvo->getProgram(2)->getName(), "Fat Lead");
}

// The category choice (32014) names the current program's category from the first moment: after
// opening, after recalling the factory bank and after a host's chunk.
TEST_F(PresetFiles, TheCategoryChoiceFollowsTheProgramFromTheStart) {
    // Turns the choice's stored position into the text at that place in the list. A position past
    // the end gives "(none)", so the comparison fails instead of reading outside the list.
    const auto shown = [&] {
        const auto& list = zarvo->getCategoryList();
        const auto position = std::size_t(zarvo->getParameterPlain(0, InternalId::CategoryList));
        return position < list.size() ? list[position] : std::string("(none)");
    };
    const auto categoryOf = [&](int32_t program) {
        // A category has four characters, and the fifth byte ends the string. Shorter names are
        // padded, which is why "Zzz" is expected as "Zzz " below.
        char text[5] = {};
        zarvo->getProgramCategory(program, text);
        return std::string(text);
    };
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(zarvo->getProgram(), 0);
    ASSERT_GT(zarvo->getCategoryList().size(), 1u);
    // Otherwise a choice that was left at position 0 would pass without having been set.
    ASSERT_NE(categoryOf(0), zarvo->getCategoryList().front()) << "the first program's category is not the list's first";
    EXPECT_EQ(shown(), categoryOf(0)) << "a fresh instance";

    zarvo->setProgram(5);
    zarvo->setProgramCategory(5, "Zzz");
    zarvo->rebuildCategoryList();
    // Confirms that the choice has moved to the new category, so the next check sees the recall
    // move it back.
    ASSERT_EQ(shown(), "Zzz ");
    zarvo->setParameterPlain(0, InternalId::RecallBank, 1.0f);
    EXPECT_EQ(shown(), categoryOf(5)) << "the factory bank recalled";

    // Taken with program 5 selected. Program 9 is then given the odd category, so restoring the
    // chunk must bring back both the selection and the choice that belongs to it.
    const std::vector<uint8_t> chunk = bankChunk();
    zarvo->setProgram(9);
    zarvo->setProgramCategory(9, "Zzz");
    zarvo->rebuildCategoryList();
    ASSERT_EQ(zarvo->setChunk(const_cast<uint8_t*>(chunk.data()), int32_t(chunk.size()), false), 1);
    EXPECT_EQ(zarvo->getProgram(), 5);
    EXPECT_EQ(shown(), categoryOf(5)) << "a bank chunk restored";
}

// Opening copies the programs read once from the embedded bank; they are exactly what reading
// the bank's file gives, byte for byte in the host's chunk.
TEST_F(PresetFiles, OpeningGivesWhatReadingTheFactoryFileGives) {
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    const std::vector<uint8_t> opened = bankChunk();
    const ResourceData image = findResource("default.fxb", "BANK");
    ASSERT_TRUE(image);
    // Renaming programs 0, 9, 18 and so on, and changing a parameter of the current one, makes
    // sure that the load has something to restore across the bank.
    for (int32_t i = 0; i < kZarvoNumPrograms; i += 9) zarvo->getProgram(i)->setName("Edited");
    zarvo->setParameter(86, 0.0f);
    ASSERT_TRUE(applyPresetFile(zarvo, image.data, image.size));
    EXPECT_EQ(bankChunk(), opened);
}

// The factory programs are held once for all instances; each instance's edits stay its own,
// and a later instance recalls the bank after the first one is gone.
TEST_F(PresetFiles, InstancesShareTheFactoryProgramsButNotTheirEdits) {
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    HostRecorder otherHost;
    // The effect's user field can be set only once the effect exists, so the second host is bound
    // for the time of its creation and unbound straight after.
    otherHost.bind();
    auto* other = static_cast<Zarvo*>(createEffectInstance(&HostRecorder::callback));
    HostRecorder::unbind();
    ASSERT_NE(other, nullptr);
    other->getAeffect()->user = &otherHost;
    other->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    // The same address, not merely equal contents: both instances use one set of factory programs.
    EXPECT_EQ(other->getFactoryProgram(1), zarvo->getFactoryProgram(1));

    zarvo->getProgram(1)->setName("Edited");
    EXPECT_EQ(other->getProgram(1)->getName(), "Sync Scream");
    EXPECT_EQ(other->getFactoryProgram(1)->getName(), "Sync Scream");
    zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    // effClose ends the first instance, so the fixture's pointer is cleared rather than left
    // pointing at it.
    zarvo = nullptr;

    other->getProgram(2)->setName("Edited too");
    // This recall reads the shared programs after the instance that opened first has closed, so
    // they must not belong to it.
    other->setParameterPlain(0, InternalId::RecallBank, 1.0f);
    EXPECT_EQ(other->getProgram(2)->getName(), "Fat Lead");
    other->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
