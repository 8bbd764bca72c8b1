// Blocks between ClipboardData's form and the system's: text widened and narrowed, dropped-file
// lists rebuilt with wide names, every other format unchanged.
#include "framework/win32/SystemFormats.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "framework/clipboard/Clipboard.h"
#include "framework/win32/WideText.h"

namespace {

HGLOBAL globalCopy(const void* bytes, std::size_t size) {
    // The clipboard requires movable memory. An empty block still gets one byte, because a movable
    // block of size 0 has no memory to lock.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!memory) return nullptr;
    void* target = ::GlobalLock(memory);
    if (!target) {
        ::GlobalFree(memory);
        return nullptr;
    }
    if (size) std::memcpy(target, bytes, size);
    ::GlobalUnlock(memory);
    return memory;
}

}  // namespace

HGLOBAL makeSystemBlock(UINT format, const std::vector<uint8_t>& block) {
    if (format == CF_UNICODETEXT) {
        const char* text = reinterpret_cast<const char*>(block.data());
        const std::wstring wide = widen(std::string(text, ::strnlen(text, block.size())));
        return globalCopy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    }
    if (format == CF_HDROP) {
        std::vector<std::string> names;
        if (!Clipboard::parseFileListBlock(block.data(), block.size(), names)) return nullptr;
        // The list is a DROPFILES header, then each name with its zero, then one more zero. For
        // "C:\a" and "C:\b" that is 20 + 10 + 10 + 2 = 42 bytes.
        std::vector<uint8_t> list(sizeof(DROPFILES), 0);
        auto* header = reinterpret_cast<DROPFILES*>(list.data());
        // The header is filled in before names are added: inserting may move the buffer, after
        // which this pointer is no longer valid. pFiles is the offset from the block's start to
        // the first name.
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        for (const std::string& name : names) {
            const std::wstring wide = widen(name);
            const auto* bytes = reinterpret_cast<const uint8_t*>(wide.c_str());
            list.insert(list.end(), bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
        }
        // An empty name ends the list; without it the shell would read on past the last one.
        list.insert(list.end(), sizeof(wchar_t), 0);
        return globalCopy(list.data(), list.size());
    }
    return globalCopy(block.data(), block.size());
}

bool readSystemBlock(UINT format, HGLOBAL data, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (!data) return false;
    if (format == CF_HDROP) {
        auto drop = static_cast<HDROP>(data);
        // This index asks for the number of files instead of a name.
        const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        std::vector<std::string> names;
        for (UINT i = 0; i < count; ++i) {
            const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
            // The reported length leaves out the closing zero, but the call needs room for it; the
            // resize below cuts it off again. A name that cannot be fetched comes out empty and is
            // skipped.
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
    // May be more than was asked for at allocation, so a text ends at its first zero and never
    // runs beyond the block.
    const std::size_t size = ::GlobalSize(data);
    if (format == CF_UNICODETEXT) {
        const auto* text = static_cast<const wchar_t*>(source);
        std::size_t length = 0;
        while (length < size / sizeof(wchar_t) && text[length] != L'\0') ++length;
        const std::string narrowText = narrow(std::wstring(text, length));
        bytes.assign(narrowText.begin(), narrowText.end());
        // The zero belongs to the block, so an empty text is one byte long.
        bytes.push_back(0);
    } else {
        const auto* begin = static_cast<const uint8_t*>(source);
        bytes.assign(begin, begin + size);
    }
    ::GlobalUnlock(data);
    return true;
}

std::string systemFormatName(UINT format) {
    if (format == CF_UNICODETEXT) return "TEXT";
    if (format == CF_HDROP) return "FILE";
    // Registered formats have ids from 0xC000 up; those below are predefined or private and have
    // no registered name to ask for.
    if (format < 0xC000) return std::string();
    wchar_t name[256];
    const int length = ::GetClipboardFormatNameW(format, name, 256);
    return length > 0 ? narrow(std::wstring(name, static_cast<std::size_t>(length))) : std::string();
}
