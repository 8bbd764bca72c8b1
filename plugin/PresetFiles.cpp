/*
 * Moves the plug-in's state between file images in memory or on disk and the plug-in itself.
 * Loading reads the file's bytes, tells bank from program by the header, checks ID and lengths,
 * and only then applies the content through the plug-in's own chunk, name and parameter calls.
 * Saving takes the plug-in's chunk, puts a header before it and replaces the target file. The
 * loading calls work on the current program, so the order of selecting, naming and setting values
 * matters throughout.
 */
#include "plugin/PresetFiles.h"

#include <algorithm>
#include <cstring>

#include "framework/files/CFile.h"
#include "framework/files/FileSystemOps.h"
#include "parameters/BankChunk.h"
#include "parameters/BigEndian.h"
#include "parameters/FxbHeader.h"
#include "parameters/FxpHeader.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/HostText.h"
#include "plugin/PlugIn.h"

namespace {

// File bytes 28..75 go into the announcement's reserved bytes.
constexpr std::size_t kAnnouncedReservedOffset = 28;

// Starts zeroed, so an image shorter than 76 bytes (28 + 48) leaves the reserved bytes at zero
// instead of reading past its end.
VstPatchChunkInfo announcement(uint32_t version, uint32_t fxID, uint32_t fxVersion, uint32_t elements,
                               const uint8_t* data, std::size_t size) {
    VstPatchChunkInfo info{};
    info.version = int32_t(version);
    info.pluginUniqueID = int32_t(fxID);
    info.pluginVersion = int32_t(fxVersion);
    info.numElements = int32_t(elements);
    if (size >= kAnnouncedReservedOffset + sizeof info.future)
        std::memcpy(info.future, data + kAnnouncedReservedOffset, sizeof info.future);
    return info;
}

// The name field may be full with no terminator, so the copy is bounded by the field size and the
// buffer has one more byte, which stays zero.
void setName(PlugIn& plugIn, const char* name) {
    char text[kProgramNameFieldSize + 1] = {};
    std::memcpy(text, name, strnlen(name, kProgramNameFieldSize));
    plugIn.setProgramName(text);
}

// "FxBk": numPrograms "FxCk" blocks. Checked whole first; an entry of another kind ends
// the bank there. A bank that would load no program (none, or only entries of another kind)
// is refused.
bool applyParameterBank(PlugIn& plugIn, const FxbHeader& header, const uint8_t* data, std::size_t size) {
    // The smaller of the file's count and the plug-in's own, so no program past the bank's end is
    // selected below.
    const uint32_t count = std::min<uint32_t>(header.numPrograms, uint32_t(plugIn.getNumPrograms()));
    std::vector<std::size_t> offsets;
    std::size_t position = kFxBankHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        FxpHeader entry;
        const std::size_t length = readProgramHeader(data + position, size - position, entry);
        // Both readers are asked because a zero length alone does not tell a truncated header from
        // bytes that are no program header; the first refuses the file, the second only ends the
        // bank.
        if (length == 0 && programHeaderLength(data + position, size - position) != 0) return false;  // cut short
        if (length != kFxProgramHeaderSize) break;  // not a parameter program: the bank ends here
        // Computed in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
        // Because this holds for each entry kept, position never exceeds size and the second pass
        // needs no further checks.
        if (position + length + 4 * uint64_t(entry.numParams) > size) return false;
        offsets.push_back(position);
        position += length + 4 * std::size_t(entry.numParams);
    }
    if (offsets.empty()) return false;
    // With three entries of which the third is a chunk program, offsets holds two: programs 0 and
    // 1 are written and the others keep their values.
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        FxpHeader entry;
        readProgramHeader(data + offsets[i], size - offsets[i], entry);
        // setProgramName and setParameter carry no program number, so program i has to be selected
        // before either is called.
        plugIn.setProgram(int32_t(i));
        plugIn.beginSetProgram();
        setName(plugIn, entry.prgName);
        const uint8_t* values = data + offsets[i] + kFxProgramHeaderSize;
        // Surplus values in an entry are skipped here; the first pass has already stepped over all
        // of them to find the next entry.
        const uint32_t applied = std::min<uint32_t>(entry.numParams, uint32_t(plugIn.getNumParams()));
        for (uint32_t j = 0; j < applied; ++j) plugIn.setParameter(int32_t(j), readBigEndianFloat(values + 4 * j));
        plugIn.endSetProgram();
    }
    return true;
}

