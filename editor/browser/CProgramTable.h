// The table of the plug-in's programs: a table that renames in place, drags programs out and
// takes program data and program files dropped onto a cell, all through the editor.
#pragma once

#include "editor/browser/CTable.h"

class CProgramTable : public CTable {
public:
    // Drop modes exchanged with the editor.
    static constexpr int32_t kCopyMode = 1;
    static constexpr int32_t kDefaultMode = 3;

    using CTable::CTable;

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CProgramTable(*this); }
    // UI thread: the drag's steps over the table.
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;

    bool canRename() const override { return true; }
    bool canDrag() const override { return true; }
    bool canDrop() const override { return true; }

    // Whether the editor's plug-in takes what is dragged; the frame's cursor tells the user.
    virtual bool canAcceptDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where);

protected:
    // The editor behind the frame, or null outside an open editor.
    CEditor* frameEditor() const;
    // Alt held: copy; otherwise the plug-in decides.
    int32_t dropMode() const;
};
