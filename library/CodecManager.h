// The ordered list of file-type codecs, with a default program codec and a default bank codec:
// which file types exist, loading files that no library node stands for, and writing programs
// as files. The manager holds one reference on each codec.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/RefCountObject.h"
#include "library/CodecBase.h"

class BankCodec;
class PresetCodec;

class CodecManager : public RefCountObject {
public:
    CodecManager() = default;
    CodecManager(const CodecManager&) = delete;
    CodecManager& operator=(const CodecManager&) = delete;
    // Releases every codec.
    ~CodecManager() override;

    // UI thread (while no scan runs): appends and retains the codec; null is ignored. With
    // isDefault a program codec becomes the default program codec, a bank codec the default
    // bank codec (replacing an earlier one).
    virtual void addCodec(CodecBase* codec, bool isDefault);
    virtual int32_t getCodecCount();
    // Null for an index outside the list.
    virtual CodecBase* getCodec(int32_t index);
    virtual PresetCodec* getDefaultProgramCodec() { return defaultProgramCodec_; }
    virtual BankCodec* getDefaultBankCodec() { return defaultBankCodec_; }
    // UI thread: appends the file types of the codecs the flags (CodecFlags) select (0x1 program
    // codecs, 0x2 bank codecs, 0x4 all) and admit (0x100 those that load, 0x200 those that save).
    virtual void getFileTypes(int32_t flags, std::vector<CodecFileType>& types);
    // UI thread: the first codec that loads and accepts the file's extension reads it into the
    // program, or into the plug-in; the file is read once for all of them. 0 when none took it.
    virtual uint64_t loadProgramFile(ZarvoProgram* program, const std::string& path, const std::string& name);
    virtual uint64_t loadBankFile(PlugIn* plugIn, const std::string& path, const std::string& name);
    // UI thread: whether a codec that loads accepts the file's extension, which the loads above
    // ask first; false means they would take nothing from the file.
    virtual bool takesFile(const std::string& path);
    // Any thread: the program as a file of the default program codec (else the first program
    // codec); null and 0 without one.
    virtual std::unique_ptr<uint8_t[]> saveProgram(ZarvoProgram* program, uint64_t& size);

private:
    static bool loads(CodecBase* codec, const std::string& path) { return codec->canLoad() && codec->acceptsFile(path); }

    std::vector<CodecBase*> codecs_;
    PresetCodec* defaultProgramCodec_ = nullptr;
    BankCodec* defaultBankCodec_ = nullptr;
};
