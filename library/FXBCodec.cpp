#include "library/FXBCodec.h"

#include "library/PlugInLink.h"
#include "parameters/BigEndian.h"
#include "parameters/FxpHeader.h"

namespace {

// The bank header as far as recognition needs it: the form at offset 8 sets its length.
constexpr uint64_t kFxBankHeaderSize = 156;       // "FxBk": program blocks follow
constexpr uint64_t kFxBankChunkHeaderSize = 160;  // "FBCh": the bank chunk follows
constexpr uint64_t kFormOffset = 8;
constexpr uint64_t kFxIDOffset = 16;

uint64_t bankHeaderLength(const uint8_t* data, uint64_t size) {
    if (!data || size < kFormOffset + 4) return 0;
    const uint32_t form = readBigEndianU32(data + kFormOffset);
    if (form == kFxBankChunkMagic) return kFxBankChunkHeaderSize;
    if (form == kFxBankMagic) return kFxBankHeaderSize;
    return 0;
}

}  // namespace

FXBCodec::FXBCodec(int32_t uniqueID) : uniqueID_(uniqueID) {
    setKind(kKind);
    addFileType({"Bank", "fxb", ""});
}

bool FXBCodec::canRead(const uint8_t* data, uint64_t size) {
    const uint64_t length = bankHeaderLength(data, size);
    return length != 0 && size >= length && readBigEndianU32(data + kFxIDOffset) == uint32_t(uniqueID_);
}

uint64_t FXBCodec::loadBank(BaseNode*, PlugIn* plugIn, const std::string& path, const std::string& name,
                            CodecFileBuffer& buffer) {
    if (!plugIn || !readFile(path, name, buffer)) return 0;
    // Only this plug-in's banks reach its reader.
    if (!canRead(buffer.data.get(), buffer.size)) return 0;
    return linkedApplyPresetFile(plugIn, buffer.data.get(), std::size_t(buffer.size)) ? buffer.size : 0;
}
