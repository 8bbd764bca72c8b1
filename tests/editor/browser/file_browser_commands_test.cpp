// The browser's context commands, inline rename, dragging files out and dropping files in, on a
// real temporary library: what they do on disk, what the rows show afterwards, and that bad
// input (missing files, odd names, thousands of paths, a folder into itself) changes nothing the
// user did not ask for.
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>

#include "FileBrowserFixture.h"
#include "library/LibraryFolders.h"
#include "framework/files/ShellLaunch.h"
#include "plugin/FileDialog.h"

using namespace VSTGUI;

namespace {

// The command that shows an item where the system's file manager shows it, and the launch it
// makes for a library item: Explorer with the item selected, else the item's folder opened.
#ifdef _WIN32
constexpr const char* kRevealTitle = "Reveal in Explorer";
std::vector<std::string> revealLaunch(const std::string& item, const std::string&) {
    return {"explorer.exe", "/e,/select,\"" + shownForm(item) + "\""};
}
#else
constexpr const char* kRevealTitle = "Reveal in File Manager";
std::vector<std::string> revealLaunch(const std::string&, const std::string& folder) { return {"xdg-open", folder}; }
#endif

class FileBrowserCommands : public FileBrowserFixture {
protected:
    void SetUp() override {
        FileBrowserFixture::SetUp();
        folder("Leads");
        program("Leads/Lead.fxp", "Lead", "Lead");
        folder("Leads/Old");
        program("Leads/Old/Retro.fxp", "Retro");
        folder("Pads");
        program("Pads/Pad.fxp", "Pad", "Pad");
        program("Solo.fxp", "Solo");
        outside = home.path("Outside");
        TempHome::makeFolder(outside);
    }
    void TearDown() override {
        setFileDialogHook(nullptr);
        setLaunchHandlerForTesting(nullptr);
        FileBrowserFixture::TearDown();
    }
    // A library file's node path: its folder's path, "/", its name.
    std::string nodePath(const std::string& relative) const {
        const std::size_t slash = relative.rfind('/');
        const std::string folderPath = slash == std::string::npos ? library : shownForm(path(relative.substr(0, slash)));
        return folderPath + "/" + relative.substr(slash + 1);
    }
    std::string outsideFile(const std::string& name) {
        const std::string file = outside + "/" + name;
        librarytest::writeBytes(file, librarytest::programImage(name));
        return file;
    }
    // The item went from the library to the trash under this name. The recycle bin of Windows
    // is the shell's own (Wine keeps it in the desktop's trash, outside the test's home): there
    // the item has only to have left the library, with no word of failure.
    void expectTrashed(const std::string& relative, const std::string& trashName) const {
        EXPECT_FALSE(exists(path(relative))) << relative;
#ifdef _WIN32
        EXPECT_EQ(controller->getLastMessage(), "") << relative;
        (void)trashName;
#else
        EXPECT_TRUE(exists(home.home() + "/.local/share/Trash/files/" + trashName)) << relative;
#endif
    }
    // Drops the paths on a row as another application does, with these buttons held.
    bool dropOn(const std::string& rowName, const std::vector<std::string>& paths, CButtonState buttons = 0) {
        CDropSource source;
        for (const std::string& p : paths) source.add(p.c_str(), int32_t(p.size() + 1), CDragContainer::kFile);
        const CPoint at = pointIn(rowNamed(rowName));
        frame->setCurrentMouseState(at, buttons);
        return frame->dropAt(&source, at);
    }
    // Names of the rows directly below a folder row (opened first).
    std::vector<std::string> childrenOf(const std::string& folderName) {
        CFileBrowserNode* node = nodeNamed(folderName);
        if (!node) return {};
        std::vector<std::string> names;
        for (int32_t i = 0; i < node->getChildCount(); ++i) names.push_back(node->getChild(i)->getName());
        return sorted(names);
    }
    // The pixels of a row's column that differ from the row's background, about its middle.
    int inkAcross(int32_t row, int32_t column) {
        CColor background;
        const CPoint start = pointIn(row, column, 1);
        frame->getPixel(int32_t(start.x), int32_t(start.y) - 7, background);
        int ink = 0;
        const CCoord width = controller->dbGetCurrentColumnWidth(column, browser);
        for (CCoord x = 1; x < width - 1; ++x) {
            CColor colour;
            const CPoint p = pointIn(row, column, x);
            for (int dy = -4; dy <= 4; ++dy)
                if (frame->getPixel(int32_t(p.x), int32_t(p.y) + dy, colour) && !(colour == background)) ++ink;
        }
        return ink;
    }
    std::string outside;
};

TEST_F(FileBrowserCommands, TheMenuOffersWhatEachRowAllows) {
    openBrowser();
    openFolders({kLibraryLabel, "Leads"});
    struct Case {
        const char* row;
        bool rename, trash, removeScanFolder, newFolder;
    };
    for (const Case& c : {Case{kLibraryLabel, false, false, true, true}, Case{"Leads", true, true, true, true},
                          Case{"Lead.fxp", true, true, true, true}}) {
        command(c.row, "");
        EXPECT_EQ(offeredEnabled("Rename..."), c.rename) << c.row;
        EXPECT_EQ(offeredEnabled("Move To Trash"), c.trash) << c.row;
        EXPECT_EQ(offeredEnabled("Remove Scan Folder"), c.removeScanFolder) << c.row;
        EXPECT_EQ(offeredEnabled("New Folder..."), c.newFolder) << c.row;
        EXPECT_EQ(selectedNames(), (std::vector<std::string>{c.row})) << "the right click selects the row alone";
    }
    const std::vector<std::string> titles{"Open", "-", "New Folder...", "Add...", "-", "Rename...", "Duplicate", "-",
                                          "Move To Trash", "-", kRevealTitle, "-", "Add Scan Folder...",
                                          "Remove Scan Folder", "-", "Refresh", "Refresh All"};
    ASSERT_EQ(offered.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(offered[i].first, titles[i]);

    // A search result has the found file's folder for the commands that need one; new folders
    // and scan folders have no place among the results.
    search("lead");
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"Lead.fxp"}));
    command("Lead.fxp", "");
    EXPECT_TRUE(offeredEnabled("Move To Trash"));
    EXPECT_TRUE(offeredEnabled("Add..."));
    EXPECT_FALSE(offeredEnabled("New Folder..."));
    EXPECT_FALSE(offeredEnabled("Remove Scan Folder"));
}

