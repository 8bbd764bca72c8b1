// Views from layout elements: the view-class table, the attributes every element shares, the
// binding to a parameter and its range, each class's own attributes, and the finishing steps.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/bitmaps/CTiledBitmap.h"
#include "editor/controls/CAnimSlider.h"
#include "editor/controls/CContainer.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMaskedButton.h"
#include "editor/controls/CMaskedKnob.h"
#include "editor/controls/CMenu.h"
#include "editor/controls/CSliderDisplay.h"
#include "editor/controls/CVisibler.h"
#include "editor/core/CEditor.h"
#include "editor/core/CEditorFrame.h"
#include "editor/layout/BrowserViewFactory.h"
#include "editor/layout/LayoutReaders.h"
#include "editor/layout/ListViewFactory.h"
#include "parameters/ParameterTypeSet.h"
#include "platform/vstgui/vstgui.h"
#include "plugin/PlugIn.h"

using namespace VSTGUI;

namespace {

// Turns one layout element into one finished editor view. createView looks up the class index for
// the element's name, reads the shared attributes into locals, settles the tag, asks the plug-in
// for the range and then builds the view in a switch. List, curve and preset browser elements are
// handed to other factory functions, and their views come back to the same finishing steps. Those
// steps use min, max and tag as the switch left them, since some cases change them. The tables and
// parsers ahead of createView turn layout words into class indexes and style bits.
constexpr int32_t kNoControlTag = -99;
constexpr double kPi = 3.14159265358979323846;

// Pairs an element name with the index createView switches on. A negative index ends the table, so
// a new row has to go before the empty one or the search stops short of it.
struct ClassRow {
    const char* name;
    int32_t index;
};

// The layout's view classes; the first row of a name wins.
constexpr ClassRow kViewClasses[] = {
    {"CFrame", 0},
    {"CForwardDragContainer", 1},
    {"CViewContainer", 2},
    {"CVisibler", 3},
    {"CTabView", 4},
    {"CAnimKnob", 5},
    {"CVerticalKnob", 6},
    {"CHorizontalKnob", 7},
    {"CAlwaysCircularKnob", 9},
    {"CMaskedKnob", 8},
    {"CKickButton", 10},
    {"CButton", 12},
    {"CMovieButton", 11},
    {"CMaskedButton", 13},
    {"CRadioButton", 14},
    {"CMaskedRadioButton", 15},
    {"CIncButton", 16},
    {"CDecButton", 17},
    {"CRockerSwitch", 18},
    {"CHorizontalSlider", 19},
    {"CVerticalSlider", 20},
    {"CAnimSlider", 21},
    {"CHorizontalAnimSlider", 22},
    {"CVerticalAnimSlider", 23},
    {"CMenu", 24},
    {"CIndexedMenu", 25},
    {"COptionMenu", 26},
    {"CLabel", 27},
    {"CEdit", 28},
    {"CNameEdit", 29},
    {"CSliderDisplay", 30},
    {"CShapeDisplay", 31},
    {"CEnvelope", 32},
    {"CStepSequencer", 33},
    {"CKeyboard", 34},
    {"CTable", 35},
    {"CProgramTable", 36},
    {"CBrowser", 37},
    {"CFileBrowser", 38},
    {"CSearchFieldContainer", 39},
    {"CSearchRecentMenu", 40},
    {"CSearchEdit", 41},
    {"CSearchClearButton", 42},
    {"CFileBrowserFilterMenu", 43},
    {"CScopeView", 44},
    {"CScrollView", 45},
    {"CSplashContainer", 46},
    {"CURLButton", 47},
    {"", -1},
};

// These numbers must match the second column of kViewClasses, whose rows are not in numerical
// order: CMaskedKnob is 8 there and CAlwaysCircularKnob 9. The enumerators count up from 0 to
// kSliderDisplayClass at 30, and the last three are set by hand because 31 to 44 have no names
// here. A name inserted in the middle would shift those after it away from the table.
enum ClassIndex : int32_t {
    kFrameClass = 0, kForwardDragClass, kContainerClass, kVisiblerClass, kTabViewClass, kAnimKnobClass,
    kVerticalKnobClass, kHorizontalKnobClass, kMaskedKnobClass, kAlwaysCircularKnobClass, kKickButtonClass,
    kMovieButtonClass, kButtonClass, kMaskedButtonClass, kRadioButtonClass, kMaskedRadioButtonClass, kIncButtonClass,
    kDecButtonClass, kRockerSwitchClass, kHorizontalSliderClass, kVerticalSliderClass, kAnimSliderClass,
    kHorizontalAnimSliderClass, kVerticalAnimSliderClass, kMenuClass, kIndexedMenuClass, kOptionMenuClass,
    kLabelClass, kEditClass, kNameEditClass, kSliderDisplayClass, kScrollViewClass = 45, kSplashClass = 46,
    kUrlButtonClass = 47,
};

// A word may carry a bit for both parsers, as NoFrame does. A word with 0 in a parser's column
// sets nothing there but still uses up its text, which keeps a shorter word inside it from
// matching.
struct StyleWord {
    const char* word;
    int32_t styleBit;    // for parseStyle, 0 when the word is no style word
    int32_t browserBit;  // for parseBrowserStyle
};

// Both parsers read the text as a run of these words (run together or apart); at each place
// the longest word wins, so "MultipleCheck" is not also "Check" and "HorizontalScrollbar" is
// not also "Horizontal". Anything else is skipped a character at a time.
constexpr StyleWord kStyleWords[] = {
    {"Horizontal", kHorizontal, 0},
    {"Vertical", kVertical, 0},
    {"ShadowText", kShadowText, 0},
    {"Left", kLeft, 0},
    {"Right", kRight, 0},
    {"Top", kTop, 0},
    {"Bottom", kBottom, 0},
    {"3DIn", k3DIn, 0},
    {"3DOut", k3DOut, 0},
    {"Popup", kPopupStyle, 0},
    {"Check", kCheckStyle, 0},
    {"NoText", kNoTextStyle, 0},
    {"NoDraw", kNoDrawStyle, 0},
    {"DoubleClick", kDoubleClickStyle, 0},
    {"NoFrame", kNoFrame, 0x4},
    {"MultipleCheck", kMultipleCheckStyle, 0},
    {"HorizontalScrollbar", 0, 0x1},
    {"VerticalScrollbar", 0, 0x2},
    {"RowLines", 0, 0x10},
    {"ColLines", 0, 0x20},
    {"Header", 0, 0x40},
};

// bitOf picks the column, so both parsers share one scan. In "NoFrameLeft" the scan takes NoFrame
// at 0, goes on at 7 and takes Left: parseStyle gets both bits, parseBrowserStyle just 0x4.
// Matching is case-sensitive, and empty text gives 0.
template <typename Bit>
int32_t scanStyleWords(const std::string& text, Bit bitOf) {
    int32_t bits = 0;
    for (std::size_t at = 0; at < text.size();) {
        const StyleWord* best = nullptr;
        std::size_t bestLength = 0;
        for (const StyleWord& w : kStyleWords) {
            const std::size_t length = std::strlen(w.word);
            // Near the end of the text, compare sees fewer characters than the word has and
            // reports a difference, so nothing is read past the end. The strict > means a match
            // has at least one character, so the scan moves forward in either branch.
            if (length > bestLength && text.compare(at, length, w.word) == 0) {
                best = &w;
                bestLength = length;
            }
        }
        if (!best) {
            ++at;
            continue;
        }
        bits |= bitOf(*best);
        at += bestLength;
    }
    return bits;
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// A number read from the layout as a whole pixel position.
int32_t wholePixel(CCoord value) {
    // The comparison is negated so that NaN, which fails it, also lands on the lower limit instead
    // of reaching the cast. With both limits in place the cast fits int32_t. It cuts toward zero:
    // 12.9 becomes 12 and -12.9 becomes -12.
    if (!(value > -1e6)) return -1000000;
    return static_cast<int32_t>(std::fmin(value, 1e6));
}

}  // namespace

// --- the tables -------------------------------------------------------------------------------------

CRect CEditor::textInsetFor(XMLNode* element, CBitmap* background) {
    // An Inset attribute wins over the bitmap. Without one, a background that is a tiled bitmap
    // with tiling on lends its tile rectangle, and any other background, null included, gives an
    // empty inset.
    CRect inset;
    if (xmlReadRectLTRB(element, "Inset", inset)) return inset;
    if (auto* tiled = dynamic_cast<CTiledBitmap*>(background); tiled && tiled->isTile()) return tiled->getTileRect();
    return CRect();
}

void CEditor::addIndexedEntries(XMLNode* element, CIndexedMenu* menu) {
    for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
        if (!child->name || std::strcmp(child->name, "Entry") != 0) continue;
        float value = 0;
        // An entry without a readable Value is dropped, because the value is what the item stands
        // for. A missing Name still adds the item, with empty text. Items are added in document
        // order.
        if (!xmlReadFloat(child, "Value", value)) continue;
        std::string name;
        xmlReadString(child, "Name", name);
        menu->setIndexedItem(-1, value, name.c_str());
    }
}

