// File-type codecs and the codec manager: which files become which nodes, what loads, what the
// manager lists, and that a file is read once for all codecs.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "library/CodecManager.h"
#include "library/FXBCodec.h"
#include "library/FXPCodec.h"
#include "library/LibraryNodes.h"

using namespace librarytest;

namespace {

// The plug-in's set-up: program codec first, bank codec second, both defaults.
class Codecs : public ::testing::Test {
protected:
    // The link is shared by the whole process and one test replaces it, so it is installed anew
    // for every test.
    Codecs() {
        FakePlugIn::install();
        auto* programs = new FXPCodec(kOurID);
        auto* banks = new FXBCodec(kOurID);
        manager.addCodec(programs, true);
        manager.addCodec(banks, true);
        // The manager took its own reference in addCodec. Giving up the first one leaves the
        // manager as sole owner, and fxp and fxb stay valid as long as it lives.
        programs->release();
        banks->release();
        fxp = programs;
        fxb = banks;
    }

    // The node the first accepting codec makes, as the scanner asks for it.
    std::unique_ptr<CNode> nodeFor(const std::string& path) {
        CodecFileBuffer buffer;
        // A codec that accepts the name but makes no node does not end the search; the next one is
        // asked with the same buffer, so it can use bytes already read.
        for (int32_t i = 0; i < manager.getCodecCount(); ++i)
            if (manager.getCodec(i)->acceptsFile(path))
                if (CNode* node = manager.getCodec(i)->createNodeForFile(path, "", buffer))
                    return std::unique_ptr<CNode>(node);
        return nullptr;
    }

    TempLibrary library;
    FakePlugIn plugIn;
    CodecManager manager;
    FXPCodec* fxp = nullptr;
    FXBCodec* fxb = nullptr;
};

enum class Made { None, Bank, Preset };

struct FileCase {
    const char* label;
    std::string name;
    std::vector<uint8_t> bytes;
    Made made;
};

// The bytes are taken by value, so the caller's image stays whole. A size above the present one
// would add zeros instead of cutting.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Drops the 60-byte header of the chunk form, so the result starts with the first value. The image
// must be at least 60 bytes long.
std::vector<uint8_t> withoutHeader(const std::vector<uint8_t>& bytes) {
    return std::vector<uint8_t>(bytes.begin() + 60, bytes.end());
}

TEST_F(Codecs, RecogniseTheirOwnFilesOnly) {
    // The cut files sit right at the limits: a chunk bank passes with 160 bytes and fails with
    // 159, and a parameter bank fails with 155, one short of its 156. Values may be missing: the
    // program of 2000 bytes keeps its header and 485 of 2010 values and still makes a node.
    const std::vector<FileCase> cases = {
        {"chunk bank, capital extension", "X.FXB", bankImage(), Made::Bank},
        {"parameter bank", "x.fxb", bankImage(kOurID, false), Made::Bank},
        {"bank of just its header", "x.fxb", bankImage(kOurID, true, 160), Made::Bank},
        {"foreign bank", "x.fxb", bankImage(kForeignID), Made::None},
        {"chunk bank cut inside its header", "x.fxb", bankImage(kOurID, true, 159), Made::None},
        {"parameter bank cut inside its header", "x.fxb", bankImage(kOurID, false, 155), Made::None},
        {"chunk program", "x.fxp", programImage("A"), Made::Preset},
        {"parameter program", "x.FxP", programImage("A", "", kOurID, false), Made::Preset},
        {"foreign program", "x.fxp", programImage("A", "", kForeignID), Made::None},
        {"program cut inside its header", "x.fxp", cut(programImage("A"), 59), Made::None},
        {"program without header", "x.fxp", withoutHeader(programImage("A")), Made::None},
        {"program with its values cut short", "x.fxp", cut(programImage("A"), 2000), Made::Preset},
        {"program named as a bank", "x.fxb", programImage("A"), Made::None},
        {"bank named as a program", "x.fxp", bankImage(), Made::None},
        {"empty file", "x.fxp", {}, Made::None},
        {"bank without extension", "bank", bankImage(), Made::None},
        {"text", "x.txt", {'h', 'i'}, Made::None},
    };
    int number = 0;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Many cases use the same file name, so each gets a numbered folder of its own.
        const std::string folder = library.folder(std::to_string(number++));
        // folder is a full path but file() wants one relative to the library. Cutting off the
        // library's path and the slash after it turns ".../lib/3" into "3".
        std::unique_ptr<CNode> node = nodeFor(library.file(folder.substr(library.path().size() + 1) + "/" + c.name, c.bytes));
        EXPECT_EQ(node != nullptr, c.made != Made::None);
        // A dynamic_cast of null gives null, so these two lines also hold for the cases that make
        // no node.
        EXPECT_EQ(dynamic_cast<BankNode*>(node.get()) != nullptr, c.made == Made::Bank);
        EXPECT_EQ(dynamic_cast<PresetNode*>(node.get()) != nullptr, c.made == Made::Preset);
        if (node) {
            EXPECT_FALSE(node->isContainer());
            // The codec was given an empty name, so the node's name has to come from the path,
            // with its extension and capitals as they are, such as "X.FXB".
            EXPECT_EQ(node->getName(), c.name);
        }
    }
}

