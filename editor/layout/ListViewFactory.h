// The layout's keyboard, tables and tree browser: the part of the editor's view factory that
// builds them from their elements once the attributes every element shares are read.
#pragma once

#include <cstdint>

#include "platform/vstgui/ccontrol.h"

class CBitmapFont;
class CEditor;
struct XMLNode;

// The shared values createView read from the element.
struct ListViewValues {
    VSTGUI::CRect size;
    VSTGUI::CControlListener* listener = nullptr;
    int32_t tag = 0;
    int32_t part = -1;
    VSTGUI::CBitmap* background = nullptr;
    VSTGUI::CPoint backOffset;
    int32_t style = 0;
    CBitmapFont* bitmapFont = nullptr;
    VSTGUI::CColor backColour;
    int32_t horizontalAlign = 0;
    int32_t verticalAlign = 0;
};

// UI thread, while the editor opens: a new view for "CKeyboard", "CTable", "CProgramTable" or
// "CBrowser" (by the editor's class index), or null for any other class.
VSTGUI::CView* createListView(CEditor& editor, int32_t classIndex, XMLNode* element, const ListViewValues& values);