TEST_F(FileBrowserCommands, CommandsOnASearchResultActInTheFoundFilesFolder) {
    openBrowser();
    search("pad");
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"Pad.fxp"}));
    command("Pad.fxp", "Duplicate");
    EXPECT_TRUE(exists(path("Pads/Pad 1.fxp")));
    EXPECT_EQ(sorted(rowNames()), (std::vector<std::string>{"Pad 1.fxp", "Pad.fxp"})) << "the results follow the rescan";
    // Dropped before the next draw: the drops meet the rows the rescans left, the second
    // result's row included (the dropped names match no search).
    const std::pair<const char*, const char*> drops[] = {{"Pad.fxp", "Dropped.fxp"}, {"Pad 1.fxp", "Dropped 1.fxp"}};
    for (const auto& [result, dropped] : drops) {
        EXPECT_TRUE(dropOn(result, {outsideFile(dropped)})) << result;
        EXPECT_TRUE(exists(path(std::string("Pads/") + dropped))) << "into the found file's folder, nowhere else";
    }
    command("Pad 1.fxp", "Move To Trash");
    expectTrashed("Pads/Pad 1.fxp", "Pad 1.fxp");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Pad.fxp"}));
}

TEST_F(FileBrowserCommands, NewFolderTakesTheNextFreeNameAndOpensItsNameForEditing) {
    folder("Pads/New Folder");
    folder("Pads/New Folder 1");
    openBrowser();
    openFolders({kLibraryLabel, "Pads"});
    command("Pad.fxp", "New Folder...");
    EXPECT_TRUE(exists(path("Pads/New Folder 2")));
    auto* edit = dynamic_cast<CTextEdit*>(frame->getFocusView());
    ASSERT_NE(edit, nullptr) << "an inline edit on the new folder's name";
    EXPECT_STREQ(edit->getText(), "New Folder 2");
    typeAndCommit("Strings");
    settle();
    EXPECT_TRUE(exists(path("Pads/Strings")));
    EXPECT_FALSE(exists(path("Pads/New Folder 2")));
    EXPECT_EQ(childrenOf("Pads"), (std::vector<std::string>{"New Folder", "New Folder 1", "Pad.fxp", "Strings"}));
}

