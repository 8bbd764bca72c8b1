// File dialogs, the folder they remember, saving several programs into a folder, and the
// library folders and preferences kept in the registry.
#include "TempFolder.h"
#include "ZarvoFixture.h"

#include "framework/files/PathRules.h"
#include "framework/system/Preferences.h"
#include "tests/framework/TempHome.h"
#include "parameters/ZarvoProgram.h"
#include "library/LibraryFolders.h"
#include "plugin/FileDialog.h"
#include "plugin/PresetLibrary.h"
#include "plugin/PresetFiles.h"
#include "platform/vstgui/cfileselector.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <functional>
#include <optional>

#include <string>
#include <vector>

namespace {

// Dialog commands run here without a window: a hook records each request and hands back prepared
// paths, so the tests can check both what was asked for and what was done with the answer. A
// second fixture removes the hook and runs a separate program as the dialog, whose answer arrives
// only while the editor idles. The registry tests need no dialog; they create and close their own
// instances, because settings are read when an instance is made and written when it closes. They
// all meet in this one key, so those tests delete it at their end.
constexpr const char* kKey = "SOFTWARE\\Vardeko\\5e71a4d93b";

class FileDialogs : public ZarvoFixture {
protected:
    void SetUp() override {
        ZarvoFixture::SetUp();
        // The hook answers inside the call, so a command has finished by the time it returns. It
        // refers to this fixture and must not outlive it.
        setFileDialogHook([this](const FileDialogRequest& request) {
            requests.push_back(request);
            // An empty list is how a cancelled dialog answers.
            return answers.empty() ? std::vector<std::string>() : answers;
        });
    }
    void TearDown() override {
        // Removed before anything else is torn down, since the hook still points to this object's
        // lists.
        setFileDialogHook(nullptr);
        ZarvoFixture::TearDown();
    }

