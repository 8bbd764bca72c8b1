// The frame window's OLE drop target, and drags that leave the window for other programs.
#include "platform/vstgui/win32/OleDragDrop.h"

#include <string>
#include <vector>

#include "framework/clipboard/Clipboard.h"
#include "framework/clipboard/ClipboardData.h"
#include "framework/win32/OleDataObject.h"
#include "framework/win32/SystemFormats.h"
#include "framework/win32/WideText.h"
#include "platform/vstgui/cdropsource.h"

namespace VSTGUI {

namespace {

// Marks a window whose drop target (and this thread's OLE start) is to be undone on revoke.
constexpr wchar_t kRegisteredProperty[] = L"Zarvo.FrameDropTarget";

// Asks the drag's source for one format and copies it out while the medium is still held. False
// when the source has no such format as global memory or the block cannot be read.
bool fetch(IDataObject* data, CLIPFORMAT format, std::vector<uint8_t>& bytes) {
    // An index of -1 asks for the whole content, and TYMED_HGLOBAL is the one medium the code
    // below can read.
    FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&wanted, &medium) != S_OK) return false;
    const bool read = medium.tymed == TYMED_HGLOBAL && readSystemBlock(format, medium.hGlobal, bytes);
    ::ReleaseStgMedium(&medium);
    return read;
}

// Attributes exist for folders as well as files, so a dragged folder passes too.
bool existsOnDisk(const std::string& path) {
    return ::GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The drag's items as the editor's own drags carry them: the text first, then the files that
// exist now (a file deleted since the drag began is left out). Null when nothing is usable.
CDropSource* itemsOf(IDataObject* data) {
    // Whoever gets the container owns a reference and has to forget it; an empty one is forgotten
    // here.
    auto* items = new CDropSource;
    std::vector<uint8_t> bytes;
    // A single byte could hold no more than the terminator, so it does not count as text.
    if (fetch(data, CF_UNICODETEXT, bytes) && bytes.size() > 1)
        items->add(bytes.data(), static_cast<int32_t>(bytes.size()), CDragContainer::kText);
    std::vector<std::string> names;
    if (fetch(data, CF_HDROP, bytes) && Clipboard::parseFileListBlock(bytes.data(), bytes.size(), names))
        for (const std::string& name : names)
            if (existsOnDisk(name))
                items->add(name.c_str(), static_cast<int32_t>(name.size() + 1), CDragContainer::kFile);
    if (items->getCount() > 0) return items;
    items->forget();
    return nullptr;
}

}  // namespace

// --- the drop target ---------------------------------------------------------------------------------

FrameDropTarget::~FrameDropTarget() {
    if (drag_) drag_->forget();
}

// OLE reports the pointer in screen coordinates; the frame works in the window's client
// coordinates.
CPoint FrameDropTarget::framePoint(POINTL where) const {
    POINT point{where.x, where.y};
    ::ScreenToClient(window_, &point);
    return CPoint(point.x, point.y);
}

