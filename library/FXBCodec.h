// VST 2 bank files (.fxb) of one plug-in: recognised by their header and fxID, applied to the
// plug-in whole by the plug-in's own file reader.
#pragma once

#include "library/CodecBase.h"

class FXBCodec : public BankCodec {
public:
    static constexpr int32_t kKind = 220;

    // UI thread: accepts only banks whose fxID is uniqueID.
    explicit FXBCodec(int32_t uniqueID);

    // A "FxBk" or "FBCh" bank header, complete in the data, with this codec's fxID.
    bool canRead(const uint8_t* data, uint64_t size) override;
    // UI thread: reads the file and hands a bank of this plug-in to the plug-in's reader; the
    // file's length when the plug-in took it, else 0.
    uint64_t loadBank(BaseNode* node, PlugIn* plugIn, const std::string& path, const std::string& name,
                      CodecFileBuffer& buffer) override;

    int32_t getUniqueID() const { return uniqueID_; }

private:
    int32_t uniqueID_;
};