    // In the order the dialogs were asked for, so requests[1] belongs to the second dialog of a
    // test.
    std::vector<FileDialogRequest> requests;
    // Kept until a test changes it: every later dialog gets the same answer, and an untouched list
    // cancels them all.
    std::vector<std::string> answers;
    TempFolder folder;
};

// Keeps what a dialog command reported once its dialog answered.
PlugIn::CommandDone into(std::optional<bool>& outcome) {
    // The callback holds a reference, so the optional must live until the dialog is over. It has
    // three states: empty while no answer has come, false for a cancelled or failed command, and
    // true for success.
    return [&outcome](bool succeeded) { outcome = succeeded; };
}

bool exists(const std::string& path) {
    // True for folders as well as files, which the tests use for the library folder and the
    // plug-in's folder.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

TEST_F(FileDialogs, LoadDialogsStartInTheLastFolder) {
    std::filesystem::create_directory(folder.file("A"));
    std::filesystem::create_directory(folder.file("A/B"));
    // Saving straight to a path does not set the remembered folder: the first request below still
    // starts with none.
    ASSERT_TRUE(zarvo->saveFile(true, folder.file("A/B/x.fxp")));
    answers = {folder.file("A/B/x.fxp")};
    std::optional<bool> loaded;
    // The return value says that the dialog could be started, and the callback says how it ended.
    // The cancelled dialog further down returns true as well.
    EXPECT_TRUE(zarvo->loadWithDialog(true, into(loaded)));
    EXPECT_EQ(loaded, true) << "the test's dialog answers at once";
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Load Zarvo Program");
    EXPECT_EQ(requests[0].style, FileDialogRequest::kSelectFile);
    EXPECT_EQ(requests[0].initialDirectory, "") << "the first dialog has no folder yet";
    ASSERT_EQ(requests[0].types.size(), 2u);
    EXPECT_EQ(requests[0].types[0].extension, "fxp") << "programs first for a program";
    EXPECT_EQ(requests[0].types[1].extension, "fxb");

    answers.clear();
    EXPECT_TRUE(zarvo->loadWithDialog(false, into(loaded)));
    EXPECT_EQ(loaded, false) << "cancelled";
    EXPECT_EQ(requests[1].title, "Load Zarvo Bank");
    // The folder of the file loaded before is remembered across kinds, so a bank dialog starts
    // where a program was loaded.
    EXPECT_EQ(requests[1].initialDirectory, folder.file("A/B"));
    EXPECT_EQ(requests[1].types[0].extension, "fxb");
}

TEST_F(FileDialogs, SaveDialogsGiveTheFileItsExtension) {
    // An extension of another kind is replaced, so x.txt becomes x.fxb. The bare name y below gets
    // .fxp added.
    answers = {folder.file("x.txt")};
    std::optional<bool> saved;
    EXPECT_TRUE(zarvo->saveWithDialog(false, into(saved)));
    EXPECT_EQ(saved, true);
    EXPECT_TRUE(exists(folder.file("x.fxb")));
    EXPECT_FALSE(exists(folder.file("x.txt")));
    EXPECT_EQ(requests[0].title, "Save Zarvo Bank");
    EXPECT_EQ(requests[0].style, FileDialogRequest::kSelectSaveFile);
    answers = {folder.file("y")};
    // Emptied so that the true below has to come from the second dialog and not from the first.
    saved.reset();
    EXPECT_TRUE(zarvo->saveWithDialog(true, into(saved)));
    EXPECT_EQ(saved, true);
    EXPECT_TRUE(exists(folder.file("y.fxp")));
    EXPECT_EQ(zarvo->getLastFolder(), folder.path());
}

TEST_F(FileDialogs, SaveDialogsProposeTheNameAndStartInTheUserLibrary) {
    const std::string userLibrary = userLibraryFolder();
    ASSERT_FALSE(userLibrary.empty());
    // The folder is taken away first; otherwise its presence below would not show that the save
    // command made it.
    std::filesystem::remove_all(std::filesystem::u8path(userLibrary));
    zarvo->setProgram(3);
    zarvo->getCurrentProgram()->setName("Fat Lead");
    zarvo->setProgram(5);
    zarvo->getCurrentProgram()->setName("What? A/B");
    zarvo->setProgram(3);
    // No callback is given, so a command must also cope without one. The request is recorded
    // although the dialog is cancelled.
    EXPECT_TRUE(zarvo->saveWithDialog(true));  // cancelled
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fileName, "Fat Lead.fxp");
    EXPECT_EQ(requests[0].initialDirectory, userLibrary) << "the first save goes to the User Library";
    EXPECT_TRUE(exists(userLibrary)) << "made for it";
    bool shown = false;
    for (const PresetLibrary::Root& root : zarvo->getPresetLibrary().getRootFolders())
        shown = shown || (root.path == userLibrary && root.label == kUserLibraryLabel);
    EXPECT_TRUE(shown) << "and the browser shows it";

    zarvo->setProgram(5);
    EXPECT_TRUE(zarvo->saveWithDialog(true));
    EXPECT_EQ(requests[1].fileName, "What_ A_B.fxp") << "a name the file system takes";

    // A bank: the bank's name, which is the name it was last saved under.
    answers = {folder.file("Live Set.fxb")};
    // The request is made before the file is written, so this dialog still proposes the old bank
    // name. Only the next one proposes "Live Set", taken from the file chosen here.
    EXPECT_TRUE(zarvo->saveWithDialog(false));
    EXPECT_EQ(requests[2].fileName, "Zarvo Bank.fxb");
    EXPECT_TRUE(zarvo->saveWithDialog(false));
    EXPECT_EQ(requests[3].fileName, "Live Set.fxb");
    EXPECT_EQ(requests[3].initialDirectory, folder.path()) << "then the folder last used";
}

TEST_F(FileDialogs, SavingProgramsIntoAFolderNamesThemSafely) {
    zarvo->getProgram(0)->setName("A");
    zarvo->setProgramCategory(0, "Lead");
    zarvo->getProgram(1)->setName("B");
    zarvo->setProgramCategory(1, "Pad");
    // Once the slashes are underscores, the dots are ordinary characters of one file name and can
    // no longer lead out of the folder.
    zarvo->getProgram(2)->setName("../../escape");
    zarvo->setProgramCategory(2, "a/b");
    answers = {folder.path()};
    std::optional<bool> saved;
    EXPECT_TRUE(zarvo->saveProgramsToFolder({0, 1, 2}, into(saved)));
    EXPECT_EQ(saved, true);
    EXPECT_EQ(requests[0].title, "Select Folder to save Programs");
    EXPECT_EQ(requests[0].style, FileDialogRequest::kSelectDirectory);
    EXPECT_TRUE(exists(folder.file("Lead - A.fxp")));
    // The category is padded to four characters before " - ", so "Pad" gets one blank more than
    // "Lead". "a/b" is three characters too and is padded in the same way.
    EXPECT_TRUE(exists(folder.file("Pad  - B.fxp"))) << "two blanks before the dash";
    EXPECT_TRUE(exists(folder.file("a_b  - .._.._escape.fxp")));
    EXPECT_EQ(zarvo->getProgram(), 2) << "the last program saved stays selected";

    // The menu row saves every program up to the current one.
    zarvo->setProgram(1);
    // A fresh folder, since the first one already holds all three files and could not show which
    // ones this save wrote.
    TempFolder second;
    answers = {second.path()};
    // With program 1 current, the row saves programs 0 and 1. Program 2 lies past it, so its file
    // must be missing.
    zarvo->setParameterPlain(0, InternalId::FirstMenu, 7.0f);
    EXPECT_TRUE(exists(second.file("Lead - A.fxp")));
    EXPECT_TRUE(exists(second.file("Pad  - B.fxp")));
    EXPECT_FALSE(exists(second.file("a_b  - .._.._escape.fxp")));
}

// Programs that share a category and a name (several edited "Init" programs) each keep a file of
// their own in one save: a name this save used already is numbered, as is a name that differs
// only in case, which a case-blind file system takes for the same.
TEST_F(FileDialogs, ProgramsOfOneNameSavedIntoAFolderEachKeepAFile) {
    const char* names[] = {"Init", "Init", "INIT", "Init 2", "Init"};
    for (int32_t p = 0; p < 5; ++p) {
        zarvo->getProgram(p)->setName(names[p]);
        zarvo->setProgramCategory(p, "Lead");
        // Gives each program a value of its own (5, 15, 25, 35, 45), so a file that was
        // overwritten by a namesake shows up when it is read back.
        zarvo->getProgram(p)->setValue(PartRow::F1Cutoff, float(10 * p + 5));
    }
    answers = {folder.path()};
    std::optional<bool> saved;
    EXPECT_TRUE(zarvo->saveProgramsToFolder({0, 1, 2, 3, 4}, into(saved)));
    EXPECT_EQ(saved, true);
    // Numbers count up from 2 until a name is free, whatever its case. The second "Init" takes 2,
    // and "INIT" finds that taken and gets 3. "Init 2" is then in use itself and becomes "Init 2
    // 2". For the last "Init", both 2 and 3 are gone, which leaves 4.
    const char* files[] = {"Lead - Init.fxp", "Lead - Init 2.fxp", "Lead - INIT 3.fxp", "Lead - Init 2 2.fxp",
                           "Lead - Init 4.fxp"};
    for (int32_t p = 0; p < 5; ++p) {
        SCOPED_TRACE(files[p]);
        ASSERT_TRUE(exists(folder.file(files[p])));
        std::ifstream in(folder.file(files[p]), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Program 100 serves as a scratch place for reading, away from the five programs under
        // test.
        ZarvoProgram* read = zarvo->getProgram(100);
        ASSERT_TRUE(readProgramFileInto(*read, bytes.data(), bytes.size(), uint32_t(zarvo->getAeffect()->uniqueID)));
        EXPECT_EQ(read->getValue(PartRow::F1Cutoff), float(10 * p + 5)) << "program " << p << "'s own values";
    }
    // Exactly five entries: no file was written under a further name or left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 5);
}

#if defined(ZARVO_DIALOG_STANDIN)
// The kit's own dialog: a program beside the host whose answer the editor's idle collects.
class DesktopFileDialogs : public FileDialogs {
protected:
    void SetUp() override {
        FileDialogs::SetUp();
        // The base class has just set its hook, which would answer before any dialog program is
        // started.
        setFileDialogHook(nullptr);
        // The answer is collected by the editor's idle, so the editor has to be open before a
        // command starts a dialog.
        zarvo->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f);
    }
    void TearDown() override {
        VSTGUI::CNewFileSelector::setDialogProgram({});
        FileDialogs::TearDown();
    }
    // To be called before the command that opens the dialog. With "answer" the value is the path
    // to give back; with "hang" it is the file in which the running program leaves its process id.
    void standIn(const std::string& mode, const std::string& value) {
        VSTGUI::CNewFileSelector::setDialogProgram({ZARVO_DIALOG_STANDIN, mode, value});
    }
    // Idles the editor as a host does until the condition holds (or patience runs out).
    void idleUntil(const std::function<bool()>& condition) {
        // Running out of time is not reported here: the function just returns, and the expectation
        // after the call fails. The steady clock keeps the limit independent of changes to the
        // system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
            // The short pause leaves the processor to the dialog's own process and keeps the wait
            // from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

TEST_F(DesktopFileDialogs, ASaveFinishesWhenTheDialogAnswersWithTheProgramItWasAskedFor) {
    zarvo->setProgram(2);
    zarvo->getCurrentProgram()->setName("Two");
    standIn("answer", folder.file("two"));
    std::optional<bool> saved;
    ASSERT_TRUE(zarvo->saveWithDialog(true, into(saved)));
    // The save was asked for while program 2 was current, so it must write that one even though 5
    // is selected when the answer comes.
    zarvo->setProgram(5);  // the host and the panel go on while the dialog is open
    idleUntil([&] { return saved.has_value(); });
    EXPECT_EQ(saved, true);
    EXPECT_EQ(zarvo->getProgram(), 5) << "the selection the user made meanwhile stays";
    EXPECT_EQ(zarvo->getLastFolder(), folder.path());
    // Loading into a third program shows what the file holds without touching 2 or 5. The chosen
    // name "two" got its extension on the way.
    zarvo->setProgram(7);
    ASSERT_TRUE(zarvo->loadFile(folder.file("two.fxp"), true));
    EXPECT_EQ(zarvo->getCurrentProgram()->getName(), "Two");
}

TEST_F(DesktopFileDialogs, ClosingTheEditorEndsAnOpenDialogWithoutLoading) {
    const std::string pidFile = folder.file("dialog.pid");
    standIn("hang", pidFile);
    std::optional<bool> loaded;
    ASSERT_TRUE(zarvo->loadWithDialog(true, into(loaded)));
    // The pid file appears once the dialog program runs. Closing the editor before that would not
    // show that a running dialog is ended.
    idleUntil([&] { return exists(pidFile); });
    std::optional<bool> second;
    EXPECT_FALSE(zarvo->loadWithDialog(false, into(second))) << "one dialog at a time";
    zarvo->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    std::ifstream in(pidFile);
    pid_t pid = 0;
    in >> pid;
    // Needed before kill(): a pid of 0 or below would address whole process groups, not one
    // process.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for still counts as existing, so a failure here shows that it was reaped too.
    EXPECT_NE(kill(pid, 0), 0) << "ended and reaped";
    // Checks that the optionals are empty, not that they hold false: neither callback was ever
    // called, not even to report a cancel.
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(second);
    EXPECT_EQ(zarvo->getLastFolder(), "") << "nothing changed";
}
#endif

TEST_F(FileDialogs, FilesIntoConsecutivePrograms) {
    zarvo->setProgram(3);
    zarvo->getCurrentProgram()->setName("Three");
    ASSERT_TRUE(zarvo->saveFile(true, folder.file("three.fxp")));
    zarvo->setProgram(9);
    // Each name is joined with the folder and the extension. The passed-over name uses up no
    // program, so the second good one lands on 127 and not past the end.
    zarvo->loadFilesIntoPrograms(folder.path() + "/", ".fxp", {"three", "../three", "three"}, 126);
    EXPECT_EQ(zarvo->getProgram(126)->getName(), "Three");
    EXPECT_EQ(zarvo->getProgram(127)->getName(), "Three") << "a name that leaves the folder is passed over";
    EXPECT_EQ(zarvo->getProgram(), 9);
}

TEST_F(FileDialogs, FolderOfThePlugIn) {
    const std::string folderPath = zarvo->getPlugInFolder();
    // Stops the test here on an empty path, because back() below needs at least one character.
    ASSERT_FALSE(folderPath.empty());
    // The closing separator lets a file name be appended directly.
    EXPECT_TRUE(isPathSeparator(folderPath.back())) << folderPath;
    EXPECT_TRUE(exists(folderPath));
}

TEST(LibraryFolders, RestoredAndWrittenBackThroughTheRegistry) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("one"));
    std::filesystem::create_directory(folder.file("three"));
    std::filesystem::create_directory(folder.file("four"));
    {
        // The inner block ends this object before the instance is created and reads the same key.
        Preferences preferences;
        preferences.open(kKey, false);
        preferences.writeString("File Browser 1", folder.file("one"));
        // Number 2 is left out on purpose: the list is read from 1 upwards until a number is
        // missing, so "three" is never reached even though its folder exists.
        preferences.writeString("File Browser 3", folder.file("three"));
        preferences.writeInt("Control Mode", 2);
    }
    HostRecorder host;
    // The callback is a plain function, so a recorder is bound for the time the instance is being
    // created and released right after.
    host.bind();
    auto* zarvo = static_cast<Zarvo*>(createEffectInstance(&HostRecorder::callback));
    HostRecorder::unbind();
    ASSERT_NE(zarvo, nullptr);
    std::vector<std::string> roots;
    for (const auto& root : zarvo->getPresetLibrary().getRootFolders()) roots.push_back(root.path);
    // Stored with "/"; the scan folders are in the system's form.
    EXPECT_NE(std::find(roots.begin(), roots.end(), withNativeSeparators(folder.file("one"))), roots.end());
    EXPECT_EQ(std::find(roots.begin(), roots.end(), withNativeSeparators(folder.file("three"))), roots.end())
        << "stops at the first gap";
    EXPECT_FLOAT_EQ(zarvo->getParameterPlain(0, kControlModeIndex), 2.0f);

    // This folder was never made on disk. The list in memory is now one, gone, four, and writing
    // it back has to skip the middle entry and move "four" up to number 2.
    zarvo->getPresetLibrary().addRootFolder(folder.file("gone"), "", false);
    zarvo->getPresetLibrary().addRootFolder(folder.file("four"), "", false);
    zarvo->setParameter(kControlModeIndex, zarvo->plainToNormalised(kControlModeIndex, 1.0f));
    // Closing writes the settings, so the key is read only after it. The instance is not used
    // again from here on.
    zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);

