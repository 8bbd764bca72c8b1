// The browser used while the scanner's worker fills and refills the library: the user-interface
// thread draws, clicks, searches, filters and runs commands, and only ever sees the library
// between the worker's changes. Under ThreadSanitizer and AddressSanitizer these tests show that
// no node is read while the worker changes it and none is used after it was freed.
#include <chrono>
#include <thread>

#include "FileBrowserFixture.h"

using namespace VSTGUI;

namespace {

class BrowserWhileScanning : public FileBrowserFixture {
protected:
    void SetUp() override {
        FileBrowserFixture::SetUp();
        for (int f = 0; f < 24; ++f) {
            const std::string name = "Folder " + std::to_string(f);
            folder(name);
            folder(name + "/Inner");
            for (int p = 0; p < 6; ++p) program(name + "/P" + std::to_string(p) + ".fxp", "P", p % 2 ? "Lead" : "Pad");
            program(name + "/Inner/Deep.fxp", "Deep");
        }
    }
    // The browser and its search field drawn again, as an idle draws them when their rows change.
    // The rest of the panel shows nothing of the library: drawing it whole every round took most
    // of these cases' time under Wine.
    void drawTheBrowser() {
        for (CView* view : {static_cast<CView*>(browser), static_cast<CView*>(searchField)})
            frame->invalidRect(inFrame(view, view->getViewSize()));
        frame->updateNow();
    }
    // One round of what a user does, on whatever rows there are now.
    void useTheBrowser(int round) {
        editor->idle();
        drawTheBrowser();
        const int32_t rows = controller->dbGetNumRows(browser);
        if (rows > 0) {
            const int32_t row = round % rows;
            click(row, kLButton | (round % 3 == 0 ? kShift : 0));
            if (CFileBrowserNode* node = controller->nodeAt(row); node && node->isExpandable())
                controller->setNodeOpen(node, true);
            browser->recalculateLayout();
            for (int32_t r = 0; r < controller->dbGetNumRows(browser); ++r) controller->getCellText(r, 1 + r % 2);
        }
        if (round % 4 == 1) search("p3");
        if (round % 4 == 3) search("");
    }
};

TEST_F(BrowserWhileScanning, TheRowsAreOnlyEverTheLibraryBetweenTheWorkersChanges) {
    openBrowser(false);
    showPageOf(browser);
    editor->idle();
    frame->redrawAll();  // the first scan starts on the worker
    for (int round = 0; round < 60; ++round) {
        useTheBrowser(round);
        if (round % 15 == 14) controller->refresh(nullptr, browser);  // another pass on the worker
        if (round % 20 == 10) controller->refreshNow(controller->nodeAt(0), browser);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    settle();
    openFolders({kLibraryLabel});
    EXPECT_EQ(controller->getTreeRoot().getChild(0)->getChildCount(), 24);
    search("deep");
    EXPECT_EQ(controller->dbGetNumRows(browser), 24);
}

TEST_F(BrowserWhileScanning, CommandsStopThePassAndTheLibraryIsCompleteAfterwards) {
    openBrowser(false);
    showPageOf(browser);
    editor->idle();
    frame->redrawAll();
    for (int round = 0; round < 12; ++round) {
        editor->idle();
        // The scan folder's row, whenever the rows show it.
        if (CFileBrowserNode* top = nodeNamed(kLibraryLabel)) controller->setNodeOpen(top, true);
        const int32_t row = controller->dbGetNumRows(browser) > 1 ? 1 : 0;
        if (CFileBrowserNode* node = controller->nodeAt(row)) {
            controller->selectNode(node, false);
            if (round % 3 == 0) controller->newFolder(node, row, 0, browser);
            if (round % 3 == 1) controller->duplicate(controller->selectedNodes(), row, 0, browser);
            if (round % 3 == 2) controller->refresh(node, browser);
        }
    }
    settle();
    search("deep");
    EXPECT_EQ(controller->dbGetNumRows(browser), 24) << "the stopped pass was resumed";
}

TEST_F(BrowserWhileScanning, TheEditorAndThePlugInCloseWhileAPassRuns) {
    openBrowser(false);
    showPageOf(browser);
    editor->idle();
    frame->redrawAll();
    useTheBrowser(1);
    editor->close();  // the browser leaves the scanner's listeners while the worker runs
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    openHeadless();
    findViews();
    useTheBrowser(2);
    controller->refresh(nullptr, browser);
    // TearDown closes the editor and the plug-in while that pass may still run.
}

}  // namespace
