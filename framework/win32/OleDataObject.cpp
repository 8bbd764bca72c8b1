// The data object, its format enumerator and the drop source of an OLE drag.
#include "framework/win32/OleDataObject.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "framework/clipboard/ClipboardData.h"
#include "framework/win32/SystemFormats.h"

namespace {

// A descriptor's target device belongs to the descriptor: copies get their own.
bool copyFormat(const FORMATETC& from, FORMATETC& to) {
    // This also copies the ptd pointer, which still belongs to from until it is replaced below. If
    // the allocation fails, ptd is left null, so there is nothing to free.
    to = from;
    if (!from.ptd) return true;
    to.ptd = static_cast<DVTARGETDEVICE*>(::CoTaskMemAlloc(from.ptd->tdSize));
    if (!to.ptd) return false;
    // tdSize covers the whole variable-length block, including the names and device mode stored
    // behind the fixed fields.
    std::memcpy(to.ptd, from.ptd, from.ptd->tdSize);
    return true;
}

// Clearing ptd makes a second call on the same descriptor do nothing.
void freeFormat(FORMATETC& format) {
    if (format.ptd) ::CoTaskMemFree(format.ptd);
    format.ptd = nullptr;
}

// A copy of a medium for another owner: handles duplicated, interfaces shared.
bool copyMedium(const STGMEDIUM& from, CLIPFORMAT format, STGMEDIUM& to) {
    to = STGMEDIUM{};
    to.tymed = from.tymed;
    switch (from.tymed) {
    case TYMED_HGLOBAL:
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
        // The handle members of STGMEDIUM share one union, so hGlobal reaches the bitmap and
        // metafile handles too. format tells OleDuplicateData which kind of handle it has to
        // duplicate.
        to.hGlobal = static_cast<HGLOBAL>(::OleDuplicateData(from.hGlobal, format, GMEM_MOVEABLE));
        if (!to.hGlobal) return false;
        break;
    case TYMED_FILE: {
        if (!from.lpszFileName) return false;
        // The terminating zero is copied too: a name of 5 characters takes 6 * 2 = 12 bytes.
        const std::size_t bytes = (std::wcslen(from.lpszFileName) + 1) * sizeof(wchar_t);
        to.lpszFileName = static_cast<LPOLESTR>(::CoTaskMemAlloc(bytes));
        if (!to.lpszFileName) return false;
        std::memcpy(to.lpszFileName, from.lpszFileName, bytes);
        break;
    }
    case TYMED_ISTREAM:
        // The copy is the same stream with one more reference, so its seek position is shared with
        // the original holder.
        to.pstm = from.pstm;
        if (to.pstm) to.pstm->AddRef();
        break;
    case TYMED_ISTORAGE:
        to.pstg = from.pstg;
        if (to.pstg) to.pstg->AddRef();
        break;
    default:
        break;
    }
    to.pUnkForRelease = from.pUnkForRelease;
    if (to.pUnkForRelease) to.pUnkForRelease->AddRef();
    return true;
}

}  // namespace

// --- CIDataObject ------------------------------------------------------------------------------------

CIDataObject::~CIDataObject() {
    // formats_ and media_ run in parallel: formats_[i] describes media_[i], and the object owns
    // both.
    for (STGMEDIUM& medium : media_) ::ReleaseStgMedium(&medium);
    for (FORMATETC& format : formats_) freeFormat(format);
}

// Answers with the first entry that shares a tymed bit and has the same aspect and clipboard
// format; lindex and the target device are not compared. The caller gets a copy from copyMedium,
// so the stored medium stays available for further requests.
HRESULT CIDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_INVALIDARG;
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        const FORMATETC& stored = formats_[i];
        if ((stored.tymed & format->tymed) && stored.dwAspect == format->dwAspect && stored.cfFormat == format->cfFormat)
            return copyMedium(media_[i], stored.cfFormat, *medium) ? S_OK : E_OUTOFMEMORY;
    }
    return DV_E_FORMATETC;
}

HRESULT CIDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

// Checks without copying anything. If nothing matches, the last entry looked at decides the error:
// DV_E_CLIPFORMAT if its tymed fitted, DV_E_TYMED if not. An empty object gives DV_E_TYMED.
HRESULT CIDataObject::QueryGetData(FORMATETC* format) {
    if (!format) return E_INVALIDARG;
    if (!(format->dwAspect & DVASPECT_CONTENT)) return DV_E_DVASPECT;
    HRESULT answer = DV_E_TYMED;
    for (const FORMATETC& stored : formats_) {
        if (stored.tymed & format->tymed) {
            if (stored.cfFormat == format->cfFormat) return S_OK;
            answer = DV_E_CLIPFORMAT;
        } else {
            answer = DV_E_TYMED;
        }
    }
    return answer;
}

HRESULT CIDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (!out) return E_INVALIDARG;
    return DATA_S_SAMEFORMATETC;
}

