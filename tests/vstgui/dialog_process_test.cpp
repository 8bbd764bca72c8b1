// The desktop's file dialog as a program beside the host: driven by a stand-in program that
// answers, cancels, crashes, hangs or talks nonsense, and collected through the frame's idle.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/vstgui/cfileselector.h"
#include "platform/vstgui/cframe.h"

namespace {

using namespace VSTGUI;
namespace fs = std::filesystem;

// How long a test waits for the stand-in before it counts as a failure (never reached when
// all is well: the stand-in answers within milliseconds).
constexpr auto kPatience = std::chrono::seconds(10);

class DialogProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/zarvo-dialog-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a dialog can name it.
        std::ofstream(file("Pad.fxp")) << "x";
        frame = new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr);
    }
    void TearDown() override {
        // The frame can be null here, because SetUp stopped early or because a test closed the
        // frame itself.
        if (frame) frame->forget();
        // The dialog program is one setting for the whole class, so it is cleared to keep it from
        // reaching the next test.
        CNewFileSelector::setDialogProgram({});
        fs::remove_all(folder);
    }

    std::string file(const std::string& name) const { return folder + "/" + name; }

    // A selector over the frame whose dialog is the stand-in in this mode.
    CNewFileSelector* selector(const std::string& mode, const std::string& value,
                               CNewFileSelector::Style style = CNewFileSelector::kSelectFile) {
        CNewFileSelector::setDialogProgram({ZARVO_DIALOG_STANDIN, mode, value});
        CNewFileSelector* made = CNewFileSelector::create(frame, style);
        made->setTitle("Load Zarvo Program");
        made->addFileExtension(CFileExtension("Program", "fxp"));
        made->setInitialDirectory(folder.c_str());
        made->setDefaultSaveName("New.fxp");
        // The caller owns the selector and must forget() it.
        return made;
    }

    // Runs the dialog; answered tells whether the callback came and with which paths.
    bool start(CNewFileSelector* dialog) {
        return dialog->run([this](CNewFileSelector* s) {
            // Filling the optional before the loop marks the callback as having run, even when no
            // file was selected.
            answer.emplace();
            for (int32_t i = 0; i < s->getNumSelectedFiles(); ++i) answer->push_back(s->getSelectedFile(uint32_t(i)));
        });
    }

    // Idles the frame as a host would until the dialog answered (or patience ran out).
    void idleUntilAnswered() {
        // A steady clock keeps the limit right when the system time is changed.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!answer && std::chrono::steady_clock::now() < deadline) {
            // The callback arrives from within idle(), on this thread, so answer needs no lock.
            frame->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The process id the stand-in wrote into the file, once it has.
    pid_t waitForPid(const std::string& path) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ifstream in(path);
        // Stays 0 when the file never appeared, and processGone() does not count 0 as a process
        // that ended.
        pid_t pid = 0;
        in >> pid;
        return pid;
    }

    // Signal 0 only asks whether the process exists. One that ended but was not yet waited for
    // still exists, so true means it was reaped too. The check for a positive id matters because
    // kill() takes 0 as the whole process group.
    static bool processGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

    std::string folder;
    CFrame* frame = nullptr;
    std::optional<std::vector<std::string>> answer;
};

TEST_F(DialogProcess, TheAnswerArrivesThroughTheFramesIdle) {
    CNewFileSelector* dialog = selector("answer-on-go", file("Pad.fxp"));
    ASSERT_TRUE(start(dialog));
    frame->idle();
    EXPECT_TRUE(dialog->isRunning());
    EXPECT_FALSE(answer);
    std::ofstream(file("Pad.fxp.go")) << "";
    idleUntilAnswered();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::vector<std::string>{file("Pad.fxp")});
    EXPECT_EQ(dialog->getError(), "");
    EXPECT_FALSE(dialog->isRunning());
    dialog->forget();
}

TEST_F(DialogProcess, SeveralFilesAndAFolderAndAFileToSave) {
    std::ofstream(file("Lead.fxp")) << "x";
    // The program answers with one path per line. More than one is accepted only because multiple
    // selection is switched on below.
    CNewFileSelector* several = selector("answer", file("Pad.fxp") + "\n" + file("Lead.fxp"));
    several->setAllowMultiFileSelection(true);
    ASSERT_TRUE(start(several));
    idleUntilAnswered();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (std::vector<std::string>{file("Pad.fxp"), file("Lead.fxp")}));
    several->forget();

    // Without the reset idleUntilAnswered() would return at once on the previous answer.
    answer.reset();
    // A file to save need not exist yet, but the folder it goes into must.
    CNewFileSelector* save = selector("answer", file("Not yet there.fxp"), CNewFileSelector::kSelectSaveFile);
    ASSERT_TRUE(start(save));
    idleUntilAnswered();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::vector<std::string>{file("Not yet there.fxp")});
    save->forget();

    answer.reset();
    CNewFileSelector* chooseFolder = selector("answer", folder, CNewFileSelector::kSelectDirectory);
    ASSERT_TRUE(start(chooseFolder));
    idleUntilAnswered();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::vector<std::string>{folder});
    chooseFolder->forget();
}

