// Views from layout elements: the frame, plain containers and the kit's stock controls, with
// the attributes every element shares. The editor's own control classes join this table as
// they are built.
#include <climits>
#include <cstring>
#include <string>

#include "editor/CEditor.h"
#include "editor/CEditorFrame.h"
#include "editor/LayoutReaders.h"
#include "parameters/ParameterTypeSet.h"
#include "platform/vstgui/vstgui.h"

using namespace VSTGUI;

namespace {

// createView stores the element's part number under this id on each view it builds, -1 when no
// Part is given.
constexpr CViewAttributeID kPartAttribute = viewAttributeId("part");

// Style words, each found anywhere in the text.
int32_t styleBits(const std::string& text) {
    // The search is case-sensitive and a word may sit inside another: "MultipleCheck" also
    // contains "Check", so it sets both kMultipleCheckStyle and kCheckStyle. An empty text gives
    // 0.
    static const std::pair<const char*, int32_t> kWords[] = {
        {"Horizontal", kHorizontal}, {"Vertical", kVertical},     {"ShadowText", kShadowText}, {"Left", kLeft},
        {"Right", kRight},           {"Top", kTop},               {"Bottom", kBottom},         {"3DIn", k3DIn},
        {"3DOut", k3DOut},           {"Popup", kPopupStyle},      {"Check", kCheckStyle},      {"NoText", kNoTextStyle},
        {"NoDraw", kNoDrawStyle},    {"DoubleClick", kDoubleClickStyle}, {"NoFrame", kNoFrame},
        {"MultipleCheck", kMultipleCheckStyle},
    };
    int32_t bits = 0;
    for (const auto& [word, bit] : kWords)
        if (text.find(word) != std::string::npos) bits |= bit;
    return bits;
}

}  // namespace

// "Center" is tested first and so wins over "Right"; an empty or unknown text means left.
int32_t CEditor::parseHorizontalAlign(const std::string& text) {
    if (text.find("Center") != std::string::npos) return kCenterText;
    if (text.find("Right") != std::string::npos) return kRightText;
    return kLeftText;
}

int32_t CEditor::parseVerticalAlign(const std::string& text) {
    // The middle has no bit of its own: it is the value with neither kTop nor kBottom set.
    if (text.find("Middle") != std::string::npos) return 0;
    if (text.find("Bottom") != std::string::npos) return kBottom;
    return kTop;
}

