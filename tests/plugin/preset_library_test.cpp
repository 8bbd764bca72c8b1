// The plug-in with its preset library: the library folders it sets up, and files it wrote
// itself found by a scan and loaded back through the library.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZarvoFixture.h"
#include "framework/files/CFile.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/PathRules.h"
#include "library/FolderScanThread.h"
#include "library/LibraryFolders.h"
#include "library/LibraryNodes.h"
#include "parameters/BigEndian.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/PresetFiles.h"
#include "plugin/PresetLibrary.h"
#include "tests/framework/TempHome.h"

namespace {

class PresetLibraryOfThePlugIn : public ZarvoFixture {
protected:
    void SetUp() override {
#ifdef _WIN32
        // Windows names the user's data folder through the known-folder API, whatever HOME says.
        userLibrary = userLibraryFolder();
#else
        userLibrary = home.home() + "/.local/share/Vardeko/Zarvo";
#endif
        // The company's folder, as an installer leaves it: the plug-in makes only its own below.
        const std::string company = userLibrary.substr(0, userLibrary.find_last_of("/\\"));
        if (withCompanyFolder()) fsops::makeFolders(company);
        ZarvoFixture::SetUp();
        scanner = zarvo->getFolderScanThread();
    }

    CNode* userRoot() {
        for (int32_t i = 0; i < scanner->getChildCount(); ++i)
            if (scanner->getChild(i)->getName() == "User Library") return scanner->getChild(i);
        return nullptr;
    }

    virtual bool withCompanyFolder() const { return true; }

    TempHome home;  // made before the plug-in, so its folders land here
    std::string userLibrary;
    FolderScanThread* scanner = nullptr;
};

TEST_F(PresetLibraryOfThePlugIn, CreatesTheUserLibraryInTheCompanysFolder) {
    ASSERT_NE(scanner, nullptr);
    CNode* root = userRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dynamic_cast<CFile*>(root)->getPath(), userLibrary);
    EXPECT_TRUE(TempHome::exists(userLibrary));
    EXPECT_FALSE(root->isRenamable());
    EXPECT_EQ(scanner->getDefaultProgramCodec()->getDefaultExtension(), "fxp");
    EXPECT_EQ(scanner->getCodecCount(), 2);
}

class PresetLibraryOnAFreshMachine : public PresetLibraryOfThePlugIn {
protected:
    bool withCompanyFolder() const override { return false; }
};

#ifndef _WIN32  // on Windows the user's data folder is the Wine prefix's, shared by every test
TEST_F(PresetLibraryOnAFreshMachine, OpeningAnInstanceWritesNoFolder) {
    EXPECT_EQ(userRoot(), nullptr);
    EXPECT_FALSE(TempHome::exists(userLibrary.substr(0, userLibrary.find_last_of("/\\"))));
}
#endif

TEST_F(PresetLibraryOfThePlugIn, LoadsProgramsAndBanksItWroteThroughTheLibrary) {
    zarvo->setProgram(3);
    zarvo->setProgramName(const_cast<char*>("Library Lead"));
    ASSERT_TRUE(savePresetFile(zarvo, true, userLibrary + "/Lead.fxp"));
    ASSERT_TRUE(savePresetFile(zarvo, false, userLibrary + "/All.fxb"));
    std::vector<uint8_t> foreign;
    ASSERT_TRUE(readWholeFile(userLibrary + "/Lead.fxp", foreign, 1 << 20));
    writeBigEndianU32(foreign.data() + 16, fourCharCode("Frgn"));
    TempHome::write(userLibrary + "/Other.fxp", std::string(foreign.begin(), foreign.end()));

    scanner->run();
    CNode* root = userRoot();
    ASSERT_EQ(root->getChildCount(), 2);  // the foreign program is left out
    CNode* lead = root->getChildByName("Lead.fxp");
    CNode* bank = root->getChildByName("All.fxb");
    ASSERT_TRUE(dynamic_cast<PresetNode*>(lead));
    ASSERT_TRUE(dynamic_cast<BankNode*>(bank));

    zarvo->setProgram(5);
    EXPECT_TRUE(scanner->loadNode(zarvo, lead));
    char name[64] = {};
    zarvo->getProgramName(name);
    EXPECT_STREQ(name, "Library Lead");
    EXPECT_EQ(zarvo->getProgram(), 5);

    zarvo->setProgram(3);
    zarvo->setProgramName(const_cast<char*>("Renamed"));
    EXPECT_TRUE(scanner->loadNode(zarvo, bank));
    zarvo->setProgram(3);
    zarvo->getProgramName(name);
    EXPECT_STREQ(name, "Library Lead");

    // Pasted library text names a scanned program.
    std::unique_ptr<ZarvoProgram> target(createZarvoProgram());
    EXPECT_TRUE(zarvo->getPresetLibrary().loadProgramFromLibraryPath(userLibrary + "/Lead.fxp", *target));
    EXPECT_EQ(target->getName(), "Library Lead");
    EXPECT_FALSE(zarvo->getPresetLibrary().loadProgramFromLibraryPath(userLibrary + "/Other.fxp", *target));
    EXPECT_FALSE(zarvo->getPresetLibrary().loadProgramFromLibraryPath(userLibrary + "/../x.fxp", *target));

    // A drop asks first whether a load could take anything, and prepares no program when none
    // could: a "no" must never turn away what the load itself would take.
    struct Case {
        std::string path;
        bool libraryPath, may;
    };
    const Case cases[] = {
        {userLibrary + "/Lead.fxp", true, true},    // a scanned program
        {userLibrary + "/All.fxb", true, true},     // a scanned bank: its node decides
        {userLibrary + "/Other.fxp", true, true},   // a program file the load refuses
        {userLibrary + "/New.fxp", true, true},     // below a root, not found yet
        {userLibrary + "/../x.fxp", true, false},   // above a root
        {userLibrary, true, false},                 // the root itself
        {"<view class=\"knob\"/>", true, false},  // names nothing
        {"", true, false},
        {userLibrary + "/Lead.fxp", false, true},   // a file of the program codec's type
        {userLibrary + "/All.fxb", false, true},    // the bank codec loads too
        {userLibrary + "/notes.txt", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.libraryPath ? " (library path)" : " (file)"));
        EXPECT_EQ(zarvo->getPresetLibrary().mayLoadProgram(c.path, c.libraryPath), c.may);
        if (c.may) continue;
        target->setName("Untouched");
        const bool loaded = c.libraryPath ? zarvo->getPresetLibrary().loadProgramFromLibraryPath(c.path, *target)
                                          : zarvo->getPresetLibrary().loadProgramFile(*target, c.path, "x");
        EXPECT_FALSE(loaded);
        EXPECT_EQ(target->getName(), "Untouched");
    }
}

TEST_F(PresetLibraryOfThePlugIn, ListsItsRootsWithTheirOwnLabels) {
    const std::string mine = home.path("My Sounds");
    TempHome::makeFolder(mine);
    EXPECT_TRUE(zarvo->getPresetLibrary().addRootFolder(mine, "", false));
    EXPECT_FALSE(zarvo->getPresetLibrary().addRootFolder(mine, "", false));
    const std::vector<PresetLibrary::Root> roots = zarvo->getPresetLibrary().getRootFolders();
    ASSERT_GE(roots.size(), 2u);
    EXPECT_EQ(roots[roots.size() - 2].label, "User Library");
    EXPECT_EQ(roots.back().path, displayPathFromText(mine));  // roots are kept in the system's form
    EXPECT_EQ(roots.back().label, "");
}

}  // namespace
