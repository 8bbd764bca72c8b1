// The browser's type filter and text search, and the search field that feeds it: typed into as a
// user types, with recent searches and the clear button.
#include "FileBrowserFixture.h"
#include "library/CodecBase.h"

using namespace VSTGUI;

namespace {

class FileBrowserSearch : public FileBrowserFixture {
protected:
    void SetUp() override {
        FileBrowserFixture::SetUp();
        folder("Leads");
        program("Leads/Bright LEAD.fxp", "Bright Lead", "Synth");
        program("Leads/Soft.fxp", "Soft", "Lead");
        folder("Leads Archive");
        program("Leads Archive/Old.fxp", "Old", "Pad");
        librarytest::writeBytes(path("Leads/Lead Bank.fxb"), librarytest::bankImage());
        program("Keys.fxp", "Keys", "Keys");
    }
    // Chooses a filter entry as the kit's list does (the mark flips, then the menu reports).
    void chooseFilter(int32_t index) {
        COptionMenu::setPopupHandler([index](COptionMenu* menu, COptionMenu*& used, int32_t& chosen) {
            used = menu;
            chosen = index;
            return true;
        });
        CPoint centre = centreOf(filterMenu);
        press(centre);
        release(centre);
        COptionMenu::setPopupHandler(nullptr);
    }
    std::vector<std::string> allNames() {
        std::vector<CFileBrowserNode*> rows;
        controller->getCurrentRoot()->collectVisible(rows, true);
        std::vector<std::string> names;
        for (CFileBrowserNode* node : rows) names.push_back(node->getName());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A codec of text files, listed in the filter (a third entry), or one without any type names.
class TextCodec : public CodecBase {
public:
    explicit TextCodec(bool named) {
        if (named) addFileType({"Text", "txt", ""});
    }
    bool isProgramCodec() override { return false; }
    bool isBankCodec() override { return false; }
};

TEST_F(FileBrowserSearch, TheFilterHidesTheFilesOfUnmarkedTypesAndNamesWhatItShows) {
    openBrowser();
    EXPECT_EQ(filterMenu->getTitle(), "Show All");
    chooseFilter(3);  // "Bank" unmarked
    EXPECT_FALSE(filterMenu->isCheckEntry(3));
    EXPECT_EQ(filterMenu->getTitle(), "Program");
    EXPECT_EQ(allNames(), (std::vector<std::string>{"Bright LEAD.fxp", "Keys.fxp", "Leads", "Leads Archive", "Old.fxp",
                                                    "Soft.fxp", kLibraryLabel}));
    chooseFilter(2);  // "Program" unmarked as well: the folders stay, and the label says why
    EXPECT_EQ(filterMenu->getTitle(), "No Types");
    EXPECT_EQ(allNames(), (std::vector<std::string>{"Leads", "Leads Archive", kLibraryLabel}));
    chooseFilter(0);  // "Show All"
    EXPECT_FALSE(filterMenu->isCheckEntry(0)) << "never shown marked";
    EXPECT_TRUE(filterMenu->isCheckEntry(2));
    EXPECT_TRUE(filterMenu->isCheckEntry(3));
    EXPECT_EQ(filterMenu->getTitle(), "Show All");
    EXPECT_EQ(allNames().size(), 8u);

    // The codecs keep the marks: a new window shows them as they were left.
    chooseFilter(3);
    editor->close();
    openHeadless();
    findViews();
    EXPECT_FALSE(filterMenu->isCheckEntry(3));
    EXPECT_EQ(filterMenu->getTitle(), "Program");
}

TEST_F(FileBrowserSearch, MoreCodecsShowMultipleSelectionAndANamelessCodecShiftsNothing) {
    auto* nameless = new TextCodec(false);
    auto* text = new TextCodec(true);
    scanner->addCodec(nameless, false);  // after program and bank, with no entry
    scanner->addCodec(text, false);
    nameless->release();
    text->release();
    openBrowser();
    ASSERT_EQ(filterMenu->getNbEntries(), 5);
    EXPECT_STREQ(filterMenu->getEntry(4)->getTitle(), "Text");
    chooseFilter(4);
    EXPECT_EQ(filterMenu->getTitle(), "Multiple Selection");
    EXPECT_FALSE(text->isEnabled()) << "the entry's own codec";
    EXPECT_TRUE(nameless->isEnabled());
    chooseFilter(3);
    EXPECT_EQ(filterMenu->getTitle(), "Program");
    EXPECT_FALSE(scanner->getCodec(1)->isEnabled());
    EXPECT_TRUE(scanner->getCodec(0)->isEnabled());
}

TEST_F(FileBrowserSearch, ASearchListsFilesByNameOrCategoryInAnyCaseButNoFolders) {
    openBrowser();
    search("lead");
    EXPECT_EQ(controller->getCurrentRoot(), &controller->getSearchRoot());
    EXPECT_EQ(sorted(rowNames()), (std::vector<std::string>{"Bright LEAD.fxp", "Lead Bank.fxb", "Soft.fxp"}))
        << "capitals, a category alone, a bank; never the folders \"Leads\"";
    search("pad");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Old.fxp"}));
    search("nothing like it");
    EXPECT_EQ(controller->dbGetNumRows(browser), 0);
}

TEST_F(FileBrowserSearch, TheTypeFilterHoldsForSearchResultsToo) {
    openBrowser();
    search("lead");
    ASSERT_EQ(sorted(rowNames()), (std::vector<std::string>{"Bright LEAD.fxp", "Lead Bank.fxb", "Soft.fxp"}));
    chooseFilter(2);  // only "Bank" ticked: the results shown follow at once
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Lead Bank.fxb"}));
    search("lead");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Lead Bank.fxb"})) << "and a new search keeps to it";
    chooseFilter(3);  // nothing ticked
    EXPECT_EQ(controller->dbGetNumRows(browser), 0);
    chooseFilter(0);
    EXPECT_EQ(sorted(rowNames()), (std::vector<std::string>{"Bright LEAD.fxp", "Lead Bank.fxb", "Soft.fxp"}));
}

TEST_F(FileBrowserSearch, ResultsFollowEveryKeyAndEscapeBringsBackTheSearchBefore) {
    openBrowser();
    CEdit* edit = searchField->getEdit();
    frame->setFocusView(edit);
    key(0, 'k');
    EXPECT_EQ(controller->getSearchText(), "k") << "no Return needed";
    EXPECT_EQ(sorted(rowNames()), (std::vector<std::string>{"Keys.fxp", "Lead Bank.fxb"}))
        << "\"k\" is in \"Keys\" and in \"Bank\"";
    EXPECT_TRUE(searchField->getClearButton()->isVisible());
    key(0, 'e');
    key(0, 'y');
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Keys.fxp"}));
    key(VKEY_BACK);
    key(VKEY_BACK);
    EXPECT_EQ(controller->getSearchText(), "k");
    key(VKEY_RETURN);
    EXPECT_EQ(controller->getSearchText(), "k");
    EXPECT_EQ(searchField->getRecentMenu()->getNbEntries(), 2) << "the committed text is a recent search";

    // Typing on, then Escape: the search is the committed one again, and no typed text was kept.
    frame->setFocusView(edit);
    key(0, 's');
    EXPECT_EQ(controller->getSearchText(), "s");
    key(VKEY_ESCAPE);
    EXPECT_STREQ(edit->getText(), "k");
    EXPECT_EQ(controller->getSearchText(), "k");
    EXPECT_EQ(searchField->getRecentMenu()->getNbEntries(), 2);
}

TEST_F(FileBrowserSearch, ResultsFollowTheLibraryAndAnEmptySearchBringsTheTreeBack) {
    openBrowser();
    openFolders({kLibraryLabel, "Leads"});
    clickNamed("Soft.fxp");

    search("keys");
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"Keys.fxp"}));
    CFileBrowserNode* result = controller->nodeAt(0);
    frame->setFocusView(searchField->getEdit());
    key(VKEY_RETURN);
    EXPECT_EQ(controller->nodeAt(0), result) << "the same text keeps its results";

