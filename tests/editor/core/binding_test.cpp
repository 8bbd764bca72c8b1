// Views and parameters in step both ways, on small layouts of their own: display fields, value
// menus, indexed menus, name fields, part-level views while other parts are selected, the
// value-entry field's size, and the host's edit gestures.
#include "EditorFixture.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMenu.h"
#include "editor/controls/CSliderDisplay.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace VSTGUI;

// Several views can share a tag. The position is counted down on views of type T alone, because
// the null check comes first: with nth = 1 and a label, a knob and a label under one tag, the
// first label lowers nth to 0, the knob is passed over and the second label is returned. Too few
// matches give null.
template <typename T = CControl>
T* viewFor(CEditor* editor, int32_t tag, int32_t nth = 0) {
    auto range = editor->getViewsByTag().equal_range(tag);
    for (auto it = range.first; it != range.second; ++it)
        if (auto* view = dynamic_cast<T*>(it->second); view && nth-- == 0) return view;
    return nullptr;
}

// Size holds left, top, width and height. The cutoff knob therefore covers x from 10 to 50 and the
// internal one from 60 to 100, which is why the test points at (30, 30) and (80, 30).
const char* const kDisplayLayout =
    "<Z><CFrame Size=\"0 0 400 200\" Parameter=\"Part Select\" Part=\"0\">"
    "<CMaskedKnob Size=\"10 10 40 40\" Parameter=\"F1 Cutoff\"/>"
    "<CMaskedKnob Size=\"60 10 40 40\" Parameter=\"Internal/Part\" Part=\"0\"/>"
    "<CLabel Size=\"10 100 200 16\" Parameter=\"Internal/Display Parameter\" Part=\"0\"/>"
    "<CLabel Size=\"10 120 200 16\" Parameter=\"Internal/Display Value\" Part=\"0\"/>"
    "<CLabel Size=\"10 140 200 16\" Parameter=\"Internal/Display Controller\" Part=\"0\"/>"
    "</CFrame></Z>";

TEST_F(EditorFixture, DisplayFieldsNameShowAndNumberTheTouchedControl) {
    openHeadless();
    build(editor, kDisplayLayout);
    frame = editor->getFrame();
    editor->refreshAllViews();
    auto* name = viewFor<CLabel>(editor, InternalId::DisplayParameter);
    auto* value = viewFor<CLabel>(editor, InternalId::DisplayParameter + 1);
    auto* controller = viewFor<CLabel>(editor, InternalId::DisplayController);
    ASSERT_TRUE(name && value && controller);
    // Each call redraws the frame before it reads the labels, so the texts compared are those of
    // the current state.
    auto texts = [&] {
        frame->redrawAll();
        return std::vector<std::string>{name->getText(), value->getText(), controller->getText()};
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{" ", " ", " "})) << "nothing touched yet";
    // Tag 86 is the cutoff, and in part 0 the tag equals the global index, so the display text
    // below can be asked for with 86 directly.
    zarvo->setParameterPlain(0, 86, 100);
    drag(CPoint(30, 30), 0);  // hover the cutoff knob
    char shown[256] = {};
    zarvo->getParameterDisplayText(86, 100, shown);
    EXPECT_EQ(texts(), (std::vector<std::string>{"F1 Cutoff", shown, "69"}));
    // Dragging it updates the value field as it goes.
    press(CPoint(30, 30));
    drag(CPoint(30, 0));
    // The expected text is made from the value the parameter has now, so the test doesn't depend
    // on how far the knob turns for 30 pixels.
    zarvo->getParameterDisplayText(86, zarvo->getParameterPlain(0, 86), shown);
    EXPECT_EQ(texts()[1], shown);
    release(CPoint(30, 0));
    // An internal parameter is never named or shown.
    drag(CPoint(80, 30), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{" ", " ", " "}));
}

TEST_F(EditorFixture, PartLevelViewsFollowTheirParameterWhicheverPartIsSelected) {
    openHeadless();
    // Neither child names a part. For a part parameter such as F1 Cutoff that means following the
    // selected part, while these two must keep following their one parameter.
    build(editor, "<Z><CFrame Size=\"0 0 200 100\" Parameter=\"Part Select\" Part=\"0\">"
                  "<CSliderDisplay Size=\"0 0 60 16\" Parameter=\"Number of Voices\"/>"
                  "<CNameEdit Size=\"0 20 100 16\" Parameter=\"Program Name\"/></CFrame></Z>");
    editor->refreshAllViews();
    auto* voices = viewFor(editor, 2006);
    ASSERT_NE(voices, nullptr);
    zarvo->setParameterPlain(0, kPartSelect, 3);
    zarvo->setParameterPlain(0, 2006, 40);
    EXPECT_EQ(voices->getValue(), 40.0f) << "part 4 selected, the part-level view still follows";
}

