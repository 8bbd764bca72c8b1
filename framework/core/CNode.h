// The named node of the library tree: name, text attributes, flags, a scan mark, a user pointer
// and one attached reference-counted object. Library folder and file nodes derive from it
// (and from CFile). Built by the scanner's worker, read by the UI thread; no lock here.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/core/Composite.h"

class RefCountObject;

class CNode : public Composite<CNode> {
public:
    CNode() = default;
    // Releases the attachment; the children are not destroyed (deleteChildren does that).
    ~CNode() override;

    // Holds one reference on object (none for null), releasing the previous one.
    virtual void setAttachment(RefCountObject* object);
    virtual RefCountObject* getAttachment() { return attachment_; }
    virtual std::string getName() { return name_; }
    virtual void setName(const std::string& name) { name_ = name; }
    // The parent's node path + "/" + the name; the name alone at the top.
    virtual std::string getNodePath();
    // Empty when the key is absent.
    virtual std::string getAttribute(const std::string& key);
    virtual void setAttribute(const std::string& key, const std::string& value);
    virtual std::map<std::string, std::string>& getAttributes() { return attributes_; }
    virtual bool isMarked() { return marked_; }
    virtual void setMarked(bool marked) { marked_ = marked; }
    // This node or any node below it is marked.
    virtual bool hasMarked();
    virtual void setMarkedRecursive(bool marked);
    // The first marked node, descendants before the node itself.
    virtual CNode* findMarked();
    // One blank per level, then the name, to standard output (debugging aid).
    virtual void dump(int32_t indentation);
    virtual void setUserData(void* data) { userData_ = data; }
    virtual void* getUserData() { return userData_; }
    virtual bool isRenamable() { return renamable_; }
    virtual void setRenamable(bool renamable) { renamable_ = renamable; }
    virtual bool isRemovable() { return removable_; }
    virtual void setRemovable(bool removable) { removable_ = removable; }
    virtual int32_t isScanComplete() { return scanComplete_; }
    virtual void setScanComplete(int32_t complete) { scanComplete_ = complete; }
    // A container whose scan has not completed, here or below.
    virtual bool isScanPending();
    virtual bool isContainer() { return container_; }
    // Codecs clear it for file nodes.
    void setContainer(bool container) { container_ = container; }
    // The first direct child with exactly this name.
    virtual CNode* getChildByName(const std::string& name);
    // Follows the components of path ("/" or "\" separated) from this node's children.
    virtual CNode* findByPath(const std::string& path);
    // This node or the first node below it (pre-order) with exactly this name.
    virtual CNode* findByName(const std::string& name);

private:
    std::string name_;
    bool marked_ = false;
    bool renamable_ = true;
    bool removable_ = true;
    bool container_ = true;
    int32_t scanComplete_ = 0;
    void* userData_ = nullptr;
    std::map<std::string, std::string> attributes_;
    RefCountObject* attachment_ = nullptr;
};
