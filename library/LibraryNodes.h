// The nodes of the preset library tree: folders (CFolderNode) and the bank and program files
// that a codec recognised (BankNode, PresetNode). Folder and file nodes are CFile objects too,
// holding their path. A file node keeps the codec that made it and loads itself through it.
//
// Threads: nodes are built on the scanner's worker while detached from the tree; once they hang
// in the tree their names, paths, codecs and attributes no longer change, except through edits
// that the user interface makes while no pass runs (FolderScanThread::TreeChange).
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/CNode.h"
#include "framework/files/CFile.h"

class CodecBase;
class PlugIn;
class ZarvoProgram;

// Attribute keys of library nodes. The browser's category column and its search read "Category";
// "Author" has no reader yet.
inline constexpr const char kNodeAttributeCategory[] = "Category";
inline constexpr const char kNodeAttributeAuthor[] = "Author";

// A node made by a codec, which it does not own (the codec manager keeps the codecs alive for
// as long as the tree lives).
class BaseNode : public CNode {
public:
    BaseNode() = default;
    explicit BaseNode(CodecBase* codec) : codec_(codec) {}

    // UI thread: reads the node's file into program through the codec; the bytes taken, 0 when
    // there is no codec or file, or the codec refuses.
    virtual uint64_t loadProgram(ZarvoProgram* program);
    // UI thread: loads the node's file into the plug-in: as a program into its current program,
    // else (the same bytes, read once) as a bank. 0 on failure.
    virtual uint64_t load(PlugIn* plugIn);

    CodecBase* getCodec() const { return codec_; }

private:
    // The node itself as a file, else its parent; null when neither is one.
    CFile* fileToLoad();

    CodecBase* codec_ = nullptr;
};

// A node for one file: its name is its label or, without one, the file name with extension.
class BaseFileNode : public BaseNode, public CFile {
public:
    BaseFileNode() = default;
    BaseFileNode(CodecBase* codec, const std::string& path) : BaseNode(codec), CFile(path) {}

    std::string getName() override;
};

// A bank file; it has no attributes and never holds children.
class BankNode : public BaseFileNode {
public:
    BankNode(CodecBase* codec, const std::string& path);

    std::string getAttribute(const std::string& key) override;
    void setAttribute(const std::string& key, const std::string& value) override;
    bool isContainer() override { return false; }
};

// A program file; its attributes are the program's properties read from the file.
class PresetNode : public BaseFileNode {
public:
    PresetNode(CodecBase* codec, const std::string& path);
};

// A folder: a scan folder below the library root (named by its label) or a sub-folder the
// scanner found (named by its folder name). Its node path is its own file-system path.
class CFolderNode : public CNode, public CFile {
public:
    // Without a path: the browser's new folders, which get their path afterwards.
    CFolderNode() = default;
    explicit CFolderNode(const std::string& path) : CFile(path) {}

    std::string getName() override;
    std::string getNodePath() override { return getPath(); }
    bool isContainer() override { return true; }
};