bool applyBank(PlugIn& plugIn, const FxbHeader& header, const uint8_t* data, std::size_t size) {
    // Read before anything is applied, since both bank forms move the selection while loading.
    const int32_t remembered = plugIn.getProgram();
    if (header.fxMagic == kFxBankChunkMagic) {
        if (!(plugIn.getAeffect()->flags & effFlagsProgramChunks)) return false;
        BankChunkLayout layout;
        // Parsed here although setChunk parses again, so that a bad chunk is refused before the
        // plug-in is told of a load.
        if (!bankChunkOfFile(header, data, size, layout)) return false;
        VstPatchChunkInfo info =
            announcement(header.version, header.fxID, header.fxVersion, header.numPrograms, data, size);
        plugIn.beginLoadBank(&info);
        if (plugIn.setChunk(const_cast<uint8_t*>(data + kFxBankChunkHeaderSize), int32_t(header.chunkSize), false) == 0)
            return false;
    } else if (!applyParameterBank(plugIn, header, data, size)) {
        return false;
    }
    // The header's program number counts only from version 2 on and only within the bank. A
    // version 1 file loaded while program 5 is selected ends on program 5 again.
    const bool named = header.version >= 2 && header.currentProgram < uint32_t(plugIn.getNumPrograms());
    const int32_t chosen = named ? int32_t(header.currentProgram) : remembered;
    // A bank chunk ends by selecting a program and sending it to the engine: selecting the same
    // one again would only build its effects a second time (megabytes of delay line written
    // through), a large share of what opening an instance with the factory bank costs.
    if (header.fxMagic != kFxBankChunkMagic || chosen != plugIn.getProgram()) plugIn.setProgram(chosen);
    plugIn.updateDisplay();
    return true;
}

bool applyProgram(PlugIn& plugIn, const FxpHeader& header, const uint8_t* data, std::size_t size) {
    const int32_t remembered = plugIn.getProgram();
    if (header.fxMagic == kFxProgramChunkMagic) {
        // The INT32_MAX limit is there because setChunk takes its size as a signed 32-bit number.
        if (header.chunkSize > size - kFxProgramChunkHeaderSize || header.chunkSize > uint32_t(INT32_MAX)) return false;
        const uint8_t* chunk = data + kFxProgramChunkHeaderSize;
        // Has to come before setName: setChunk makes the same check, but by then a refused file
        // would already have renamed the current program.
        if (ownProgramBlockLength(chunk, header.chunkSize) == 0) return false;
        VstPatchChunkInfo info = announcement(header.version, header.fxID, header.fxVersion, header.numParams, data, size);
        plugIn.beginLoadProgram(&info);
        plugIn.beginSetProgram();
        setName(plugIn, header.prgName);
        // The cast only fits the interface's void pointer; setChunk reads the bytes through a
        // const pointer.
        const int32_t taken = plugIn.setChunk(const_cast<uint8_t*>(chunk), int32_t(header.chunkSize), true);
        plugIn.endSetProgram();
        if (taken == 0) return false;
    } else {
        // Checked in 64 bits before the name or any value changes, so a truncated file leaves the
        // program as it was.
        if (kFxProgramHeaderSize + 4 * uint64_t(header.numParams) > size) return false;
        plugIn.beginSetProgram();
        setName(plugIn, header.prgName);
        const uint8_t* values = data + kFxProgramHeaderSize;
        const uint32_t applied = std::min<uint32_t>(header.numParams, uint32_t(plugIn.getNumParams()));
        for (uint32_t i = 0; i < applied; ++i) plugIn.setParameter(int32_t(i), readBigEndianFloat(values + 4 * i));
        plugIn.endSetProgram();
    }
    plugIn.setProgram(remembered);
    plugIn.updateDisplay();
    return true;
}

}  // namespace

// The returned pointer points into data and lives only as long as the image; the layout's offsets
// count from it, not from the file's start. The size test comes first so that the subtraction
// after it cannot wrap.
const uint8_t* bankChunkOfFile(const FxbHeader& header, const uint8_t* data, std::size_t size,
                               BankChunkLayout& layout) {
    if (header.fxMagic != kFxBankChunkMagic || size < kFxBankChunkHeaderSize ||
        header.chunkSize > size - kFxBankChunkHeaderSize || header.chunkSize > uint32_t(INT32_MAX))
        return nullptr;
    const uint8_t* chunk = data + kFxBankChunkHeaderSize;
    return parseBankChunk(chunk, header.chunkSize, layout) ? chunk : nullptr;
}

bool applyPresetFile(PlugIn* plugIn, const uint8_t* data, std::size_t size, const std::vector<uint32_t>* acceptedIds) {
    if (!plugIn || !data) return false;
    // A load remembers the program it goes into and selects that one again at its end: a MIDI
    // change meanwhile would be undone and its program written over.
    const PlugIn::SelectionHold hold(*plugIn);
    const auto uniqueId = uint32_t(plugIn->getAeffect()->uniqueID);
    FxbHeader bank;
    if (readBankHeader(data, size, bank) != 0) {
        // A non-empty list replaces the plug-in's own ID rather than adding to it: with the list
        // {A, B} and own ID C, only a bank with ID A is taken.
        const uint32_t wanted = acceptedIds && !acceptedIds->empty() ? acceptedIds->front() : uniqueId;
        if (bank.fxID != wanted) return false;
        return applyBank(*plugIn, bank, data, size);
    }
    // Without this, the bytes of a truncated bank would go on to be tried as a program.
    if (bankHeaderLength(data, size) != 0) return false;  // a bank header cut short
    FxpHeader program;
    if (readProgramHeader(data, size, program) == 0) return false;
    if (program.fxID != uniqueId) return false;
    return applyProgram(*plugIn, program, data, size);
}

