// The preset browser of a Zarvo made in-process, driven headless as a user drives it: the
// editor's own panel, a temporary library (HOME and the XDG folders point into a fresh folder,
// so neither the machine's trash nor its home is touched) as the only scan folder, clicks on
// the browser's rows in frame coordinates, and the scanner's news delivered by the editor's idle.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "editor/browser/CFileBrowser.h"
#include "editor/browser/CFileBrowserController.h"
#include "editor/browser/CFileBrowserFilterMenu.h"
#include "editor/browser/CSearchField.h"
#include "framework/files/CFile.h"
#include "library/FolderScanThread.h"
#include "platform/vstgui/cmessagebox.h"
#include "tests/framework/TempHome.h"
#include "tests/library/LibraryTestSupport.h"

// Rows of one folder come in the order the file system lists them: compared as sets.
inline std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

class FileBrowserFixture : public EditorFixture {
protected:
    static constexpr const char* kLibraryLabel = "Test Library";

    void SetUp() override {
        // Written as the system writes it, as a scan folder the user chose would be.
        library = shownForm(home.path("Sounds"));
        TempHome::makeFolder(library);
        EditorFixture::SetUp();
        scanner = zarvo->getFolderScanThread();
        ASSERT_NE(scanner, nullptr);
        // The test's folder is the only scan folder.
        for (int32_t i = scanner->getChildCount() - 1; i >= 0; --i) scanner->removeRootFolder(scanner->getChild(i));
        ASSERT_TRUE(scanner->addRootFolder(library, kLibraryLabel, false));
        ticks = 100000;
    }
    void TearDown() override {
        VSTGUI::COptionMenu::setPopupHandler(nullptr);
        VSTGUI::CFrame::setDragHandler(nullptr);
        EditorFixture::TearDown();
    }

    // --- the library on disk ---
    std::string path(const std::string& relative) const { return library + "/" + relative; }
    std::string folder(const std::string& relative) const {
        TempHome::makeFolder(path(relative));
        return path(relative);
    }
    std::string program(const std::string& relative, const std::string& name, const std::string& category = "",
                        float volume = 0.25f) const {
        librarytest::writeBytes(path(relative), librarytest::programImage(name, category, librarytest::kOurID, true, volume));
        return path(relative);
    }
    static bool exists(const std::string& path) { return TempHome::exists(path); }

