/*
 * Supplies the shared behaviour of the file codecs: matching extensions, reading a file once into
 * a shared buffer, and turning it into a library node or a loaded bank or program. The
 * load-by-path methods make a temporary node and pass it to the virtual load. Bank nodes are made
 * after a look at the header alone, whereas preset nodes need a full parse into a scratch program
 * that lends them its properties.
 */
#include "library/CodecBase.h"

#include <strings.h>

#include "framework/files/CFile.h"
#include "framework/files/PathUtils.h"
#include "library/LibraryNodes.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

void CodecBase::getFileTypes(std::vector<CodecFileType>& types) { types = fileTypes_; }

std::string CodecBase::getDefaultExtension() {
    return fileTypes_.empty() ? std::string() : fileTypes_.front().extension;
}

bool CodecBase::acceptsExtension(const std::string& extension) {
    // A name without an extension is refused here, even if a file type were registered with an
    // empty one.
    if (extension.empty()) return false;
    for (const CodecFileType& type : fileTypes_)
        if (type.extension.size() == extension.size() && ::strcasecmp(type.extension.c_str(), extension.c_str()) == 0)
            return true;
    return false;
}

bool CodecBase::acceptsFile(const std::string& path) {
    std::string extension;
    splitExtension(path, extension);
    return acceptsExtension(extension);
}

// Accepts everything by default, so a bank codec that does not override it takes any file with at
// least one byte.
bool CodecBase::canRead(const uint8_t*, uint64_t) { return true; }

CNode* CodecBase::createNodeForFile(const std::string&, const std::string&, CodecFileBuffer&) { return nullptr; }

uint64_t CodecBase::loadBankFile(PlugIn* plugIn, const std::string& path, const std::string& name,
                                 CodecFileBuffer& buffer) {
    // The node may be null and is freed right after the load, so loadBank must cope with null and
    // must not keep the pointer. For bank codecs the header probe leaves the buffer empty, so
    // loadBank may still have to fill it with readFile.
    CNode* node = createNodeForFile(path, name, buffer);
    uint64_t result = loadBank(dynamic_cast<BaseNode*>(node), plugIn, path, name, buffer);
    delete node;
    return result;
}

uint64_t CodecBase::loadProgramFile(ZarvoProgram* program, const std::string& path, const std::string& name,
                                    CodecFileBuffer& buffer) {
    // With a preset codec the file is parsed twice from one buffer: into the scratch program to
    // make the node, then into the caller's program.
    CNode* node = createNodeForFile(path, name, buffer);
    uint64_t result = loadProgram(dynamic_cast<BaseNode*>(node), program, path, name, buffer);
    delete node;
    return result;
}

uint64_t CodecBase::loadBank(BaseNode*, PlugIn*, const std::string&, const std::string&, CodecFileBuffer&) {
    return 0;
}

uint64_t CodecBase::loadProgram(BaseNode*, ZarvoProgram*, const std::string&, const std::string&,
                                CodecFileBuffer&) {
    return 0;
}

bool CodecBase::readFile(const std::string& path, const std::string&, CodecFileBuffer& buffer) {
    if (buffer.data) return true;
    CFile file(path);
    if (file.open(CFile::kAccessRead) != CFile::kStatusOk) return false;
    uint64_t size = 0;
    // The size is checked before reading; a file of exactly 64 MiB is still read.
    std::unique_ptr<uint8_t[]> data = file.getSize() <= kMaxCodecFileSize ? file.readAll(size) : nullptr;
    file.close();
    if (!data || size == 0) return false;
    // The buffer is set only after a complete success, so after a failure the next codec finds it
    // empty and tries again.
    buffer.data = std::move(data);
    buffer.size = size;
    return true;
}

CNode* BankCodec::createNodeForFile(const std::string& path, const std::string&, CodecFileBuffer& buffer) {
    bool readable = false;
    if (buffer.data) {
        readable = canRead(buffer.data.get(), buffer.size);
    } else {
        // Only the header decides; a whole bank is about a megabyte.
        CFile file(path);
        if (file.open(CFile::kAccessRead) == CFile::kStatusOk) {
            uint8_t header[kHeaderProbeSize];
            uint64_t got = 0;
            // A read may return fewer bytes than asked for, so it repeats until the header is full
            // or nothing more comes. A 100-byte file ends with got = 100, and canRead must respect
            // that length.
            while (got < kHeaderProbeSize) {
                uint32_t n = file.read(header + got, uint32_t(kHeaderProbeSize - got));
                if (n == 0) break;
                got += n;
            }
            file.close();
            readable = got > 0 && canRead(header, got);
        }
    }
    return readable ? createNode(path) : nullptr;
}

CNode* BankCodec::createNode(const std::string& path) { return new BankNode(this, path); }

PresetCodec::PresetCodec() : scratch_(createZarvoProgram()) {}

PresetCodec::~PresetCodec() = default;

CNode* PresetCodec::createNodeForFile(const std::string& path, const std::string& name, CodecFileBuffer& buffer) {
    // Read before the lock is taken, so a slow disk does not hold up the other thread.
    if (!readFile(path, name, buffer)) return nullptr;
    CNode* made = createNode(path);
    // createNode can be overridden, so a result that is not a BaseNode is freed and refused.
    auto* node = dynamic_cast<BaseNode*>(made);
    if (!node) {
        delete made;
        return nullptr;
    }
    // Held until the return, because the node's attributes are copied out of the scratch program
    // after the load.
    std::lock_guard<std::mutex> lock(scratchMutex_);
    // Back to a new program's state first, so nothing of the previous file (a category, values
    // an older format derives from) survives into this one.
    scratch_->resetToDefaults();
    // Loading starts from an active part and an empty name, which remain if the file sets neither.
    scratch_->setNormalised(PartRow::PartActive, 1.0f);
    scratch_->setName(std::string());
    if (loadProgram(node, scratch_.get(), path, name, buffer) == 0) {
        delete node;
        return nullptr;
    }
    scratch_->copyProperties(node->getAttributes());
    // The program keeps its category in its values, not in its property map.
    const std::string category = scratch_->getProperty(kNodeAttributeCategory);
    // Without a category the attribute is left unset rather than stored empty.
    if (!category.empty()) node->setAttribute(kNodeAttributeCategory, category);
    return node;
}

CNode* PresetCodec::createNode(const std::string& path) { return new PresetNode(this, path); }
