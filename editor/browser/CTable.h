// A grid of text cells showing the values of one list parameter (the plug-in's programs): each
// cell a row number, the value's name and a second text from another parameter. The user
// selects, walks with the arrow keys, renames in place, drags cells out and runs the list's
// commands from a context menu; a search field beside it dims the cells that do not match.
// The table reaches the plug-in only through the editor that listens to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/controls/CMultiParameterControl.h"
#include "framework/core/Broadcaster.h"
#include "platform/vstgui/cfont.h"
#include "platform/vstgui/cvstguitimer.h"

class CBitmapFont;
class CEdit;
class CEditor;
class CIndexedMenu;

struct CTableEntry {
    std::string prefix;   // the row number
    std::string entry;    // the list value's name
    std::string postfix;  // the postfix parameter's text for this value
    bool selected = false;
    bool matched = false;  // contains the active search text
};

class CTable : public CMultiControl, public VSTGUI::CControlListener, public Listener {
public:
    // Style bits that shape the cells.
    static constexpr int32_t kRowLinesStyle = VSTGUI::kRight;   // a line under each cell
    static constexpr int32_t kColumnLinesStyle = VSTGUI::kTop;  // a line right of each cell
    static constexpr int32_t kShiftedStyle = VSTGUI::k3DIn;     // cells moved in by the frame width
    // A layout cannot make more cells than this (the grid keeps its rows and loses columns).
    static constexpr int64_t kMaxCells = 65536;
    // The context menu's rows: a title and the list command it runs (0: none).
    struct ContextCommand {
        const char* title;
        int32_t command;
    };
    static const ContextCommand kContextCommands[16];
    static constexpr int32_t kSelectAllRow = 7;
    static constexpr int32_t kRenameRow = 8;
    // A plain click on the only selected cell starts its rename this long after its release,
    // unless another press comes first: the second click of a double click loads instead.
    static constexpr int32_t kSlowClickMs = 500;

    // UI thread. The listener is the editor.
    CTable(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag, VSTGUI::CBitmap* background,
           int32_t style);
    // Every field and cell; no inline field or context menu of the original.
    CTable(const CTable& other);
    ~CTable() override;