// The match is exact and case-sensitive. A null name and an unknown one both give -1, which
// createView answers with a null view.
int32_t CEditor::classIndexForName(const char* name) {
    if (!name) return -1;
    for (const ClassRow& row : kViewClasses) {
        if (row.index < 0) break;
        if (std::strcmp(row.name, name) == 0) return row.index;
    }
    return -1;
}

int32_t CEditor::parseStyle(const std::string& text) {
    return scanStyleWords(text, [](const StyleWord& w) { return w.styleBit; });
}

int32_t CEditor::parseBrowserStyle(const std::string& text) {
    return scanStyleWords(text, [](const StyleWord& w) { return w.browserBit; });
}

// Both alignment parsers read the same Align text and look for their own words in it, so
// "RightBottom" gives kRightText here and kBottom in parseVerticalAlign. Center is tested first
// and wins if Right is there too; with neither word the text goes left.
int32_t CEditor::parseHorizontalAlign(const std::string& text) {
    if (contains(text, "Center")) return kCenterText;
    if (contains(text, "Right")) return kRightText;
    return kLeftText;
}

int32_t CEditor::parseVerticalAlign(const std::string& text) {
    // The middle is expressed as 0, that is, neither the top nor the bottom value. Text that names
    // no vertical position gives kTop, not the middle.
    if (contains(text, "Middle")) return 0;
    if (contains(text, "Bottom")) return kBottom;
    return kTop;
}

