// Copy Program in one process and Paste Program in another, through the X11 clipboard, as two
// hosts (or a host that runs each plug-in in a process of its own) would.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ChildCase.h"
#include "TempFolder.h"
#include "ZarvoFixture.h"
#include "framework/clipboard/ClipboardData.h"
#include "parameters/ZarvoProgram.h"
#include "tests/framework/RequireX11.h"

namespace {

class ProgramClipboardX11 : public ZarvoFixture {
protected:
    void SetUp() override {
        Display* display = XOpenDisplay(nullptr);
        ZARVO_REQUIRE_X11_DISPLAY(display);
        XCloseDisplay(display);
        ZarvoFixture::SetUp();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        SystemClipboard::clear();
        ZarvoFixture::TearDown();
    }
};

TEST_F(ProgramClipboardX11, CopyProgramHerePasteProgramInAnotherProcess) {
    zarvo->getProgram(3)->setName("Across");
    zarvo->getProgram(3)->setValue(86, 42.0f);
    zarvo->copyProgram(3);
    TempFolder folder;
    const std::string report = folder.path() + "/report";
    ASSERT_EQ(runCaseInChild("ProgramClipboardX11Child.DISABLED_PastesIntoProgram5", "ZARVO_CLIPBOARD_REPORT", report),
              0);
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
