// What the panel tells the user when a command they gave could not be carried out: a save the
// system refuses, a paste of something that is no program. Each shows in the panel's own message
// box, saying what happened and that nothing changed.
#include "EditorFixture.h"
#include "TempFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "framework/clipboard/Clipboard.h"
#include "framework/files/CFile.h"
#include "framework/files/FileSystemOps.h"
#ifndef _WIN32
#include <cerrno>

#include "framework/posix/ProcessClipboard.h"
#endif
#include "parameters/ZarvoProgram.h"
#include "platform/vstgui/cmessagebox.h"
#include "plugin/FileDialog.h"

namespace {

using VSTGUI::CMessageBox;

// Every test here starts with an open panel and an empty clipboard, and the file dialog is
// replaced by a hook that answers at once with the paths in answers. What the user would read is
// then fetched through shownMessage.
class UserMessages : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        openHeadless();
#ifndef _WIN32
        SystemClipboard::keepInProcess(true);  // other test processes copy at the same time
#endif
        SystemClipboard::clear();
        // The hook reads answers when the dialog is asked for, not now, so a test sets answers
        // just before each command.
        setFileDialogHook([this](const FileDialogRequest&) { return answers; });
    }
    void TearDown() override {
        // The hook holds a pointer to this object, so it has to go before the object does.
        setFileDialogHook(nullptr);
        // Cleared while the clipboard is still kept inside the process. After the switch back, the
        // same call would act on the system's clipboard.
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
        // Closing the box is part of reading it: the next command starts with a clean panel, and
        // the check below catches a second box behind the first.
        box->press(CMessageBox::kOkButton);
        EXPECT_EQ(CMessageBox::find(frame), nullptr);
        return text;
    }
    std::string nameOf(int32_t p) { return zarvo->getProgram(p)->getName(); }

    // What the replaced file dialog returns next.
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
    // The folder \"gone\" is not created, so writing there fails on each platform. The /proc case
    // needs Linux, where that tree takes no new files.
    const Case cases[] = {
#ifdef __linux__
        {"a system folder", "/proc/Fat Lead.fxp", true, "refused to write"},
#endif
        {"a folder that is gone", folder.file("gone/Fat Lead.fxp"), true, "does not exist"},
        {"a bank into a folder that is gone", folder.file("gone/Bank.fxb"), false, "does not exist"},
    };
    for (const Case& c : cases) {
        answers = {c.path};
        // Empty until the callback runs. That tells a save reported as failed from one that did
        // not report at all, which a plain bool could not do.
        std::optional<bool> saved;
        // The return value is true even though the save fails: the outcome arrives through the
        // callback and the message box.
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
    // The box appears for failures only, so a successful save has to leave the panel without one.
    EXPECT_EQ(shownMessage(), "");
}

#ifndef _WIN32
// Stand-ins for fsync: the disk fills while the data is flushed, or the folder cannot be synced
// after the rename (the second flush).
int syncsSoFar = 0;
// Fails the first flush, that of the data. The comma expression sets errno and then yields -1, as
// fsync itself reports an error; later flushes succeed.
int diskFullOnData(int) { return ++syncsSoFar == 1 ? (errno = ENOSPC, -1) : 0; }
// Lets the data flush through and fails the second one. The file is then in place, so the message
// must say it was saved but may not have reached the disk.
int failOnFolder(int) { return ++syncsSoFar == 2 ? (errno = EIO, -1) : 0; }
#endif