TEST_F(FileBrowserCommands, AFailedNewFolderRenamesNothing) {
    openBrowser();
    openFolders({kLibraryLabel, "Pads"});
    // The folder is gone from the disk before the command: no folder can be made in it.
    ::remove(path("Pads/Pad.fxp").c_str());
    ::rmdir(path("Pads").c_str());
    command("Pad.fxp", "New Folder...");
    EXPECT_EQ(dynamic_cast<CTextEdit*>(frame->getFocusView()), nullptr) << "the clicked row is not renamed";
    EXPECT_NE(controller->getLastMessage(), "");
    EXPECT_FALSE(exists(path("Pads")));
}

TEST_F(FileBrowserCommands, RenameKeepsOneExtensionAndRefusesWhatIsNoName) {
    openBrowser();
    openFolders({kLibraryLabel});
    struct Case {
        const char* typed;
        const char* file;  // the file afterwards; null: nothing renamed
    };
    std::string current = "Solo.fxp";
    for (const Case& c : {Case{"Solo.fxp", nullptr}, Case{"Lead Line", "Lead Line.fxp"},
                          Case{"Bass.fxp", "Bass.fxp"}, Case{"Bass.FXP", nullptr}, Case{"a/b:c", "a_b_c.fxp"},
                          Case{"Take.v2", "Take.v2.fxp"}, Case{"", nullptr}, Case{".fxp", nullptr}}) {
        controller->clearLastMessage();
        command(current, "Rename...");
        auto* edit = dynamic_cast<CTextEdit*>(frame->getFocusView());
        ASSERT_NE(edit, nullptr) << c.typed;
        EXPECT_EQ(edit->getText(), current);
        typeAndCommit(c.typed);
        settle();
        if (c.file) {
            EXPECT_TRUE(exists(path(c.file))) << c.typed;
            EXPECT_FALSE(exists(path(current))) << c.typed;
            EXPECT_NE(rowNamed(c.file), -1) << c.typed;
            current = c.file;
        } else {
            EXPECT_TRUE(exists(path(current))) << c.typed;
        }
        EXPECT_EQ(dismissMessage(), !controller->getLastMessage().empty()) << c.typed;
        openFolders({kLibraryLabel});
    }
    // "Bass.FXP" for "Bass.fxp" is the same name; "" and ".fxp" are no names and are told.
    EXPECT_NE(controller->getLastMessage(), "");

    // The file vanished while its name was edited: told, and no rescan.
    command(current, "Rename...");
    ASSERT_NE(dynamic_cast<CTextEdit*>(frame->getFocusView()), nullptr);
    ::remove(path(current).c_str());
    typeAndCommit("Other");
    EXPECT_FALSE(scanner->isRunning());
    EXPECT_NE(controller->getLastMessage(), "");
    EXPECT_FALSE(exists(path("Other.fxp")));
}

TEST_F(FileBrowserCommands, ARenameOntoAnotherFileOrTooLongANameSaysWhyAndRenamesNothing) {
    program("Fat Lead.fxp", "Fat Lead");
    openBrowser();
    openFolders({kLibraryLabel});
    struct Case {
        std::string typed;
        const char* says;
    };
    const Case cases[] = {
        {"Fat Lead", "There is already something named \"Fat Lead.fxp\" in this folder"},
#ifdef _WIN32
        {std::string(300, 'x'), "names hold at most 255 characters, and this one has 304"},
#else
        {std::string(300, 'x'), "names hold at most 255 bytes, and this one has 304"},
#endif
    };
    for (const Case& c : cases) {
        controller->clearLastMessage();
        command("Solo.fxp", "Rename...");
        ASSERT_NE(dynamic_cast<CTextEdit*>(frame->getFocusView()), nullptr) << c.typed;
        typeAndCommit(c.typed);
        settle();
        EXPECT_TRUE(exists(path("Solo.fxp"))) << c.typed;
        EXPECT_FALSE(exists(path("Fat Lead 1.fxp"))) << "never a numbered name in its place";
        EXPECT_TRUE(exists(path("Fat Lead.fxp")));
        const std::string text = controller->getLastMessage();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("\"Solo.fxp\" keeps its name"), std::string::npos) << text;
        EXPECT_LT(text.size(), 300u) << "a long name is quoted short";
        EXPECT_TRUE(dismissMessage());
        openFolders({kLibraryLabel});
    }
}

