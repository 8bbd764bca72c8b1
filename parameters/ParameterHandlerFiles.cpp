// Program files of a handler: an "FPCh" program header followed by the handler's values.
#include "parameters/ParameterHandler.h"

#include "framework/files/CFile.h"

#include <cstdint>
#include <memory>

namespace {
// Far above any program file; keeps a wrong pick (a sample, a disk image) out of memory.
constexpr uint64_t kMaxProgramFileSize = 16u << 20;
}  // namespace

bool ParameterHandler::loadFromFile(const char* path) {
    if (!path || !*path) return false;
    CFile file(path, CFile::kMustExist);  // a missing file stays missing
    if (!file.hasPath()) return false;
    return readFromFile(file);
}

bool ParameterHandler::readFromFile(CFile& file) {
    if (file.open(CFile::kAccessRead) != CFile::kStatusOk) return false;
    const uint64_t fileSize = file.getSize();
    if (fileSize == 0 || fileSize > kMaxProgramFileSize) {
        file.close();
        return false;
    }
    uint64_t size = 0;
    std::unique_ptr<uint8_t[]> data = file.readAll(size);
    const bool complete = data && size == fileSize && file.getStatus() == CFile::kStatusOk;
    file.close();
    if (!complete) return false;
    readProgramChunk(data.get(), std::size_t(size));
    return true;
}

bool ParameterHandler::saveToFile(const char* path) {
    if (!path || !*path) return false;
    CFile file(path, CFile::kOpenAlways);
    if (!file.hasPath()) return false;
    return writeToFile(file);
}

bool ParameterHandler::writeToFile(CFile& file) {
    const std::size_t length = writeProgramChunk(nullptr, 0, true);
    if (length > UINT32_MAX) return false;
    auto buffer = std::make_unique<uint8_t[]>(length);
    if (writeProgramChunk(buffer.get(), length, true) != length) return false;
    if (file.open(CFile::kAccessWrite) != CFile::kStatusOk) return false;
    bool ok = file.truncate() == CFile::kStatusOk;
    if (ok) ok = file.write(buffer.get(), uint32_t(length)) == length && file.getStatus() == CFile::kStatusOk;
    file.close();
    return ok;
}
