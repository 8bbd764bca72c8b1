// Copy Program in one process and Paste Program in another, through the X11 clipboard, as two
// hosts (or a host that runs each plug-in in a process of its own) would.
#include <X11/Xlib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#undef None
#undef Bool
#undef Status

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "TempFolder.h"
#include "ZarvoFixture.h"
#include "framework/ClipboardData.h"
#include "parameters/ZarvoProgram.h"

extern char** environ;

namespace {

class ProgramClipboardX11 : public ZarvoFixture {
protected:
    void SetUp() override {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            if (std::getenv("ZARVO_REQUIRE_X11")) FAIL() << "no X display";
            GTEST_SKIP() << "no X display";
        }
        XCloseDisplay(display);
        ZarvoFixture::SetUp();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        SystemClipboard::clear();
        ZarvoFixture::TearDown();
    }
};

// This program's disabled paste case in a process of its own; its exit status.
int runChild(const std::string& report) {
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    const char* argv[] = {self, "--gtest_filter=ProgramClipboardX11Child.DISABLED_PastesIntoProgram5",
                          "--gtest_also_run_disabled_tests", nullptr};
    ::setenv("ZARVO_CLIPBOARD_REPORT", report.c_str(), 1);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, self, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    ::unsetenv("ZARVO_CLIPBOARD_REPORT");
    if (spawned != 0) return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProgramClipboardX11, CopyProgramHerePasteProgramInAnotherProcess) {
    zarvo->getProgram(3)->setName("Across");
    zarvo->getProgram(3)->setValue(86, 42.0f);
    zarvo->copyProgram(3);
    TempFolder folder;
    const std::string report = folder.path() + "/report";
    ASSERT_EQ(runChild(report), 0);
    std::ifstream in(report);
    const std::string pasted((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pasted, "Across 42");
}

using ProgramClipboardX11Child = ZarvoFixture;

// The paste half, in the process the case above starts.
TEST_F(ProgramClipboardX11Child, DISABLED_PastesIntoProgram5) {
    const char* report = std::getenv("ZARVO_CLIPBOARD_REPORT");
    ASSERT_TRUE(report);
    zarvo->pasteProgram(5);
    ZarvoProgram* program = zarvo->getProgram(5);
    std::ofstream(report) << program->getName() << ' ' << program->getValue(86);
}

}  // namespace
