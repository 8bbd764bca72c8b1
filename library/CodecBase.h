// File-type codecs: each knows one kind of preset file, recognises it by extension and content,
// makes its library node, loads it into a program or the plug-in and (program codecs) writes a
// program in its format. Codecs are reference counted; the codec manager holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/RefCountObject.h"
#include "library/CodecFileType.h"

class BaseNode;
class CNode;
class PlugIn;
class ZarvoProgram;

// One file's bytes, shared by every codec that looks at the file, so the file is read at most
// once: empty until the first operation that needs the bytes reads the whole file.
struct CodecFileBuffer {
    std::unique_ptr<uint8_t[]> data;
    uint64_t size = 0;
};

// Largest file a codec reads: far above any bank or program of this plug-in (about 1 MB), so a
// stray huge file with a preset extension is refused unread instead of filling the memory.
inline constexpr uint64_t kMaxCodecFileSize = 64u << 20;

// Load results are the number of bytes taken; 0 means refused.
class CodecBase : public RefCountObject {
public:
    CodecBase() = default;
    CodecBase(const CodecBase&) = delete;
    CodecBase& operator=(const CodecBase&) = delete;

    // UI thread: the browser's type filter shows or hides this codec's files.
    virtual bool isEnabled() { return enabled_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    virtual bool isListed() { return listed_; }
    virtual bool isProgramCodec() = 0;
    virtual bool isBankCodec() = 0;
    virtual bool canLoad() { return true; }
    virtual bool canSave() { return true; }
    // Any thread: replaces the vector's contents by the codec's file types.
    virtual void getFileTypes(std::vector<CodecFileType>& types);
    // The first type's extension; empty without types.
    virtual std::string getDefaultExtension();
    // Any thread: one of the types has this extension, compared without regard to case.
    virtual bool acceptsExtension(const std::string& extension);
    // Any thread: the extension of the path's last component is accepted (a name without "."
    // has none, which no codec accepts).
    virtual bool acceptsFile(const std::string& path);
    virtual int32_t getKind() { return kind_; }
    // Any thread: the bytes are a file this codec can load.
    virtual bool canRead(const uint8_t* data, uint64_t size);
    // Scan thread or UI thread: a new node for the file (the caller owns it), or null.
    virtual CNode* createNodeForFile(const std::string& path, const std::string& name, CodecFileBuffer& buffer);
    // UI thread: make the node, load through it (also without one), free it; the load's result.
    virtual uint64_t loadBankFile(PlugIn* plugIn, const std::string& path, const std::string& name,
                                  CodecFileBuffer& buffer);
    virtual uint64_t loadProgramFile(ZarvoProgram* program, const std::string& path, const std::string& name,
                                     CodecFileBuffer& buffer);
    // UI thread: applies a bank file to the plug-in; reads a program file into program.
    virtual uint64_t loadBank(BaseNode* node, PlugIn* plugIn, const std::string& path, const std::string& name,
                              CodecFileBuffer& buffer);
    virtual uint64_t loadProgram(BaseNode* node, ZarvoProgram* program, const std::string& path,
                                 const std::string& name, CodecFileBuffer& buffer);
    // Fills an empty buffer with the whole file; true when the buffer then holds data. A file
    // that cannot be opened or read, is empty or larger than kMaxCodecFileSize leaves it empty.
    virtual bool readFile(const std::string& path, const std::string& name, CodecFileBuffer& buffer);

protected:
    void addFileType(const CodecFileType& type) { fileTypes_.push_back(type); }
    void setKind(int32_t kind) { kind_ = kind; }

private:
    std::vector<CodecFileType> fileTypes_;
    int32_t kind_ = 0;
    bool enabled_ = true;
    bool listed_ = true;
};

// Base of the codecs of bank files.
class BankCodec : public CodecBase {
public:
    bool isProgramCodec() override { return false; }
    bool isBankCodec() override { return true; }
    // A BankNode when the file's header is one this codec reads. Only the header is read when no
    // other codec has read the file yet.
    CNode* createNodeForFile(const std::string& path, const std::string& name, CodecFileBuffer& buffer) override;
    uint64_t loadBank(BaseNode* node, PlugIn* plugIn, const std::string& path, const std::string& name,
                      CodecFileBuffer& buffer) override = 0;
    // A new BankNode for the path with this codec.
    virtual CNode* createNode(const std::string& path);

    // Bytes read to judge a file by its header: more than any bank header needs.
    static constexpr uint64_t kHeaderProbeSize = 256;
};

// Base of the codecs of program files. Program files are parsed completely while the library is
// scanned, into the scratch program, whose properties become the node's attributes.
class PresetCodec : public CodecBase {
public:
    PresetCodec();
    ~PresetCodec() override;

    bool isProgramCodec() override { return true; }
    bool isBankCodec() override { return false; }
    // A PresetNode when the file loads into the scratch program. The scratch program serves one
    // caller at a time (the scan thread and the UI thread both come here).
    CNode* createNodeForFile(const std::string& path, const std::string& name, CodecFileBuffer& buffer) override;
    uint64_t loadProgram(BaseNode* node, ZarvoProgram* program, const std::string& path, const std::string& name,
                         CodecFileBuffer& buffer) override = 0;
    // A new PresetNode for the path with this codec.
    virtual CNode* createNode(const std::string& path);
    // Any thread: the program as a file image of this format (the caller owns it), its length
    // in size; null and 0 when it cannot be written.
    virtual std::unique_ptr<uint8_t[]> saveProgram(ZarvoProgram* program, uint64_t& size) = 0;

private:
    std::mutex scratchMutex_;
    std::unique_ptr<ZarvoProgram> scratch_;
};