// bytes is emptied first and filled only at the end, so it is empty after every failure. An empty
// file counts as a failure too.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t limit) {
    bytes.clear();
    if (path.empty()) return false;
    CFile file(path, CFile::kMustExist);
    if (!file.hasPath() || file.open(CFile::kAccessRead) != CFile::kStatusOk) return false;
    const uint64_t size = file.getSize();
    // Tested before readAll, so an oversized file is turned away without being read into memory.
    if (size == 0 || size > limit) {
        file.close();
        return false;
    }
    uint64_t read = 0;
    std::unique_ptr<uint8_t[]> data = file.readAll(read);
    file.close();
    // A count other than the size asked for earlier means a partial read or a file that changed in
    // between; neither is handed on.
    if (!data || read != size) return false;
    bytes.assign(data.get(), data.get() + read);
    return true;
}

bool loadPresetFile(PlugIn* plugIn, const std::string& path, const std::vector<uint32_t>* acceptedIds) {
    if (!plugIn) return false;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, kMaxPresetFileSize)) return false;
    return applyPresetFile(plugIn, bytes.data(), bytes.size(), acceptedIds);
}

// An empty result is the only sign of failure, and savePresetFile relies on it.
std::vector<uint8_t> buildPresetFileImage(PlugIn* plugIn, bool isProgram) {
    std::vector<uint8_t> image;
    if (!plugIn || !(plugIn->getAeffect()->flags & effFlagsProgramChunks)) return image;
    void* chunk = nullptr;
    // The chunk stays the plug-in's buffer, which its next getChunk call replaces, so it is copied
    // into the image here and not freed.
    const int32_t chunkSize = plugIn->getChunk(&chunk, isProgram);
    if (!chunk || chunkSize <= 0) return image;
    const std::size_t headerSize = isProgram ? kFxProgramChunkHeaderSize : kFxBankChunkHeaderSize;
    image.resize(headerSize + std::size_t(chunkSize));
    uint8_t* header = image.data();
    if (isProgram) {
        char name[256] = {};
        plugIn->getProgramName(name);
        writeProgramHeader(header, name, uint32_t(plugIn->getNumParams()));
        std::memcpy(header + headerSize, chunk, std::size_t(chunkSize));
        // Runs once the image has its final length, because the size fields are worked out from
        // the whole image and not from the chunk alone.
        patchProgramSizes(header, image.size());
    } else {
        writeBankHeader(header, uint32_t(plugIn->getNumPrograms()), uint32_t(plugIn->getProgram()));
        std::memcpy(header + headerSize, chunk, std::size_t(chunkSize));
        patchBankSizes(header, image.size());
    }
    // The header writers are not given an ID, so the plug-in's own goes in here, at the same
    // offset for both kinds of file.
    writeBigEndianU32(header + 16, uint32_t(plugIn->getAeffect()->uniqueID));
    return image;
}

bool writeFileAtomically(const std::string& path, const uint8_t* data, std::size_t size, std::string* whyNot) {
    return fsops::replaceFileAtomically(path, data, size, whyNot);
}

// whyNot may be null. An empty image returns before the path is touched, so an existing file is
// not replaced by nothing.
bool savePresetFile(PlugIn* plugIn, bool isProgram, const std::string& path, std::string* whyNot) {
    const std::vector<uint8_t> image = buildPresetFileImage(plugIn, isProgram);
    if (image.empty()) {
        if (whyNot) *whyNot = "The plug-in's programs cannot be written to a file.";
        return false;
    }
    return writeFileAtomically(path, image.data(), image.size(), whyNot);
}

// Each check comes before the first write to program, which is why a refusal leaves it unchanged.
bool readProgramFileInto(ZarvoProgram& program, const uint8_t* data, std::size_t size, uint32_t uniqueId) {
    FxpHeader header;
    if (readProgramHeader(data, size, header) == 0 || header.fxID != uniqueId) return false;
    std::size_t length;
    if (header.fxMagic == kFxProgramChunkMagic) {
        // The program chunk after the header is the program's values (and maybe a header
        // of its own); its name is the file's.
        if (header.chunkSize > size - kFxProgramChunkHeaderSize) return false;
        const uint8_t* chunk = data + kFxProgramChunkHeaderSize;
        length = ownProgramBlockLength(chunk, header.chunkSize);
        if (length == 0) return false;
        program.readProgramChunk(chunk, length);
        program.setName(header.prgName);
        return true;
    }
    // In the parameter form the whole image is the program block, header included, so it is
    // measured and read from byte 0 and the name is not set separately.
    length = ownProgramBlockLength(data, size);
    if (length == 0) return false;
    program.readProgramChunk(data, length);
    return true;
}