    // A rescan while the results show: they show the library after it.
    program("Leads/Keys Lead.fxp", "Keys Lead");
    ::remove(path("Keys.fxp").c_str());
    controller->refresh(nullptr, browser);
    settle();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Keys Lead.fxp"}));

    // Back to the tree: the rescan closed the folders, the last rows show the library.
    search("");
    EXPECT_EQ(controller->getCurrentRoot(), &controller->getTreeRoot());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{kLibraryLabel}));
    openFolders({kLibraryLabel, "Leads"});
    clickNamed("Soft.fxp");
    search("soft");
    search("");
    EXPECT_EQ(sorted(rowNames()), (std::vector<std::string>{"Bright LEAD.fxp", "Keys Lead.fxp", "Lead Bank.fxb", "Leads",
                                                            "Leads Archive", "Soft.fxp", kLibraryLabel}));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Soft.fxp"})) << "open folders and selection as they were";
}

TEST_F(FileBrowserSearch, TheSearchFieldKeepsTenRecentSearchesNewestFirst) {
    openBrowser();
    COptionMenu* recent = searchField->getRecentMenu();
    auto recentTitles = [&] {
        std::vector<std::string> titles;
        for (int32_t i = 1; i < recent->getNbEntries(); ++i) titles.push_back(recent->getEntry(i)->getTitle());
        return titles;
    };
    search("lead");
    search("pad");
    search("LEAD");
    EXPECT_EQ(recentTitles(), (std::vector<std::string>{"LEAD", "pad"}));
    EXPECT_TRUE(searchField->getClearButton()->isVisible());

    for (int i = 0; i < 11; ++i) search("search " + std::to_string(i));
    ASSERT_EQ(recent->getNbEntries(), 11);
    EXPECT_EQ(recentTitles().front(), "search 10");
    EXPECT_EQ(recentTitles().back(), "search 1");

    // Choosing a recent entry searches for it without moving it.
    COptionMenu::setPopupHandler([](COptionMenu* menu, COptionMenu*& used, int32_t& index) {
        used = menu;
        index = 5;
        return true;
    });
    const CPoint at = centreOf(recent);
    press(at);
    release(at);
    COptionMenu::setPopupHandler(nullptr);
    EXPECT_STREQ(searchField->getEdit()->getText(), "search 6");
    EXPECT_EQ(controller->getSearchText(), "search 6");
    EXPECT_EQ(recentTitles()[4], "search 6");

    // The clear button empties the field, hides itself and shows the tree; the list stays.
    CKickButton* clear = searchField->getClearButton();
    const CPoint c = centreOf(clear);
    press(c);
    release(c);
    EXPECT_STREQ(searchField->getEdit()->getText(), "");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(controller->getCurrentRoot(), &controller->getTreeRoot());
    EXPECT_EQ(recent->getNbEntries(), 11);

    // An empty commit is no recent search.
    search("");
    EXPECT_EQ(recent->getNbEntries(), 11);
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(FileBrowserSearch, ViewsAddedBesideTheFieldLaterHearItsSearches) {
    openBrowser();
    search("keys");
    // A second browser joins the same container after the first search.
    auto* parent = dynamic_cast<CViewContainer*>(browser->getParentView());
    ASSERT_NE(parent, nullptr);
    auto* other = new CFileBrowserController(scanner);
    auto* second = new CFileBrowser(CRect(0, 0, 100, 100), frame, other);
    other->setBrowser(second);
    other->forget();
    parent->addView(second);
    search("soft");
    EXPECT_EQ(other->getSearchText(), "soft");
    parent->removeView(second, true);
    search("old");  // the view that left hears nothing (and is not called)
    EXPECT_EQ(controller->getSearchText(), "old");
}

}  // namespace