    // --- the kit (UI thread) -------------------------------------------------------------------------
    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CTable(*this); }
    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // UI thread: the rename timer (a slow second click, the context menu's Rename) starts the rename.
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;
    // Home, End and the arrows move the selection; every other key is left alone (-1).
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    void looseFocus() override;
    void setValue(float) override {}
    // The list value of the anchor cell.
    float getValue() const override;
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;

    // --- the per-tag interface (list, postfix, name and extra tag) -----------------------------------
    bool hasTag(int32_t tag) const override;
    void getTags(std::vector<int32_t>& tags) const override;
    // The list tag: frames the cell of that value as the current one.
    void setValueForTag(int32_t tag, float value) override;
    float getValueForTag(int32_t tag) const override;

    // --- the inline field and the context menu report here (UI thread) --------------------------------
    void valueChanged(VSTGUI::CControl* control) override;
    // "Execute Search" from a search field: its text (data) becomes the search text.
    void notify(Broadcaster* sender, const char* message, int32_t first, int32_t second, float amount,
                void* data) override;
    // The control's own valueChanged() and the kit's notify stay callable beside the listeners'.
    using CMultiControl::valueChanged;
    using CMultiControl::notify;

    // --- settings (UI thread); appearance setters redraw, the others only store ------------------------
    virtual void setSearchText(const char* text);
    virtual void setListTag(int32_t tag) { listTag_ = tag; }
    virtual int32_t getListTag() const { return listTag_; }
    virtual void setPostfixTag(int32_t tag) { postfixTag_ = tag; }
    virtual int32_t getPostfixTag() const { return postfixTag_; }
    virtual void setNameTag(int32_t tag) { nameTag_ = tag; }
    virtual int32_t getNameTag() const { return nameTag_; }
    virtual void setExtraTag(int32_t tag) { extraTag_ = tag; }
    virtual int32_t getExtraTag() const { return extraTag_; }
    virtual void setFirstIndex(int64_t first) { firstIndex_ = first; }
    int64_t getFirstIndex() const { return firstIndex_; }
    // Negative counts are 0; new cells are named "Entry n" by their 1-based position.
    virtual void setGrid(int32_t rows, int32_t columns);
    virtual void setBitmapFont(CBitmapFont* font);
    virtual void setSelectedBitmapFont(CBitmapFont* font);
    // size 0 is the font's own size.
    virtual void setTextFont(VSTGUI::CFontRef font, int32_t size, int32_t style, const VSTGUI::CColor& colour);
    virtual void setBackColor(const VSTGUI::CColor& colour);
    virtual void setAlternateBackColor(const VSTGUI::CColor& colour);
    virtual void setSelectedFrameColor(const VSTGUI::CColor& colour);
    virtual void setSelectedFillColor(const VSTGUI::CColor& colour);
    virtual void setDragHighlightColor(const VSTGUI::CColor& colour);
    virtual void setFrameColor(const VSTGUI::CColor& colour);
    virtual void setFrameWidth(double width);
    virtual double getFrameWidth() const { return frameWidth_; }
    virtual void setGridColor(const VSTGUI::CColor& colour);
    virtual void setGridWidth(double width);
    virtual double getGridWidth() const { return gridWidth_; }
    // The view becomes rect; the cells divide it (remainders are lost).
    virtual void layoutCells(const VSTGUI::CRect& rect);
    // Most bytes of each column's text (-1: any).
    virtual void setEntryLength(int32_t bytes) { entryLength_ = bytes; }
    virtual void setPrefixLength(int32_t bytes) { prefixLength_ = bytes; }
    virtual void setPostfixLength(int32_t bytes) { postfixLength_ = bytes; }
    virtual void setEntryInset(const VSTGUI::CRect& inset);
    virtual void setPrefixInset(const VSTGUI::CRect& inset);
    virtual void setPostfixInset(const VSTGUI::CRect& inset);
    // Horizontal: 0 left, 1 centre, 2 right; vertical (bitmap fonts): 32 top, 64 bottom, else middle.
    virtual void setEntryAlign(int32_t horizontal, int32_t vertical);
    virtual void setPrefixAlign(int32_t horizontal, int32_t vertical);
    virtual void setPostfixAlign(int32_t horizontal, int32_t vertical);
    virtual void setPrefixWidth(int32_t width);
    virtual void setPostfixWidth(int32_t width);

    // --- cells by list value (first index + position); others are ignored ------------------------------
    virtual void setEntryText(int64_t value, const std::string& text);
    virtual void setPrefixText(int64_t value, const std::string& text);
    virtual void setPostfixText(int64_t value, const std::string& text);
    virtual std::string getEntryText(int64_t value) const;
    // Every entry text empty, nothing selected.
    virtual void clearCells();
    // Whether the report in progress is an inline rename.
    virtual bool isRenaming() const { return renaming_; }

    // --- what a table may do (the program table allows all three) --------------------------------------
    virtual bool canRename() const { return false; }
    virtual bool canDrag() const { return false; }
    virtual bool canDrop() const { return false; }

    // --- selection by position (0 .. cell count - 1; others are ignored) -------------------------------
    virtual void redrawCell(int64_t position);
    virtual void setDragHighlight(int64_t position);
    virtual void clearSelection();
    virtual void selectCell(int64_t position, bool add);
    virtual bool hasMultipleSelection() const;
    virtual void toggleCell(int64_t position);
    // Every position from one to the other; without an anchor yet (-1) only the anchor is set.
    virtual void selectRange(int64_t from, int64_t to, bool add);
    // The selected positions, ascending.
    std::vector<int32_t> selectedPositions() const;

    // --- user actions ------------------------------------------------------------------------------------
    virtual void beginDrag(const VSTGUI::CPoint& where, VSTGUI::CButtonState buttons);
    virtual void beginRename(const VSTGUI::CPoint& where, VSTGUI::CButtonState buttons);
    // The rename of the cell at the point starts after the delay, unless a press comes first.
    void armRename(const VSTGUI::CPoint& where, int32_t delayMs);
    virtual void showContextMenu(const VSTGUI::CPoint& where, VSTGUI::CButtonState buttons);

    // --- geometry: positions fill the grid column by column ----------------------------------------------
    int32_t rowAt(const VSTGUI::CPoint& where, const VSTGUI::CPoint& origin) const;
    int32_t columnAt(const VSTGUI::CPoint& where, const VSTGUI::CPoint& origin) const;
    int64_t positionOf(int32_t row, int32_t column) const { return int64_t(row) + int64_t(column) * rows_; }
    // The cell under a point (clamped into the grid), or -1 without cells.
    virtual int64_t cellAt(const VSTGUI::CPoint& where, const VSTGUI::CPoint& origin) const;
    int32_t columnOf(int64_t position) const { return rows_ > 0 ? int32_t(position / rows_) : 0; }
    int32_t rowOf(int64_t position) const { return rows_ > 0 ? int32_t(position % rows_) : 0; }
    // The cell's rectangle without its separator lines.
    virtual VSTGUI::CRect cellRect(int64_t position, const VSTGUI::CPoint& origin) const;

    // --- drawing -------------------------------------------------------------------------------------------
    virtual void drawAllCells(VSTGUI::CDrawContext* context, const VSTGUI::CPoint& origin);
    virtual void drawCell(VSTGUI::CDrawContext* context, int64_t position, const VSTGUI::CRect& rect, bool setFont);

    // --- state, for tests and tools --------------------------------------------------------------------------
    int32_t getRows() const { return rows_; }
    int32_t getColumns() const { return columns_; }
    int64_t getCellCount() const { return cellCount_; }
    int32_t getCellWidth() const { return cellWidth_; }
    int32_t getCellHeight() const { return cellHeight_; }
    CBitmapFont* getBitmapFont() const { return bitmapFont_; }
    // The width a cell's entry text may take: the cell less the prefix, the postfix and the insets.
    double getEntryRoom() const {
        return cellWidth_ - prefixWidth_ - postfixWidth_ - entryInset_.left - entryInset_.right;
    }
    int64_t getAnchor() const { return anchor_; }
    int64_t getCurrentRow() const { return currentRow_; }
    int64_t getDragHighlight() const { return dragHighlight_; }
    int64_t getMatchCount() const { return matchCount_; }
    const std::vector<CTableEntry>& getCells() const { return cells_; }
    bool isContentChanged() const { return contentChanged_; }
    CEdit* getInlineField() const { return field_; }
    CIndexedMenu* getContextMenu() const { return menu_; }