// Each case brings the writer to a different failure through arrange and expects its own reason,
// and its own statement of what is left unchanged.
TEST_F(UserMessages, ASaveTheWriterRefusesSaysItsReasonAndWhatIsUnchanged) {
    zarvo->getCurrentProgram()->setName("Fat Lead");
    const std::string kept = folder.file("Kept.fxp");
    struct Case {
        const char* name;
        std::string path;
        std::function<void()> arrange;  // undone by the next case's arrange or at the end
        std::string says;
        const char* unchanged;
    };
    const Case cases[] = {
        // A 0444 file: the writer refuses it even for the superuser.
        {"a read-only file", kept,
         [&] {
             // The stream closes before the write permission is taken away, so the old content is
             // on disk and can be compared at the end.
             std::ofstream(kept, std::ios::binary) << "old";
             std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
         },
         "refused to write in \"" + folder.path() + "\": the file is read-only",
         "The file already there is unchanged, and so are the programs in Zarvo."},
#ifndef _WIN32
        {"a full disk", folder.file("Full.fxp"), [] { fsops::setSyncCallForTests(diskFullOnData); }, "the disk is full",
         "Nothing was written there; the programs in Zarvo are unchanged."},
        {"a folder that could not be synced", folder.file("Unsynced.fxp"), [] { fsops::setSyncCallForTests(failOnFolder); },
         "the file was saved but may not have reached the disk", "Save again before relying on the file"},
#endif
#ifdef __linux__
        {"a folder that takes no files", "/proc/Fat Lead.fxp", [] {}, "refused to write in \"/proc\": the folder takes no files",
         "Nothing was written there"},
#endif
    };
    for (const Case& c : cases) {
#ifndef _WIN32
        syncsSoFar = 0;
        fsops::setSyncCallForTests(nullptr);
#endif
        c.arrange();
        answers = {c.path};
        std::optional<bool> saved;
        ASSERT_TRUE(zarvo->saveWithDialog(true, [&](bool ok) { saved = ok; })) << c.name;
        EXPECT_EQ(saved, false) << c.name;
        const std::string text = shownMessage();
        // The message names the file without its folder: for a path ending in /Full.fxp it must
        // contain \"Full.fxp\" in quotes.
        EXPECT_NE(text.find("Could not save the program as \"" + c.path.substr(c.path.rfind('/') + 1) + "\""),
                  std::string::npos)
            << c.name << ": " << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.unchanged), std::string::npos) << c.name << ": " << text;
    }
#ifndef _WIN32
    fsops::setSyncCallForTests(nullptr);
#endif
    std::ifstream in(kept, std::ios::binary);
    // Nothing since the first case may have touched the read-only file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

    // Saving into a folder: the first failure's reason.
    answers = {folder.path()};
    char category[8] = {};
    zarvo->getProgramCategory(3, category);
    // Rebuilds the name the folder save gives program 3: category, dash, program name, made legal
    // for the file system. A different rule there would write past the blocked file and no message
    // would come.
    const std::string first = folder.file(CFile::makeLegalFileName(std::string(category) + " - " + nameOf(3)) + ".fxp");
    std::ofstream(first, std::ios::binary) << "old";
    std::filesystem::permissions(first, std::filesystem::perms::owner_read);
    // Program 3 meets the read-only file while program 4 has a free name. One failure among
    // several is enough for the message, which gives the reason of the first.
    ASSERT_TRUE(zarvo->saveProgramsToFolder({3, 4}));
    const std::string text = shownMessage();
    EXPECT_NE(text.find("the file is read-only"), std::string::npos) << text;
    EXPECT_NE(text.find("The file already there is unchanged"), std::string::npos) << text;
}

// The folder itself is missing, so none of the three programs can be written. The message must
// give their number once instead of one box per program.
TEST_F(UserMessages, SavingProgramsIntoAFolderThatRefusesSaysSo) {
    answers = {folder.file("gone")};
    ASSERT_TRUE(zarvo->saveProgramsToFolder({0, 1, 2}));
    const std::string text = shownMessage();
    EXPECT_NE(text.find("Could not save 3 programs"), std::string::npos) << text;
    EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
}

// Runs each kind of wrong content through both ways of pasting, the program list's command and the
// direct call, and expects the same message from each.
TEST_F(UserMessages, APasteOfWhatIsNoProgramSaysWhatTheClipboardHeldAndChangesNothing) {
    const std::string corrupt = folder.file("Broken.fxp");
    // Begins with the four letters that open a VST program file, so a look at the start is not
    // enough: the content has to be read to find it damaged.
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
    // A name to recognise the target by. If a paste wrote anything into program 4, it would not be
    // \"Kept\" any longer.
    zarvo->getProgram(4)->setName("Kept");
    for (const Case& c : cases) {
        for (int way = 0; way < 2; ++way) {
            // Filled and copied anew for each way, so the second paste does not depend on what the
            // first one left on the clipboard.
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
