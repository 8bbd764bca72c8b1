// A scrolling table whose rows, columns, drawing and mouse handling come from a data source
// (IDataBrowser). The browser keeps a selected row, moves it with the Up and Down keys when
// the source does not take them, and can open an inline text edit over a cell.
#pragma once

#include "platform/vstgui/cscrollview.h"

namespace VSTGUI {

class CDataBrowser;
class CDragContainer;
class CTextEdit;

// The data source. In this kit build the drop operation comes first; the interface is never
// deleted through itself (its destructor is protected and not virtual).
class IDataBrowser {
public:
    enum : int32_t { kRowSelected = 1 << 1 };
    static constexpr int32_t kNoSelection = -1;

    virtual bool dbOnDrop(CDragContainer* /*drag*/, const CPoint& /*where*/, int32_t /*row*/, int32_t /*column*/,
                          CDataBrowser* /*browser*/) {
        return false;
    }
    virtual int32_t dbGetNumRows(CDataBrowser* browser) = 0;
    virtual int32_t dbGetNumColumns(CDataBrowser* browser) = 0;
    virtual bool dbGetColumnDescription(int32_t /*index*/, CCoord& /*minWidth*/, CCoord& /*maxWidth*/,
                                        CDataBrowser* /*browser*/) {
        return false;
    }
    virtual CCoord dbGetCurrentColumnWidth(int32_t index, CDataBrowser* browser) = 0;
    virtual void dbSetCurrentColumnWidth(int32_t /*index*/, const CCoord& /*width*/, CDataBrowser* /*browser*/) {}
    virtual CCoord dbGetRowHeight(CDataBrowser* browser) = 0;
    virtual CCoord dbGetHeaderHeight(CDataBrowser* browser) { return dbGetRowHeight(browser); }
    virtual bool dbGetLineWidthAndColor(CCoord& /*width*/, CColor& /*color*/, CDataBrowser* /*browser*/) { return false; }
    virtual void dbDrawHeader(CDrawContext* context, const CRect& size, int32_t column, int32_t flags,
                              CDataBrowser* browser) = 0;
    virtual void dbDrawCell(CDrawContext* context, const CRect& size, int32_t row, int32_t column, int32_t flags,
                            CDataBrowser* browser) = 0;
    // Points are in the browser's own coordinates.
    virtual CMouseEventResult dbOnMouseDown(const CPoint& /*where*/, const CButtonState& /*buttons*/, int32_t /*row*/,
                                            int32_t /*column*/, CDataBrowser* /*browser*/) {
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    virtual CMouseEventResult dbOnMouseMoved(const CPoint& /*where*/, const CButtonState& /*buttons*/, int32_t /*row*/,
                                             int32_t /*column*/, CDataBrowser* /*browser*/) {
        return kMouseEventNotHandled;
    }
    virtual CMouseEventResult dbOnMouseUp(const CPoint& /*where*/, const CButtonState& /*buttons*/, int32_t /*row*/,
                                          int32_t /*column*/, CDataBrowser* /*browser*/) {
        return kMouseEventNotHandled;
    }
    virtual void dbSelectionChanged(CDataBrowser* /*browser*/) {}
    virtual void dbAttached(CDataBrowser* /*browser*/) {}
    virtual void dbRemoved(CDataBrowser* /*browser*/) {}
    virtual void dbCellTextChanged(int32_t /*row*/, int32_t /*column*/, const char* /*newText*/, CDataBrowser* /*browser*/) {}
    virtual void dbCellSetupTextEdit(int32_t /*row*/, int32_t /*column*/, CTextEdit* /*textEdit*/, CDataBrowser* /*browser*/) {}
    // -1: not used (the browser then moves its selection with Up and Down).
    virtual int32_t dbOnKeyDown(const VstKeyCode& /*key*/, CDataBrowser* /*browser*/) { return -1; }

protected:
    ~IDataBrowser() = default;
};

class CDataBrowser : public CScrollView {
public:
    enum : int32_t { kDrawRowLines = 1 << 4, kDrawColumnLines = 1 << 5, kDrawHeader = 1 << 6 };

    CDataBrowser(const CRect& size, CFrame* frame, IDataBrowser* dataSource, int32_t style = 0,
                 CCoord scrollbarWidth = 16, CBitmap* background = nullptr);
    ~CDataBrowser() override;

    IDataBrowser* getDataSource() const { return db_; }
    // Reads rows, columns and sizes from the source again.
    virtual void recalculateLayout(bool rememberSelection = false);
    void invalidate(int32_t row, int32_t column);
    void invalidateRow(int32_t row);
    virtual void makeRowVisible(int32_t row);
    // A cell's rectangle in the browser's own coordinates (as scrolled now).
    CRect getCellBounds(int32_t row, int32_t column);
    int32_t getSelectedRow() const { return selectedRow_; }
    virtual void setSelectedRow(int32_t row, bool makeVisible = false);
    // Opens a text field over the cell; the source sets it up and hears of the new text.
    virtual void beginTextEdit(int32_t row, int32_t column, const char* initialText);
    // The row and column at a point of the browser's own coordinates (-1 outside).
    bool cellAt(const CPoint& where, int32_t& row, int32_t& column) const;

    void valueChanged(CControl* control) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    bool isTypeOf(const char* name) const override;

private:
    class RowView;
    class HeaderView;
    CCoord headerHeight() const;

    IDataBrowser* db_;
    RowView* rows_ = nullptr;
    HeaderView* header_ = nullptr;
    CTextEdit* textEdit_ = nullptr;
    int32_t selectedRow_ = IDataBrowser::kNoSelection;
    int32_t editRow_ = -1;
    int32_t editColumn_ = -1;
};

}  // namespace VSTGUI
