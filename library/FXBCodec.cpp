/*
 * Loads a bank by reading the file into the caller's buffer, checking its header and handing the
 * whole image to the plug-in; a failure at any step gives 0.
 */
#include "library/FXBCodec.h"

#include "library/PlugInLink.h"
#include "parameters/FxbHeader.h"

FXBCodec::FXBCodec(int32_t uniqueID) : uniqueID_(uniqueID) {
    setKind(kKind);
    addFileType({"Bank", "fxb", ""});
}

bool FXBCodec::canRead(const uint8_t* data, uint64_t size) {
    FxbHeader header;
    // Compared as unsigned, so an ID with its top bit set matches too.
    return readBankHeader(data, std::size_t(size), header) != 0 && header.fxID == uint32_t(uniqueID_);
}

uint64_t FXBCodec::loadBank(BaseNode*, PlugIn* plugIn, const std::string& path, const std::string& name,
                            CodecFileBuffer& buffer) {
    if (!plugIn || !readFile(path, name, buffer)) return 0;
    // Only this plug-in's banks reach its reader.
    if (!canRead(buffer.data.get(), buffer.size)) return 0;
    return linkedApplyPresetFile(plugIn, buffer.data.get(), std::size_t(buffer.size)) ? buffer.size : 0;
}
