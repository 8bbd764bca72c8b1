/*
 * Turns one layout element into one of the views around the preset browser: the file browser
 * itself, or the search and filter controls that go with it. createPresetBrowserView reads the
 * attributes that several of these views share, then compares the class index with one class name
 * after another and builds the first match. The file browser takes the longest path:
 * makeFileBrowser sets up a controller with colours, fonts and columns, builds the browser around
 * it, and then links the controller back to the browser. Values are set to a default before each
 * read, so an attribute the layout leaves out keeps that default.
 */
#include "editor/layout/BrowserViewFactory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/browser/CFileBrowser.h"
#include "editor/browser/CFileBrowserController.h"
#include "editor/browser/CFileBrowserFilterMenu.h"
#include "editor/browser/CSearchField.h"
#include "editor/core/CEditor.h"
#include "editor/layout/LayoutReaders.h"
#include "library/FolderScanThread.h"
#include "platform/vstgui/vstgui.h"
#include "plugin/PlugIn.h"

using namespace VSTGUI;

namespace {

// The menus use this; the search edit reads "Align" itself because it needs the same word for both
// directions.
int32_t verticalAlignOf(CEditor& editor, XMLNode* element) {
    std::string align;
    xmlReadString(element, "Align", align);
    return editor.parseVerticalAlign(align);
}

// A column's style words as the alignment the browser draws with: "Right" right, "Left" or
// nothing left, any other word centred.
int32_t columnAlignment(int32_t styleBits) {
    // Right is tested first, so a style with both the right and left bits set gives 2.
    if (styleBits & kRight) return 2;
    if (styleBits == 0 || (styleBits & kLeft)) return 0;
    return 1;
}

CView* makeFileBrowser(CEditor& editor, XMLNode* element, const CRect& size, CBitmap* background) {
    PlugIn* plugIn = editor.getPlugIn();
    // Without a plug-in the scanner is null; the controller is still built, but gets no listener
    // and no early rebuild below.
    FolderScanThread* scanner = plugIn ? plugIn->getFolderScanThread() : nullptr;
    auto* controller = new CFileBrowserController(scanner);

    CColor back = kWhiteCColor, fore = kBlackCColor;
    xmlReadColor(element, "BackColor", back);
    xmlReadColor(element, "ForeColor", fore);
    // The alternate colour starts from the background just read, so a layout without
    // "AlternateBackColor" gets rows of one colour.
    CColor alternate = back, selectedFrame = kWhiteCColor, selectedFill = kWhiteCColor, dragHighlight = kWhiteCColor;
    xmlReadColor(element, "AlternateBackColor", alternate);
    xmlReadColor(element, "SelectedFrameColor", selectedFrame);
    xmlReadColor(element, "SelectedFillColor", selectedFill);
    xmlReadColor(element, "DragHighlightColor", dragHighlight);
    controller->setBackColor(back);
    controller->setAlternateBackColor(alternate);
    controller->setTextColor(fore);
    controller->setSelectedFrameColor(selectedFrame);
    controller->setSelectedFillColor(selectedFill);
    controller->setDragHighlightColor(dragHighlight);
    int32_t rowHeight = 16;
    xmlReadInt(element, "RowHeight", rowHeight);
    controller->setRowHeight(rowHeight);
    controller->setDisclosureBitmap(editor.bitmapForAttribute(element, "DisclosureNormal"));
    controller->setDisclosureClickedBitmap(editor.bitmapForAttribute(element, "DisclosureClicked"));
    // The cast yields null when the attribute names a plain bitmap instead of a font.
    controller->setFont(dynamic_cast<CBitmapFont*>(editor.bitmapForAttribute(element, "Font")));
    controller->setSelectedFont(dynamic_cast<CBitmapFont*>(editor.bitmapForAttribute(element, "SelectedFont")));

    // Columns: each "Column" child takes what it leaves out from the one before it.
    constexpr int32_t kMaxColumns = 64;
    int32_t columnCount = 1;
    xmlReadInt(element, "ColumnCount", columnCount);
    // A negative count would become a huge size in the vector below; with 0 the vector is empty
    // and no column is set.
    columnCount = std::clamp(columnCount, 0, kMaxColumns);
    struct Column {
        double width = 100;
        CRect insets;
        int32_t alignment = 0;
    };
    // A column that no child describes keeps the defaults: 100 wide, no insets, left aligned.
    std::vector<Column> columns(static_cast<std::size_t>(columnCount));
    int32_t index = -1;
    Column previous;
    for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
        if (!child->name || std::strcmp(child->name, "Column") != 0) continue;
        // Numbering goes on from the previous child: after "Index" 3, a child without one becomes
        // 4. The INT32_MAX test keeps the addition from overflowing.
        int32_t at = index == INT32_MAX ? index : index + 1;
        xmlReadInt(child, "Index", at);
        Column column = previous;
        xmlReadDouble(child, "Width", column.width);
        xmlReadRectLTRB(child, "Indent", column.insets);
        std::string words;
        if (xmlReadString(child, "String", words)) column.alignment = columnAlignment(editor.parseStyle(words));
        index = at;
        // Updated even when the index is out of range and the column is not stored. With two
        // columns, a child at index 5 of width 40 still passes 40 to a following child at index 1
        // that gives no width.
        previous = column;
        if (at >= 0 && at < columnCount) columns[std::size_t(at)] = column;
    }
    controller->setColumnCount(columnCount);
    for (int32_t i = 0; i < columnCount; ++i) {
        controller->dbSetCurrentColumnWidth(i, columns[std::size_t(i)].width, nullptr);
        controller->setColumnInsets(i, columns[std::size_t(i)].insets);
        controller->setColumnAlignment(i, columns[std::size_t(i)].alignment);
    }

