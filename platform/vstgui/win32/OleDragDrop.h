// Drag and drop with other programs on Windows (OLE), for the frame's window: drops of files
// and program texts reach the frame as the kit's drags do, and a drag that leaves the window
// goes on as a system drag. The window calls these; the tests call FrameDropTarget directly.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "framework/win32/ComObject.h"
#include "platform/vstgui/cframe.h"

namespace VSTGUI {

class CDropSource;

// UI thread, when the frame's window has been made: starts OLE on this thread and takes drops
// for the frame. False (nothing to revoke) when the thread cannot use OLE or the window refuses.
bool registerDropTarget(HWND window, CFrame& frame);
// UI thread, before the window is destroyed: stops taking drops and ends this thread's use of
// OLE begun by registerDropTarget. Does nothing for a window that was not registered.
void revokeDropTarget(HWND window);

// UI thread, from the window's drag loop when the pointer leaves the window with the source:
// carries the drag on as a system drag (texts as Unicode text, files as a dropped-file list)
// until the button is released. Copies only: a drop never moves the dragged files away.
DragResult runSystemDrag(CDropSource* source);

// The drop target of a frame's window. What it takes: dropped-file lists (the files that still
// exist at the drop) and Unicode text; nothing else is offered to the frame. The effect is the
// one the view under the pointer shows by the frame's cursor: none where it refuses, else copy.
class FrameDropTarget : public ComObject<IDropTarget, IID_IDropTarget> {
public:
    FrameDropTarget(HWND window, CFrame& frame) : window_(window), frame_(frame) {}

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL where, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL where, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL where, DWORD* effect) override;

private:
    ~FrameDropTarget() override;
    CPoint framePoint(POINTL where) const;
    DWORD effectAt(POINTL where, DWORD allowed);
    void leave();

    HWND window_;
    CFrame& frame_;
    CDropSource* drag_ = nullptr;  // the items of the drag over the window, while one is
};

}  // namespace VSTGUI
