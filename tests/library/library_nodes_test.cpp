// Library nodes: names, containers and attributes of folder and file nodes, and how a file node
// loads itself through its codec.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "library/CodecBase.h"
#include "library/LibraryNodes.h"

using namespace librarytest;

namespace {

// Records which load steps a node takes and how often the file is read.
class SpyCodec : public CodecBase {
public:
    // One flag sets the role: the spy is either a program codec or a bank codec, never both. It is
    // kept in programs_, which is not the public programs list of recorded pointers.
    explicit SpyCodec(bool programs) : programs_(programs) {}
    bool isProgramCodec() override { return programs_; }
    bool isBankCodec() override { return !programs_; }
    uint64_t loadProgram(BaseNode*, ZarvoProgram* program, const std::string& path, const std::string& name,
                         CodecFileBuffer& buffer) override {
        steps.push_back("program");
        paths.push_back(path);
        programs.push_back(program);
        readFile(path, name, buffer);
        // Zero tells the node that this step loaded nothing. The file has been read by then, so a
        // bank spy refuses with the buffer already filled, which is what the read count relies on.
        return programs_ ? 7 : 0;
    }
    uint64_t loadBank(BaseNode*, PlugIn*, const std::string& path, const std::string& name,
                      CodecFileBuffer& buffer) override {
        steps.push_back("bank");
        readFile(path, name, buffer);
        // Differs from the 7 of the program step, so the value a node returns shows which step
        // produced it.
        return 9;
    }
    bool readFile(const std::string& path, const std::string& name, CodecFileBuffer& buffer) override {
        // Counts only calls that arrive with an empty buffer. If the node passes the buffer filled
        // by the first step on to the second, that later call adds nothing.
        if (!buffer.data) ++reads;
        return CodecBase::readFile(path, name, buffer);
    }

