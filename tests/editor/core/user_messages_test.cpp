// What the panel tells the user when a command they gave could not be carried out: a save the
// system refuses, a paste of something that is no program. Each shows in the panel's own message
// box, saying what happened and that nothing changed.
#include "EditorFixture.h"
#include "TempFolder.h"

#include <fstream>
#include <functional>
#include <optional>

#include "framework/clipboard/Clipboard.h"
#include "framework/files/CFile.h"
#ifndef _WIN32
#include "framework/posix/ProcessClipboard.h"
#endif
#include "parameters/ZarvoProgram.h"
#include "platform/vstgui/cmessagebox.h"
#include "plugin/FileDialog.h"

namespace {

using VSTGUI::CMessageBox;

class UserMessages : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        openHeadless();
#ifndef _WIN32
        SystemClipboard::keepInProcess(true);  // other test processes copy at the same time
#endif
        SystemClipboard::clear();
        setFileDialogHook([this](const FileDialogRequest&) { return answers; });
    }
    void TearDown() override {
        setFileDialogHook(nullptr);
        SystemClipboard::clear();
#ifndef _WIN32
        SystemClipboard::keepInProcess(false);
#endif
        EditorFixture::TearDown();
    }
    // The text of the message the panel shows, closed as the user closes it; empty when none.
    std::string shownMessage() {
        CMessageBox* box = CMessageBox::find(frame);
        if (!box) return "";
        EXPECT_EQ(box->getIcon(), kMessageIconWarning);
        EXPECT_EQ(box->getButtonCount(), 1);
        const std::string text = box->getText();
        box->press(CMessageBox::kOkButton);
        EXPECT_EQ(CMessageBox::find(frame), nullptr);
        return text;
    }
    std::string nameOf(int32_t p) { return zarvo->getProgram(p)->getName(); }

    std::vector<std::string> answers;
    TempFolder folder;
};

TEST_F(UserMessages, ASaveTheSystemRefusesSaysWhereAndWhyAndThatNothingChanged) {
    zarvo->getCurrentProgram()->setName("Fat Lead");
    struct Case {
        const char* name;
        std::string path;
        bool program;
        const char* says;  // part of the reason
    };
    const Case cases[] = {
#ifdef __linux__
        {"a system folder", "/proc/Fat Lead.fxp", true, "refused to write"},
#endif
        {"a folder that is gone", folder.file("gone/Fat Lead.fxp"), true, "does not exist"},
        {"a bank into a folder that is gone", folder.file("gone/Bank.fxb"), false, "does not exist"},
    };
    for (const Case& c : cases) {
        answers = {c.path};
        std::optional<bool> saved;
        ASSERT_TRUE(zarvo->saveWithDialog(c.program, [&](bool ok) { saved = ok; })) << c.name;
        EXPECT_EQ(saved, false) << c.name;
        const std::string text = shownMessage();
        EXPECT_NE(text.find(c.program ? "Could not save the program" : "Could not save the bank"), std::string::npos)
            << c.name << ": " << text;
        EXPECT_NE(text.find(c.program ? "Fat Lead.fxp" : "Bank.fxb"), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find("unchanged"), std::string::npos) << c.name << ": " << text;
    }
    // A save that works says nothing.
    answers = {folder.file("Fat Lead.fxp")};
    ASSERT_TRUE(zarvo->saveWithDialog(true));
    EXPECT_EQ(shownMessage(), "");
}

TEST_F(UserMessages, SavingProgramsIntoAFolderThatRefusesSaysSo) {
    answers = {folder.file("gone")};
    ASSERT_TRUE(zarvo->saveProgramsToFolder({0, 1, 2}));
    const std::string text = shownMessage();
    EXPECT_NE(text.find("Could not save 3 programs"), std::string::npos) << text;
    EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
}

TEST_F(UserMessages, APasteOfWhatIsNoProgramSaysWhatTheClipboardHeldAndChangesNothing) {
    const std::string corrupt = folder.file("Broken.fxp");
    std::ofstream(corrupt, std::ios::binary) << "CcnK this is no program at all";
    struct Case {
        const char* name;
        std::function<void(Clipboard&)> fill;
        const char* says;
    };
    const Case cases[] = {
        {"text", [](Clipboard& c) { c.addText(0, "just some words"); }, "text that is no Zarvo program"},
        {"a damaged program file", [&](Clipboard& c) { c.addFile(0, CFile(corrupt)); },
         "\"Broken.fxp\", which is not a Zarvo program file or is damaged"},
    };
    zarvo->getProgram(4)->setName("Kept");
    for (const Case& c : cases) {
        for (int way = 0; way < 2; ++way) {
            Clipboard clipboard("com.vardeko.zarvo");
            c.fill(clipboard);
            clipboard.copyToClipboard();
            if (way == 0)
                zarvo->Zarvo::performProgramListAction(0, InternalId::ProgramList, {4}, ProgramCommand::Paste);
            else
                zarvo->pasteProgram(4);
            const std::string text = shownMessage();
            EXPECT_NE(text.find("Nothing was pasted"), std::string::npos) << c.name << way << ": " << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << c.name << way << ": " << text;
            EXPECT_NE(text.find("unchanged"), std::string::npos) << c.name << way << ": " << text;
            EXPECT_EQ(nameOf(4), "Kept");
        }
    }
}

}  // namespace