// The words are tried in the order Left, Right, Bottom, and the first one found decides. Text
// without any of them, empty text included, puts the tabs at the top.
int32_t CEditor::parseTabPosition(const std::string& text) {
    if (contains(text, "Left")) return CTabView::kPositionLeft;
    if (contains(text, "Right")) return CTabView::kPositionRight;
    if (contains(text, "Bottom")) return CTabView::kPositionBottom;
    return CTabView::kPositionTop;
}

// A plain function, because the controls take a callback with a user pointer; that pointer is the
// control itself, given when the callback is set. It finds the editor through the view and lets
// the editor write the text. If the view has no CEditor, the buffer is left as it was.
void CEditor::valueToTextOfView(float value, char* text, void* user) {
    auto* view = static_cast<CView*>(user);
    if (!text || !view) return;
    if (auto* editor = dynamic_cast<CEditor*>(view->getEditor())) editor->valueToText(value, text, view);
}

// --- one element -------------------------------------------------------------------------------------------

CView* CEditor::createView(XMLNode* element, CControlListener* listener, int32_t tagOffset) {
    if (!element || !element->name) return nullptr;
    const int32_t classIndex = classIndexForName(element->name);
    if (classIndex < 0) return nullptr;
    PlugIn* plugIn = getPlugIn();

    // The attributes every element shares.
    CRect size(0, 0, 32, 32);
    xmlReadRect(element, "Size", size);
    // INT_MAX stands for "no parameter" until an Index or Parameter attribute replaces it. The
    // label case tests for this value.
    int32_t tag = INT_MAX;
    int32_t index = 0;
    // The offset lets the same layout be used for a shifted block of parameters: with an offset of
    // 100, Index 5 becomes tag 105. A negative index stays as it is, and so does one so large that
    // adding a positive offset would overflow.
    if (xmlReadInt(element, "Index", index))
        tag = index >= 0 && index <= INT_MAX - tagOffset ? index + tagOffset : index;
    CPoint backOffset;
    xmlReadPoint(element, "BackOffset", backOffset);
    CBitmap* background = bitmapForAttribute(element, "Background");
    CBitmap* clicked = bitmapForAttribute(element, "Clicked");
    CBitmap* handle = bitmapForAttribute(element, "Handle");
    auto* bitmapFont = dynamic_cast<CBitmapFont*>(bitmapForAttribute(element, "Font"));
    CFontRef font = nullptr;
    CColor foreColour = kBlackCColor;
    // A bitmap font comes first: the ordinary font, and the colour that comes with it, are then
    // not read at all. A ForeColor attribute is read after this and so overrides the font's
    // colour.
    if (!bitmapFont && xmlReadFont(element, font, foreColour)) {
        // the reader's reference is released below, once the view holds its own
    } else {
        font = nullptr;
    }
    xmlReadColor(element, "ForeColor", foreColour);
    CColor backColour = kWhiteCColor;
    xmlReadColor(element, "BackColor", backColour);
    bool transparent = true;
    xmlReadBool(element, "Transparent", transparent);
    bool enabled = true;
    xmlReadBool(element, "Enabled", enabled);
    std::string styleText;
    // Kept apart from the style bits because the buttons treat a missing or empty Style
    // differently from one whose words set no bits.
    const bool hasStyle = xmlReadString(element, "Style", styleText) && !styleText.empty();
    const int32_t style = parseStyle(styleText);
    std::string alignText;
    xmlReadString(element, "Align", alignText);
    const int32_t horizontal = parseHorizontalAlign(alignText);
    const int32_t vertical = parseVerticalAlign(alignText);
    int32_t part = -1;
    xmlReadInt(element, "Part", part);
    std::string parameterName;
    // A Parameter name overrides Index. The name is looked up within the part just read, and the
    // result is used as it comes, without tagOffset.
    if (plugIn && xmlReadString(element, "Parameter", parameterName)) tag = plugIn->findIndexByName(part, parameterName);

    // The parameter's range.
    float min = plugIn ? plugIn->getParameterMinAt(tag) : 0.0f;
    float max = plugIn ? plugIn->getParameterMaxAt(tag) : 1.0f;
    const float wheel = wheelStepFor(plugIn ? plugIn->getParameterStep(tag) : 1.0f);

    CView* view = nullptr;
    switch (classIndex) {
    case kFrameClass: {
        // The root view has no tag of its own in its constructor call, so the tag from the layout
        // is kept in the editor instead.
        partSelectorTag_ = tag;
        auto* root = new CEditorFrame(size, systemWindow, this);
        root->setBackground(background);
        root->setBackgroundOffset(backOffset);
        root->setBackgroundColor(backColour);
        view = root;
        break;
    }
    case kForwardDragClass:
    case kContainerClass:
    case kSplashClass: {
        CContainer* container = classIndex == kForwardDragClass ? new CForwardDragContainer(size, frame, background)
                                : classIndex == kSplashClass    ? new CSplashContainer(size, frame, background)
                                                                : new CContainer(size, frame, background);
        container->setBackgroundOffset(backOffset);
        container->setBackgroundColor(backColour);
        view = container;
        break;
    }
    case kVisiblerClass: {
        float onValue = 1;
        xmlReadFloat(element, "OnValue", onValue);
        bool normal = true;
        xmlReadBool(element, "Normal", normal);
        auto* visibler = new CVisibler(size, this, tag, background);
        visibler->setNormal(normal);
        // The range becomes the one unit that ends at OnValue: with OnValue 3, min is 2 and max is
        // 3. The finishing steps apply it if the view is a control. The parameter's own range is
        // not used for this class.
        min = onValue - 1;
        max = onValue;
        view = visibler;
        break;
    }
    case kTabViewClass: {
        std::string position;
        xmlReadString(element, "TabPosition", position);
        view = new CTabView(size, frame, nullptr, background, CTabView::TabPosition(parseTabPosition(position)), style);
        break;
    }
    case kAnimKnobClass:
        view = new CAnimKnob(size, listener, tag, background, backOffset);
        break;
    case kVerticalKnobClass:
    case kHorizontalKnobClass:
    case kMaskedKnobClass:
    case kAlwaysCircularKnobClass: {
        auto* knob = new CMaskedKnob(size, listener, tag, background, backOffset);
        float startAngle = -135, rangeAngle = 270;
        xmlReadFloat(element, "StartAngle", startAngle);
        xmlReadFloat(element, "RangeAngle", rangeAngle);
        // The layout gives degrees and the knob takes radians. The start angle also changes sign
        // while the range does not: the defaults of -135 and 270 become about 2.356 and 4.712.
        knob->setStartAngle(static_cast<float>(-startAngle * kPi / 180));
        knob->setRangeAngle(static_cast<float>(rangeAngle * kPi / 180));
        // Vertical and horizontal knobs are the same class as the masked knob, with a fixed mouse
        // mode and the mask off. A plain CMaskedKnob element matches neither branch and keeps the
        // mode and mask its constructor gave it.
        if (classIndex == kVerticalKnobClass || classIndex == kHorizontalKnobClass) {
            knob->setMouseMode(classIndex == kVerticalKnobClass ? 2 : 1);
            knob->setMask(false);
        } else if (classIndex == kAlwaysCircularKnobClass) {
            knob->setMouseMode(CMaskedKnob::kAlwaysCircular);
        }
        bool hasSpring = false;
        xmlReadBool(element, "HasSpring", hasSpring);
        knob->setHasSpring(hasSpring);
        float spring = 0.5f;
        xmlReadFloat(element, "Spring", spring);
        knob->setSpringValue(spring);
        view = knob;
        break;
    }
    case kKickButtonClass:
        view = new CKickButton(size, listener, tag, background, backOffset);
        break;
    case kMovieButtonClass: {
        auto* button = new CMovieButtonBC(size, listener, tag, background, backOffset);
        button->setMax(1);
        view = button;
        break;
    }
    case kButtonClass:
    case kMaskedButtonClass:
    case kRadioButtonClass:
    case kMaskedRadioButtonClass:
    case kIncButtonClass:
    case kDecButtonClass:
    case kUrlButtonClass: {
        bool mask = false;
        xmlReadBool(element, "Mask", mask);
        // The two masked classes force the mask on, whatever the Mask attribute says. For the
        // other buttons in this group the attribute decides, with off as the default.
        if (classIndex == kMaskedButtonClass || classIndex == kMaskedRadioButtonClass) mask = true;
        CMaskedButton* button = nullptr;
        if (classIndex == kRadioButtonClass || classIndex == kMaskedRadioButtonClass) {
            button = new CRadioButton(size, listener, tag, background, backOffset);
            float onValue = 1;
            xmlReadFloat(element, "OnValue", onValue);
            // Each radio button covers just its own step of the shared parameter, as the visibler
            // does: OnValue 2 gives the range 1 to 2. min and max are changed here so that the
            // calls below and the finishing steps agree.
            min = onValue - 1;
            max = onValue;
        } else if (classIndex == kIncButtonClass || classIndex == kDecButtonClass) {
            auto* spin = new CSpinButton(size, listener, tag, background, backOffset);
            // Both spin buttons are one class, and the sign of the step alone tells up from down.
            spin->setStep(classIndex == kIncButtonClass ? 1.0f : -1.0f);
            button = spin;
        } else if (classIndex == kUrlButtonClass) {
            auto* link = new CURLButton(size, listener, tag, background, backOffset);
            std::string target;
            xmlReadString(element, "Link", target);
            link->setLink(target.c_str());
            button = link;
        } else {
            button = new CMaskedButton(size, listener, tag, background, backOffset);
        }
        button->setMax(max);
        button->setMin(min);
        std::string text;
        if (xmlReadString(element, "OffText", text) && !text.empty()) button->setOffText(text.c_str());
        text.clear();
        if (xmlReadString(element, "OnText", text) && !text.empty()) button->setOnText(text.c_str());
        button->setMask(mask);
        button->setValueToTextCallback(valueToTextOfView, button);
        button->setBackOffset(backOffset);
        button->setHoriAlign(horizontal);
        button->setVertAlign(vertical);
        button->setTextInset(textInsetFor(element, background));
        if (bitmapFont) button->setBitmapFont(bitmapFont);
        if (clicked) button->setClickedBitmap(clicked);
        button->setBackColor(backColour);
        button->setFontColor(foreColour);
        button->setFont(font ? font : defaultFont_);
        // Without a Style the button shows neither text nor frame, which suits buttons drawn
        // wholly by their bitmap. Once a Style is given it is taken literally, so a button that
        // names only "Left" has text and frame unless it also says NoText and NoFrame.
        button->setStyle(hasStyle ? style : style | kNoTextStyle | kNoFrame);
        view = button;
        break;
    }
    case kRockerSwitchClass:
        view = new CRockerSwitch(size, listener, tag, background, backOffset, style);
        break;
    case kHorizontalSliderClass:
    case kVerticalSliderClass: {
        const bool horizontalSlider = classIndex == kHorizontalSliderClass;
        const CCoord handleWidth = handle ? handle->getWidth() : 6, handleHeight = handle ? handle->getHeight() : 6;
        // Without MinPos and MaxPos the handle travels the whole view.
        int32_t minPos = horizontalSlider ? 0 : wholePixel(size.top);
        // The two directions measure differently. Horizontal positions are distances in from the
        // left and right edges: a view from 10 to 110 with a 20 wide handle travels from 10 to 90.
        // Vertical ones are coordinates in the view's parent: a view from 50 to 150 with a 20 high
        // handle travels from 50 to 130. MinPos and MaxPos in a layout follow the same rule, so a
        // horizontal MaxPos has to include the handle's width.
        int32_t maxPos = horizontalSlider ? wholePixel(handleWidth) : wholePixel(size.bottom - handleHeight);
        xmlReadInt(element, "MinPos", minPos);
        xmlReadInt(element, "MaxPos", maxPos);
        int32_t sliderStyle = style | (horizontalSlider ? kHorizontal : kVertical);
        // The slider needs to know which end is its minimum. If the Style names neither end, a
        // horizontal slider starts at the left and a vertical one at the bottom.
        if (horizontalSlider && !(sliderStyle & (kLeft | kRight))) sliderStyle |= kLeft;
        if (!horizontalSlider && !(sliderStyle & (kTop | kBottom))) sliderStyle |= kBottom;
        CSlider* slider = nullptr;
        if (horizontalSlider)
            slider = new CHorizontalSlider(size, listener, tag, wholePixel(size.left) + minPos,
                                           wholePixel(size.right) - maxPos, handle, background, backOffset, sliderStyle);
        else
            slider = new CVerticalSlider(size, listener, tag, minPos, maxPos, handle, background, backOffset, sliderStyle);
        slider->setBackOffset(backOffset);
        view = slider;
        break;
    }
    case kAnimSliderClass:
    case kHorizontalAnimSliderClass:
    case kVerticalAnimSliderClass: {
        int32_t minPos = 0, maxPos = wholePixel(size.getWidth());
        xmlReadInt(element, "MinPos", minPos);
        xmlReadInt(element, "MaxPos", maxPos);
        CRect handleSize(0, 0, 1, 1);
        xmlReadRect(element, "HandleSize", handleSize);
        // CAnimSlider itself takes its direction from the Style words; the horizontal and vertical
        // classes add the bit themselves. The two tests that follow must come after that, since
        // they choose a default end for whichever direction is set.
        int32_t sliderStyle = style;
        if (classIndex == kHorizontalAnimSliderClass) sliderStyle |= kHorizontal;
        if (classIndex == kVerticalAnimSliderClass) sliderStyle |= kVertical;
        if ((sliderStyle & kVertical) && !(sliderStyle & (kTop | kBottom))) sliderStyle |= kBottom;
        if ((sliderStyle & kHorizontal) && !(sliderStyle & (kLeft | kRight))) sliderStyle |= kLeft;
        auto* slider = new CAnimSlider(size, listener, tag, minPos, maxPos, background, sliderStyle);
        slider->setBackOffset(backOffset);
        slider->setHandleSize(handleSize);
        view = slider;
        break;
    }
    case kMenuClass:
    case kIndexedMenuClass: {
        CMenu* menu = classIndex == kIndexedMenuClass ? new CIndexedMenu(size, listener, tag, background, clicked, style)
                                                      : new CMenu(size, listener, tag, background, clicked, style);
        menu->setVertAlign(vertical);
        menu->setTextInset(textInsetFor(element, background));
        if (bitmapFont) menu->setBitmapFont(bitmapFont);
        // The entries are children of the element and belong to the indexed menu alone, so the
        // cast skips this step for a plain CMenu.
        if (auto* indexed = dynamic_cast<CIndexedMenu*>(menu)) addIndexedEntries(element, indexed);
        view = menu;
        break;
    }
    case kOptionMenuClass:
        view = new COptionMenu(size, listener, tag, background, clicked, style);
        break;
    case kLabelClass:
    case kEditClass:
    case kNameEditClass: {
        std::string text;
        xmlReadString(element, "Text", text);
        CEdit* edit = nullptr;
        if (classIndex == kLabelClass) {
            // A label bound to no parameter gets its own tag value and no value-to-text callback,
            // so its Text is not replaced by a formatted value. A label with a parameter gets the
            // callback and shows that value through the editor.
            if (tag == INT_MAX) tag = kNoControlTag;
            edit = new CLabel(size, listener, tag, text.c_str(), background, style);
            edit->setWantsFocus(false);
            if (tag != kNoControlTag) edit->setValueToTextCallback(valueToTextOfView, edit);
        } else {
            edit = classIndex == kNameEditClass ? new CNameEdit(size, listener, tag, text.c_str(), background, style)
                                                : new CEdit(size, listener, tag, text.c_str(), background, style);
            edit->setValueToTextCallback(valueToTextOfView, edit);
            float value = 0;
            xmlReadFloat(element, "Value", value);
            // A starting value above the edit's current maximum raises that maximum before the
            // value is set. The local max is changed with it, so that the finishing setMax repeats
            // this limit instead of putting the earlier one back.
            if (value > edit->getMax()) {
                edit->setMax(value);
                max = value;
            }
            edit->setValue(value);
        }
        edit->setBackOffset(backOffset);
        edit->setHoriAlign(CHoriTxtAlign(horizontal));
        edit->setVertAlign(vertical);
        edit->setTextInset(textInsetFor(element, background));
        if (bitmapFont) edit->setBitmapFont(bitmapFont);
        view = edit;
        break;
    }
    case kSliderDisplayClass: {
        float coarse = 1, fine = 10;
        const double range = double(max) - min;
        // The zoom is scaled so that a wide range or a large step gives a smaller factor. With a
        // range of 100 and a wheel step of 0.01 the root is 0.1, so coarse is 80 / 10 = 8 and fine
        // is 80. The tests on range and wheel keep the division away from zero and the root away
        // from negative numbers; when they fail, or max is 256 or more, the factors stay 1 and 10.
        if (max < 256 && range > 0 && wheel > 0) {
            coarse = static_cast<float>(80.0 / (range * std::sqrt(double(wheel))));
            fine = coarse * 10;
        }
        auto* display = new CSliderDisplay(size, listener, tag, background, style);
        display->setValueToTextCallback(valueToTextOfView, display);
        display->setBackOffset(backOffset);
        display->setZoomFactors(coarse, fine);
        display->setMax(max);
        display->setMin(min);
        display->setHoriAlign(CHoriTxtAlign(horizontal));
        display->setVertAlign(vertical);
        display->setTextInset(textInsetFor(element, background));
        if (bitmapFont) display->setBitmapFont(bitmapFont);
        view = display;
        break;
    }
    case kScrollViewClass: {
        // Without a ContainerSize the content is as large as the view, so there is nothing to
        // scroll.
        CRect containerSize(size);
        xmlReadRect(element, "ContainerSize", containerSize);
        int32_t scrollbarSize = 16;
        xmlReadInt(element, "ScrollbarSize", scrollbarSize);
        // The Style text is parsed again with the browser column, because the scroll view takes
        // those bits and not the ones in style.
        const int32_t browserStyle = parseBrowserStyle(styleText);
        auto* scroll = new CScrollView(size, containerSize, frame, browserStyle, std::clamp(scrollbarSize, 0, 256), background);
        styleScrollbars(element, scroll->getHorizontalScrollbar(), scroll->getVerticalScrollbar(), browserStyle);
        view = scroll;
        break;
    }
    case 34:  // the keyboard, the tables and the tree browser
    case 35:
    case 36:
    case 37:
        view = createListView(*this, classIndex, element,
                              {size, listener, tag, part, background, backOffset, style, bitmapFont, backColour,
                               horizontal, vertical});
        break;
    default:
        // The multi-parameter views and the preset browser are built elsewhere.
        view = createCurveView(element, listener, size, tag, part, background);
        // The curve factory is asked first and goes by the element's name; this one goes by the
        // class index. A class that neither knows leaves view null and is handled just after the
        // switch.
        if (!view) view = createPresetBrowserView(*this, element, classIndex, listener, tag);
        break;
    }
    if (!view) {
        // The font reference from the reader has to be released on this way out too, or it would
        // leak when no view was built.
        if (font) font->forget();
        return nullptr;
    }

    // Finishing steps.
    view->setAttribute(kPartAttribute, sizeof part, &part);
    if (!view->isTypeOf("CFrame")) view->setTransparency(transparent);
    view->setMouseEnabled(enabled);
    if (auto* control = dynamic_cast<CControl*>(view)) {
        control->setMin(min);
        // An unbounded maximum is not passed on, so the control keeps the one it already has. The
        // minimum is set in either case.
        if (max < kUnboundedMax) control->setMax(max);
        CRect area;
        if (xmlReadRect(element, "MouseableArea", area)) control->setMouseableArea(area);
        // Controls differ in the units they hold. Those with plain values get the default in the
        // parameter's own units, the others the normalised default with the wheel step unscaled.
        if (plugIn && usesPlainValues(control, tag)) {
            control->setDefaultValue(plugIn->getParameterDefaultAt(tag));
            // A knob takes the step as a fraction, other plain-value controls in parameter units:
            // a range of 0 to 200 and a step of 0.01 give an increment of 2. The range is asked
            // for again because min and max may have been changed in the switch.
            control->setWheelInc(control->isTypeOf("CKnob")
                                     ? wheel
                                     : (plugIn->getParameterMaxAt(tag) - plugIn->getParameterMinAt(tag)) * wheel);
        } else if (plugIn) {
            control->setDefaultValue(plugIn->getParameterDefaultNormalised(tag));
            control->setWheelInc(wheel);
        }
    }
    // Colours, font and horizontal alignment are set here for anything derived from CParamDisplay,
    // including views built by the other factories. The buttons set theirs in their own case.
    if (auto* display = dynamic_cast<CParamDisplay*>(view)) {
        display->setHoriAlign(CHoriTxtAlign(horizontal));
        display->setBackColor(backColour);
        display->setFontColor(foreColour);
        display->setFont(font ? font : defaultFont_);
    }
    if (font) font->forget();
    return view;
}

