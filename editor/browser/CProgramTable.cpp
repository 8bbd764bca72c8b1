/*
 * Answers drags over a table by asking the editor behind the frame. Entering and moving run the
 * same acceptance check, which also sets the cursor; moving then highlights the cell under the
 * mouse if the drag is accepted. A drop works out its cell anew, lets the editor carry it out and
 * selects the resulting positions.
 */
#include "editor/browser/CProgramTable.h"

#include <cstring>

#include "editor/core/CEditor.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

bool CProgramTable::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CProgramTable") == 0) || CTable::isTypeOf(name);
}

CEditor* CProgramTable::frameEditor() const {
    CFrame* frame = getFrame();
    return frame ? dynamic_cast<CEditor*>(frame->getEditor()) : nullptr;
}

int32_t CProgramTable::dropMode() const {
    CFrame* frame = getFrame();
    return frame && (frame->getCurrentMouseButtons() & kAlt) ? kCopyMode : kDefaultMode;
}

bool CProgramTable::canAcceptDrop(CDragContainer* drag, const CPoint&) {
    CEditor* editor = frameEditor();
    CFrame* frame = getFrame();
    // The Alt key is read at each step of the drag, so pressing or releasing it midway takes
    // effect at the next move.
    int32_t mode = dropMode();
    std::vector<int32_t> positions;
    bool fromThisInstance = false;
    int32_t sourceTag = -1;
    const bool accepted =
        editor && drag && editor->beginListDrag(this, listTag_, positions, drag, fromThisInstance, sourceTag, mode);
    if (frame) frame->setCursor(!accepted ? kCursorNotAllowed : mode == kCopyMode ? kCursorCopy : kCursorDefault);
    return accepted;
}

void CProgramTable::onDragEnter(CDragContainer* drag, const CPoint& where) { canAcceptDrop(drag, where); }

void CProgramTable::onDragMove(CDragContainer* drag, const CPoint& where) {
    if (canAcceptDrop(drag, where)) setDragHighlight(cellAt(where, size_.getTopLeft()));
}

void CProgramTable::onDragLeave(CDragContainer*, const CPoint&) {
    setDragHighlight(-1);
    if (CFrame* frame = getFrame()) frame->setCursor(kCursorNotAllowed);
}

bool CProgramTable::onDrop(CDragContainer* drag, const CPoint& where) {
    setDragHighlight(-1);
    CEditor* editor = frameEditor();
    const int64_t target = cellAt(where, size_.getTopLeft());
    if (!editor || !drag || !isPosition(target)) return false;
    // The list starts with the target cell alone, and the same list is selected after the call.
    // The old selection is cleared only once the editor reports success, so a refused drop leaves
    // it untouched.
    std::vector<int32_t> positions{int32_t(target)};
    if (!editor->dropOnList(this, listTag_, positions, drag, dropMode())) return false;
    clearSelection();
    for (const int32_t p : positions) selectCell(p, true);
    return true;
}