// Answers that are not a choice: the callback runs with nothing chosen, and all but a cancel
// tell the user why.
struct BadAnswer {
    const char* name;
    const char* mode;
    std::string value;  // "@" stands for the test's folder
    CNewFileSelector::Style style;
    const char* why;  // part of the message, empty for none
};

// GoogleTest looks up this function by the parameter's type to print it in messages, so it has to
// stay in the same namespace as BadAnswer.
void PrintTo(const BadAnswer& bad, std::ostream* out) { *out << bad.name; }

class DialogProcessBadAnswers : public DialogProcess, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(DialogProcessBadAnswers, AreRefusedWithNothingChosen) {
    const BadAnswer& bad = GetParam();
    std::string value = bad.value;
    // The table is built before any test has its folder, so the folder is put in here:
    // "@/Gone.fxp" becomes the folder followed by "/Gone.fxp", while "-" passes through unchanged.
    if (value.rfind("@", 0) == 0) value = folder + value.substr(1);
    CNewFileSelector* dialog = selector(bad.mode, value, bad.style);
    ASSERT_TRUE(start(dialog));
    idleUntilAnswered();
    ASSERT_TRUE(answer) << "the callback runs whatever the answer";
    EXPECT_TRUE(answer->empty());
    EXPECT_EQ(dialog->getNumSelectedFiles(), 0);
    if (*bad.why)
        EXPECT_NE(dialog->getError().find(bad.why), std::string::npos) << dialog->getError();
    else
        EXPECT_EQ(dialog->getError(), "");
    dialog->forget();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DialogProcessBadAnswers,
    ::testing::Values(BadAnswer{"Cancel", "cancel", "-", CNewFileSelector::kSelectFile, ""},
                      BadAnswer{"Crash", "crash", "-", CNewFileSelector::kSelectFile, "ended unexpectedly"},
                      BadAnswer{"FailureStatus", "status", "3", CNewFileSelector::kSelectFile, "exit status 3"},
                      BadAnswer{"Garbage", "garbage", "-", CNewFileSelector::kSelectFile, "not a full path"},
                      BadAnswer{"Flood", "flood", "-", CNewFileSelector::kSelectFile, "more than a list of paths"},
                      BadAnswer{"RelativePath", "answer", "Pad.fxp", CNewFileSelector::kSelectFile, "not a full path"},
                      BadAnswer{"MissingFile", "answer", "@/Gone.fxp", CNewFileSelector::kSelectFile, "is no file"},
                      BadAnswer{"FolderForAFile", "answer", "@", CNewFileSelector::kSelectFile, "is no file"},
                      BadAnswer{"FileForAFolder", "answer", "@/Pad.fxp", CNewFileSelector::kSelectDirectory,
                                "is no folder"},
                      BadAnswer{"SaveIntoMissingFolder", "answer", "@/Gone/New.fxp", CNewFileSelector::kSelectSaveFile,
                                "not in an existing folder"},
                      BadAnswer{"TwoWhereOneWasAsked", "answer", "@/Pad.fxp\n@/Pad.fxp", CNewFileSelector::kSelectFile,
                                "more than one path"}),
    [](const ::testing::TestParamInfo<BadAnswer>& info) { return std::string(info.param.name); });

TEST_F(DialogProcess, ASecondDialogOverTheFrameIsRefusedWhileTheFirstIsOpen) {
    CNewFileSelector* first = selector("hang", file("first.pid"));
    ASSERT_TRUE(start(first));
    const pid_t pid = waitForPid(file("first.pid"));
    frame->idle();  // the host goes on while the dialog is open
    EXPECT_TRUE(first->isRunning());

    bool secondAnswered = false;
    CNewFileSelector* second = selector("answer", file("Pad.fxp"));
    // A refused run() returns false, leaves the reason in getError() and does not keep the
    // callback for later.
    EXPECT_FALSE(second->run([&](CNewFileSelector*) { secondAnswered = true; }));
    EXPECT_NE(second->getError().find("open already"), std::string::npos);

    // Another editor's frame has dialogs of its own.
    CFrame* other = new CFrame(CRect(0, 0, 10, 10), nullptr, nullptr);
    CNewFileSelector* elsewhere = CNewFileSelector::create(other, CNewFileSelector::kSelectFile);
    EXPECT_TRUE(elsewhere->run([](CNewFileSelector*) {}));
    other->forget();
    elsewhere->forget();

    // No idle() follows: the process must be gone by the time cancel() returns.
    first->cancel();
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(first->isRunning());
    EXPECT_FALSE(answer) << "a cancelled dialog calls nobody back";
    EXPECT_FALSE(secondAnswered);
    first->forget();
    second->forget();
}