    // --- the browser ---
    // Opens the editor, shows the browser's page and draws it (which starts the first scan).
    void openBrowser(bool show = true) {
        openHeadless();
        findViews();
        ASSERT_NE(browser, nullptr);
        if (show) showBrowser();
    }
    void showBrowser() {
        showPageOf(browser);
        editor->idle();
        frame->redrawAll();
        settle();
    }
    void findViews() {
        browser = nullptr;
        searchField = nullptr;
        filterMenu = nullptr;
        find(frame);
        controller = browser ? browser->getController() : nullptr;
        if (controller) controller->setClockForTesting([this] { return ticks; });
    }
    // Lets running passes end and delivers their news, as the editor's idle does.
    void settle() {
        for (int i = 0; i < 20000 && scanner->isRunning(); ++i) {
            editor->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        scanner->stopAndWait();
        editor->idle();
        editor->idle();
        frame->redrawAll();
    }

    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (int32_t row = 0; row < controller->dbGetNumRows(browser); ++row) names.push_back(controller->getCellText(row, 0));
        return names;
    }
    int32_t rowNamed(const std::string& name) {
        for (int32_t row = 0; row < controller->dbGetNumRows(browser); ++row)
            if (controller->getCellText(row, 0) == name) return row;
        return -1;
    }
    CFileBrowserNode* nodeNamed(const std::string& name) { return controller->nodeAt(rowNamed(name)); }
    // Opens the folder rows along a path of names ("Test Library", "Pads").
    void openFolders(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            CFileBrowserNode* node = nodeNamed(name);
            ASSERT_NE(node, nullptr) << name;
            controller->setNodeOpen(node, true);
        }
        browser->recalculateLayout();
    }
    // A frame point in a row's cell, x pixels into it (past the disclosure by default).
    VSTGUI::CPoint pointIn(int32_t row, int32_t column = 0, VSTGUI::CCoord x = 40) {
        browser->makeRowVisible(row);
        const VSTGUI::CRect cell = browser->getCellBounds(row, column);
        VSTGUI::CPoint point(browser->getViewSize().left + cell.left + x, browser->getViewSize().top + cell.top + cell.getHeight() / 2);
        browser->localToFrame(point);
        return point;
    }
    void click(int32_t row, VSTGUI::CButtonState buttons = VSTGUI::kLButton, int32_t column = 0, VSTGUI::CCoord x = 40) {
        ASSERT_GE(row, 0);
        const VSTGUI::CPoint point = pointIn(row, column, x);
        press(point, buttons);
        release(point, buttons);
    }
    void clickNamed(const std::string& name, VSTGUI::CButtonState buttons = VSTGUI::kLButton) {
        click(rowNamed(name), buttons);
    }
    std::vector<std::string> selectedNames() {
        std::vector<std::string> names;
        for (CFileBrowserNode* node : controller->selectedNodes()) names.push_back(node->getName());
        return names;
    }
    // The context menu answers with the entry of that title (none: dismissed); the titles and
    // enabled states it offered are kept.
    void answerMenuWith(const std::string& title) {
        VSTGUI::COptionMenu::setPopupHandler([this, title](VSTGUI::COptionMenu* menu, VSTGUI::COptionMenu*& used, int32_t& index) {
            offered.clear();
            for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
                VSTGUI::CMenuItem* item = menu->getEntry(i);
                offered.push_back({item->isSeparator() ? "-" : item->getTitle(), item->isEnabled()});
                if (title == item->getTitle()) index = i;
            }
            used = menu;
            return !title.empty() && index >= 0;
        });
    }
    // Right-clicks the row and chooses the command.
    void command(const std::string& rowName, const std::string& title) {
        answerMenuWith(title);
        const int32_t row = rowNamed(rowName);
        ASSERT_GE(row, 0) << rowName;
        press(pointIn(row), VSTGUI::kRButton);
        release(pointIn(row), VSTGUI::kRButton);
    }
    bool offeredEnabled(const std::string& title) const {
        for (const auto& [name, enabled] : offered)
            if (name == title) return enabled;
        ADD_FAILURE() << title << " was not offered";
        return false;
    }
    // Types into the focused text edit (replacing its selected text) and commits with Return.
    void typeAndCommit(const std::string& text) {
        if (text.empty()) key(VKEY_BACK);
        for (char c : text) key(0, static_cast<unsigned char>(c));
        key(VKEY_RETURN);
    }
    // Closes the message the browser showed over the panel, as the user does with Return;
    // false when none showed.
    bool dismissMessage() {
        if (!VSTGUI::CMessageBox::find(frame)) return false;
        key(VKEY_RETURN);
        return VSTGUI::CMessageBox::find(frame) == nullptr;
    }
    // Types into the search field's edit and commits with Return.
    void typeSearch(const std::string& text) {
        CEdit* edit = searchField->getEdit();
        ASSERT_NE(edit, nullptr);
        frame->setFocusView(edit);
        for (char c : text) key(0, c);
        key(VKEY_RETURN);
    }
    // Clears the edit, then types.
    void search(const std::string& text) {
        CEdit* edit = searchField->getEdit();
        frame->setFocusView(edit);
        for (int i = 0; i < 64; ++i) key(VKEY_BACK);
        edit->setText("");
        typeSearch(text);
    }

    TempHome home;  // made before the plug-in, so its library folders lie inside
    std::string library;
    FolderScanThread* scanner = nullptr;
    CFileBrowser* browser = nullptr;
    CFileBrowserController* controller = nullptr;
    CSearchFieldContainer* searchField = nullptr;
    CFileBrowserFilterMenu* filterMenu = nullptr;
    uint32_t ticks = 0;
    std::vector<std::pair<std::string, bool>> offered;

private:
    void find(VSTGUI::CViewContainer* container) {
        for (VSTGUI::CView* child : container->getChildren()) {
            if (auto* found = dynamic_cast<CFileBrowser*>(child); found && !browser) browser = found;
            if (auto* found = dynamic_cast<CSearchFieldContainer*>(child); found && !searchField) searchField = found;
            if (auto* found = dynamic_cast<CFileBrowserFilterMenu*>(child); found && !filterMenu) filterMenu = found;
            if (child->isTypeOf("CFileBrowser")) continue;
            if (auto* inner = dynamic_cast<VSTGUI::CViewContainer*>(child)) find(inner);
        }
    }
};
