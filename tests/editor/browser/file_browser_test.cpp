// The preset browser on the panel's library page: the first scan, rows as the library has them,
// the mouse (selection, folders, loading, rename timing, drag threshold), drawing, the layout's
// settings, and the rows following the scanner.
#include <cmath>
#include <memory>
#include <set>

#include "FileBrowserFixture.h"
#include "editor/layout/BrowserViewFactory.h"
#include "platform/vstgui/cdrawcontext.h"

using namespace VSTGUI;

namespace {

// Each test writes preset files, opens the editor without a real window and drives the browser by
// clicks, keys and menu commands, then reads the rows, the selection or the plug-in's state back.
// Files reach the rows only through a scan by the scanner, so a test writes them before the
// browser is first shown or asks for a refresh afterwards. The scanner outlives an editor window,
// while frame, browser and controller must be fetched anew once a window or layout is replaced.
// Time comes from the ticks counter, so click timing is exact.
class FileBrowser : public FileBrowserFixture {
protected:
    // A library: Leads/ (Lead A, Lead B), Pads/ (Pad, Deep/ (Drone)), Bank.fxb, Solo.fxp.
    void makeLibrary() {
        // Each folder is made before the files that go into it, and the whole tree must exist
        // before the scan that is to find it.
        folder("Leads");
        program("Leads/Lead A.fxp", "Lead A", "Lead");
        program("Leads/Lead B.fxp", "Lead B", "Lead");
        folder("Pads");
        // The program's own name differs from the file's name here; rows are named after the file,
        // so tests look for "Pad.fxp".
        program("Pads/Pad.fxp", "Warm Pad", "Pad");
        folder("Pads/Deep");
        program("Pads/Deep/Drone.fxp", "Drone", "Atmosphere");
        program("Solo.fxp", "Solo", "Lead");
    }
    // Everything open, names in row order.
    std::vector<std::string> allRows() {
        std::vector<std::string> names;
        std::vector<CFileBrowserNode*> rows;
        // The true argument takes in the contents of closed folders as well, so Drone.fxp is found
        // while Pads and Deep are still closed.
        controller->getCurrentRoot()->collectVisible(rows, true);
        for (CFileBrowserNode* node : rows) names.push_back(node->getName());
        // Sorting makes the result independent of the order in which the rows stand. The expected
        // lists end with kLibraryLabel, so that label has to sort after "Solo.fxp".
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileBrowser, TheFirstScanStartsWhenTheBrowserIsFirstShownAndAReopenedEditorShowsTheLibraryAtOnce) {
    makeLibrary();
    openBrowser(false);
    // Idling and drawing are what could set off a scan, so both run once while the page is hidden
    // to prove that neither does.
    editor->idle();
    frame->redrawAll();
    EXPECT_FALSE(scanner->hasStarted()) << "the library page is not shown yet";
    EXPECT_EQ(controller->dbGetNumRows(browser), 0);

    showBrowser();
    EXPECT_TRUE(scanner->hasStarted());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{kLibraryLabel}));
    openFolders({kLibraryLabel});
    EXPECT_EQ(allRows(), (std::vector<std::string>{"Deep", "Drone.fxp", "Lead A.fxp", "Lead B.fxp", "Leads", "Pad.fxp",
                                                   "Pads", "Solo.fxp", kLibraryLabel}));

    // A second window on the same plug-in: the library as it was read, without a new scan.
    editor->close();
    // The test waits for no scan after this, so the rows checked below have to come from what the
    // scanner already holds.
    openHeadless();
    findViews();
    EXPECT_GT(controller->dbGetNumRows(browser), 0);
    EXPECT_EQ(controller->getCellText(0, 0), kLibraryLabel);
}