TEST_F(Codecs, UnreadableAndHugeFilesMakeNoNode) {
    // The folder's name passes the extension test, so the refusal has to come from what is found
    // on disk.
    const std::string folderNamedLikeABank = library.folder("Folder.fxb");
    EXPECT_EQ(nodeFor(folderNamedLikeABank), nullptr);
#ifndef _WIN32
    // Links and named pipes: POSIX only.
    EXPECT_EQ(::symlink(library.path("missing.fxp").c_str(), library.path("dangling.fxp").c_str()), 0);
    EXPECT_EQ(nodeFor(library.path("dangling.fxp")), nullptr);
    // A pipe is never opened: reading it would wait for a writer.
    ASSERT_EQ(::mkfifo(library.path("pipe.fxp").c_str(), 0600), 0);
    EXPECT_EQ(nodeFor(library.path("pipe.fxp")), nullptr);
    ASSERT_EQ(::mkfifo(library.path("pipe.fxb").c_str(), 0600), 0);
    EXPECT_EQ(nodeFor(library.path("pipe.fxb")), nullptr);
#endif
    // A program header in front of more data than any program file has: refused unread.
    const std::string huge = library.file("huge.fxp", programImage("Huge"));
    // The file grows to one byte over the limit while its start stays a valid program header,
    // which leaves the size as the only reason to refuse it.
    std::filesystem::resize_file(TempHome::fsPath(huge), kMaxCodecFileSize + 1);
    EXPECT_EQ(nodeFor(huge), nullptr);
}

TEST_F(Codecs, AProgramNodeCarriesTheProgramsPropertiesAndCategory) {
    // This file is read first on purpose: it leaves "Lead" behind in anything the codec might
    // reuse for the next file.
    std::unique_ptr<CNode> lead = nodeFor(library.file("Lead.fxp", programImage("Lead", "Lead")));
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->getAttribute(kNodeAttributeCategory), "Lead");

    // A file that holds no category values has the default one, not the one read before it.
    std::vector<uint8_t> shortProgram = programImage("Short", "", kOurID, false);
    // The file is cut to its 56-byte header and 400 values, 1656 bytes in all. The count at offset
    // 24 is changed to match, so the header does not promise values that are gone.
    shortProgram.resize(56 + 4 * 400);
    writeBigEndianU32(shortProgram.data() + 24, 400);
    std::unique_ptr<CNode> plain = nodeFor(library.file("Short.fxp", shortProgram));
    ASSERT_NE(plain, nullptr);
    std::unique_ptr<ZarvoProgram> fresh(createZarvoProgram());
    EXPECT_EQ(plain->getAttribute(kNodeAttributeCategory), fresh->getProperty("Category"));
    // Guards the test itself: if the default category were "Lead", a leftover from the first file
    // would look correct.
    EXPECT_NE(fresh->getProperty("Category"), "Lead");
}