TEST_F(FileBrowserCommands, AFreshHomeShowsTheUserLibraryWithTheEmptyFoldersHint) {
    for (int32_t i = scanner->getChildCount() - 1; i >= 0; --i) scanner->removeRootFolder(scanner->getChild(i));
    const std::string userLibrary = userLibraryFolder();
    ASSERT_FALSE(userLibrary.empty());
    std::filesystem::remove_all(std::filesystem::u8path(userLibrary));
    openBrowser();
    EXPECT_TRUE(exists(userLibrary)) << "made when the browser first shows";
    EXPECT_EQ(rowNames(), (std::vector<std::string>{kUserLibraryLabel}));
    openFolders({kUserLibraryLabel});
    EXPECT_TRUE(controller->isHintRow(rowNamed(kUserLibraryLabel) + 1));
}

TEST_F(FileBrowserCommands, FilesPutIntoAScannedFolderShowWhileTheBrowserIsOpen) {
    openBrowser();
    openFolders({kLibraryLabel, "Leads"});
    clickNamed("Solo.fxp");
    // Patience for a loaded machine: the rows come within a second when all is well, and how
    // soon is for a benchmark to tell.
    auto waitFor = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            editor->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        settle();
        return done();
    };
    program("New One.fxp", "New One");
    EXPECT_TRUE(waitFor([&] { return rowNamed("New One.fxp") != -1; })) << "a file saved into the scan folder";
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Solo.fxp"})) << "the rows around stay as they were";
    program("Leads/Deeper.fxp", "Deeper");
    EXPECT_TRUE(waitFor([&] { return rowNamed("Deeper.fxp") != -1; })) << "and into a folder below it";
    TempHome::makeFolder(path("Fresh"));
    EXPECT_TRUE(waitFor([&] { return rowNamed("Fresh") != -1; })) << "a new folder";
    program("Fresh/Inside.fxp", "Inside");
    EXPECT_TRUE(waitFor([&] {
        if (CFileBrowserNode* fresh = nodeNamed("Fresh")) controller->setNodeOpen(fresh, true);
        browser->recalculateLayout();
        return rowNamed("Inside.fxp") != -1;
    })) << "a file in the new folder";
    ::remove(path("New One.fxp").c_str());
    EXPECT_TRUE(waitFor([&] { return rowNamed("New One.fxp") == -1; })) << "a file removed";
}

TEST_F(FileBrowserCommands, DuplicateCopiesNextToEachFileAndRescansOnce) {
    openBrowser();
    openFolders({kLibraryLabel, "Leads", "Pads"});
    // Three files, the first and third in one folder: the paths are taken before any rescan.
    clickNamed("Lead.fxp");
    click(rowNamed("Pad.fxp"), kLButton | kControl);
    click(rowNamed("Solo.fxp"), kLButton | kControl);
    click(rowNamed("Leads"), kLButton | kControl);  // a folder is not duplicated
    command("Solo.fxp", "Duplicate");
    EXPECT_TRUE(exists(path("Leads/Lead 1.fxp")));
    EXPECT_TRUE(exists(path("Pads/Pad 1.fxp")));
    EXPECT_TRUE(exists(path("Solo 1.fxp")));
    EXPECT_FALSE(exists(path("Leads 1")));
    // Few files in a small library: rescanned before the command returned.
    EXPECT_FALSE(scanner->isRunning());
    openFolders({kLibraryLabel, "Pads"});
    EXPECT_NE(rowNamed("Pad 1.fxp"), -1);
    EXPECT_EQ(controller->getSelectionCount(), 0) << "the rescan made new rows";
}