TEST_F(FileBrowser, ThePanelPageHoldsTheBrowserTheSearchFieldAndTheFilter) {
    openBrowser();
    ASSERT_NE(searchField, nullptr);
    ASSERT_NE(filterMenu, nullptr);
    EXPECT_NE(searchField->getEdit(), nullptr);
    ASSERT_NE(searchField->getRecentMenu(), nullptr);
    ASSERT_NE(searchField->getClearButton(), nullptr);
    // The button shows only while there is text to clear, and the field starts empty.
    EXPECT_FALSE(searchField->getClearButton()->isVisible());
    // Entry 0 is a heading, so the searches themselves start at index 1.
    EXPECT_STREQ(searchField->getRecentMenu()->getEntry(0)->getTitle(), "Recent Searches");
    // The filter lists the codecs, program first, and is bound to the browser beside it.
    ASSERT_EQ(filterMenu->getNbEntries(), 4);
    // With these two codecs, codec 0 has entry 2 and codec 1 has entry 3; entry 0 is "Show All".
    EXPECT_STREQ(filterMenu->getEntry(2)->getTitle(), "Program");
    EXPECT_STREQ(filterMenu->getEntry(3)->getTitle(), "Bank");
    EXPECT_EQ(filterMenu->getTitle(), "Show All");
    EXPECT_EQ(dynamic_cast<CFileBrowserController*>(filterMenu->getListener()), controller);
    EXPECT_EQ(controller->dbGetNumColumns(browser), 3);
    // The plug-in hears the browser.
    EXPECT_EQ(controller->listenerCount(), 1u);
}

TEST_F(FileBrowser, ADoubleClickLoadsAProgramOrABankAndASingleClickLoadsNothing) {
    makeLibrary();
    // A bank made by the plug-in itself, with a marker name in its first program.
    char name[kVstMaxProgNameLen] = "Bank Marker";
    zarvo->setProgram(0);
    zarvo->setProgramName(name);
    ASSERT_TRUE(zarvo->saveFile(false, path("Marker.fxb")));
    // Program 0 is renamed after the save, so "Bank Marker" can come back only from the file.
    std::strcpy(name, "Changed");
    zarvo->setProgramName(name);
    // Leaving program 0 shows that loading a program goes to the current slot and does not move
    // the selection.
    zarvo->setProgram(5);
    openBrowser();
    // Folders are opened from the top down, because a row exists only once the folder above it is
    // open.
    openFolders({kLibraryLabel, "Leads"});

    auto currentName = [&] {
        char text[kVstMaxProgNameLen] = {};
        zarvo->getProgramName(text);
        return std::string(text);
    };
    const std::string before = currentName();
    clickNamed("Lead B.fxp");
    EXPECT_EQ(currentName(), before) << "one click never loads";
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Lead B.fxp"}));

    click(rowNamed("Lead B.fxp"), kLButton | kDoubleClick);
    EXPECT_EQ(currentName(), "Lead B");
    EXPECT_EQ(zarvo->getProgram(), 5) << "into the current program";

    click(rowNamed("Marker.fxb"), kLButton | kDoubleClick);
    // The marker was saved in program 0, and currentName reads whichever program is current, so
    // that one has to be selected first.
    zarvo->setProgram(0);
    EXPECT_EQ(currentName(), "Bank Marker") << "a bank replaces the bank";

    // A double click on a folder opens or closes it instead.
    const int32_t rows = controller->dbGetNumRows(browser);
    click(rowNamed("Pads"), kLButton | kDoubleClick);
    // Pads adds two rows, Pad.fxp and the closed folder Deep; Drone.fxp stays hidden until Deep is
    // opened too.
    EXPECT_EQ(controller->dbGetNumRows(browser), rows + 2);
    click(rowNamed("Pads"), kLButton | kDoubleClick);
    EXPECT_EQ(controller->dbGetNumRows(browser), rows);
}