// Places and colours the bars of a scrolling view. ScrollbarSize is read here with the same
// default and limits as in createView's scroll view case, so the two agree on the width. Either
// bar may be null, as when the style asks for one direction alone.
void CEditor::styleScrollbars(XMLNode* element, CScrollbar* horizontalBar, CScrollbar* verticalBar, int32_t browserStyle) {
    CColor line = kBlackCColor, scroller(127, 127, 127, 255), back = kBlackCColor;
    xmlReadColor(element, "ScrollbarLineColor", line);
    xmlReadColor(element, "ScrollbarHandleColor", scroller);
    xmlReadColor(element, "ScrollbarBackColor", back);
    int32_t width = 16;
    xmlReadInt(element, "ScrollbarSize", width);
    width = std::clamp(width, 0, 256);
    for (CScrollbar* bar : {horizontalBar, verticalBar}) {
        if (!bar) continue;
        CRect r(bar->getViewSize());
        // The thickness is measured from the outer edge, so the horizontal bar keeps to the bottom
        // and the vertical one to the right. For a bar rectangle of 0, 0, 200, 100 and a width of
        // 16 the horizontal bar becomes 0, 84, 200, 100.
        if (bar == horizontalBar)
            r = CRect(r.left, r.bottom - width, r.right, r.bottom);
        else
            r = CRect(r.right - width, r.top, r.right, r.bottom);
        // This is the NoFrame bit of the browser style. Without a frame the bars grow by a pixel
        // over the outer edges, so their own outline falls outside the view: the horizontal bar 0,
        // 84, 200, 100 becomes -1, 84, 201, 101. The inner edge stays where it was.
        if (browserStyle & 0x4) {
            if (bar == horizontalBar) {
                r.left -= 1;
                r.right += 1;
                r.bottom += 1;
            } else {
                r.top -= 1;
                r.right += 1;
                r.bottom += 1;
            }
        }
        bar->setViewSize(r);
        bar->setFrameColor(line);
        bar->setScrollerColor(scroller);
        bar->setBackgroundColor(back);
    }
}