    std::vector<std::string> steps;
    std::vector<std::string> paths;
    std::vector<ZarvoProgram*> programs;
    int reads = 0;

private:
    bool programs_;
};

class LibraryNodes : public ::testing::Test {
protected:
    void SetUp() override { FakePlugIn::install(); }
    TempLibrary library;
    FakePlugIn plugIn;
};

TEST_F(LibraryNodes, FoldersShowTheirLabelElseTheirFolderName) {
    // The dot belongs to the folder's name: .v2 must not be cut off like a file extension. Setting
    // a label later changes the name shown but not the path.
    CFolderNode scanFolder(library.path("Sounds.v2"));
    EXPECT_EQ(scanFolder.getName(), "Sounds.v2");
    scanFolder.setName("User Library");
    EXPECT_EQ(scanFolder.getName(), "User Library");
    EXPECT_EQ(scanFolder.getNodePath(), library.path("Sounds.v2"));
    EXPECT_TRUE(scanFolder.isContainer());

    CFolderNode unnamed;
    EXPECT_EQ(unnamed.getName(), "");
}

TEST_F(LibraryNodes, FileNodesShowTheirFileNameAndHoldNoChildren) {
    SpyCodec programs(true);
    auto* folder = new CFolderNode(library.path("Pads"));
    // Neither file exists on disk. Name, path and container checks work from the path text alone,
    // and both the inner dot and the upper-case extension must be kept.
    auto* preset = new PresetNode(&programs, library.path("Pads/Warm.Pad.fxp"));
    auto* bank = new BankNode(&programs, library.path("Pads/All.FXB"));
    folder->addChild(preset);
    folder->addChild(bank);

    EXPECT_EQ(preset->getName(), "Warm.Pad.fxp");
    EXPECT_EQ(bank->getName(), "All.FXB");
    EXPECT_EQ(preset->getNodePath(), library.path("Pads") + "/Warm.Pad.fxp");
    EXPECT_FALSE(preset->isContainer());
    EXPECT_FALSE(bank->isContainer());
    EXPECT_FALSE(preset->isScanPending());
    EXPECT_EQ(preset->getCodec(), &programs);

    preset->setAttribute(kNodeAttributeCategory, "Pad");
    preset->setAttribute(kNodeAttributeCategory, "Lead");
    EXPECT_EQ(preset->getAttribute(kNodeAttributeCategory), "Lead");
    EXPECT_EQ(preset->getAttribute(kNodeAttributeAuthor), "");
    // A bank ignores attributes without complaint: the value reads back empty and the list stays
    // empty. On the preset above, setting the same attribute again replaces the earlier value.
    bank->setAttribute(kNodeAttributeCategory, "Pad");
    EXPECT_EQ(bank->getAttribute(kNodeAttributeCategory), "");
    EXPECT_TRUE(bank->getAttributes().empty());

    folder->deleteChildren();
    delete folder;
}

TEST_F(LibraryNodes, AProgramLoadsIntoTheCurrentProgramWithoutTheBankStep) {
    SpyCodec programs(true);
    const std::string path = library.file("Lead.fxp", programImage("Lead"));
    PresetNode node(&programs, path);

    // The 7 comes from the spy's program step. Being non-zero it ends the load there, so the
    // recorded steps contain no bank entry.
    EXPECT_EQ(node.load(plugIn.asPlugIn()), 7u);
    EXPECT_EQ(programs.steps, std::vector<std::string>({"program"}));
    EXPECT_EQ(programs.paths, std::vector<std::string>({path}));
    EXPECT_EQ(programs.programs, std::vector<ZarvoProgram*>({plugIn.current.get()}));
}

TEST_F(LibraryNodes, ABankTriesTheProgramStepFirstAndIsReadOnce) {
    SpyCodec banks(false);
    BankNode node(&banks, library.file("All.fxb", bankImage()));

    EXPECT_EQ(node.load(plugIn.asPlugIn()), 9u);
    EXPECT_EQ(banks.steps, std::vector<std::string>({"program", "bank"}));
    // Both steps call readFile(), but only the first finds the buffer empty. The count of 1 shows
    // that the node hands the same buffer to both steps.
    EXPECT_EQ(banks.reads, 1);
}

TEST_F(LibraryNodes, LoadProgramUsesTheGivenProgram) {
    SpyCodec programs(true);
    PresetNode node(&programs, library.file("Lead.fxp", programImage("Lead")));
    // A program separate from the plug-in's current one. The recorded pointer must be this one, so
    // loadProgram() may not fall back on the current program.
    std::unique_ptr<ZarvoProgram> target(createZarvoProgram());

    EXPECT_EQ(node.loadProgram(target.get()), 7u);
    EXPECT_EQ(programs.programs, std::vector<ZarvoProgram*>({target.get()}));
}

TEST_F(LibraryNodes, NodesWithoutCodecOrFileLoadNothing) {
    SpyCodec programs(true);
    PresetNode withoutCodec(nullptr, library.file("Lead.fxp", programImage("Lead")));
    EXPECT_EQ(withoutCodec.load(plugIn.asPlugIn()), 0u);
    EXPECT_EQ(withoutCodec.loadProgram(plugIn.current.get()), 0u);

    BaseNode loose(&programs);  // neither a file nor below one
    EXPECT_EQ(loose.load(plugIn.asPlugIn()), 0u);
    // No step was recorded, so the node without a file gave up before calling its codec. Its
    // result of 0 did not come from the codec.
    EXPECT_TRUE(programs.steps.empty());

    // A node that is no file itself loads its parent's file.
    CFolderNode parent(library.path("Lead.fxp"));
    auto* child = new BaseNode(&programs);
    parent.addChild(child);
    EXPECT_EQ(child->load(plugIn.asPlugIn()), 7u);
    EXPECT_EQ(programs.paths, std::vector<std::string>({library.path("Lead.fxp")}));
    parent.deleteChildren();
}

}  // namespace
