// What the file selector asks the system's dialog for, and which answers it takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vstgui/cfileselector.h"

namespace {

using namespace VSTGUI;

TEST(FileSelector, TheRequestKeepsTitleTypesAndDefault) {
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    selector->setTitle("Load Zarvo Program");
    selector->setAllowMultiFileSelection(true);
    selector->addFileExtension(CFileExtension("Program", "fxp"));
    selector->setDefaultExtension(CFileExtension("Bank", ".fxb"));
    selector->setDefaultExtension(CFileExtension("Program", "FXP"));
    const CNewFileSelector::Request& request = selector->getRequest();
    EXPECT_EQ(request.title, "Load Zarvo Program");
    ASSERT_EQ(request.extensions.size(), 2u);
    EXPECT_STREQ(request.extensions[1].getExtension(), "fxb") << "the dot goes";
    EXPECT_EQ(request.defaultExtension, 0) << "an extension already listed is found again, whatever its case";
    EXPECT_EQ(selector->getNumSelectedFiles(), 0);
    EXPECT_EQ(selector->getSelectedFile(0), nullptr);
    selector->forget();
}

TEST(FileSelector, DialogProgramsGetEveryValueAsOneArgument) {
    CNewFileSelector::Request request;
    request.style = CNewFileSelector::kSelectSaveFile;
    request.title = "Save \"it\"; rm -rf ~";
    request.initialDirectory = "/home/me/My Sounds";
    request.defaultSaveName = "Pad $HOME.fxp";
    request.extensions.emplace_back("Program", "fxp");
    request.parentWindow = reinterpret_cast<void*>(uintptr_t(0x3a00007));
    const auto zenity = CNewFileSelector::dialogCommand(request, "/usr/bin/zenity");
    EXPECT_EQ(zenity, (std::vector<std::string>{"/usr/bin/zenity", "--file-selection", "--attach=60817415",
                                                "--title=Save \"it\"; rm -rf ~", "--save", "--confirm-overwrite",
                                                "--filename=/home/me/My Sounds/Pad $HOME.fxp",
                                                "--file-filter=Program | *.fxp *.FXP"}));
    request.style = CNewFileSelector::kSelectDirectory;
    const auto kdialog = CNewFileSelector::dialogCommand(request, "/usr/bin/kdialog");
    EXPECT_EQ(kdialog, (std::vector<std::string>{"/usr/bin/kdialog", "--attach", "60817415", "--title",
                                                 "Save \"it\"; rm -rf ~", "--getexistingdirectory",
                                                 "/home/me/My Sounds/"}));
    request.parentWindow = nullptr;
    const auto unattached = CNewFileSelector::dialogCommand(request, "/usr/bin/zenity");
    EXPECT_EQ(unattached[1], "--file-selection");
    EXPECT_EQ(unattached[2], "--title=Save \"it\"; rm -rf ~") << "no parent, no --attach";
}

}  // namespace