// Works in three steps: read the attributes the constructors need, build the view by the element's
// name, then apply what all kinds share. A missing or nameless element, or an unknown name, gives
// null, so callers must test the result.
CView* CEditor::createView(XMLNode* element, CControlListener* listener, int32_t tagOffset) {
    if (!element || !element->name) return nullptr;
    const std::string kind = element->name;

    // The starting rectangle serves an element without a Size.
    CRect size(0, 0, 32, 32);
    xmlReadRect(element, "Size", size);
    // INT_MAX stands for no parameter; Index and then Parameter may replace it.
    int32_t tag = INT_MAX;
    int32_t index = 0;
    // The offset is added just where the sum fits into an int32_t. With an offset of 100, Index 5
    // becomes 105, while -1 or an Index that would overflow is kept as it stands.
    if (xmlReadInt(element, "Index", index)) tag = index >= 0 && index <= INT_MAX - tagOffset ? index + tagOffset : index;
    int32_t part = -1;
    xmlReadInt(element, "Part", part);
    // A Parameter name beats Index. Part must be read before this, because the lookup takes it.
    const int32_t named = parameterIndexForAttribute(element, part, "Parameter");
    if (named != kIndexNotFound) tag = named;
    CBitmap* background = bitmapForAttribute(element, "Background");
    CPoint backOffset;
    xmlReadPoint(element, "BackOffset", backOffset);
    std::string styleText;
    xmlReadString(element, "Style", styleText);
    const int32_t style = styleBits(styleText);

    CView* view = nullptr;
    if (kind == "CFrame") {
        // Building the frame also sets editor state: the frame element's own tag becomes
        // partSelectorTag_.
        auto* root = new CEditorFrame(size, systemWindow, this);
        root->setBackground(background);
        partSelectorTag_ = tag;
        view = root;
    } else if (kind == "CViewContainer") {
        auto* container = new CViewContainer(size, frame, background);
        CColor colour = kWhiteCColor;
        xmlReadColor(element, "BackColor", colour);
        container->setBackgroundColor(colour);
        view = container;
    } else if (kind == "CAnimKnob") {
        view = new CAnimKnob(size, listener, tag, background, backOffset);
    } else if (kind == "CKickButton") {
        view = new CKickButton(size, listener, tag, background, backOffset);
    } else if (kind == "CMovieButton") {
        view = new CMovieButton(size, listener, tag, background, backOffset);
    } else if (kind == "CRockerSwitch") {
        // Of the style bits just the direction counts here; without "Vertical" the switch is
        // horizontal.
        view = new CRockerSwitch(size, listener, tag, background, backOffset, style & kVertical ? kVertical : kHorizontal);
    } else if (kind == "CHorizontalSlider" || kind == "CVerticalSlider") {
        const bool horizontal = kind == "CHorizontalSlider";
        // Without MinPos and MaxPos the handle travels between the view's own edges: a horizontal
        // slider from left 10 to right 110 gets 10 and 110.
        int32_t minPos = int32_t(horizontal ? size.left : size.top);
        int32_t maxPos = int32_t(horizontal ? size.right : size.bottom);
        xmlReadInt(element, "MinPos", minPos);
        xmlReadInt(element, "MaxPos", maxPos);
        CBitmap* handle = bitmapForAttribute(element, "Handle");
        // The style picks the end the slider counts from: left unless "Right" is given, and for
        // the vertical one bottom unless "Top" is given.
        if (horizontal)
            view = new CHorizontalSlider(size, listener, tag, minPos, maxPos, handle, background, backOffset,
                                         style & kRight ? kRight : kLeft);
        else
            view = new CVerticalSlider(size, listener, tag, minPos, maxPos, handle, background, backOffset,
                                       style & kTop ? kTop : kBottom);
    } else if (kind == "COptionMenu") {
        view = new COptionMenu(size, listener, tag, background, bitmapForAttribute(element, "Clicked"), style);
    } else {
        // Leaves before the shared steps below, which dereference view.
        return nullptr;
    }

    // What every element shares.
    view->setAttribute(kPartAttribute, sizeof part, &part);
    // The control constructors took the offset already; the frame, the containers and the menu get
    // it here.
    view->setBackOffset(backOffset);
    bool transparent = true;
    xmlReadBool(element, "Transparent", transparent);
    // The frame is left out and keeps its own transparency setting.
    if (!view->isTypeOf("CFrame")) view->setTransparency(transparent);
    bool enabled = true;
    xmlReadBool(element, "Enabled", enabled);
    view->setMouseEnabled(enabled);
    // Font, colours and alignment concern views that show text, such as the option menu.
    if (auto* display = dynamic_cast<CParamDisplay*>(view)) {
        CFontRef font = nullptr;
        CColor fontColour = defaultColour_;
        if (xmlReadFont(element, font, fontColour)) {
            display->setFont(font);
            // The display holds its own reference after setFont, so the one from xmlReadFont is
            // given back.
            font->forget();
        } else if (defaultFont_) {
            display->setFont(defaultFont_);
        }
        // Read after the font, so ForeColor wins over a colour given with the font, and that one
        // over defaultColour_.
        xmlReadColor(element, "ForeColor", fontColour);
        display->setFontColor(fontColour);
        CColor back = kWhiteCColor;
        xmlReadColor(element, "BackColor", back);
        display->setBackColor(back);
        std::string align;
        xmlReadString(element, "Align", align);
        display->setHoriAlign(CHoriTxtAlign(parseHorizontalAlign(align)));
        CRect inset;
        // The left and top values of Inset become the text inset; right and bottom are not used.
        if (xmlReadRectLTRB(element, "Inset", inset)) display->setTextInset(CPoint(inset.left, inset.top));
    }
    if (dynamic_cast<CControl*>(view)) {
        CRect area;
        if (xmlReadRect(element, "MouseableArea", area)) view->setMouseableArea(area);
    }
    return view;
}