TEST_F(Codecs, AcceptExtensionsWithoutRegardToCase) {
    EXPECT_TRUE(fxp->acceptsExtension("FXP"));
    EXPECT_TRUE(fxp->acceptsFile("/a/b.c/Lead.Fxp"));
    // Only the ending of the file name counts. A dot in a folder name is not an extension, and in
    // the case above it does not hide the real one.
    EXPECT_FALSE(fxp->acceptsFile("/a/b.fxp/Lead"));
    EXPECT_FALSE(fxp->acceptsExtension(""));
    EXPECT_FALSE(fxp->acceptsExtension("fxpx"));
    EXPECT_TRUE(fxb->acceptsExtension("fXb"));
    EXPECT_EQ(fxp->getDefaultExtension(), "fxp");
    EXPECT_EQ(fxb->getDefaultExtension(), "fxb");
    EXPECT_EQ(fxp->getKind(), 64);
    EXPECT_EQ(fxb->getKind(), 220);
    EXPECT_TRUE(fxp->isListed());
    EXPECT_TRUE(fxp->isEnabled());
}

TEST_F(Codecs, ProgramFilesLoadIntoTheGivenProgram) {
    std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    const std::string path = library.file("Lead.fxp", programImage("Lead", "Lead", kOurID, true, 0.75f));
    EXPECT_GT(manager.loadProgramFile(program.get(), path, "Lead.fxp"), 0u);
    EXPECT_EQ(program->getName(), "Lead");
    // The parameter has steps, so 0.75 may not read back as exactly 0.75. The expected value goes
    // through the same rounding.
    EXPECT_EQ(program->getNormalised(PartRow::PartVolume), storedVolume(0.75f));
    EXPECT_EQ(program->getProperty("Category"), "Lead");
}

TEST_F(Codecs, AForeignProgramNeverLoads) {
    std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    program->setName("Mine");
    const float volume = program->getNormalised(PartRow::PartVolume);
    const std::string path = library.file("Other.fxp", programImage("Other", "", kForeignID, true, 0.75f));

    EXPECT_EQ(manager.loadProgramFile(program.get(), path, "Other.fxp"), 0u);
    // The node is made by hand because the codec would make none for a foreign file. This way the
    // node's own load paths have to refuse it too.
    PresetNode node(fxp, path);
    EXPECT_EQ(node.loadProgram(program.get()), 0u);
    EXPECT_EQ(node.load(plugIn.asPlugIn()), 0u);
    // A refused load must leave the program as it was, so both the name and the volume are
    // compared with their values from before.
    EXPECT_EQ(program->getName(), "Mine");
    EXPECT_EQ(program->getNormalised(PartRow::PartVolume), volume);
    EXPECT_TRUE(plugIn.applied.empty());
}

TEST_F(Codecs, BanksOfThisPlugInReachItsReaderWhole) {
    const std::vector<uint8_t> ours = bankImage(kOurID, true, 1000);
    const std::string path = library.file("All.fxb", ours);
    // The result is the size of the whole file, 1000, and not the 840 bytes after the header. The
    // reader gets the header as well, as it checks the fxID there.
    EXPECT_EQ(manager.loadBankFile(plugIn.asPlugIn(), path, "All.fxb"), ours.size());
    ASSERT_EQ(plugIn.applied.size(), 1u);
    EXPECT_EQ(plugIn.applied[0], ours);

    const std::string foreign = library.file("Other.fxb", bankImage(kForeignID));
    EXPECT_EQ(manager.loadBankFile(plugIn.asPlugIn(), foreign, "Other.fxb"), 0u);
    EXPECT_EQ(manager.loadBankFile(nullptr, path, "All.fxb"), 0u);
    // Still the one bank from above: neither the foreign file nor the call without a plug-in
    // reached the reader.
    EXPECT_EQ(plugIn.applied.size(), 1u);
    // A program file is no bank: the program codec takes it, but not into the plug-in.
    EXPECT_EQ(manager.loadBankFile(plugIn.asPlugIn(), library.file("Lead.fxp", programImage("Lead")), "Lead.fxp"), 0u);
}