TEST_F(FileBrowserCommands, ManyFilesOrALargeFolderAreRescannedOnTheWorker) {
    folder("Big");
    for (int i = 0; i < 300; ++i) program("Big/P" + std::to_string(i) + ".fxp", "P");
    for (int i = 0; i < 5; ++i) program("Five " + std::to_string(i) + ".fxp", "F");
    openBrowser();
    struct Case {
        std::vector<std::string> files;
        const char* copy;
        bool later;
    };
    for (const Case& c : {Case{{"P7.fxp"}, "Big/P7 1.fxp", true},
                          Case{{"Five 0.fxp", "Five 1.fxp", "Five 2.fxp", "Five 3.fxp", "Five 4.fxp"}, "Five 4 1.fxp", true},
                          Case{{"Pad.fxp"}, "Pads/Pad 1.fxp", false}}) {
        openFolders({kLibraryLabel, "Big", "Pads"});
        clickNamed(c.files[0]);
        for (std::size_t i = 1; i < c.files.size(); ++i) click(rowNamed(c.files[i]), kLButton | kControl);
        command(c.files[0], "Duplicate");
        EXPECT_TRUE(exists(path(c.copy))) << c.copy;
        // Rescanned at once, the copy has a row now; on the worker, its folder's rows wait.
        EXPECT_EQ(controller->getTreeRoot().findByPath(nodePath(c.copy)) != nullptr, !c.later) << c.copy;
        settle();
        EXPECT_NE(controller->getTreeRoot().findByPath(nodePath(c.copy)), nullptr) << c.copy;
    }
}

TEST_F(FileBrowserCommands, TrashNeverTakesAScanFolderAndKeepsTheRowsItCouldNotTrash) {
    openBrowser();
    openFolders({kLibraryLabel, "Leads", "Pads"});
    // The scan folder and a folder are selected with the file clicked last.
    clickNamed(kLibraryLabel);
    click(rowNamed("Pads"), kLButton | kControl);
    click(rowNamed("Pad.fxp"), kLButton | kControl);  // inside Pads: goes with it
    click(rowNamed("Solo.fxp"), kLButton | kControl);
    command("Solo.fxp", "Move To Trash");
    EXPECT_TRUE(exists(library)) << "never the scan folder";
    expectTrashed("Solo.fxp", "Solo.fxp");
    expectTrashed("Pads", "Pads/Pad.fxp");
    EXPECT_EQ(controller->getLastMessage(), "");
    EXPECT_EQ(sorted(childrenOf(kLibraryLabel)), (std::vector<std::string>{"Leads"}));
    EXPECT_NE(rowNamed("Old"), -1) << "Leads stays open";
    EXPECT_EQ(controller->getSelectionCount(), 1) << "the scan folder's row is still selected";

    // A file gone before the command: told in the panel, and its row stays until a rescan.
    openFolders({"Leads"});
    clickNamed("Lead.fxp");
    ::remove(path("Leads/Lead.fxp").c_str());
    command("Lead.fxp", "Move To Trash");
    EXPECT_NE(controller->getLastMessage(), "");
    EXPECT_NE(rowNamed("Lead.fxp"), -1);
    CMessageBox* message = CMessageBox::find(frame);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getCaption(), "Zarvo Library");
    EXPECT_EQ(message->getText(), controller->getLastMessage());
    EXPECT_EQ(message->getIcon(), kMessageIconWarning);
    EXPECT_EQ(message->getButtonCount(), 1);
    // The rows under it take no clicks until the user closes it.
    clickNamed("Old");
    EXPECT_FALSE(nodeNamed("Old")->isSelected());
    EXPECT_TRUE(dismissMessage());
    clickNamed("Old");
    EXPECT_TRUE(nodeNamed("Old")->isSelected());

    // The scan folder's own row offers no trash, and choosing it anyway does nothing.
    clickNamed(kLibraryLabel);
    controller->moveToTrash(controller->selectedNodes());
    EXPECT_TRUE(exists(library));
}