// Both modes must end alike: closing the frame ends the process before forget() returns, and the
// callback is not run.
TEST_F(DialogProcess, ClosingTheFrameEndsTheDialogAndCallsNobodyBack) {
    for (const char* mode : {"hang", "stubborn"}) {
        SCOPED_TRACE(mode);
        answer.reset();
        // The first round closed the fixture's frame, so the second needs a new one.
        if (!frame) frame = new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr);
        // Each mode has its own file. With a shared one the second round would find the first
        // round's process id.
        const std::string pidFile = file(std::string(mode) + ".pid");
        CNewFileSelector* dialog = selector(mode, pidFile);
        ASSERT_TRUE(start(dialog));
        dialog->forget();  // the open dialog keeps itself
        const pid_t pid = waitForPid(pidFile);
        ASSERT_GT(pid, 0);
        // The process has to be alive at this point, or finding it gone afterwards would prove
        // nothing about closing the frame.
        EXPECT_FALSE(processGone(pid));
        frame->forget();
        // Keeps TearDown from forgetting the frame a second time.
        frame = nullptr;
        EXPECT_TRUE(processGone(pid)) << "ended and reaped: no zombie is left";
        EXPECT_FALSE(answer);
    }
}

TEST_F(DialogProcess, WithoutADialogProgramTheUserIsTold) {
    const char* before = std::getenv("PATH");
    // setenv() may invalidate the pointer from getenv(), so the text is copied first. Afterwards
    // the pointer only tells whether PATH was set at all.
    const std::string saved = before ? before : "";
    setenv("PATH", folder.c_str(), 1);  // a folder with neither zenity nor kdialog
    CNewFileSelector::setDialogProgram({});
    CNewFileSelector* dialog = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
    bool called = false;
    EXPECT_FALSE(dialog->run([&](CNewFileSelector*) { called = true; }));
    // PATH is restored before the checks, and removed again if it was not set, since an empty PATH
    // is not the same as none.
    if (before) setenv("PATH", saved.c_str(), 1); else unsetenv("PATH");
    EXPECT_NE(dialog->getError().find("zenity"), std::string::npos) << dialog->getError();
    EXPECT_FALSE(called);
    EXPECT_FALSE(dialog->isRunning());
    dialog->forget();

    // Here a program is named but does not exist, which gives a different message from finding no
    // dialog program at all.
    CNewFileSelector::setDialogProgram({file("no such program")});
    CNewFileSelector* missing = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
    EXPECT_FALSE(missing->run([&](CNewFileSelector*) { called = true; }));
    EXPECT_NE(missing->getError().find("could not be started"), std::string::npos);
    missing->forget();
}

// The answer is collected by the frame's idle, so run() refuses to start a dialog without a frame.
TEST_F(DialogProcess, WithoutAFrameNothingWouldCollectTheAnswer) {
    CNewFileSelector::setDialogProgram({ZARVO_DIALOG_STANDIN, "answer", file("Pad.fxp")});
    CNewFileSelector* dialog = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    EXPECT_FALSE(dialog->run([](CNewFileSelector*) {}));
    EXPECT_NE(dialog->getError().find("editor's window"), std::string::npos);
    dialog->forget();
}

TEST_F(DialogProcess, TheProgramGetsTheRequestAsSeparateArguments) {
    CNewFileSelector* dialog = selector("record", file("arguments.txt"), CNewFileSelector::kSelectSaveFile);
    // Quotes, a semicolon and spaces would be taken apart by a shell. The title has to arrive
    // unchanged as a single argument.
    dialog->setTitle("Save \"it\"; rm -rf ~");
    ASSERT_TRUE(start(dialog));
    idleUntilAnswered();
    ASSERT_TRUE(answer);
    std::ifstream in(file("arguments.txt"));
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(recorded, "--file-selection\n--title=Save \"it\"; rm -rf ~\n--save\n--confirm-overwrite\n--filename=" +
                            folder + "/New.fxp\n--file-filter=Program | *.fxp *.FXP\n");
    dialog->forget();
}

}  // namespace