TEST_F(EditorFixture, ANameFieldStoresItsTextOnceAndNothingElse) {
    openHeadless();
    build(editor, "<Z><CFrame Size=\"0 0 200 100\" Parameter=\"Part Select\" Part=\"0\">"
                  "<CNameEdit Size=\"0 20 100 16\" Parameter=\"Program Name\" Part=\"0\"/></CFrame></Z>");
    frame = editor->getFrame();
    editor->refreshAllViews();
    auto* field = viewFor<CNameEdit>(editor, InternalId::ProgramName);
    ASSERT_NE(field, nullptr);
    // The log is emptied and plain writes are recorded just while the text is typed, so a stray
    // value write beside the text would raise the count above one.
    zarvo->log.clear();
    zarvo->logPlain = true;
    press(CPoint(50, 28));
    ASSERT_TRUE(field->isEditBoxOpen());
    // End puts the caret behind the existing name, so the two characters are appended, as the
    // check of the last two characters at the end expects.
    key(VKEY_END);
    for (char c : std::string(" X")) key(0, c);
    key(VKEY_RETURN);
    zarvo->logPlain = false;
    ASSERT_EQ(zarvo->log.size(), 1u) << "one action";
    // The first 12 characters cover the action, the part and the tag. The text that follows
    // depends on the program's name and is left out of this comparison.
    EXPECT_EQ(zarvo->log[0].substr(0, 12), "text 0 32010");
    char name[64] = {};
    zarvo->getProgramName(name);
    EXPECT_EQ(std::string(name).substr(std::string(name).size() - 2), " X");
}

TEST_F(EditorFixture, ValueMenusListTheParametersTexts) {
    openHeadless();
    // The three menus get their items in different ways: from the parameter's own texts, from a
    // list without bounds, and from entries in the layout. The last menu's entry values 0, 2, 5
    // and 6 have gaps on purpose, so that index and value differ.
    build(editor, "<Z><CFrame Size=\"0 0 200 100\" Parameter=\"Part Select\" Part=\"0\">"
                  "<CMenu Size=\"0 0 80 16\" Parameter=\"Internal/File\" Part=\"0\"/>"
                  "<CMenu Size=\"0 20 80 16\" Parameter=\"Program Category List\" Part=\"0\"/>"
                  "<CIndexedMenu Size=\"0 40 80 16\" Parameter=\"Osc 1 Shape\"><Entry Value=\"0\"/>"
                  "<Entry Value=\"2\" Name=\"Two\"/><Entry Value=\"5\" Name=\"----\"/><Entry Value=\"6\"/></CIndexedMenu>"
                  "</CFrame></Z>");
    frame = editor->getFrame();
    editor->refreshAllViews();
    auto* file = viewFor<CMenu>(editor, InternalId::FirstMenu);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->getNbEntries(), 8);
    EXPECT_STREQ(file->getEntry(0)->getTitle(), "Load Bank...");
    EXPECT_TRUE(file->getEntry(2)->isSeparator()) << "\"----\" is a separator";
    EXPECT_EQ(viewFor<CMenu>(editor, InternalId::ProgramCategoryList)->getNbEntries(), 0)
        << "an unbounded list makes no items";

    auto* shapes = viewFor<CIndexedMenu>(editor, 10);
    ASSERT_NE(shapes, nullptr);
    // The separator counts as an entry, so the indices run from 0 to 3 and the entry for value 6
    // is at index 3.
    ASSERT_EQ(shapes->getNbEntries(), 4);
    char text[256] = {};
    zarvo->getParameterDisplayText(10, 0, text);
    EXPECT_STREQ(shapes->getEntry(0)->getTitle(), text) << "an unnamed entry takes the parameter's text";
    EXPECT_STREQ(shapes->getEntry(1)->getTitle(), "Two");
    EXPECT_TRUE(shapes->getEntry(2)->isSeparator());
    // The parameter at 3 shows the first entry not below it; a choice sends the entry's value.
    zarvo->setParameterPlain(0, 10, 3);
    // The menu's value is an index, not a parameter value. For 3, the entries 0 and 2 are below it
    // and 5 is the first that isn't, so index 2 is shown, even though that entry is the separator.
    EXPECT_EQ(shapes->getValue(), 2.0f);
    // The handler stands in for the user and picks index 3. The parameter must then receive that
    // entry's value 6, not the index.
    COptionMenu::setPopupHandler([](COptionMenu* menu, COptionMenu*& used, int32_t& index) {
        used = menu;
        index = 3;
        return true;
    });
    press(CPoint(20, 48));
    // The handler is shared by all option menus, so it is taken out again before other tests open
    // one.
    COptionMenu::setPopupHandler(nullptr);
    EXPECT_EQ(zarvo->getParameterPlain(0, 10), 6.0f);
}

