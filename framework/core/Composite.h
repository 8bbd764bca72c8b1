// The generic ordered tree: a parent link and an owned, ordered list of children.
// Descendants are numbered depth first in pre-order from 0 (the first child); leaves are
// numbered separately in the same order. A child position may hold null after setChild
// grew the list; walks pass over such positions. No lock: one thread changes a tree at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

template <class T>
class Composite {
public:
    Composite() = default;
    Composite(const Composite&) = delete;
    Composite& operator=(const Composite&) = delete;

    virtual T* getParent() { return parent_; }

    // Appends node; a node that hangs elsewhere is taken out of its old parent first.
    // Ignored for null, for a node already below this one's list, and for this node or an ancestor.
    virtual void addChild(T* node) {
        if (!node || node->parent_ == self() || isSelfOrAncestor(node)) return;
        node->detachFromParent();
        node->parent_ = self();
        node->asChild_ = node;
        children_.push_back(node);
    }

    // Puts node at index, destroying the subtree that sat there (unless it is node itself)
    // and growing the list with null positions as needed.
    virtual void setChild(T* node, int32_t index) {
        if (index < 0 || (node && isSelfOrAncestor(node))) return;
        const auto position = static_cast<std::size_t>(index);
        if (children_.size() <= position) children_.resize(position + 1, nullptr);
        T* old = children_[position];
        if (old == node) return;
        if (node) {
            if (node->parent_ == self()) {
                // Moving within this list leaves its former place empty, so indices stay put.
                std::replace(children_.begin(), children_.end(), node, static_cast<T*>(nullptr));
            } else {
                node->detachFromParent();
            }
            node->parent_ = self();
            node->asChild_ = node;
        }
        children_[position] = node;
        if (old) destroy(old);
    }

    // Takes the first occurrence out of the list without destroying it.
    virtual void removeChild(T* node) {
        auto it = std::find(children_.begin(), children_.end(), node);
        if (it == children_.end() || !node) return;
        children_.erase(it);
        node->parent_ = nullptr;
    }

    virtual int32_t getChildCount() { return static_cast<int32_t>(children_.size()); }

    virtual int32_t getDescendantCount() {
        int32_t count = 0;
        for (T* child : children_)
            if (child) count += 1 + child->getDescendantCount();
        return count;
    }

    // index below getChildCount(); the position may be null.
    virtual T* getChild(int32_t index) {
        if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return nullptr;
        return children_[static_cast<std::size_t>(index)];
    }

    virtual int32_t getDepth() {
        int32_t depth = 0;
        for (T* node = parent_; node; node = node->parent_) ++depth;
        return depth;
    }

    virtual int32_t getLeafCount() {
        int32_t count = 0;
        for (T* child : children_)
            if (child) count += child->hasChildren() ? child->getLeafCount() : 1;
        return count;
    }

    virtual T* getLeaf(int32_t number) {
        int32_t counter = 0;
        return findLeaf(number, counter);
    }

    virtual T* getNode(int32_t number) {
        int32_t counter = 0;
        return findNode(number, counter);
    }

    // The node's number below this one; 0 when it is not below (as for the first child).
    virtual int32_t getIndex(T* node) {
        int32_t counter = 0;
        return findIndex(node, counter) ? counter : 0;
    }

    // Destroys every child with its subtree and empties the list.
    virtual void deleteChildren() {
        std::vector<T*> children;
        children.swap(children_);
        for (T* child : children)
            if (child) destroy(child);
    }

    // Takes every child out of the list at once without destroying it (their parent is cleared);
    // the caller owns them. Lets a whole child list move to another node in linear time.
    std::vector<T*> releaseChildren() {
        std::vector<T*> children;
        children.swap(children_);
        for (T* child : children)
            if (child) child->parent_ = nullptr;
        return children;
    }

    // Does not destroy the children: they are cut loose. A node still in a parent's list leaves it.
    virtual ~Composite() {
        for (T* child : children_)
            if (child) child->parent_ = nullptr;
        // The derived part is gone: the parent's list is searched for the pointer it was given.
        if (parent_) {
            auto& siblings = parent_->children_;
            auto it = std::find(siblings.begin(), siblings.end(), asChild_);
            if (it != siblings.end()) siblings.erase(it);
        }
    }

    virtual T* findLeaf(int32_t number, int32_t& counter) {
        for (T* child : children_) {
            if (!child) continue;
            if (child->hasChildren()) {
                if (T* found = child->findLeaf(number, counter)) return found;
            } else if (counter == number) {
                return child;
            } else {
                ++counter;
            }
        }
        return nullptr;
    }

    virtual T* findNode(int32_t number, int32_t& counter) {
        for (T* child : children_) {
            if (!child) continue;
            if (counter == number) return child;
            ++counter;
            if (child->hasChildren())
                if (T* found = child->findNode(number, counter)) return found;
        }
        return nullptr;
    }

    virtual bool findIndex(T* node, int32_t& counter) {
        for (T* child : children_) {
            if (!child) continue;
            if (child == node) return true;
            ++counter;
            if (child->findIndex(node, counter)) return true;
        }
        return false;
    }

protected:
    const std::vector<T*>& children() const { return children_; }

private:
    T* self() { return static_cast<T*>(this); }

    bool hasChildren() const {
        return std::any_of(children_.begin(), children_.end(), [](T* child) { return child != nullptr; });
    }

    bool isSelfOrAncestor(T* node) {
        for (T* at = self(); at; at = at->parent_)
            if (at == node) return true;
        return false;
    }

    void detachFromParent() {
        if (parent_) parent_->removeChild(self());
        parent_ = nullptr;
    }

    static void destroy(T* node) {
        node->parent_ = nullptr;
        node->deleteChildren();
        delete node;
    }

    T* parent_ = nullptr;
    T* asChild_ = nullptr;  // this node as its parent lists it
    std::vector<T*> children_;
};
