#include "library/FXPCodec.h"

#include "parameters/FxpHeader.h"
#include "parameters/ZarvoProgram.h"

FXPCodec::FXPCodec(int32_t uniqueID) : uniqueID_(uniqueID) {
    setKind(kKind);
    addFileType({"Program", "fxp", ""});
}

bool FXPCodec::canRead(const uint8_t* data, uint64_t size) {
    FxpHeader header;
    return readProgramHeader(data, std::size_t(size), header) != 0 && header.fxID == uint32_t(uniqueID_);
}

uint64_t FXPCodec::loadProgram(BaseNode*, ZarvoProgram* program, const std::string& path, const std::string& name,
                               CodecFileBuffer& buffer) {
    if (!program || !readFile(path, name, buffer)) return 0;
    // The chunk reader passes over another plug-in's program as if it had read it; only the
    // header tells, so a foreign file is refused here and the program stays as it was.
    if (!canRead(buffer.data.get(), buffer.size)) return 0;
    return program->readProgramChunk(buffer.data.get(), std::size_t(buffer.size));
}

std::unique_ptr<uint8_t[]> FXPCodec::saveProgram(ZarvoProgram* program, uint64_t& size) {
    size = 0;
    if (!program) return nullptr;
    const std::size_t needed = program->writeProgramChunk(nullptr, 0, true);
    if (needed == 0) return nullptr;
    std::unique_ptr<uint8_t[]> image(new uint8_t[needed]);
    size = program->writeProgramChunk(image.get(), needed, true);
    if (size == 0) return nullptr;
    return image;
}
