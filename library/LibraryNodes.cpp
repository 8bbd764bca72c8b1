/*
 * Loads a library node's file into the plug-in through the codec that made the node, and settles
 * what names nodes show. A load finds its file, on the node itself or on its parent, then hands
 * path, name and a shared buffer to the codec.
 */
#include "library/LibraryNodes.h"

#include "library/CodecBase.h"
#include "library/PlugInLink.h"

// BaseNode is no CFile, so only the cast at run time tells whether this object is one as well. A
// node that is not a file falls back to its parent; without a parent the cast gives null.
CFile* BaseNode::fileToLoad() {
    if (auto* file = dynamic_cast<CFile*>(this)) return file;
    return dynamic_cast<CFile*>(getParent());
}

uint64_t BaseNode::loadProgram(ZarvoProgram* program) {
    CFile* file = codec_ ? fileToLoad() : nullptr;
    if (!file || !file->getWidePath()) return 0;
    CodecFileBuffer buffer;
    return codec_->loadProgram(this, program, file->getWidePath(), file->getFileName(true), buffer);
}

uint64_t BaseNode::load(PlugIn* plugIn) {
    CFile* file = codec_ ? fileToLoad() : nullptr;
    if (!file || !file->getWidePath()) return 0;
    const std::string path = file->getWidePath();
    const std::string name = file->getFileName(true);
    // One buffer for both steps: a file the program step has read is not read again.
    CodecFileBuffer buffer;
    uint64_t result = codec_->loadProgram(this, linkedCurrentProgram(plugIn), path, name, buffer);
    // Only a result of 0 leads to the bank step: if the program step takes 500 bytes, 500 is
    // returned and no bank is tried.
    if (result == 0) result = codec_->loadBank(this, plugIn, path, name, buffer);
    return result;
}

std::string BaseFileNode::getName() {
    std::string name = CNode::getName();
    return name.empty() ? getFileName(true) : name;
}

BankNode::BankNode(CodecBase* codec, const std::string& path) : BaseFileNode(codec, path) {
    setContainer(false);
}

std::string BankNode::getAttribute(const std::string&) { return std::string(); }

void BankNode::setAttribute(const std::string&, const std::string&) {}

PresetNode::PresetNode(CodecBase* codec, const std::string& path) : BaseFileNode(codec, path) {
    setContainer(false);
}

std::string CFolderNode::getName() {
    std::string name = CNode::getName();
    return name.empty() ? getFileName(true) : name;
}
