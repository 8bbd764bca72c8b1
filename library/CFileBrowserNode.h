// One row of the preset browser's view tree. The browser does not show the library tree itself:
// it keeps a tree of these nodes, one per library node that the type filter lets through, which
// mirrors the library tree and adds what belongs to the view (whether a folder row is open,
// whether a row is selected and whether that changed since the row was last redrawn). The rows
// are a depth-first walk that enters only open nodes; the root itself is no row.
//
// Threads: user-interface thread only. A node points to the library node it shows without
// owning it; the caller holds the library tree's lock while it mirrors, and lets go of nodes the
// scanner replaced before they are freed (FolderScanThread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/Composite.h"

class CNode;

class CFileBrowserNode : public Composite<CFileBrowserNode> {
public:
    // UI thread. Null: a node that shows nothing (the search root).
    explicit CFileBrowserNode(CNode* libraryNode = nullptr);
    // The children are not destroyed (deleteChildren does that), as for every Composite.
    ~CFileBrowserNode() override = default;

    // --- the generic tree, with every change of the child lists counted (getVersion) ---------
    void addChild(CFileBrowserNode* node) override;
    void setChild(CFileBrowserNode* node, int32_t index) override;
    void removeChild(CFileBrowserNode* node) override;
    // Clears each child's library node, destroys every child with its subtree, empties the list.
    void deleteChildren() override;

    // --- what the row shows (UI thread) ---------------------------------------------------------
    CNode* getLibraryNode() const { return libraryNode_; }
    // Has children, or its library node is a container; without a library node only the first.
    virtual bool isExpandable();
    virtual bool isOpen() const { return open_; }
    virtual void setOpen(bool open);
    // Null, nodes no codec made (folders) and codec-made nodes without a codec are shown; others
    // while their codec is enabled.
    static bool isShownByFilter(CNode* libraryNode);
    // Mirrors the library node below this one (see the .cpp); keepByName keeps the rows of files
    // and folders read again. Tree lock held by the caller.
    virtual void syncFromLibrary(CNode* libraryNode, bool keepByName = false);
    // The library node's name, remembered; "invalid" without a library node.
    virtual std::string getName();
    // The library node's flags; false without one.
    virtual bool isRenamable();
    virtual bool isRemovable();

    // --- selection -------------------------------------------------------------------------------
    // Sets the flag; the changed flag is set when the value differs.
    virtual void setSelected(bool selected);
    virtual bool isSelected() const { return selected_; }
    virtual void setChanged(bool changed) { changed_ = changed; }
    virtual bool isChanged() const { return changed_; }
    // setSelectedRecursive(false, true).
    virtual void deselectAll();
    // This node and the nodes below it; without all only through open nodes.
    virtual void setSelectedRecursive(bool selected, bool all);
    // Selected nodes below this one (this one not counted); with all also inside closed nodes.
    int32_t countSelected(bool all);

    // --- rows ("all": every node that has children is entered, open or not) ------------------------
    // Rows below this node.
    virtual int32_t getVisibleCount(bool all);
    // The node shown in a row, or null beyond the last.
    virtual CFileBrowserNode* getVisibleNode(int32_t row, bool all);
    // The row of a node below this one, or -1.
    virtual int32_t getVisibleIndex(CFileBrowserNode* node, bool all);
    // The same, counting only rows of nodes without children.
    virtual int32_t getVisibleLeafCount(bool all);
    virtual CFileBrowserNode* getVisibleLeaf(int32_t row, bool all);
    // This node or the first below it (pre-order) whose library node has that node path.
    virtual CFileBrowserNode* findByPath(const std::string& path);
    // The recursive parts of the walks above; counter runs on across calls.
    virtual CFileBrowserNode* findVisibleNode(int32_t row, bool all, int32_t& counter);
    virtual CFileBrowserNode* findVisibleLeaf(int32_t row, bool all, int32_t& counter);
    virtual bool findVisibleIndex(CFileBrowserNode* node, bool all, int32_t& counter);
    virtual CFileBrowserNode* findByPathRecursive(const std::string& path);
    // Every row below this node in order, in one walk (the browser keeps them between changes).
    void collectVisible(std::vector<CFileBrowserNode*>& rows, bool all);
    // The nearest node that is an ancestor of (or equal to) both; null when they share none.
    virtual CFileBrowserNode* getCommonAncestor(CFileBrowserNode* other);

    // Counts every change of a child list or an open flag anywhere below the topmost ancestor:
    // the rows can only have changed when the topmost node's version did.
    uint64_t getVersion() const { return version_; }

private:
    // Whether this node shows that library node: the same object, not merely the same address
    // (the scanner may free a node and make a new one where it lay).
    bool shows(CNode* libraryNode) const;
    void syncKeepingByName(CNode* libraryNode);
    void touch();
    static uint64_t stampOf(CNode* libraryNode);

    CNode* libraryNode_ = nullptr;
    uint64_t stamp_ = 0;  // the library node's identity when it was mirrored
    std::string name_;
    bool open_ = false;
    bool selected_ = false;
    bool changed_ = false;
    uint64_t version_ = 0;
};