protected:
    // The editor that listens, or null for a listener of another kind.
    CEditor* editor() const;
    // The cell's three text rectangles.
    void textRects(const VSTGUI::CRect& cell, VSTGUI::CRect& prefix, VSTGUI::CRect& entry, VSTGUI::CRect& postfix) const;
    // The selection as the list's value: a gesture of the list tag.
    void reportValue();
    void changed();
    bool isPosition(int64_t position) const { return position >= 0 && position < cellCount_; }
    static std::string cut(const std::string& text, int32_t bytes);
    // The open inline field and context menu leave the tree and are released.
    void closeInlineViews();
    void addToParent(VSTGUI::CView* view);
    void removeFromParent(VSTGUI::CView* view);

    int32_t style_ = 0;
    int32_t listTag_ = 0;
    int32_t postfixTag_ = 0;
    int32_t nameTag_ = 0;
    int32_t extraTag_ = 0;
    bool pendingClick_ = false;
    VSTGUI::CVSTGUITimer* renameTimer_ = nullptr;  // armed by a slow second click, owned
    VSTGUI::CPoint renamePoint_;
    bool dragStarted_ = false;  // one drag per press
    VSTGUI::CPoint mouseDownPoint_;
    int64_t anchor_ = -1;
    int64_t currentRow_ = -1;
    int64_t dragHighlight_ = -1;
    int32_t cellHeight_ = 1;
    int32_t cellWidth_ = 1;
    int32_t prefixWidth_ = 0;
    int32_t postfixWidth_ = 0;
    VSTGUI::CRect entryInset_, prefixInset_, postfixInset_;
    int32_t entryLength_ = -1, prefixLength_ = -1, postfixLength_ = -1;
    int32_t entryAlign_ = 0, prefixAlign_ = 2, postfixAlign_ = 0;
    int32_t entryVerticalAlign_ = 0, prefixVerticalAlign_ = 0, postfixVerticalAlign_ = 0;
    int32_t rows_ = 0;
    int32_t columns_ = 0;
    int64_t firstIndex_ = 0;
    int64_t cellCount_ = 0;
    CEdit* field_ = nullptr;         // the inline rename field, owned
    CIndexedMenu* menu_ = nullptr;   // the context menu, owned
    CBitmapFont* bitmapFont_ = nullptr;
    CBitmapFont* selectedBitmapFont_ = nullptr;
    VSTGUI::CColor dragHighlightColour_ = VSTGUI::kRedCColor;
    VSTGUI::CColor selectedFrameColour_ = VSTGUI::kRedCColor;
    VSTGUI::CColor selectedFillColour_ = VSTGUI::kBlueCColor;
    VSTGUI::CColor backColour_ = VSTGUI::kWhiteCColor;
    VSTGUI::CColor alternateBackColour_ = VSTGUI::kGreyCColor;
    VSTGUI::CColor frameColour_ = VSTGUI::kBlackCColor;
    VSTGUI::CColor gridColour_ = VSTGUI::kBlackCColor;
    double frameWidth_ = 1.0;
    double gridWidth_ = 1.0;
    VSTGUI::CFontRef textFont_ = nullptr;
    int32_t textSize_ = 0;
    int32_t textStyle_ = 0;
    VSTGUI::CColor fontColour_ = VSTGUI::kBlackCColor;
    std::vector<CTableEntry> cells_;
    bool renaming_ = false;
    bool contentChanged_ = true;
    int64_t matchCount_ = 0;
};