// With release set, the object takes over the medium itself, but only when S_OK is returned; after
// an error it still belongs to the caller. Without release, the object stores its own copy and the
// caller keeps the original.
HRESULT CIDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) {
    if (!format || !medium) return E_INVALIDARG;
    FORMATETC keptFormat;
    if (!copyFormat(*format, keptFormat)) return E_OUTOFMEMORY;
    STGMEDIUM keptMedium = *medium;
    if (!release && !copyMedium(*medium, format->cfFormat, keptMedium)) {
        freeFormat(keptFormat);
        return E_OUTOFMEMORY;
    }
    try {
        formats_.push_back(keptFormat);
        try {
            media_.push_back(keptMedium);
        } catch (const std::bad_alloc&) {
            // Takes the descriptor back out, so both vectors keep the same length and index i
            // still means one pair.
            formats_.pop_back();
            throw;
        }
    } catch (const std::bad_alloc&) {
        freeFormat(keptFormat);
        // Only a copy made here is released. With release set, keptMedium holds the caller's own
        // handle, which the caller must still free after the error.
        if (!release) ::ReleaseStgMedium(&keptMedium);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CIDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // The enumerator copies the descriptors, so formats added by a later SetData do not show up in
    // it.
    auto* made = new (std::nothrow) CEnumFormatEtc(formats_);
    if (!made) return E_OUTOFMEMORY;
    made->AddRef();
    *enumerator = made;
    return S_OK;
}

HRESULT CIDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT CIDataObject::DUnadvise(DWORD) { return E_NOTIMPL; }

HRESULT CIDataObject::EnumDAdvise(IEnumSTATDATA**) { return OLE_E_ADVISENOTSUPPORTED; }

// --- CEnumFormatEtc ----------------------------------------------------------------------------------

CEnumFormatEtc::CEnumFormatEtc(const std::vector<FORMATETC>& formats, ULONG position) : position_(position) {
    // Room for all descriptors is reserved first, so push_back cannot throw while copy holds a
    // target device of its own.
    formats_.reserve(formats.size());
    for (const FORMATETC& format : formats) {
        FORMATETC copy;
        if (copyFormat(format, copy)) formats_.push_back(copy);
    }
}

CEnumFormatEtc::~CEnumFormatEtc() {
    for (FORMATETC& format : formats_) freeFormat(format);
}

// Returns S_OK only when all count descriptors were delivered. With 3 formats, position 2 and
// count 2, it copies one, sets fetched to 1 and returns S_FALSE. fetched may be null only when
// count is 1. Each target device handed out is a CoTaskMemAlloc copy for the caller to free.
HRESULT CEnumFormatEtc::Next(ULONG count, FORMATETC* out, ULONG* fetched) {
    if (fetched) *fetched = 0;
    if (count == 0 || !out || position_ >= formats_.size() || (!fetched && count != 1)) return S_FALSE;
    ULONG copied = 0;
    while (copied < count && position_ < formats_.size()) {
        // A failed copy stops before position_ moves, so the next call starts with the same
        // descriptor.
        if (!copyFormat(formats_[position_], out[copied])) break;
        ++copied;
        ++position_;
    }
    if (fetched) *fetched = copied;
    return copied == count ? S_OK : S_FALSE;
}

HRESULT CEnumFormatEtc::Skip(ULONG count) {
    if (position_ + count >= formats_.size()) return S_FALSE;
    position_ += count;
    return S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT CEnumFormatEtc::Clone(IEnumFORMATETC** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The clone starts at the current position and then moves independently, with its own
    // descriptors.
    auto* made = new (std::nothrow) CEnumFormatEtc(formats_, position_);
    if (!made) return E_OUTOFMEMORY;
    made->AddRef();
    *out = made;
    return S_OK;
}

// --- CIDropSource ------------------------------------------------------------------------------------

HRESULT CIDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keys) {
    // Escape is tested first, so it cancels even while a button is held. The drag goes on as long
    // as the left or right button is down.
    if (escapePressed) return DRAGDROP_S_CANCEL;
    if (keys & (MK_LBUTTON | MK_RBUTTON)) return S_OK;
    // Records that the buttons were released, not that a target accepted the data.
    dropped_ = true;
    return DRAGDROP_S_DROP;
}

HRESULT CIDropSource::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// --- building one ------------------------------------------------------------------------------------

IDataObject* makeDataObject(const ClipboardData& data, IDropSource* source) {
    // Returns null only if the object itself cannot be allocated. Blocks that cannot be offered
    // are left out, so the result may hold fewer formats than data, or none.
    auto* object = new (std::nothrow) CIDataObject(source);
    if (!object) return nullptr;
    object->AddRef();
    for (std::size_t i = 0; i < data.count(); ++i) {
        const std::string& name = data.formatAt(i);
        const std::vector<uint8_t>* block = data.find(name);
        const UINT id = SystemClipboard::formatId(name);
        if (!block || id == 0) continue;
        // No target device, and lindex -1 for the whole content, as usual for a plain memory
        // block.
        FORMATETC format{static_cast<CLIPFORMAT>(id), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        // The new block belongs to this loop until SetData returns S_OK; on the other paths it is
        // freed here.
        medium.hGlobal = makeSystemBlock(id, *block);
        if (!medium.hGlobal) continue;
        // A later block of a format already offered would never answer (GetData takes the first).
        if (object->QueryGetData(&format) == S_OK || object->SetData(&format, &medium, TRUE) != S_OK)
            ::GlobalFree(medium.hGlobal);
    }
    return object;
}
