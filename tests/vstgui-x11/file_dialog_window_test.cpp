// File dialogs over a real window: the dialog program belongs to the host's window, and the
// host's window goes on being served while the dialog is open.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/vstgui/vstgui.h"
#include "tests/framework/RequireTools.h"
#include "tests/framework/RequireX11.h"

namespace {

using namespace VSTGUI;
namespace fs = std::filesystem;

class FileDialogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ZARVO_REQUIRE_X11_DISPLAY(display_);
        host_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
        XMapWindow(display_, host_);
        XSync(display_, False);
        char pattern[] = "/tmp/zarvo-dialog-window-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        frame_ = new CFrame(CRect(0, 0, 200, 100), reinterpret_cast<void*>(uintptr_t(host_)), nullptr);
    }
    void TearDown() override {
        if (frame_) frame_->forget();
        CNewFileSelector::setDialogProgram({});
        if (!folder_.empty()) fs::remove_all(folder_);
        if (display_) {
            XDestroyWindow(display_, host_);
            XCloseDisplay(display_);
        }
    }
    // Idles the frame as a host does, for about this long or until the condition holds.
    template <typename Condition>
    void idleFor(std::chrono::milliseconds span, Condition done) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (!done() && std::chrono::steady_clock::now() < end) {
            frame_->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Display* display_ = nullptr;
    Window host_ = 0;
    std::string folder_;
    CFrame* frame_ = nullptr;
};

TEST_F(FileDialogWindow, TheDialogProgramIsAttachedToTheHostsWindow) {
    const std::string record = folder_ + "/arguments.txt";
    CNewFileSelector::setDialogProgram({ZARVO_DIALOG_STANDIN, "record", record});
    CNewFileSelector* selector = CNewFileSelector::create(frame_, CNewFileSelector::kSelectFile);
    bool answered = false;
    ASSERT_TRUE(selector->run([&](CNewFileSelector*) { answered = true; }));
    idleFor(std::chrono::seconds(10), [&] { return answered; });
    ASSERT_TRUE(answered);
    std::ifstream in(record);
    const std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(arguments.find("--attach=" + std::to_string(host_) + "\n"), std::string::npos) << arguments;
    selector->forget();
}

// The desktop's own program, where it is installed: the frame goes on idling and painting
// while the dialog is open, and closing the frame takes the dialog away.
TEST_F(FileDialogWindow, TheHostStaysResponsiveWhileZenityIsOpen) {
    if (access("/usr/bin/zenity", X_OK) != 0) ZARVO_SKIP_WITHOUT_TOOL("zenity is not installed");
    CNewFileSelector::setDialogProgram({"/usr/bin/zenity"});
    CNewFileSelector* selector = CNewFileSelector::create(frame_, CNewFileSelector::kSelectFile);
    selector->setTitle("Load Zarvo Program");
    selector->setInitialDirectory(folder_.c_str());
    bool answered = false;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(selector->run([&](CNewFileSelector*) { answered = true; }));
    int idles = 0;
    idleFor(std::chrono::milliseconds(500), [&] {
        ++idles;
        return false;
    });
    // Half a second of idling at 5 ms apiece (a hundred) where a blocked thread would have
    // managed one; a few to spare for a loaded machine.
    EXPECT_GT(idles, 5);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_TRUE(selector->isRunning()) << selector->getError();
    EXPECT_FALSE(answered);
    frame_->forget();
    frame_ = nullptr;
    EXPECT_FALSE(selector->isRunning());
    EXPECT_FALSE(answered);
    selector->forget();
}

}  // namespace
