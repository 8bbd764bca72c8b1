/*
 * Builds the layout's list-like views from their elements. createListView picks a builder by class
 * index; the builder constructs the view from the shared values, then reads the attributes
 * peculiar to that class and passes them to its setters. Small attribute helpers supply a fallback
 * for whatever the element omits. Both table classes share one builder, while the browser needs
 * nothing beyond the shared values.
 */
#include "editor/layout/ListViewFactory.h"

#include <climits>
#include <cstdio>
#include <string>

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/browser/CBrowser.h"
#include "editor/browser/CProgramTable.h"
#include "editor/controls/CKeyboard.h"
#include "editor/core/CEditor.h"
#include "editor/layout/LayoutReaders.h"
#include "platform/vstgui/cdrawcontext.h"
#include "plugin/PlugIn.h"

using namespace VSTGUI;

namespace {

// These numbers must stay equal to the editor's class indexes, since createListView switches on
// them.
enum : int32_t { kKeyboardClass = 34, kTableClass = 35, kProgramTableClass = 36, kBrowserClass = 37 };

// The keyboard plays notes; it stands for no parameter.
constexpr int32_t kKeyboardTag = -98;

CView* createKeyboard(CEditor& editor, XMLNode* element, const ListViewValues& v) {
    auto* keyboard = new CKeyboard(v.size, v.listener, kKeyboardTag, v.background, v.style);
    keyboard->setBackOffset(v.backOffset);
    // The range runs from C1 to C6 unless the element names other ends.
    std::string start = "C1", end = "C6";
    xmlReadString(element, "Start", start);
    xmlReadString(element, "End", end);
    keyboard->setRange(start.c_str(), end.c_str());
    int32_t octaveWidth = 98;
    xmlReadInt(element, "OctaveWidth", octaveWidth);
    keyboard->setOctaveWidth(octaveWidth);
    // A Key without Name, Background or Size takes it from the Key before it.
    std::string name, bitmapName;
    // These three live outside the loop so that values carry over from one Key to the next. The
    // first Key has no predecessor, so a missing Size there leaves the rectangle empty.
    CRect rect;
    for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
        // The null test must come first, because a std::string cannot be built from a null
        // pointer. Children with other names are skipped.
        if (!child->name || std::string(child->name) != "Key") continue;
        xmlReadString(child, "Name", name);
        xmlReadString(child, "Background", bitmapName);
        xmlReadRect(child, "Size", rect);
        keyboard->addKeyTemplate(name.c_str(), editor.bitmapForName(bitmapName), rect);
    }
    return keyboard;
}

// Returns the fallback when the attribute is absent, which lets a setter call state its default in
// place.
int32_t intAttribute(XMLNode* element, const char* name, int32_t fallback) {
    int32_t value = fallback;
    xmlReadInt(element, name, value);
    return value;
}

// A child element that gives only some components is merged with the fallback: with white and only
// "red" at 0, green, blue and alpha stay 255.
CColor colourAttribute(XMLNode* element, const char* name, const CColor& fallback) {
    CColor colour = fallback;
    xmlReadColor(element, name, colour);
    return colour;
}

// Insets are four separate margins, so they use the reader that does not order corners: 5, 2, 3, 2
// must stay as written. Without the attribute all four are 0.
CRect insetAttribute(XMLNode* element, const char* name) {
    CRect inset;
    xmlReadRectLTRB(element, name, inset);
    return inset;
}

// A CProgramTable is set up entirely through the CTable interface, so both kinds accept the same
// attributes and defaults.
CView* createTable(CEditor& editor, XMLNode* element, const ListViewValues& v, bool programTable) {
    CTable* table = programTable ? new CProgramTable(v.size, v.listener, v.tag, v.background, v.style)
                                 : new CTable(v.size, v.listener, v.tag, v.background, v.style);
    table->setListTag(v.tag);
    std::string postfixName;
    PlugIn* plugIn = editor.getPlugIn();
    // INT_MAX is passed when there is no plug-in or no PostfixParameter. The && also keeps the
    // lookup from running on a null plug-in, and the name is read before it is looked up for the
    // part.
    table->setPostfixTag(plugIn && xmlReadString(element, "PostfixParameter", postfixName)
                             ? plugIn->findIndexByName(v.part, postfixName)
                             : INT_MAX);
    table->setBackOffset(v.backOffset);
    table->setBackColor(v.backColour);
    table->setAlternateBackColor(colourAttribute(element, "AlternateBackColor", kWhiteCColor));
    table->setSelectedFrameColor(colourAttribute(element, "SelectedFrameColor", kWhiteCColor));
    table->setSelectedFillColor(colourAttribute(element, "SelectedFillColor", kWhiteCColor));
    table->setDragHighlightColor(colourAttribute(element, "DragHighlightColor", kWhiteCColor));
    table->setBitmapFont(v.bitmapFont);
    std::string selectedFont;
    xmlReadString(element, "SelectedFont", selectedFont);
    // The cast yields null when the named bitmap is not a bitmap font, so the table gets either a
    // proper font or none.
    table->setSelectedBitmapFont(dynamic_cast<CBitmapFont*>(editor.bitmapForName(selectedFont)));
    const int32_t firstIndex = intAttribute(element, "FirstIndex", 0);
    table->setFirstIndex(firstIndex);
    // The grid is set before the numbering loop below asks for the cell count. Both counts default
    // to 0.
    table->setGrid(intAttribute(element, "RowCount", 0), intAttribute(element, "ColCount", 0));
    table->setEntryAlign(v.horizontalAlign, v.verticalAlign);
    table->setEntryInset(insetAttribute(element, "EntryInset"));
    table->setPrefixWidth(intAttribute(element, "PrefixWidth", 15));
    table->setPrefixInset(insetAttribute(element, "PrefixInset"));
    table->setPrefixAlign(kRightText, 0);
    table->setPrefixLength(intAttribute(element, "PrefixLength", 3));
    table->setPostfixWidth(intAttribute(element, "PostfixWidth", 0));
    table->setPostfixInset(insetAttribute(element, "PostfixInset"));
    table->setPostfixAlign(kLeftText, 0);
    table->setPostfixLength(intAttribute(element, "PostfixLength", 0));
    // The row numbers count from 1.
    for (int64_t i = 0; i < table->getCellCount(); ++i) {
        // Room for any 64-bit number with its sign and terminator.
        char number[32];
        // The sum is widened first, so a large first index cannot overflow 32 bits. With
        // FirstIndex 128, the first cell is entry 128 and shows "129"; entry 0 would show "001".
        // Numbers above 999 simply grow longer than three digits.
        std::snprintf(number, sizeof number, "%03lld", static_cast<long long>(firstIndex) + 1 + i);
        table->setPrefixText(firstIndex + i, number);
    }
    return table;
}

}  // namespace

// The caller receives a newly allocated view, or null when the class belongs to another builder.
CView* createListView(CEditor& editor, int32_t classIndex, XMLNode* element, const ListViewValues& values) {
    switch (classIndex) {
    case kKeyboardClass:
        return createKeyboard(editor, element, values);
    case kTableClass:
    case kProgramTableClass:
        return createTable(editor, element, values, classIndex == kProgramTableClass);
    case kBrowserClass:
        return new CBrowser(values.size, values.listener, values.tag, values.background);
    default:
        return nullptr;
    }
}