TEST_F(FileBrowser, AProgramChosenInTheBrowserPlays) {
    // Two programs that differ only in their part volume: the louder one plays louder.
    program("Quiet.fxp", "Quiet", "", 0.05f);
    program("Loud.fxp", "Loud", "", 0.9f);
    openBrowser();
    openFolders({kLibraryLabel});
    zarvo->setSampleRate(48000);
    zarvo->setBlockSize(512);
    // Processing is switched on after the sample rate and block size are set, the order a VST host
    // follows.
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0);
    // Plays one note and returns the energy of the first two outputs. Forty blocks of 512 frames
    // are 20480 frames, about 0.43 seconds at 48 kHz.
    auto render = [&] {
        VstMidiEvent on{};
        on.type = kVstMidiType;
        on.byteSize = sizeof on;
        on.midiData[0] = char(0x90);
        on.midiData[1] = 60;
        on.midiData[2] = 100;
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&on);
        zarvo->processEvents(&events);
        // Every output pointer handed to the plug-in needs a buffer of a full block, even though
        // only the first two are summed.
        std::vector<std::vector<float>> buffers(8, std::vector<float>(512));
        std::vector<float*> outputs;
        for (auto& b : buffers) outputs.push_back(b.data());
        double energy = 0;
        for (int block = 0; block < 40; ++block) {
            zarvo->processReplacing(nullptr, outputs.data(), 512);
            for (int ch = 0; ch < 2; ++ch)
                for (float s : buffers[std::size_t(ch)]) energy += double(s) * s;
        }
        // The same event is turned into a note-off; events still points at it, so nothing else has
        // to be filled in again.
        on.midiData[0] = char(0x80);
        zarvo->processEvents(&events);
        // About 2.1 seconds are rendered and thrown away so that the release of this note does not
        // add to the energy of the next call.
        for (int block = 0; block < 200; ++block) zarvo->processReplacing(nullptr, outputs.data(), 512);
        return energy;
    };
    click(rowNamed("Quiet.fxp"), kLButton | kDoubleClick);
    const double quiet = render();
    click(rowNamed("Loud.fxp"), kLButton | kDoubleClick);
    const double loud = render();
    EXPECT_GT(quiet, 0.0);
    // Were the volume a plain gain, 0.9 against 0.05 would be 18 times the level and 324 times the
    // energy, so a factor of 4 leaves wide room for another volume curve.
    EXPECT_GT(loud, quiet * 4) << "the chosen program's own volume";
}

TEST_F(FileBrowser, ClicksSelectOpenAndExtendLikeATree) {
    makeLibrary();
    openBrowser();
    openFolders({kLibraryLabel});
    EXPECT_EQ(sorted(rowNames()), (std::vector<std::string>{"Leads", "Pads", "Solo.fxp", kLibraryLabel}));

    // The first 16 pixels of a folder row open and close it, the selection stays.
    clickNamed("Solo.fxp");
    // The last argument is the distance from the left edge of the column; 6 lies within the 16
    // pixels that toggle a folder.
    click(rowNamed("Leads"), kLButton, 0, 6);
    ASSERT_EQ(rowNames().size(), 6u);
    const int32_t leads = rowNamed("Leads");
    EXPECT_EQ(sorted({rowNames()[std::size_t(leads + 1)], rowNames()[std::size_t(leads + 2)]}),
              (std::vector<std::string>{"Lead A.fxp", "Lead B.fxp"}))
        << "a folder's rows follow it";
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Solo.fxp"}));
    click(rowNamed("Leads"), kLButton, 0, 6);
    EXPECT_EQ(rowNames().size(), 4u);
    // The same place on a file row selects it.
    clickNamed("Pads");
    // Pads was selected just before, so finding Solo.fxp selected proves that this click did it.
    click(rowNamed("Solo.fxp"), kLButton, 0, 6);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Solo.fxp"}));

    // Shift selects the rows from the last clicked one; Control flips one; both extend.
    click(rowNamed("Leads"), kLButton, 0, 6);
    // The copy stays valid for the checks below, since none of the following clicks opens or
    // closes a folder.
    const std::vector<std::string> rows = rowNames();
    const int32_t anchor = rowNamed("Lead A.fxp"), end = rowNamed("Pads");
    clickNamed("Lead A.fxp");
    click(end, kLButton | kShift);
    // Pads may stand above or below Leads, so the range is taken from the smaller to the larger
    // row, both ends included.
    std::vector<std::string> range(rows.begin() + std::min(anchor, end), rows.begin() + std::max(anchor, end) + 1);
    EXPECT_EQ(sorted(selectedNames()), sorted(range));
    click(rowNamed("Lead A.fxp"), kLButton | kControl);
    range.erase(std::find(range.begin(), range.end(), "Lead A.fxp"));
    EXPECT_EQ(sorted(selectedNames()), sorted(range));
    // The new range can overlap the old one. A set drops the duplicates and keeps the names in the
    // order that sorted() gives.
    std::set<std::string> extended(range.begin(), range.end());
    // The range runs from row 0 to Lead A.fxp inclusive: the Control click that deselected that
    // row also made it the new anchor, so it is selected again.
    for (int32_t row = 0; row <= anchor; ++row) extended.insert(rows[std::size_t(row)]);
    click(0, kLButton | kControl | kShift);
    EXPECT_EQ(sorted(selectedNames()), std::vector<std::string>(extended.begin(), extended.end()))
        << "Control extends a range";
    const int32_t count = controller->getSelectionCount();

    // Clicks below the last row change nothing.
    CPoint below = pointIn(controller->dbGetNumRows(browser) - 1);
    below.y += 5 * controller->dbGetRowHeight(browser);
    press(below);
    release(below);
    EXPECT_EQ(controller->getSelectionCount(), count);
}

