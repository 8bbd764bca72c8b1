// The view factory's part for the preset browser's elements: the file browser, its file-type
// filter menu and the search field with its edit, recent-search menu and clear button.
#pragma once

#include <cstdint>

#include "framework/xml/XmlDocument.h"

class CEditor;

namespace VSTGUI {
class CControlListener;
class CView;
}

// UI thread, from CEditor::createView while the editor opens: the view of a preset browser
// element of that class index with the element's own attributes, or null for any other class.
// The editor's finishing steps (part, transparency, range, colours) follow as for every view.
VSTGUI::CView* createPresetBrowserView(CEditor& editor, XMLNode* element, int32_t classIndex,
                                       VSTGUI::CControlListener* listener, int32_t tag);
