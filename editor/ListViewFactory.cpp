/*
 * Builds a view from a class index and a layout element. The keyboard's index leads to
 * createKeyboard, which reads the attributes and Key children itself; other indices give null,
 * which callers must expect.
 */
#include "editor/ListViewFactory.h"

#include <string>

#include "editor/CEditor.h"
#include "editor/CKeyboard.h"
#include "editor/LayoutReaders.h"

using namespace VSTGUI;

namespace {

enum : int32_t { kKeyboardClass = 34, kTableClass = 35, kProgramTableClass = 36, kBrowserClass = 37 };

// The keyboard plays notes; it stands for no parameter.
constexpr int32_t kKeyboardTag = -98;

// Size, listener, background, style and offset arrive already read in v; what is read here belongs
// to the keyboard alone.
CView* createKeyboard(CEditor& editor, XMLNode* element, const ListViewValues& v) {
    auto* keyboard = new CKeyboard(v.size, v.listener, kKeyboardTag, v.background, v.style);
    keyboard->setBackOffset(v.backOffset);
    // An element without Start and End gets the range C1 to C6.
    std::string start = "C1", end = "C6";
    xmlReadString(element, "Start", start);
    xmlReadString(element, "End", end);
    keyboard->setRange(start.c_str(), end.c_str());
    int32_t octaveWidth = 98;
    xmlReadInt(element, "OctaveWidth", octaveWidth);
    keyboard->setOctaveWidth(octaveWidth);
    // A Key without Name, Background or Size takes it from the Key before it.
    std::string name, bitmapName;
    CRect rect;
    for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
        if (!child->name || std::string(child->name) != "Key") continue;
        // The three variables live outside the loop and are not reset, which is what carries a
        // value on to the next Key. The order of the Key elements therefore matters.
        xmlReadString(child, "Name", name);
        xmlReadString(child, "Background", bitmapName);
        xmlReadRect(child, "Size", rect);
        keyboard->addKeyTemplate(name.c_str(), editor.bitmapForName(bitmapName), rect);
    }
    return keyboard;
}

}  // namespace

CView* createListView(CEditor& editor, int32_t classIndex, XMLNode* element, const ListViewValues& values) {
    switch (classIndex) {
    case kKeyboardClass:
        return createKeyboard(editor, element, values);
    default:
        return nullptr;
    }
}