TEST_F(FileBrowser, ASecondClickOnTheOnlySelectedRowRenamesWithinTwoSeconds) {
    makeLibrary();
    openBrowser();
    openFolders({kLibraryLabel});
    struct Case {
        uint32_t after;
        int32_t column;
        bool renames;
    };
    // The limit is exclusive: 1999 ms still renames and 2000 ms does not. The third case is early
    // enough but lies in column 2, and only a click on the name column renames.
    for (const Case& c : {Case{1999, 0, true}, Case{2000, 0, false}, Case{10, 2, false}}) {
        // Solo.fxp stays selected from the round before, so without this pause the first click of
        // a round could itself count as the second click and open the editor.
        ticks += 10000;
        clickNamed("Solo.fxp");
        ticks += c.after;
        click(rowNamed("Solo.fxp"), kLButton, c.column);
        // A rename puts a text editor into the focus, so a failed cast means that none was opened.
        CTextEdit* edit = dynamic_cast<CTextEdit*>(frame->getFocusView());
        EXPECT_EQ(edit != nullptr, c.renames) << c.after << " ms, column " << c.column;
        if (edit) {
            EXPECT_STREQ(edit->getText(), "Solo.fxp");
            // Escape closes the editor without renaming, which leaves the file and its row for the
            // next round.
            key(VKEY_ESCAPE);
        }
        EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Solo.fxp"}));
    }
    // A scan folder row is not renamable.
    ticks += 10000;
    clickNamed(kLibraryLabel);
    // Ten milliseconds would be early enough for a file, so the refusal comes from the kind of
    // row.
    ticks += 10;
    clickNamed(kLibraryLabel);
    EXPECT_EQ(dynamic_cast<CTextEdit*>(frame->getFocusView()), nullptr);
}

TEST_F(FileBrowser, ADragStartsOnlyPastTenPixels) {
    makeLibrary();
    openBrowser();
    openFolders({kLibraryLabel});
    int drags = 0;
    // The handler takes the place of the system's drag loop: it counts the start and refuses the
    // drop, so no file is moved.
    CFrame::setDragHandler([&](CFrame&, CDropSource*) {
        ++drags;
        return kDragRefused;
    });
    const CPoint start = pointIn(rowNamed("Solo.fxp"));
    press(start);
    drag(CPoint(start.x + 10, start.y));
    // The distance is measured from the press and not from the last move: these two points lie
    // about 14 pixels apart, yet each is only 10 from the start.
    drag(CPoint(start.x, start.y - 10));
    EXPECT_EQ(drags, 0) << "exactly ten pixels";
    drag(CPoint(start.x + 10.5, start.y));
    EXPECT_EQ(drags, 1);
    drag(CPoint(start.x + 30, start.y));
    EXPECT_EQ(drags, 1) << "one drag per press";
    release(CPoint(start.x + 30, start.y));
}

