/*
 * Walks the library tree recursively to answer questions about names, marks and scan state, and
 * manages the reference held on the attached object. The walks skip null child positions, which
 * setChild can leave behind.
 */
#include "framework/core/CNode.h"

#include <cstdio>

// The reference-counted base lives with the parameter model; only its virtual retain and
// release are called here.
#include "framework/core/RefCountObject.h"

// Inside a destructor the virtual call resolves to CNode's own version, so an override in a
// derived class does not run here.
CNode::~CNode() { setAttachment(nullptr); }

void CNode::setAttachment(RefCountObject* object) {
    if (object == attachment_) return;
    // The new object is retained before the old one is released, because that release could drop
    // the last other reference to the new one.
    if (object) object->retain();
    RefCountObject* old = attachment_;
    attachment_ = object;
    if (old) old->release();
}

std::string CNode::getNodePath() {
    CNode* parent = getParent();
    return parent ? parent->getNodePath() + "/" + getName() : getName();
}

std::string CNode::getAttribute(const std::string& key) {
    auto it = attributes_.find(key);
    return it == attributes_.end() ? std::string() : it->second;
}

void CNode::setAttribute(const std::string& key, const std::string& value) { attributes_[key] = value; }

bool CNode::hasMarked() {
    if (isMarked()) return true;
    for (CNode* child : children())
        if (child && child->hasMarked()) return true;
    return false;
}

void CNode::setMarkedRecursive(bool marked) {
    setMarked(marked);
    for (CNode* child : children())
        if (child) child->setMarkedRecursive(marked);
}

CNode* CNode::findMarked() {
    // Children are searched first, so with a marked folder and a marked file inside it the file is
    // returned.
    for (CNode* child : children())
        if (child)
            if (CNode* found = child->findMarked()) return found;
    return isMarked() ? this : nullptr;
}

void CNode::dump(int32_t indentation) {
    for (int32_t i = 0; i < indentation; ++i) std::fputc(' ', stdout);
    std::printf("%s\n", getName().c_str());
    for (CNode* child : children())
        if (child) child->dump(indentation + 1);
}

bool CNode::isScanPending() {
    if (!isContainer()) return false;
    // Any nonzero value counts as complete; only 0 means the scan is pending.
    if (isScanComplete() == 0) return true;
    for (CNode* child : children())
        if (child && child->isScanPending()) return true;
    return false;
}

CNode* CNode::getChildByName(const std::string& name) {
    for (CNode* child : children())
        if (child && child->getName() == name) return child;
    return nullptr;
}

CNode* CNode::findByPath(const std::string& path) {
    std::size_t separator = path.find_first_of("/\\");
    // For "Drums/Kick" this is "Drums" and the recursion gets "Kick"; without a separator it is
    // the whole path.
    std::string first = path.substr(0, separator);
    CNode* child = getChildByName(first);
    if (!child) return nullptr;
    // A matching node with an empty child list ends the walk and is returned, whatever components
    // remain.
    if (separator != std::string::npos && child->getChildCount() > 0)
        return child->findByPath(path.substr(separator + 1));
    return child;
}

CNode* CNode::findByName(const std::string& name) {
    if (getName() == name) return this;
    for (CNode* child : children())
        if (child)
            if (CNode* found = child->findByName(name)) return found;
    return nullptr;
}