TEST_F(FileBrowserCommands, RevealOpensEachFolderOnce) {
    std::vector<std::vector<std::string>> launched;
    setLaunchHandlerForTesting([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    openBrowser();
    openFolders({kLibraryLabel, "Leads"});
    clickNamed("Lead.fxp");
    click(rowNamed("Old"), kLButton | kControl);
    click(rowNamed("Solo.fxp"), kLButton | kControl);
    command("Solo.fxp", kRevealTitle);
    EXPECT_EQ(launched.size(), 2u) << "Lead.fxp and Old lie in one folder";
    EXPECT_NE(std::find(launched.begin(), launched.end(), revealLaunch(path("Solo.fxp"), library)), launched.end());
}

TEST_F(FileBrowserCommands, AddCopiesChosenFilesIntoTheRowsFolder) {
    const std::string one = outsideFile("One.fxp"), two = outsideFile("Two.fxp");
    FileDialogRequest asked;
    setFileDialogHook([&](const FileDialogRequest& request) {
        asked = request;
        return std::vector<std::string>{one, two, outside + "/Missing.fxp"};
    });
    openBrowser();
    openFolders({kLibraryLabel, "Pads"});
    command("Pad.fxp", "Add...");
    EXPECT_EQ(asked.title, "Add Files to Library");
    EXPECT_TRUE(asked.allowMultiple);
    EXPECT_TRUE(exists(path("Pads/One.fxp")));
    EXPECT_TRUE(exists(path("Pads/Two.fxp")));
    EXPECT_TRUE(exists(one)) << "copied, not moved";
    EXPECT_NE(controller->getLastMessage().find("Missing.fxp"), std::string::npos);
    EXPECT_EQ(childrenOf("Pads"), (std::vector<std::string>{"One.fxp", "Pad.fxp", "Two.fxp"}));
}

TEST_F(FileBrowserCommands, ScanFoldersAreAddedAndRemoved) {
    program("../Outside/Far.fxp", "Far");
    setFileDialogHook([&](const FileDialogRequest& request) {
        EXPECT_EQ(request.title, "Select Scan Folder");
        EXPECT_EQ(request.style, FileDialogRequest::kSelectDirectory);
        return std::vector<std::string>{outside, home.path("Nowhere")};
    });
    openBrowser();
    command(kLibraryLabel, "Add Scan Folder...");
    settle();
    EXPECT_EQ(sorted(rowNames()), (std::vector<std::string>{"Outside", kLibraryLabel}));
    openFolders({"Outside"});
    EXPECT_NE(rowNamed("Far.fxp"), -1);
    command("Outside", "Remove Scan Folder");
    settle();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{kLibraryLabel}));
    EXPECT_TRUE(exists(outside + "/Far.fxp")) << "removing a scan folder deletes nothing";
    // On a sub-folder the command changes nothing.
    openFolders({kLibraryLabel});
    command("Leads", "Remove Scan Folder");
    settle();
    EXPECT_EQ(rowNames()[0], kLibraryLabel);
}

TEST_F(FileBrowserCommands, DraggingOutHandsOverTheSelectedFilesOnly) {
    std::vector<std::string> dragged;
    int drags = 0;
    CFrame::setDragHandler([&](CFrame&, CDropSource* source) {
        ++drags;
        dragged.clear();
        for (int32_t i = 0; i < source->getCount(); ++i) {
            int32_t size = 0, type = 0;
            const auto* data = static_cast<const char*>(source->getItem(i, size, type));
            EXPECT_EQ(type, CDragContainer::kFile);
            EXPECT_EQ(data[size - 1], '\0') << "the path's end is counted";
            dragged.emplace_back(data);
        }
        EXPECT_EQ(zarvo->getStringList().size(), dragged.size()) << "the editor holds the paths while dragging";
        return kDragCopied;
    });
    openBrowser();
    openFolders({kLibraryLabel, "Pads"});
    auto dragRow = [&](const std::string& name) {
        const CPoint start = pointIn(rowNamed(name));
        press(start);
        drag(CPoint(start.x + 20, start.y + 20));
        release(CPoint(start.x + 20, start.y + 20));
    };
    clickNamed("Pad.fxp");
    click(rowNamed("Solo.fxp"), kLButton | kControl);
    dragRow("Solo.fxp");
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(sorted(dragged), sorted({shownForm(path("Pads/Pad.fxp")), shownForm(path("Solo.fxp"))}));
    EXPECT_TRUE(zarvo->getStringList().empty()) << "cleared after the drag";

    // With a scan folder in the selection nothing is dragged, and nothing is left pending.
    click(rowNamed(kLibraryLabel), kLButton | kControl);
    dragRow("Solo.fxp");
    EXPECT_EQ(drags, 1);
    EXPECT_TRUE(zarvo->getStringList().empty());
}

