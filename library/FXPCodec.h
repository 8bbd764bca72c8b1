// VST 2 program files (.fxp) of one plug-in: read completely into a program, written as a
// chunk program file ("FPCh").
#pragma once

#include "library/CodecBase.h"

class FXPCodec : public PresetCodec {
public:
    static constexpr int32_t kKind = 64;

    // UI thread: accepts only programs whose fxID is uniqueID.
    explicit FXPCodec(int32_t uniqueID);

    // A "FxCk" or "FPCh" program header, complete in the data, with this codec's fxID.
    bool canRead(const uint8_t* data, uint64_t size) override;
    // Reads the file into program: the bytes the program took, 0 when the file is not a program
    // file of this plug-in (another fxID included: it never counts as loaded) or cannot be read.
    uint64_t loadProgram(BaseNode* node, ZarvoProgram* program, const std::string& path, const std::string& name,
                         CodecFileBuffer& buffer) override;
    // The program's chunk behind an "FPCh" header.
    std::unique_ptr<uint8_t[]> saveProgram(ZarvoProgram* program, uint64_t& size) override;

    int32_t getUniqueID() const { return uniqueID_; }

private:
    int32_t uniqueID_;
};