TEST_F(FileBrowser, CellsShowNameDateAndCategoryInTheirColours) {
    makeLibrary();
    // A layout of its own: four columns and plain colours.
    openHeadless();
    build(editor,
          "<Zarvo><CFrame Size=\"0 0 600 400\"><CFileBrowser Size=\"0 0 600 400\" ColumnCount=\"4\" RowHeight=\"20\""
          " BackColor=\"200 0 0 255\" AlternateBackColor=\"0 200 0 255\" SelectedFillColor=\"0 0 200 255\">"
          "<Column Width=\"200\"/><Column/><Column Width=\"120\"/><Column/></CFileBrowser></CFrame></Zarvo>");
    // Building a layout gives the editor another frame, so the frame and the views in it are
    // fetched again before use.
    frame = editor->getFrame();
    findViews();
    ASSERT_NE(browser, nullptr);
    // The first drawing shows the browser and thereby starts the scan, which settle() then waits
    // for.
    frame->redrawAll();
    settle();
    openFolders({kLibraryLabel});
    ASSERT_EQ(sorted(rowNames()), (std::vector<std::string>{"Leads", "Pads", "Solo.fxp", kLibraryLabel}));

    const int32_t solo = rowNamed("Solo.fxp");
    EXPECT_EQ(controller->getCellText(solo, 2), "Lead");
    EXPECT_EQ(controller->getCellText(solo, 3), "");
    EXPECT_EQ(controller->getCellText(solo, 1), CFile(path("Solo.fxp")).getModificationDate());
    EXPECT_EQ(controller->getCellText(rowNamed("Leads"), 1), "") << "folders have no date";
    // A row past the end gives empty text instead of reading outside the rows.
    EXPECT_EQ(controller->getCellText(99, 0), "");
    EXPECT_EQ(controller->dbGetCurrentColumnWidth(1, browser), 200) << "a Column without Width takes the one before";

    clickNamed("Pads");
    frame->redrawAll();
    for (int32_t row = 0; row < controller->dbGetNumRows(browser); ++row) {
        CColor colour;
        // Column 3 has no text to cover the fill. It starts at 200 + 200 + 120 = 520, so 50 pixels
        // in is x 570, still inside the 600 pixel view.
        const CPoint p = pointIn(row, 3, 50);
        ASSERT_TRUE(frame->getPixel(int32_t(p.x), int32_t(p.y), colour));
        // Selection goes before striping; among the other rows the odd ones take the alternate
        // colour, so row 0 has the plain back colour.
        const CColor expected = controller->nodeAt(row)->isSelected() ? CColor(0, 0, 200, 255)
                                : row % 2                            ? CColor(0, 200, 0, 255)
                                                                     : CColor(200, 0, 0, 255);
        EXPECT_EQ(colour, expected) << "row " << row;
    }
}

TEST_F(FileBrowser, ColumnsOfTheLayoutTakeTheirPlaceAndDefaults) {
    openHeadless();
    // Columns without an Index count up from 0: the first sets column 0 to 150, the second gives
    // column 1 the same width, index 5 is dropped, and the last sets column 0 again, to 33.
    build(editor,
          "<Zarvo><CFrame Size=\"0 0 600 400\"><CFileBrowser Size=\"0 0 600 400\" ColumnCount=\"2\">"
          "<Column Width=\"150\" Indent=\"1 2 3 4\" String=\"Right\"/><Column/>"
          "<Column Index=\"5\" Width=\"77\"/><Column Index=\"0\" Width=\"33\" String=\"Top\"/></CFileBrowser></CFrame></Zarvo>");
    frame = editor->getFrame();
    findViews();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->dbGetNumColumns(browser), 2);
    EXPECT_EQ(controller->dbGetCurrentColumnWidth(0, browser), 33) << "a later Column for index 0 wins";
    // Column 1 took its width when it was read, so the later change of column 0 does not reach it.
    EXPECT_EQ(controller->dbGetCurrentColumnWidth(1, browser), 150);
    EXPECT_EQ(controller->dbGetCurrentColumnWidth(5, browser), 0) << "index 5 of two columns changes nothing";
}

TEST_F(FileBrowser, TheRowsFollowTheLibraryKeepingOpenFoldersUntilRefreshAll) {
    makeLibrary();
    openBrowser();
    openFolders({kLibraryLabel, "Pads"});
    clickNamed("Pad.fxp");
    // A pass of every scan folder refills them with new nodes: the scan folder's row stays open,
    // the rows below it are new.
    program("Newer.fxp", "Newer");
    command("Pad.fxp", "Refresh All");
    EXPECT_EQ(controller->dbGetNumRows(browser), 0) << "rows wait for the scan";
    settle();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{kLibraryLabel}));
    EXPECT_EQ(controller->getSelectionCount(), 0) << "the count follows the rows that went";
    openFolders({kLibraryLabel});
    // rowNamed gives -1 for a name without a row, so this also holds if the new file is the first
    // row.
    EXPECT_NE(rowNamed("Newer.fxp"), -1);
    EXPECT_EQ(rowNamed("Pad.fxp"), -1) << "Pads is closed again";

    // A pass of one folder keeps every other row as it was.
    openFolders({"Pads"});
    clickNamed("Solo.fxp");
    program("Leads/Lead C.fxp", "Lead C");
    // The command is chosen from the menu of the Leads row, and opening that menu moves the
    // selection from Solo.fxp to Leads.
    command("Leads", "Refresh");
    settle();
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Leads"})) << "the right click selected the folder";
    EXPECT_NE(rowNamed("Pad.fxp"), -1) << "Pads stays open";
    openFolders({"Leads"});
    EXPECT_NE(rowNamed("Lead C.fxp"), -1);
}

}  // namespace