TEST_F(EditorFixture, TheValueEntryIsBetween36And72WideAnd16HighAboutTheControl) {
    openHeadless();
    build(editor, "<Z><CFrame Size=\"0 0 400 200\" Parameter=\"Part Select\" Part=\"0\">"
                  "<CMaskedKnob Size=\"10 10 20 50\" Parameter=\"F1 Cutoff\"/>"
                  "<CMaskedKnob Size=\"100 10 100 50\" Parameter=\"F1 Resonance\"/>"
                  "<CMaskedKnob Size=\"250 10 50 50\" Parameter=\"F1 Drive\"/></CFrame></Z>");
    frame = editor->getFrame();
    // The field is centred on the control, its width held between 36 and 72. A 20 wide knob
    // centred at 20 gets 36, from 2 to 38; a 100 wide one centred at 150 gets 72, from 114 to 186;
    // a 50 wide one keeps its 50. The height of 16 about y 35 gives 27 to 43.
    struct Case {
        CPoint at;
        CRect field;
    };
    for (const Case& c : {Case{CPoint(20, 35), CRect(2, 27, 38, 43)}, Case{CPoint(150, 35), CRect(114, 27, 186, 43)},
                          Case{CPoint(275, 35), CRect(250, 27, 300, 43)}}) {
        press(c.at, kLButton | kDoubleClick);
        ASSERT_NE(editor->getValueEntry(), nullptr);
        EXPECT_EQ(editor->getValueEntry()->getViewSize(), c.field);
        // Escape closes the field, so the next round opens a new one and the Shift case below
        // starts with none.
        key(VKEY_ESCAPE);
    }
    press(CPoint(20, 35), kLButton | kDoubleClick | kShift);
    EXPECT_EQ(editor->getValueEntry(), nullptr) << "only a plain double click";
}

TEST_F(EditorFixture, TheHostNeverSeesAnUnmatchedOrLeftOpenGesture) {
    openHeadless();
    build(editor, "<Z><CFrame Size=\"0 0 200 100\" Parameter=\"Part Select\" Part=\"0\">"
                  "<CMaskedKnob Size=\"10 10 40 40\" Parameter=\"F1 Cutoff\"/></CFrame></Z>");
    frame = editor->getFrame();
    editor->refreshAllViews();
    // The knob names no part and so follows the selection. Selecting part index 2 makes its
    // gestures carry that part's index, 2 * kPartParameterCount + 86.
    zarvo->setParameterPlain(0, kPartSelect, 2);
    host.clear();
    // A Ctrl-click (the default) inside the knob's own press: one gesture, of part 3's index.
    press(CPoint(30, 30), kLButton | kControl);
    const int32_t global = 2 * kPartParameterCount + 86;
    // The press and the reset to the default are both edits of the same parameter, yet the host
    // must see a single begin and a single end.
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), std::vector<int32_t>{global});
    EXPECT_EQ(hostCalls(audioMasterEndEdit), std::vector<int32_t>{global});
    // An end without a begin goes nowhere; a release without a press changes nothing.
    host.clear();
    editor->endEdit(86);
    release(CPoint(30, 30));
    EXPECT_TRUE(hostCalls(audioMasterEndEdit).empty());
    // A typed value is one gesture of the part it was opened for, even when the part changes
    // before it commits.
    host.clear();
    press(CPoint(30, 30), kLButton | kDoubleClick);
    ASSERT_NE(editor->getValueEntry(), nullptr);
    // The part changes while the field is open. The field has to remember the part it was opened
    // for, otherwise 77 would go to part 0.
    zarvo->setParameterPlain(0, kPartSelect, 0);
    for (char c : std::string("77")) key(0, c);
    key(VKEY_RETURN);
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), std::vector<int32_t>{global});
    EXPECT_EQ(hostCalls(audioMasterEndEdit), std::vector<int32_t>{global});
    EXPECT_EQ(zarvo->getParameterPlain(2, 86), 77.0f);
    // Back to part index 2, so that the same global index is expected from the drag.
    zarvo->setParameterPlain(0, kPartSelect, 2);
    host.clear();
    // The window closes in the middle of a drag: the host's gesture ends with it.
    press(CPoint(30, 30));
    drag(CPoint(30, 10));
    EXPECT_EQ(editor->getOpenGestureCount(), 1u);
    // The button is still down and no release follows, so closing has to send the end for the
    // gesture that is open.
    editor->close();
    EXPECT_EQ(hostCalls(audioMasterEndEdit), std::vector<int32_t>{global});
    EXPECT_EQ(editor->getOpenGestureCount(), 0u);
}

}  // namespace
