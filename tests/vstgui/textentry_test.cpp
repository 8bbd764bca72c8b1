// Text entry and popup menus, both drawn by the kit inside the frame and driven here by
// synthetic mouse and key events.
#include "KitTestSupport.h"

namespace {

using namespace kittest;

struct TextFixture : ::testing::Test {
    void SetUp() override {
        edit = new CTextEdit(CRect(10, 10, 110, 30), &listener, 9, "old");
        f.frame->addView(edit);
        other = new CView(CRect(150, 0, 200, 50));
        f.frame->addView(other);
    }
    void type(const std::string& text) {
        for (char c : text) f.key(0, static_cast<unsigned char>(c));
    }
    HeadlessFrame f{200, 100};
    RecordingListener listener;
    CTextEdit* edit = nullptr;
    CView* other = nullptr;
};

TEST_F(TextFixture, AClickOpensTheBoxAndReturnCommits) {
    f.down(20, 20);
    ASSERT_TRUE(edit->isEditBoxOpen());
    EXPECT_EQ(f.frame->getFocusView(), edit);
    type("12.5");  // the whole old text was selected: typing replaces it
    EXPECT_EQ(edit->getEditText(), "12.5");
    EXPECT_STREQ(edit->getText(), "old") << "nothing taken before the commit";
    f.key(VKEY_BACK);
    f.key(VKEY_LEFT);
    type("0");
    EXPECT_EQ(edit->getEditText(), "120.");
    f.key(VKEY_RETURN);
    EXPECT_FALSE(edit->isEditBoxOpen());
    EXPECT_STREQ(edit->getText(), "120.");
    EXPECT_EQ(listener.count("changed"), 1);
    EXPECT_EQ(f.frame->getFocusView(), nullptr);
}

TEST_F(TextFixture, EscapeDropsTheTextAndAClickElsewhereCommits) {
    f.down(20, 20);
    type("abc");
    f.key(VKEY_ESCAPE);
    EXPECT_STREQ(edit->getText(), "old");
    EXPECT_EQ(listener.count("changed"), 0);
    f.down(20, 20);
    type("new");
    f.down(160, 10);  // another view: the focus leaves, the text is taken
    EXPECT_STREQ(edit->getText(), "new");
    EXPECT_EQ(listener.count("changed"), 1);
}

TEST_F(TextFixture, TextIsUtf8AndKeepsItsMaximumLength) {
    edit->setMaxLength(6);
    f.down(20, 20);
    f.key(0, 0xE9);  // é: two bytes
    type("abcd");
    EXPECT_EQ(edit->getEditText(), "\xC3\xA9" "abcd");
    type("x");  // a seventh byte does not fit
    EXPECT_EQ(edit->getEditText(), "\xC3\xA9" "abcd");
    f.key(VKEY_HOME);
    f.key(VKEY_DELETE);  // the whole two-byte character goes
    EXPECT_EQ(edit->getEditText(), "abcd");
    f.key(VKEY_RETURN);
    edit->setText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");  // cut at a character boundary
    EXPECT_STREQ(edit->getText(), "\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST_F(TextFixture, TheDoubleClickStyleNeedsADoubleClickAndTheBoxIsDrawn) {
    edit->setStyle(kDoubleClickStyle);
    EXPECT_EQ(f.down(20, 20), kMouseEventNotHandled);
    EXPECT_FALSE(edit->isEditBoxOpen());
    f.down(20, 20, kLButton | kDoubleClick);
    EXPECT_TRUE(edit->isEditBoxOpen());
    edit->setBackColor(kWhiteCColor);
    edit->invalid();
    EXPECT_EQ(f.pixel(100, 25), kWhiteCColor) << "the box fills the field with its back colour";
    edit->looseFocus();
    EXPECT_FALSE(edit->isEditBoxOpen());
}

// A menu with a sub-menu: "One", "Two", separator, "More" > {"A", "B"}.
struct MenuFixture : ::testing::Test {
    void SetUp() override {
        menu = new COptionMenu(CRect(10, 10, 110, 30), &listener, 4, nullptr, nullptr, kCheckStyle);
        menu->addEntry("One");
        menu->addEntry("Two");
        menu->addEntry("-");
        auto* more = new COptionMenu(CRect(10, 10, 110, 30), &listener, 4, nullptr, nullptr, kMultipleCheckStyle);
        more->addEntry("A");
        more->addEntry("B");
        menu->addEntry(more, "More");
        more->forget();
        f.frame->addView(menu);
    }
    // The popup list is the frame's last child while it is open.
    CView* popup() { return f.frame->getModalView(); }
    HeadlessFrame f{300, 200};
    RecordingListener listener;
    COptionMenu* menu = nullptr;
};

TEST_F(MenuFixture, AClickOnAnItemChoosesItInsideOneEditGesture) {
    f.down(20, 20);
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(menu->isPopupOpen());
    EXPECT_EQ(f.frame->getFocusView(), menu);
    f.up(20, 20);  // releasing the opening press chooses nothing
    ASSERT_NE(popup(), nullptr);
    // Rows of 18 pixels start 3 pixels below the menu: "Two" is the second.
    f.down(30, 30 + 3 + 18 + 9);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_FLOAT_EQ(menu->getValue(), 1);
    int32_t index = -1;
    EXPECT_EQ(menu->getLastItemMenu(index), menu);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"modifier 2", "begin", "changed 1.000000", "end"}));
    EXPECT_EQ(f.editor.gestures, (std::vector<std::string>{"begin 4", "end 4"}));
}

