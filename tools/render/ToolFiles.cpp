/*
 * Gives the tools whole-file reads with a size limit, a test whether two paths mean the same file,
 * and output that appears under its final name only on commit. File system errors come back
 * through error codes and become messages or a plain result.
 */
#include "tools/render/ToolFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define zarvoProcessId _getpid
#else
#include <unistd.h>
#define zarvoProcessId getpid
#endif

namespace fs = std::filesystem;

namespace {

// The tools' paths are UTF-8; a path made from a plain string reads it in the ANSI code page on
// Windows, from UTF-8 code units as UTF-8 everywhere.
fs::path utf8Path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

}  // namespace

bool readRegularFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error) {
    // Each failure leaves this empty, so a caller never sees part of a file.
    bytes.clear();
    std::error_code ec;
    const fs::path file = utf8Path(path);
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status)) return error = "cannot open " + path, false;
    // Tested before opening, because opening a named pipe could block. Links are followed, so a
    // link to a regular file passes.
    if (!fs::is_regular_file(status)) return error = path + " is not a regular file", false;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) return error = "cannot read " + path, false;
    // A file of exactly the limit is accepted.
    if (size > limit) return error = path + " is larger than " + std::to_string(limit >> 20) + " MB", false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return error = "cannot open " + path, false;
    bytes.resize(std::size_t(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        return bytes.clear(), error = "cannot read " + path, false;
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Recognises existing files even through links. It fails when a file does not exist yet, and
    // the normalised absolute paths are compared instead.
    if (fs::equivalent(utf8Path(a), utf8Path(b), ec)) return true;
    const fs::path left = fs::weakly_canonical(fs::absolute(utf8Path(a), ec), ec);
    const fs::path right = fs::weakly_canonical(fs::absolute(utf8Path(b), ec), ec);
    return left == right;
}

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    const fs::path where = utf8Path(target_);
    // Appended piece by piece: g++ 12 sees a false overlap in "." + std::string&& (-Wrestrict).
    std::string name = ".";
    name += where.filename().string();
    name += ".partial-";
    name += std::to_string(zarvoProcessId());
    // Placed beside the target so that the rename stays within one directory: out/a.wav in process
    // 42 gives out/.a.wav.partial-42.
    temporary_ = (where.parent_path() / utf8Path(name)).string();
}

PendingFile::~PendingFile() {
    std::error_code ec;
    // Without a successful commit the partial file is removed; a failure to do so is ignored.
    if (!committed_) fs::remove(utf8Path(temporary_), ec);
}

bool PendingFile::commit(std::string& error) {
    std::error_code ec;
    fs::rename(utf8Path(temporary_), utf8Path(target_), ec);
    if (ec) return error = "cannot write " + target_ + ": " + ec.message(), false;
    // Set only after the rename succeeds, so a failed commit still leaves the cleanup to the
    // destructor.
    committed_ = true;
    return true;
}
