// The Win32 clipboard: "TEXT" as Unicode text, "FILE" as the shell's dropped-file list with
// wide names, every other name as the format RegisterClipboardFormatW gives it. Blocks are
// rendered at once (movable global memory), so they outlive this process's windows.
#include <windows.h>

#include "framework/clipboard/ClipboardData.h"
#include "framework/core/TextUtils.h"
#include "framework/win32/SystemFormats.h"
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

bool putEntry(const std::string& format, const std::vector<uint8_t>& block) {
    const UINT id = SystemClipboard::formatId(format);
    if (id == 0) return false;
    HGLOBAL memory = makeSystemBlock(id, block);
    if (!memory) return false;
    if (!::SetClipboardData(id, memory)) {
        ::GlobalFree(memory);
        return false;
    }
    return true;  // the clipboard owns the memory now
}

// With the clipboard open: the block of the format in ClipboardData's form.
bool readEntry(UINT id, std::vector<uint8_t>& bytes) {
    bytes.clear();
    HANDLE data = ::GetClipboardData(id);
    return data && readSystemBlock(id, static_cast<HGLOBAL>(data), bytes);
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
        const std::string name = systemFormatName(id);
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