    std::string styleText;
    xmlReadString(element, "Style", styleText);
    const int32_t browserStyle = editor.parseBrowserStyle(styleText);
    auto* browser = new CFileBrowser(size, editor.getFrame(), controller, browserStyle, 16, background);
    browser->setBackgroundColor(back);
    controller->setBrowser(browser);
    if (plugIn) controller->addListener(plugIn);
    CColor line = kBlackCColor;
    xmlReadColor(element, "FrameColor", line);
    controller->setLineColor(line);
    editor.styleScrollbars(element, browser->getHorizontalScrollbar(), browser->getVerticalScrollbar(), browserStyle);
    // Gives up the reference from new. The rebuild below still uses the controller, so it relies
    // on the browser's hold on it.
    controller->forget();  // the browser keeps it
    // A library read before (the editor opened again) shows at once; the first scan waits
    // until the browser is shown.
    if (scanner && (scanner->isRunning() || scanner->hasStarted())) controller->rebuildView();
    return browser;
}

}  // namespace

CView* createPresetBrowserView(CEditor& editor, XMLNode* element, int32_t classIndex, CControlListener* listener,
                               int32_t tag) {
    // A negative class index matches no name, even if the lookup of a name also gives a negative
    // number.
    auto is = [&](const char* name) { return classIndex >= 0 && classIndex == editor.classIndexForName(name); };
    if (!element) return nullptr;
    CRect size(0, 0, 32, 32);
    xmlReadRect(element, "Size", size);
    CPoint backOffset;
    xmlReadPoint(element, "BackOffset", backOffset);
    CBitmap* background = editor.bitmapForAttribute(element, "Background");
    auto* bitmapFont = dynamic_cast<CBitmapFont*>(editor.bitmapForAttribute(element, "Font"));
    std::string styleText;
    xmlReadString(element, "Style", styleText);
    // The file browser does not use this value; it reads "Style" again with its own parser.
    const int32_t style = editor.parseStyle(styleText);

    if (is("CFileBrowser")) return makeFileBrowser(editor, element, size, background);
    if (is("CSearchFieldContainer")) {
        auto* container = new CSearchFieldContainer(size, editor.getFrame(), background);
        CColor back = kWhiteCColor;
        xmlReadColor(element, "BackColor", back);
        container->setBackgroundOffset(backOffset);
        container->setBackgroundColor(back);
        return container;
    }
    if (is("CSearchClearButton")) return new CSearchClearButton(size, listener, tag, background, backOffset);
    // Both menus share the set-up below through the base pointer; only the filter menu takes
    // entries from the layout.
    if (is("CSearchRecentMenu") || is("CFileBrowserFilterMenu")) {
        CBitmap* clicked = editor.bitmapForAttribute(element, "Clicked");
        CMenu* menu = nullptr;
        if (is("CSearchRecentMenu")) {
            menu = new CSearchRecentMenu(size, listener, tag, background, clicked, style);
        } else {
            auto* filter = new CFileBrowserFilterMenu(size, listener, tag, background, clicked, style);
            CEditor::addIndexedEntries(element, filter);
            menu = filter;
        }
        menu->setVertAlign(verticalAlignOf(editor, element));
        menu->setTextInset(CEditor::textInsetFor(element, background));
        if (bitmapFont) menu->setBitmapFont(bitmapFont);
        return menu;
    }
    if (is("CSearchEdit")) {
        std::string text;
        xmlReadString(element, "Text", text);
        auto* edit = new CSearchEdit(size, listener, tag, text.c_str(), background, style);
        std::string align;
        xmlReadString(element, "Align", align);
        edit->setBackOffset(backOffset);
        // One "Align" word is parsed twice, once for each direction.
        edit->setHoriAlign(CHoriTxtAlign(editor.parseHorizontalAlign(align)));
        edit->setVertAlign(editor.parseVerticalAlign(align));
        edit->setTextInset(CEditor::textInsetFor(element, background));
        if (bitmapFont) edit->setBitmapFont(bitmapFont);
        return edit;
    }
    // Nothing has been created on this path, so the caller gets null with no view to release.
    return nullptr;
}
