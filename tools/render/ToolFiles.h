// The render tool's files: inputs read only when they are plain files of a bounded size, and
// outputs written beside their place and put there only once they are complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole file, when path names a regular file (not a folder, device or pipe) of at most
// limit bytes; false with a message otherwise. The size is checked before anything is read.
bool readRegularFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error);

// True when the two paths name one file, whether or not it exists yet.
bool sameFile(const std::string& a, const std::string& b);

// An output written under a temporary name in the target's folder; commit() puts it in place,
// and an output never committed is removed, so a failed run leaves the old file as it was.
class PendingFile {
public:
    explicit PendingFile(std::string target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& temporaryPath() const { return temporary_; }
    const std::string& target() const { return target_; }
    bool commit(std::string& error);

private:
    std::string target_;
    std::string temporary_;
    bool committed_ = false;
};