// Moves the drag in the frame first, because the answer is read from the cursor the view sets in
// response. Needs a drag_ that is not null.
DWORD FrameDropTarget::effectAt(POINTL where, DWORD allowed) {
    frame_.dragTo(drag_, framePoint(where));
    frame_.updateNow();
    // The view under the pointer shows a refusal by the not-allowed cursor (CEditorFrame).
    if (frame_.getCurrentCursor() == kCursorNotAllowed) return DROPEFFECT_NONE;
    // A source allowing copy and move (1 | 2 = 3) gets copy; one allowing only move (2) gets none.
    return (allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// Ends the drag in the frame before giving up the items, which the frame is still handed here.
// Without a drag it does nothing, so every path may call it.
void FrameDropTarget::leave() {
    if (!drag_) return;
    frame_.endDrag(drag_);
    frame_.updateNow();
    drag_->forget();
    drag_ = nullptr;
}

HRESULT FrameDropTarget::DragEnter(IDataObject* data, DWORD, POINTL where, DWORD* effect) {
    if (!data || !effect) return E_INVALIDARG;
    // Clears a drag that entered earlier and was never ended, so its items are not leaked.
    leave();
    drag_ = itemsOf(data);
    *effect = drag_ ? effectAt(where, *effect) : DROPEFFECT_NONE;
    return S_OK;
}

// OLE passes no data object here, so the items read in DragEnter serve until the drag leaves or
// drops.
HRESULT FrameDropTarget::DragOver(DWORD, POINTL where, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    *effect = drag_ ? effectAt(where, *effect) : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT FrameDropTarget::DragLeave() {
    leave();
    return S_OK;
}

HRESULT FrameDropTarget::Drop(IDataObject* data, DWORD, POINTL where, DWORD* effect) {
    if (!data || !effect) return E_INVALIDARG;
    // The items are read again: files may have gone since the drag entered.
    CDropSource* items = itemsOf(data);
    if (!items) {
        leave();
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    // The fresh items replace those from DragEnter, and effectAt then shows them to the view
    // before the drop.
    if (drag_) drag_->forget();
    drag_ = items;
    *effect = effectAt(where, *effect);
    // dropAt runs only if the view accepts, and its refusal is reported to the source as no
    // effect.
    if (*effect != DROPEFFECT_NONE && !frame_.dropAt(drag_, framePoint(where))) *effect = DROPEFFECT_NONE;
    leave();
    return S_OK;
}

// --- registration ------------------------------------------------------------------------------------

bool registerDropTarget(HWND window, CFrame& frame) {
    if (!window || ::GetPropW(window, kRegisteredProperty)) return false;
    // S_FALSE, for a thread already started, is a success as well and needs its own
    // OleUninitialize.
    if (FAILED(::OleInitialize(nullptr))) return false;
    auto* target = new FrameDropTarget(window, frame);
    target->AddRef();
    const HRESULT registered = ::RegisterDragDrop(window, target);
    target->Release();  // the system keeps its own reference
    // The property is set last, so its presence means both the registration and the OLE start are
    // there to undo.
    if (FAILED(registered) || !::SetPropW(window, kRegisteredProperty, reinterpret_cast<HANDLE>(1))) {
        if (SUCCEEDED(registered)) ::RevokeDragDrop(window);
        ::OleUninitialize();
        return false;
    }
    return true;
}

void revokeDropTarget(HWND window) {
    // RemovePropW returns the stored value, so one call both tests and clears the mark, and a
    // second revoke stops here.
    if (!window || !::RemovePropW(window, kRegisteredProperty)) return;
    ::RevokeDragDrop(window);
    ::OleUninitialize();
}

// --- drags out ---------------------------------------------------------------------------------------

DragResult runSystemDrag(CDropSource* source) {
    if (!source) return kDragError;
    std::string text;
    std::vector<std::string> files;
    for (int32_t i = 0; i < source->getCount(); ++i) {
        int32_t size = 0, type = CDragContainer::kError;
        const auto* bytes = static_cast<const char*>(source->getItem(i, size, type));
        if (!bytes || size <= 0) continue;
        std::string item(bytes, static_cast<std::size_t>(size));
        // A file "a.wav" added by itemsOf arrives as 6 bytes and is cut to 5.
        if (const std::size_t end = item.find('\0'); end != std::string::npos) item.resize(end);  // items may carry their NUL
        if (item.empty()) continue;
        if (type == CDragContainer::kFile) {
            files.push_back(item);
        } else if (type == CDragContainer::kText || type == CDragContainer::kUnicodeText) {
            if (!text.empty()) text += '\n';
            text += item;
        }
    }
    ClipboardData data;
    // The terminator goes along: "ab" becomes 3 bytes.
    if (!text.empty()) data.add(kClipboardFormatText, std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1));
    if (!files.empty()) data.add(kClipboardFormatFile, Clipboard::buildFileList(files));
    if (data.count() == 0) return kDragRefused;

    auto* dropSource = new CIDropSource;
    dropSource->AddRef();
    IDataObject* object = makeDataObject(data, dropSource);
    DWORD effect = DROPEFFECT_NONE;
    // Blocks in OLE's own loop until the drop or a cancel.
    const HRESULT result = object ? ::DoDragDrop(object, dropSource, DROPEFFECT_COPY, &effect) : E_OUTOFMEMORY;
    if (object) object->Release();
    dropSource->Release();
    if (FAILED(result)) return kDragError;
    // A cancel is a success code too, so only a drop that had an effect counts as copied.
    return result == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE ? kDragCopied : kDragRefused;
}

}  // namespace VSTGUI
