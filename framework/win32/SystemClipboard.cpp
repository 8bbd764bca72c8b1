// The Win32 clipboard: "TEXT" as Unicode text, "FILE" as the shell's dropped-file list with
// wide names, every other name as the format RegisterClipboardFormatW gives it. Blocks are
// rendered at once (movable global memory), so they outlive this process's windows.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "framework/Clipboard.h"
#include "framework/ClipboardData.h"
#include "framework/TextUtils.h"
#include "framework/win32/WideText.h"

namespace {

// Another program may hold the clipboard for a moment: a few tries, 10 ms apart.
class OpenClipboardScope {
public:
    // An owner window (message-only, never shown) for writing: without one the system refuses
    // the blocks after emptying the clipboard.
    explicit OpenClipboardScope(bool forWriting) {
        if (forWriting)
            owner_ = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
            open_ = ::OpenClipboard(owner_) != 0;
            if (!open_) ::Sleep(10);
        }
    }
    ~OpenClipboardScope() {
        if (open_) ::CloseClipboard();
        if (owner_) ::DestroyWindow(owner_);
    }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    bool isOpen() const { return open_; }

private:
    HWND owner_ = nullptr;
    bool open_ = false;
};

bool putBlock(UINT format, const void* bytes, std::size_t size) {
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!memory) return false;
    void* target = ::GlobalLock(memory);
    if (!target) {
        ::GlobalFree(memory);
        return false;
    }
    if (size) std::memcpy(target, bytes, size);
    ::GlobalUnlock(memory);
    if (!::SetClipboardData(format, memory)) {
        ::GlobalFree(memory);
        return false;
    }
    return true;  // the clipboard owns the memory now
}

bool putEntry(const std::string& format, const std::vector<uint8_t>& block) {
    const UINT id = SystemClipboard::formatId(format);
    if (id == 0) return false;
    if (id == CF_UNICODETEXT) {
        const char* text = reinterpret_cast<const char*>(block.data());
        std::wstring wide = widen(std::string(text, ::strnlen(text, block.size())));
        return putBlock(id, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    }
    if (id == CF_HDROP) {
        std::vector<std::string> names;
        if (!Clipboard::parseFileListBlock(block.data(), block.size(), names)) return false;
        std::vector<uint8_t> list(sizeof(DROPFILES), 0);
        auto* header = reinterpret_cast<DROPFILES*>(list.data());
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        for (const std::string& name : names) {
            const std::wstring wide = widen(name);
            const auto* bytes = reinterpret_cast<const uint8_t*>(wide.c_str());
            list.insert(list.end(), bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
        }
        list.insert(list.end(), sizeof(wchar_t), 0);
        return putBlock(id, list.data(), list.size());
    }
    return putBlock(id, block.data(), block.size());
}

// With the clipboard open: the block of the format in this system's form.
bool readEntry(UINT id, std::vector<uint8_t>& bytes) {
    bytes.clear();
    HANDLE data = ::GetClipboardData(id);
    if (!data) return false;
    if (id == CF_HDROP) {
        auto drop = static_cast<HDROP>(data);
        const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        std::vector<std::string> names;
        for (UINT i = 0; i < count; ++i) {
            const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
            std::wstring name(length + 1, L'\0');
            const UINT got = ::DragQueryFileW(drop, i, name.data(), length + 1);
            name.resize(got);
            if (!name.empty()) names.push_back(narrow(name));
        }
        bytes = Clipboard::buildFileList(names);
        return true;
    }
    const void* source = ::GlobalLock(data);
    if (!source) return false;
    const std::size_t size = ::GlobalSize(data);
    if (id == CF_UNICODETEXT) {
        const auto* text = static_cast<const wchar_t*>(source);
        std::size_t length = 0;
        while (length < size / sizeof(wchar_t) && text[length] != L'\0') ++length;
        const std::string narrowText = narrow(std::wstring(text, length));
        bytes.assign(narrowText.begin(), narrowText.end());
        bytes.push_back(0);
    } else {
        const auto* begin = static_cast<const uint8_t*>(source);
        bytes.assign(begin, begin + size);
    }
    ::GlobalUnlock(data);
    return true;
}

// The name a format goes by here; empty for the formats this system does not exchange.
std::string formatName(UINT id) {
    if (id == CF_UNICODETEXT) return "TEXT";
    if (id == CF_HDROP) return "FILE";
    if (id < 0xC000) return std::string();
    wchar_t name[256];
    const int length = ::GetClipboardFormatNameW(id, name, 256);
    return length > 0 ? narrow(std::wstring(name, static_cast<std::size_t>(length))) : std::string();
}

}  // namespace

namespace SystemClipboard {

bool set(std::shared_ptr<const ClipboardData> data) {
    OpenClipboardScope clipboard(true);
    if (!clipboard.isOpen() || !::EmptyClipboard()) return false;
    if (!data) return true;
    bool ok = true;
    for (std::size_t i = 0; i < data->count(); ++i) {
        const std::string& format = data->formatAt(i);
        const std::vector<uint8_t>* block = data->find(format);
        // The first block of a format answers for it (ClipboardData::find).
        if (block && ::IsClipboardFormatAvailable(formatId(format)) == 0)
            ok = putEntry(format, *block) && ok;
    }
    return ok;
}

std::shared_ptr<const ClipboardData> get() {
    OpenClipboardScope clipboard(false);
    if (!clipboard.isOpen()) return nullptr;
    auto content = std::make_shared<ClipboardData>();
    for (UINT id = ::EnumClipboardFormats(0); id != 0; id = ::EnumClipboardFormats(id)) {
        const std::string name = formatName(id);
        std::vector<uint8_t> bytes;
        if (!name.empty() && readEntry(id, bytes)) content->add(name, std::move(bytes));
    }
    return content->count() ? content : nullptr;
}

void clear() {
    OpenClipboardScope clipboard(true);
    if (clipboard.isOpen()) ::EmptyClipboard();
}

bool has(const std::string& format) {
    const UINT id = formatId(format);
    return id != 0 && ::IsClipboardFormatAvailable(id);
}

bool read(const std::string& format, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const UINT id = formatId(format);
    if (id == 0 || !::IsClipboardFormatAvailable(id)) return false;
    OpenClipboardScope clipboard(false);
    return clipboard.isOpen() && readEntry(id, bytes);
}

uint32_t formatId(const std::string& format) {
    if (compareNoCase(format, "TEXT") == 0) return CF_UNICODETEXT;
    if (compareNoCase(format, "FILE") == 0) return CF_HDROP;
    if (format.empty()) return 0;
    return ::RegisterClipboardFormatW(widen(format).c_str());
}

}  // namespace SystemClipboard