TEST_F(Codecs, WithoutAPlugInLinkNothingLoadsIntoThePlugIn) {
    // Replaces the fake's functions with an empty link. The plug-in object still exists, but its
    // program and its bank reader are reached only through the link.
    setPlugInLink(PlugInLink{});
    const std::string path = library.file("All.fxb", bankImage());
    EXPECT_EQ(manager.loadBankFile(plugIn.asPlugIn(), path, "All.fxb"), 0u);
    PresetNode node(fxp, library.file("Lead.fxp", programImage("Lead")));
    EXPECT_EQ(node.load(plugIn.asPlugIn()), 0u);
}

TEST_F(Codecs, SavedProgramsReadBackAsTheSameProgram) {
    std::unique_ptr<ZarvoProgram> source(createZarvoProgram());
    source->setName("Saved Lead");
    source->setProperty("Category", "Lead");
    source->setNormalised(PartRow::PartVolume, 0.75f);
    uint64_t size = 0;
    std::unique_ptr<uint8_t[]> image = manager.saveProgram(source.get(), size);
    ASSERT_NE(image, nullptr);
    // The header fields are read straight from the image below, so a shorter one must stop the
    // test here.
    ASSERT_GE(size, 60u);
    EXPECT_EQ(readBigEndianU32(image.get() + 8), kFxProgramChunkMagic);
    EXPECT_EQ(readBigEndianU32(image.get() + 16), kProgramFxID);
    // The length field leaves out the magic and itself, eight bytes together.
    EXPECT_EQ(readBigEndianU32(image.get() + 4), size - 8);
    EXPECT_TRUE(fxp->canRead(image.get(), size));

    const std::string path = library.file("Saved.fxp", std::vector<uint8_t>(image.get(), image.get() + size));
    std::unique_ptr<ZarvoProgram> copy(createZarvoProgram());
    EXPECT_GT(manager.loadProgramFile(copy.get(), path, "Saved.fxp"), 0u);
    EXPECT_EQ(copy->getName(), "Saved Lead");
    EXPECT_EQ(copy->getProperty("Category"), "Lead");
    // Stops at the first value that differs and prints its index, instead of reporting every later
    // one too.
    for (int32_t i = 0; i < copy->size(); ++i) ASSERT_EQ(copy->getNormalised(i), source->getNormalised(i)) << i;

    CodecManager empty;
    // This manager has just a bank codec, so it has nothing to save a program with. size still
    // holds the length of the image saved above, and the failed call must set it back to 0.
    empty.addCodec(fxb, true);
    EXPECT_EQ(empty.saveProgram(source.get(), size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(fxp->saveProgram(nullptr, size), nullptr);
}

TEST_F(Codecs, FileTypesFollowTheSelectionFlags) {
    struct Case {
        int32_t flags;
        std::vector<std::string> names;
    };
    // In the low bits 1 picks programs, 2 banks and 4 both, but only together with a higher bit:
    // 0x104 lists both types while 0x4 alone lists none. 0x201 works like 0x101, and -1 has every
    // bit set.
    const std::vector<Case> cases = {
        {0x101, {"Program"}},         {0x102, {"Bank"}},          {0x4, {}},
        {0x104, {"Program", "Bank"}}, {0x201, {"Program"}},       {0x3, {}},
        {-1, {"Program", "Bank"}},    {0x303, {"Program", "Bank"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The list starts with an entry of its own to show that getFileTypes appends and does not
        // clear it. The names are therefore compared from index 1.
        std::vector<CodecFileType> types = {{"Kept", "k", ""}};
        manager.getFileTypes(c.flags, types);
        std::vector<std::string> names;
        for (std::size_t i = 1; i < types.size(); ++i) names.push_back(types[i].name);
        EXPECT_EQ(types[0].name, "Kept");
        EXPECT_EQ(names, c.names);
    }
    std::vector<CodecFileType> types;
    manager.getFileTypes(0x101, types);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].extension, "fxp");
    EXPECT_EQ(types[0].mimeType, "");
}

TEST_F(Codecs, TheListKeepsOrderDefaultsAndItsBounds) {
    EXPECT_EQ(manager.getCodecCount(), 2);
    EXPECT_EQ(manager.getCodec(0), fxp);
    EXPECT_EQ(manager.getCodec(1), fxb);
    EXPECT_EQ(manager.getCodec(2), nullptr);
    EXPECT_EQ(manager.getCodec(-1), nullptr);
    EXPECT_EQ(manager.getDefaultProgramCodec(), fxp);
    EXPECT_EQ(manager.getDefaultBankCodec(), fxb);
    EXPECT_EQ(fxp->getRefCount(), 1);  // the manager's reference only

    manager.addCodec(nullptr, true);
    EXPECT_EQ(manager.getCodecCount(), 2);
    auto* second = new FXPCodec(kOurID);
    // Added without the default flag, a codec joins the list but does not take over from the
    // present default.
    manager.addCodec(second, false);
    EXPECT_EQ(manager.getDefaultProgramCodec(), fxp);
    manager.addCodec(second, true);  // listed twice, now the default
    EXPECT_EQ(manager.getDefaultProgramCodec(), second);
    // One reference is the test's own and two belong to the manager, one for each listing. After
    // the release below the manager's two keep the codec alive.
    EXPECT_EQ(second->getRefCount(), 3);
    second->release();
}

// Every codec that looks at a file shares one read of it.
class CountingCodec : public FXPCodec {
public:
    CountingCodec() : FXPCodec(kOurID) {}
    bool readFile(const std::string& path, const std::string& name, CodecFileBuffer& buffer) override {
        // Counts only calls that find the buffer empty and so have to go to the file. A call with
        // data already in the buffer uses what an earlier codec read.
        if (!buffer.data) ++reads;
        return FXPCodec::readFile(path, name, buffer);
    }
    uint64_t loadProgram(BaseNode* node, ZarvoProgram* program, const std::string& path, const std::string& name,
                         CodecFileBuffer& buffer) override {
        ++loads;
        // The call is counted before it is refused. Returning 0 means nothing was loaded, which
        // sends the manager on to the next codec.
        return refuse ? 0 : FXPCodec::loadProgram(node, program, path, name, buffer);
    }
    bool refuse = false;
    int loads = 0;
    // Shared by all codecs of this class, so it gives the total for a file, while loads is kept
    // per codec. Tests must set it to 0 before they count.
    static inline int reads = 0;
};

TEST_F(Codecs, AFileIsReadOnceHoweverManyCodecsLookAtIt) {
    CodecManager counted;
    auto* first = new CountingCodec;
    auto* second = new CountingCodec;
    // The first codec has to fail, or the manager would stop there and the second would never look
    // at the file.
    first->refuse = true;
    counted.addCodec(first, false);
    counted.addCodec(second, false);
    first->release();
    second->release();
    CountingCodec::reads = 0;

    std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    const std::string path = library.file("Lead.fxp", programImage("Lead"));
    EXPECT_GT(counted.loadProgramFile(program.get(), path, "Lead.fxp"), 0u);
    EXPECT_GE(first->loads, 1);
    EXPECT_GE(second->loads, 1);
    EXPECT_EQ(CountingCodec::reads, 1);

    CountingCodec::reads = 0;
    // Neither codec accepts the .txt extension, so the file is turned away by its name and not
    // read at all.
    EXPECT_EQ(counted.loadProgramFile(program.get(), library.file("notes.txt", {'x'}), "notes.txt"), 0u);
    EXPECT_EQ(CountingCodec::reads, 0);
}

}  // namespace
