/*
 * Loads a VST 2 bank or program file into a plug-in. The kind of file, its match with the caller's
 * wish and the plug-in's ID are checked before the plug-in is changed. Chunk files are then
 * announced and handed over whole, while parameter files are replayed value by value, a bank doing
 * so once for each program it selects. All numbers in the file are big-endian, and sizes are
 * tested against the remaining bytes before the data they cover is read.
 */
#include "tools/render/PresetFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "aax/Vst2Plugin.h"
#include "tools/render/ToolFiles.h"

namespace {

constexpr std::size_t kProgramHeader = 56;       // "FxCk"
// The 56 bytes of a program header plus a 4-byte chunk length. The bank pair differs by the same 4
// bytes, so the length sits at header - 4 in both forms.
constexpr std::size_t kProgramChunkHeader = 60;  // "FPCh"
constexpr std::size_t kBankHeader = 156;         // "FxBk"
constexpr std::size_t kBankChunkHeader = 160;    // "FBCh"
constexpr std::size_t kMaxFileSize = 256u << 20;

uint32_t big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

float bigFloat(const uint8_t* p) {
    const uint32_t bits = big32(p);
    // Copying the bits reinterprets them as a float without breaking the aliasing rules; a cast of
    // the number would convert its value instead.
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool magicIs(const uint8_t* p, const char* magic) { return std::memcmp(p, magic, 4) == 0; }

// Makes an ID readable in messages, high byte first; bytes outside printable ASCII become dots.
std::string fourCC(uint32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((id >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '.';
    }
    return text;
}

// The data needs at least 24 bytes. The element count is passed in by the caller rather than read
// here.
VstPatchChunkInfo announcement(const uint8_t* data, uint32_t elements) {
    VstPatchChunkInfo info{};
    info.version = int32_t(big32(data + 12));
    info.pluginUniqueID = int32_t(big32(data + 16));
    info.pluginVersion = int32_t(big32(data + 20));
    info.numElements = int32_t(elements);
    return info;
}

// One "FxCk" program at data (size bytes available) into the plug-in's current program.
bool applyParameterProgram(CVst2Plugin& plugin, const uint8_t* data, std::size_t size, std::size_t& used) {
    if (size < kProgramHeader) return false;
    const uint32_t count = big32(data + 24);
    // Widened to 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass
    // the test.
    if (uint64_t(count) * 4 > size - kProgramHeader) return false;
    char name[kVstMaxProgNameLen] = {};
    // The name field has 28 bytes and may lack a terminator, so the search stops there. The copy
    // leaves the last byte of the zeroed buffer alone, which keeps the name terminated.
    std::memcpy(name, data + 28, std::min<std::size_t>(sizeof name - 1, strnlen(reinterpret_cast<const char*>(data + 28), 28)));
    plugin.dispatch(effBeginSetProgram);
    plugin.dispatch(effSetProgramName, 0, 0, name);
    const int32_t params = plugin.getParameterCount();
    // Values beyond the plug-in's parameters are ignored, and parameters beyond the file's values
    // keep their setting.
    for (uint32_t i = 0; i < count && int32_t(i) < params; ++i)
        plugin.setParameter(int32_t(i), bigFloat(data + kProgramHeader + 4 * i));
    plugin.dispatch(effEndSetProgram);
    // Counts every value in the file, even those not applied, so that a bank finds its next
    // program: 3 values take 56 + 12 = 68 bytes.
    used = kProgramHeader + 4 * std::size_t(count);
    return true;
}

}  // namespace

bool loadPresetIntoPlugin(CVst2Plugin& plugin, const std::string& path, bool wantBank, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readRegularFile(path, kMaxFileSize, bytes, error)) return false;
    // As plug-ins read these files, only the kind at offset 8 is tested, not the magic before it.
    if (bytes.size() < 28) {
        error = path + ": not a VST bank or program file";
        return false;
    }
    const uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    const bool chunkBank = magicIs(data + 8, "FBCh");
    const bool paramBank = magicIs(data + 8, "FxBk");
    const bool chunkProgram = magicIs(data + 8, "FPCh");
    const bool paramProgram = magicIs(data + 8, "FxCk");
    if (!(chunkBank || paramBank || chunkProgram || paramProgram)) {
        error = path + ": not a VST bank or program file";
        return false;
    }
    if (wantBank != (chunkBank || paramBank)) {
        error = path + (wantBank ? ": a program file, not a bank" : ": a bank file, not a program");
        return false;
    }
    const uint32_t id = big32(data + 16);
    if (id != uint32_t(plugin.getUniqueId())) {
        error = path + ": made for the plug-in '" + fourCC(id) + "', not '" + fourCC(uint32_t(plugin.getUniqueId())) + "'";
        return false;
    }
    const bool chunks = (plugin.getEffect()->flags & effFlagsProgramChunks) != 0;

    if (chunkBank || chunkProgram) {
        const std::size_t header = chunkBank ? kBankChunkHeader : kProgramChunkHeader;
        if (!chunks) {
            error = path + ": holds a chunk, but the plug-in keeps no chunks";
            return false;
        }
        // The header size is tested first, since the chunk length is read from the header's last 4
        // bytes and the subtraction would otherwise wrap.
        if (size < header || big32(data + header - 4) > size - header) {
            error = path + ": cut short";
            return false;
        }
        VstPatchChunkInfo info = announcement(data, big32(data + 24));
        // Only -1 counts as a refusal; a plug-in that answers 0 still receives its chunk.
        if (plugin.dispatch(chunkBank ? effBeginLoadBank : effBeginLoadProgram, 0, 0, &info) == -1) {
            error = path + ": the plug-in refuses this data";
            return false;
        }
        if (chunkProgram) {
            // The program's name travels in the file's header, not in the plug-in's chunk.
            char name[kVstMaxProgNameLen] = {};
            std::memcpy(name, data + 28, strnlen(reinterpret_cast<const char*>(data + 28), sizeof name - 1));
            plugin.dispatch(effSetProgramName, 0, 0, name);
        }
        const uint32_t chunkSize = big32(data + header - 4);
        // Index 0 hands over a bank, 1 a single program. The size travels as the value argument,
        // and a result of 0 is taken as failure.
        if (plugin.dispatch(effSetChunk, chunkBank ? 0 : 1, intptr_t(chunkSize), const_cast<uint8_t*>(data + header)) == 0) {
            error = path + ": the plug-in refused the chunk";
            return false;
        }
        return true;
    }

    if (paramProgram) {
        std::size_t used = 0;
        if (!applyParameterProgram(plugin, data, size, used)) {
            error = path + ": cut short";
            return false;
        }
        return true;
    }

    // A parameter bank: every program in turn, then the one the file names.
    if (size < kBankHeader) {
        error = path + ": cut short";
        return false;
    }
    // Limited to the programs the plug-in has; a negative count from the plug-in becomes 0 and is
    // refused below.
    const uint32_t count = std::min<uint32_t>(big32(data + 24), uint32_t(std::max(plugin.getProgramCount(), 0)));
    // Remembered before the loop selects other programs, so that it can be restored afterwards.
    const int32_t current = plugin.getProgram();
    // A bank that would load no program at all (none, or entries of another kind) is refused.
    if (count == 0 || size - kBankHeader < kProgramHeader || !magicIs(data + kBankHeader + 8, "FxCk")) {
        error = path + ": holds no parameter programs";
        return false;
    }
    std::size_t position = kBankHeader;
    for (uint32_t i = 0; i < count; ++i) {
        // After the first entry, missing data or an entry of another kind ends the loading without
        // an error, and the programs already loaded stay.
        if (size - position < kProgramHeader || !magicIs(data + position + 8, "FxCk")) break;
        plugin.setProgram(int32_t(i));
        std::size_t used = 0;
        if (!applyParameterProgram(plugin, data + position, size - position, used)) {
            error = path + ": cut short";
            return false;
        }
        position += used;
    }
    // From version 2 on, the bank header names its current program. A number outside the loadable
    // range falls back to the program selected before: with 16 programs, 20 is ignored.
    const uint32_t named = big32(data + 12) >= 2 ? big32(data + 28) : uint32_t(current);
    plugin.setProgram(named < count ? int32_t(named) : current);
    return true;
}
