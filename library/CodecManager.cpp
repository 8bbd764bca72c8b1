/*
 * Offers a file to the codecs in the order they were added, until one returns a nonzero result.
 * The list keeps a reference on each codec from addCodec until the destructor, and the default
 * pointers borrow from those references. A load passes one buffer from codec to codec, so a later
 * one can use what an earlier one has read.
 */
#include "library/CodecManager.h"

CodecManager::~CodecManager() {
    for (CodecBase* codec : codecs_) codec->release();
}

void CodecManager::addCodec(CodecBase* codec, bool isDefault) {
    if (!codec) return;
    codec->retain();
    codecs_.push_back(codec);
    if (!isDefault) return;
    // Kind flag and class must agree: a codec that reports a kind without being of the matching
    // class is still listed, but leaves the default as it was.
    if (codec->isProgramCodec())
        if (auto* program = dynamic_cast<PresetCodec*>(codec)) defaultProgramCodec_ = program;
    if (codec->isBankCodec())
        if (auto* bank = dynamic_cast<BankCodec*>(codec)) defaultBankCodec_ = bank;
}

int32_t CodecManager::getCodecCount() { return int32_t(codecs_.size()); }

CodecBase* CodecManager::getCodec(int32_t index) {
    if (index < 0 || std::size_t(index) >= codecs_.size()) return nullptr;
    return codecs_[std::size_t(index)];
}

void CodecManager::getFileTypes(int32_t flags, std::vector<CodecFileType>& types) {
    for (CodecBase* codec : codecs_) {
        const bool selected = (flags & CodecFlags::kAll) || ((flags & CodecFlags::kProgram) && codec->isProgramCodec()) ||
                              ((flags & CodecFlags::kBank) && codec->isBankCodec());
        // Both tests must pass: kProgram with kCanLoad (0x101) takes program codecs that load,
        // while kAll alone (0x4) takes none.
        const bool admitted =
            ((flags & CodecFlags::kCanLoad) && codec->canLoad()) || ((flags & CodecFlags::kCanSave) && codec->canSave());
        if (!selected || !admitted) continue;
        std::vector<CodecFileType> own;
        codec->getFileTypes(own);
        types.insert(types.end(), own.begin(), own.end());
    }
}

uint64_t CodecManager::loadProgramFile(ZarvoProgram* program, const std::string& path, const std::string& name) {
    CodecFileBuffer buffer;
    // An index and a fixed count stay usable if a codec's load appends to the list, which could
    // invalidate iterators.
    const std::size_t count = codecs_.size();
    for (std::size_t i = 0; i < count; ++i) {
        CodecBase* codec = codecs_[i];
        if (!loads(codec, path)) continue;
        if (uint64_t result = codec->loadProgramFile(program, path, name, buffer)) return result;
    }
    return 0;
}

bool CodecManager::takesFile(const std::string& path) {
    for (CodecBase* codec : codecs_)
        if (loads(codec, path)) return true;
    return false;
}

uint64_t CodecManager::loadBankFile(PlugIn* plugIn, const std::string& path, const std::string& name) {
    CodecFileBuffer buffer;
    const std::size_t count = codecs_.size();
    for (std::size_t i = 0; i < count; ++i) {
        CodecBase* codec = codecs_[i];
        if (!loads(codec, path)) continue;
        if (uint64_t result = codec->loadBankFile(plugIn, path, name, buffer)) return result;
    }
    return 0;
}

std::unique_ptr<uint8_t[]> CodecManager::saveProgram(ZarvoProgram* program, uint64_t& size) {
    size = 0;
    PresetCodec* codec = defaultProgramCodec_;
    // A codec that fails the cast leaves the pointer null, so the search goes on.
    for (std::size_t i = 0; !codec && i < codecs_.size(); ++i)
        if (codecs_[i]->isProgramCodec()) codec = dynamic_cast<PresetCodec*>(codecs_[i]);
    return codec ? codec->saveProgram(program, size) : nullptr;
}