    Preferences preferences;
    preferences.open(kKey, false);
    std::string path;
    // Written back with "/", as read.
    EXPECT_TRUE(preferences.readString("File Browser 1", path));
    EXPECT_EQ(path, folder.file("one"));
    EXPECT_TRUE(preferences.readString("File Browser 2", path));
    EXPECT_EQ(path, folder.file("four")) << "a folder that is gone is dropped and the rest renumbered";
    EXPECT_FALSE(preferences.readString("File Browser 3", path)) << "the stale value after the list is gone";
    int32_t mode = 0;
    EXPECT_TRUE(preferences.readInt("Control Mode", mode));
    EXPECT_EQ(mode, 1);
    // Leaves no folders or control mode behind for an instance that a later test creates.
    preferences.deleteKey();
}

// A host's scan opens and closes an instance: that writes no settings, and makes no folder for
// them. The first changed setting is written when the instance closes.
TEST(LibraryFolders, SettingsAreWrittenOnlyOnceOneChanges) {
    // Comes first, so that the settings of the instances below are looked for in an empty home and
    // the absence of the key means something.
    TempHome home;
    auto openAndClose = [](const std::function<void(Zarvo&)>& use) {
        HostRecorder host;
        host.bind();
        auto* zarvo = static_cast<Zarvo*>(createEffectInstance(&HostRecorder::callback));
        HostRecorder::unbind();
        // A failed ASSERT returns from the enclosing function, which here is only the lambda; it
        // must therefore return void, and the test itself goes on.
        ASSERT_NE(zarvo, nullptr);
        use(*zarvo);
        zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    };
    // Opening and closing with nothing in between is what a scan does.
    openAndClose([](Zarvo&) {});
    EXPECT_FALSE(Preferences::keyExists(kKey, false));
#ifndef _WIN32
    EXPECT_FALSE(TempHome::exists(home.home() + "/.config/Vardeko"));
#endif

    openAndClose([](Zarvo& zarvo) {
        // setParameter takes a normalised value, so the plain mode 1 is converted first. This
        // single change is enough for the key to be written on closing.
        zarvo.setParameter(kControlModeIndex, zarvo.plainToNormalised(kControlModeIndex, 1.0f));
    });
    // The key is checked before open() is called on it, so its existence can only come from the
    // closed instance.
    ASSERT_TRUE(Preferences::keyExists(kKey, false));
    Preferences preferences;
    preferences.open(kKey, false);
    int32_t mode = 0;
    EXPECT_TRUE(preferences.readInt("Control Mode", mode));
    EXPECT_EQ(mode, 1);
    preferences.deleteKey();
}

}  // namespace