TEST_F(FileBrowserCommands, AFileDraggedOntoTheProgramFieldGoesToThePlugIn) {
    openBrowser();
    openFolders({kLibraryLabel});
    CView* name = controlFor("Program Name");
    ASSERT_NE(name, nullptr);
    CFrame::setDragHandler([&](CFrame& f, CDropSource* source) {
        const CPoint at = centreOf(name);
        f.dragTo(source, at);
        return f.dropAt(source, at) ? kDragCopied : kDragRefused;
    });
    clickNamed("Solo.fxp");
    const CPoint start = pointIn(rowNamed("Solo.fxp"));
    press(start);
    drag(CPoint(start.x, start.y - 40));
    release(CPoint(start.x, start.y - 40));
    EXPECT_EQ(zarvo->logged("drop").size(), 1u);
    EXPECT_NE(zarvo->logged("drop").front().find("file:" + shownForm(path("Solo.fxp")) + ";"), std::string::npos);
}

TEST_F(FileBrowserCommands, DropsFromOutsideCopyUnlessAskedToMove) {
    openBrowser();
    openFolders({kLibraryLabel, "Pads"});
    struct Case {
        const char* file;
        CButtonState buttons;
        const char* lands;
        bool sourceStays;
    };
    program("Pads/Clash.fxp", "Clash");
    const Case cases[] = {
        {"Copied.fxp", 0, "Pads/Copied.fxp", true},
        {"Moved.fxp", kShift, "Pads/Moved.fxp", false},
        {"Clash.fxp", 0, "Pads/Clash 1.fxp", true},
    };
    for (const Case& c : cases) {
        const std::string source = outsideFile(c.file);
        EXPECT_TRUE(dropOn("Pad.fxp", {source}, c.buttons)) << c.file;
        EXPECT_TRUE(exists(path(c.lands))) << c.file;
        EXPECT_EQ(exists(source), c.sourceStays) << c.file;
        openFolders({kLibraryLabel, "Pads"});
        EXPECT_NE(rowNamed(CFile(path(c.lands)).getFileName(true)), -1) << "rescanned before the drop returns";
    }
    // A file that is in the folder already: copied beside itself, or (moved) left alone.
    EXPECT_TRUE(dropOn("Pad.fxp", {path("Pads/Pad.fxp")}));
    EXPECT_TRUE(exists(path("Pads/Pad 1.fxp")));
    openFolders({kLibraryLabel, "Pads"});
    EXPECT_TRUE(dropOn("Pad.fxp", {path("Pads/Pad.fxp")}, kShift));
    EXPECT_FALSE(exists(path("Pads/Pad 2.fxp")));
    EXPECT_TRUE(exists(path("Pads/Pad.fxp")));

    // A missing source is told about and never turns into a move of anything.
    controller->clearLastMessage();
    openFolders({kLibraryLabel, "Pads"});
    EXPECT_TRUE(dropOn("Pad.fxp", {outside + "/Gone.fxp"}));
    EXPECT_NE(controller->getLastMessage().find("Gone.fxp"), std::string::npos);
    // Only file paths count (the text goes on to the window, which gives it to the program list).
    CDropSource text("hello", 6, CDragContainer::kText);
    openFolders({kLibraryLabel, "Pads"});
    EXPECT_FALSE(controller->dbOnDrop(&text, CPoint(), rowNamed("Pad.fxp"), 0, browser));
    EXPECT_FALSE(controller->dbOnDrop(nullptr, CPoint(), rowNamed("Pad.fxp"), 0, browser));
}

TEST_F(FileBrowserCommands, DraggingInsideTheBrowserMovesAndNeverPutsAFolderIntoItself) {
    openBrowser();
    openFolders({kLibraryLabel, "Leads", "Pads"});
    std::string target = "Pad.fxp";
    CButtonState held = 0;
    CFrame::setDragHandler([&](CFrame& f, CDropSource* source) {
        const CPoint at = pointIn(rowNamed(target));
        f.setCurrentMouseState(at, held);
        return f.dropAt(source, at) ? kDragMoved : kDragRefused;
    });
    auto dragRow = [&](const std::string& name) {
        clickNamed(name);
        const CPoint start = pointIn(rowNamed(name));
        press(start);
        drag(CPoint(start.x + 30, start.y));
        release(CPoint(start.x + 30, start.y));
    };
    dragRow("Solo.fxp");
    EXPECT_FALSE(exists(path("Solo.fxp")));
    EXPECT_TRUE(exists(path("Pads/Solo.fxp")));

    openFolders({kLibraryLabel, "Leads", "Pads"});
    held = kAlt;
    dragRow("Lead.fxp");
    EXPECT_TRUE(exists(path("Leads/Lead.fxp"))) << "Alt copies";
    EXPECT_TRUE(exists(path("Pads/Lead.fxp")));

    // "Leads" onto a row inside itself (its sub-folder "Old"): refused, nothing moves.
    held = 0;
    openFolders({kLibraryLabel, "Leads", "Old"});
    target = "Retro.fxp";
    controller->clearLastMessage();
    dragRow("Leads");
    EXPECT_TRUE(exists(path("Leads/Old/Retro.fxp")));
    EXPECT_NE(controller->getLastMessage(), "");
}