TEST_F(MenuFixture, KeysWalkTheItemsAndSubMenusAndEscapeChoosesNothing) {
    f.down(20, 20);
    f.key(VKEY_ESCAPE);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(listener.count("changed"), 0);
    EXPECT_EQ(listener.count("end"), 1);

    f.down(20, 20);
    f.key(VKEY_DOWN);   // One
    f.key(VKEY_DOWN);   // Two
    f.key(VKEY_DOWN);   // the separator is skipped: More
    f.key(VKEY_RIGHT);  // opens More with A highlighted
    f.key(VKEY_DOWN);   // B
    f.key(VKEY_RETURN);
    EXPECT_EQ(popup(), nullptr);
    int32_t index = -1;
    COptionMenu* used = menu->getLastItemMenu(index);
    ASSERT_NE(used, menu);
    EXPECT_EQ(used, menu->getEntry(3)->getSubmenu());
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(used->getValue(), 1);
    EXPECT_TRUE(used->getEntry(1)->isChecked()) << "multiple-check flips the chosen item's mark";
    EXPECT_EQ(listener.count("changed"), 1);
}

TEST_F(MenuFixture, HoveringOpensSubMenusAndAClickOutsideDismisses) {
    f.down(20, 20);
    const CCoord moreRow = 30 + 3 + 18 + 18 + 9 + 9;  // after One, Two and the separator
    f.move(30, moreRow, 0);
    f.frame->updateNow();
    // The sub-menu opens to the right of the list: its first row is at the "More" row.
    f.down(130, moreRow + 1);
    f.frame->updateNow();
    EXPECT_EQ(popup(), nullptr);
    int32_t index = -1;
    EXPECT_EQ(menu->getLastItemMenu(index), menu->getEntry(3)->getSubmenu());
    EXPECT_EQ(index, 0);

    f.down(20, 20);
    f.down(290, 190);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(listener.count("changed"), 1);
}

TEST_F(MenuFixture, ItemsAndTheCurrentIndex) {
    EXPECT_EQ(menu->getNbEntries(), 4);
    EXPECT_TRUE(menu->getEntry(2)->isSeparator());
    EXPECT_TRUE(menu->setCurrent(2, false));  // the third item that is no separator: More
    EXPECT_EQ(menu->getCurrentIndex(true), 3);
    EXPECT_EQ(menu->getCurrentIndex(false), 2);
    EXPECT_TRUE(menu->setCurrent(-1));
    EXPECT_EQ(menu->getCurrent(), nullptr);
    menu->setValue(1);
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_TRUE(menu->checkEntryAlone(0));
    EXPECT_TRUE(menu->isCheckEntry(0));
    EXPECT_FALSE(menu->isCheckEntry(1));
    menu->removeAllEntry();
    EXPECT_EQ(menu->getNbEntries(), 0);
    EXPECT_EQ(menu->getCurrent(), nullptr);
    EXPECT_TRUE(menu->isTypeOf("CParamDisplay"));
}

TEST_F(MenuFixture, APopupHandlerAnswersAtOnce) {
    COptionMenu::setPopupHandler([](COptionMenu* root, COptionMenu*& used, int32_t& index) {
        used = root->getEntry(3)->getSubmenu();
        index = 0;
        return true;
    });
    f.down(20, 20, kRButton);
    COptionMenu::setPopupHandler(nullptr);
    int32_t index = -1;
    EXPECT_EQ(menu->getLastItemMenu(index), menu->getEntry(3)->getSubmenu());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"modifier 8", "begin", "changed 0.000000", "end"}));
}

TEST_F(MenuFixture, ClosingTheFrameWithAnOpenListEndsTheGesture) {
    f.down(20, 20);
    ASSERT_NE(popup(), nullptr);
    f.frame->removeAll();
    EXPECT_EQ(listener.count("end"), 1);
}

}  // namespace
