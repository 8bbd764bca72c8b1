/*
 * Collects texts, files and named blocks for copying, and reads the shared clipboard back. Texts
 * and files wait in text_ and files_, while other formats go straight into dataObject_;
 * copyToClipboard packs what waits through buildDataObject and gives the object away. Reading goes
 * through getData, on which getText and the file list rest. Since files_ serves both directions, a
 * list read from the clipboard replaces additions not yet copied, so copy before asking for counts
 * or files.
 */
#include "framework/clipboard/Clipboard.h"

#include <cstring>

#include "framework/core/TextUtils.h"
#include "framework/files/CFile.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/SpecialFolders.h"

const char* const kClipboardFormatText = "TEXT";
const char* const kClipboardFormatFile = "FILE";

namespace {

const char* const kFallbackIdentifier = "Zarvo";

// The identifier becomes one folder name under the temporary folder, so a name that
// makeLegalFileName would alter, or that holds control characters, is turned down.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 200 || CFile::makeLegalFileName(name) != name) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// 0x20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 units to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::vector<uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // second unit is then skipped.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Assembled byte by byte, so neither the host's byte order nor alignment matters; four bytes must
// be readable.
uint32_t readLittle32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void writeLittle32(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

Clipboard::Clipboard(const std::string& identifier) {
    stagingFolder_ = temporaryFolder() + (isPlainFileName(identifier) ? identifier : kFallbackIdentifier);
}

Clipboard::~Clipboard() = default;

bool Clipboard::prepareStagingFolder() { return fsops::makePrivateFolder(stagingFolder_); }

void Clipboard::clear() {
    text_.clear();
    files_.clear();
    stagedPaths_.clear();
    // A folder that fails this check keeps its contents; the lists above are emptied either way.
    if (!fsops::isPrivateFolder(stagingFolder_)) return;
    CFile folder(stagingFolder_);
    folder.removeRecursively();
}

bool Clipboard::addData(int32_t item, const std::string& format, const void* data, std::size_t size) {
    if (!data) return false;
    const char* text = static_cast<const char*>(data);
    // Texts and paths are NUL-terminated; a size of 0 means "up to the terminator".
    const std::size_t textLength = size == 0 ? std::strlen(text) : ::strnlen(text, size);
    if (compareNoCase(format, kClipboardFormatFile) == 0) {
        std::string path(text, textLength);
        if (path.empty()) return false;
        addFile(item, CFile(path));
        return true;
    }
    if (!dataObject_) dataObject_ = std::make_unique<ClipboardData>();
    if (compareNoCase(format, kClipboardFormatText) == 0) {
        // Texts share one block: "a" then "b" becomes "a\nb". An empty first text leaves no
        // separator.
        if (!text_.empty()) text_ += '\n';
        text_.append(text, textLength);
        return true;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    dataObject_->add(format, std::vector<uint8_t>(bytes, bytes + size));
    return true;
}

bool Clipboard::addText(int32_t item, const std::string& text) {
    // The extra byte is the terminator; a text with an embedded NUL is cut there.
    return addData(item, kClipboardFormatText, text.c_str(), text.size() + 1);
}

void Clipboard::addFile(int32_t, const CFile& file) {
    if (const char* path = file.getWidePath()) files_.push_back(path);
}

// Writes the bytes to a file in the staging folder, then adds that file like any other. Both lists
// change only after the whole write has succeeded.
bool Clipboard::addFileData(int32_t item, const std::string& fileName, const void* data, std::size_t size) {
    if (!prepareStagingFolder()) return false;
    std::string name = CFile::makeLegalFileName(fileName);
    // write takes a 32-bit length, hence the limit; null data is accepted only with size 0.
    if (name.empty() || size > 0xFFFFFFFFu || (!data && size > 0)) return false;
    CFile folder(stagingFolder_);
    // Staging the same name twice must not overwrite the first file, which may still be listed.
    name = CFile::makeUniqueNameIn(&folder, name);
    CFile file(stagingFolder_, name, CFile::kOpenAlways);
    if (!file.existsOnDisk()) return false;
    bool written = file.open(CFile::kAccessWrite) == CFile::kStatusOk &&
                   file.write(data, static_cast<uint32_t>(size)) == size && file.getStatus() == CFile::kStatusOk;
    file.close();
    if (!written) {
        file.remove();
        return false;
    }
    stagedPaths_.push_back(file.getPath());
    addFile(item, file);
    return true;
}

int32_t Clipboard::copyToClipboard() {
    if (!buildDataObject()) return 1;
    // release gives up ownership before the result is known: dataObject_ is null afterwards even
    // on failure, and the next addition starts a new object.
    return SystemClipboard::set(std::shared_ptr<const ClipboardData>(dataObject_.release())) ? 0 : 1;
}

int32_t Clipboard::getItemCount() {
    readFileList();
    // Without files there is still one item, number 0, which stands for texts and other formats.
    return files_.empty() ? 1 : static_cast<int32_t>(files_.size());
}

bool Clipboard::hasFormat(int32_t, const std::string& format) { return SystemClipboard::has(format); }

bool Clipboard::hasFormatInAnyItem(const std::string& format) {
    int32_t count = getItemCount();
    for (int32_t item = 0; item < count; ++item)
        if (hasFormat(item, format)) return true;
    return false;
}

std::unique_ptr<uint8_t[]> Clipboard::getData(int32_t item, const std::string& format, std::size_t& size) {
    size = 0;
    // Item 0 must skip the count: getItemCount reads the file list through getData with item 0, so
    // counting here would recurse without end. Other valid items get the same block as item 0.
    if (item < 0 || (item != 0 && item >= getItemCount())) return nullptr;
    std::vector<uint8_t> block;
    if (!SystemClipboard::read(format, block)) return nullptr;
    // An empty block still returns a non-null pointer with size 0, so callers can tell it from an
    // absent one.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[block.empty() ? 1 : block.size()]);
    if (!block.empty()) std::memcpy(copy.get(), block.data(), block.size());
    size = block.size();
    return copy;
}

std::optional<std::string> Clipboard::getText(int32_t item) {
    std::size_t size = 0;
    std::unique_ptr<uint8_t[]> data = getData(item, kClipboardFormatText, size);
    if (!data) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(data.get());
    return std::string(text, ::strnlen(text, size));
}

std::unique_ptr<CFile> Clipboard::getFile(int32_t index) {
    // readFileList leaves files_ alone when there is no FILE block, so without this check an
    // earlier list would answer.
    if (!hasFormat(0, kClipboardFormatFile)) return nullptr;
    readFileList();
    if (index < 0 || static_cast<std::size_t>(index) >= files_.size()) return nullptr;
    return std::make_unique<CFile>(files_[static_cast<std::size_t>(index)]);
}

// Empties text_ and files_ once they are packed, so a second call adds nothing twice. With nothing
// added, an empty object still results.
bool Clipboard::buildDataObject() {
    if (!dataObject_) dataObject_ = std::make_unique<ClipboardData>();
    if (!text_.empty()) {
        std::vector<uint8_t> bytes(text_.begin(), text_.end());
        bytes.push_back(0);
        dataObject_->add(kClipboardFormatText, std::move(bytes));
        text_.clear();
    }
    if (!files_.empty()) {
        dataObject_->add(kClipboardFormatFile, buildFileList(files_));
        files_.clear();
    }
    return true;
}

uint32_t Clipboard::getFormatId(const std::string& format) { return SystemClipboard::formatId(format); }

// After the header, each name is followed by a NUL, and one more NUL ends the list: "/a" and "/b"
// give 2F 61 00 2F 62 00 00. The first header field is the offset of the names.
std::vector<uint8_t> Clipboard::buildFileList(const std::vector<std::string>& paths) {
    std::vector<uint8_t> block(kFileListHeaderSize, 0);
    writeLittle32(block, 0, static_cast<uint32_t>(kFileListHeaderSize));
    writeLittle32(block, 16, 0);  // 8-bit (UTF-8) names
    for (const std::string& path : paths) {
        // An empty name would read as the end of the list.
        if (path.empty()) continue;
        block.insert(block.end(), path.begin(), path.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

void Clipboard::parseFileList(const uint8_t* data, std::size_t length, bool wide, std::vector<std::string>& list) {
    list.clear();
    if (!data) return;
    if (wide) {
        std::vector<uint16_t> units;
        for (std::size_t at = 0; at + 1 < length; at += 2) {
            uint16_t unit = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
            if (unit != 0) {
                units.push_back(unit);
                continue;
            }
            if (units.empty()) return;
            list.push_back(utf16ToUtf8(units));
            units.clear();
        }
        return;
    }
    std::size_t start = 0;
    for (std::size_t at = 0; at < length; ++at) {
        if (data[at] != 0) continue;
        // In "a\0b\0\0" names end at 1 and 3; at 4 start is also 4, so parsing stops. A name
        // without its NUL is dropped.
        if (at == start) return;
        list.emplace_back(reinterpret_cast<const char*>(data + start), at - start);
        start = at + 1;
    }
}

bool Clipboard::parseFileListBlock(const uint8_t* data, std::size_t size, std::vector<std::string>& list) {
    list.clear();
    if (!data || size < kFileListHeaderSize) return false;
    const uint32_t offset = readLittle32(data);
    const bool wide = readLittle32(data + 16) != 0;
    // An offset past the block would wrap size - offset to a huge length; an offset equal to size
    // passes and yields an empty list.
    if (offset < kFileListHeaderSize || offset > size) return false;
    parseFileList(data + offset, size - offset, wide, list);
    return true;
}

void Clipboard::readFileList() {
    std::size_t size = 0;
    std::unique_ptr<uint8_t[]> data = getData(0, kClipboardFormatFile, size);
    if (!data) return;
    std::vector<std::string> list;
    if (parseFileListBlock(data.get(), size, list)) files_ = std::move(list);
}

// Hands the packed data to the caller instead of the system clipboard; dataObject_ is null
// afterwards.
std::unique_ptr<ClipboardData> Clipboard::takeDataObject() {
    buildDataObject();
    return std::move(dataObject_);
}