TEST_F(FileBrowserCommands, ThousandsOfDroppedPathsAndOddNamesAreHandledOneByOne) {
    // A long name and names of any bytes.
    std::vector<std::string> names{std::string(200, 'x') + ".fxp"};
#ifndef _WIN32
    names.push_back("bad \xff\xfe name.fxp");  // Windows names are UTF-16: such bytes name no file there
#endif
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(outsideFile(name));
    for (int i = 0; i < 3000; ++i) paths.push_back(outside + "/missing " + std::to_string(i) + ".fxp");
    paths.push_back("");
    openBrowser();
    openFolders({kLibraryLabel, "Pads"});
    EXPECT_TRUE(dropOn("Pad.fxp", paths));
    for (const std::string& name : names) EXPECT_TRUE(exists(path("Pads/" + name))) << name;
    EXPECT_NE(controller->getLastMessage().find("more"), std::string::npos) << controller->getLastMessage();
    openFolders({kLibraryLabel, "Pads"});
    frame->redrawAll();  // the odd names draw
    for (const std::string& name : names) EXPECT_NE(rowNamed(name), -1) << name;
}

}  // namespace

// An empty scan folder, opened, shows a line under it that says how to fill it; the line is no
// file (clicks select nothing), files dropped on it land in the folder, and it goes once the
// folder holds something.
TEST_F(FileBrowserCommands, AnEmptyScanFolderSaysHowToFillItAndTakesDropsOnItsHint) {
    const std::string empty = home.path("Empty");
    TempHome::makeFolder(empty);
    ASSERT_TRUE(scanner->addRootFolder(empty, "Empty Library", false));
    openBrowser();
    openFolders({"Empty Library", kLibraryLabel});
    const int32_t folderRow = rowNamed("Empty Library");
    ASSERT_NE(folderRow, -1);
    const int32_t hint = folderRow + 1;
    EXPECT_TRUE(controller->isHintRow(hint));
    EXPECT_EQ(controller->nodeAt(hint), nullptr);
    EXPECT_FALSE(controller->isHintRow(rowNamed("Leads"))) << "a folder with files has none";
    controller->setNodeOpen(controller->nodeAt(folderRow), false);
    EXPECT_FALSE(controller->isHintRow(folderRow + 1)) << "nor a closed one";
    controller->setNodeOpen(controller->nodeAt(folderRow), true);
    browser->recalculateLayout();

    frame->redrawAll();
    EXPECT_GT(inkAcross(hint, CFileBrowserController::kDateColumn), 20)
        << "the hint's line runs on past the name column";
    EXPECT_EQ(inkAcross(folderRow, CFileBrowserController::kDateColumn), 0);

    clickNamed("Solo.fxp");
    click(hint);
    click(hint, kLButton | kShift);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Solo.fxp"})) << "the hint selects nothing, ranges skip it";

    CDropSource source;
    const std::string file = outsideFile("Dropped.fxp");
    source.add(file.c_str(), int32_t(file.size() + 1), CDragContainer::kFile);
    EXPECT_TRUE(frame->dropAt(&source, pointIn(hint)));
    EXPECT_TRUE(exists(empty + "/Dropped.fxp"));
    openFolders({"Empty Library"});
    const int32_t now = rowNamed("Empty Library");
    EXPECT_EQ(rowNamed("Dropped.fxp"), now + 1);
    EXPECT_FALSE(controller->isHintRow(now + 1));
}
