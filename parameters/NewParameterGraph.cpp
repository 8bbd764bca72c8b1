/*
 * Presents a handler and its children as one parameter space. Each lookup tries the graph's own
 * list first and then the children in the order they were added, so the earliest match wins. The
 * graph also listens to each child from addChild until removeChild.
 */
#include "parameters/NewParameterGraph.h"

#include "parameters/Parameter.h"
#include "parameters/ParameterTypeSet.h"

#include <algorithm>

NewParameterGraph::NewParameterGraph(ParameterTypeSet* typeSet, int32_t part, int64_t indexOffset,
                                     const std::string& sectionName, const std::string& category)
    : ParameterHandler(typeSet, part, indexOffset, sectionName, category) {}

// Children may already be gone, so the graph does not touch them; a child that outlives the
// graph is removed with removeChild first.
NewParameterGraph::~NewParameterGraph() = default;

ParameterHandler* NewParameterGraph::findHandler(int32_t part, int32_t index) {
    const int64_t offset = getIndexOffset();
    // Uses ownSize() because size() also counts the children and would claim indexes that belong
    // to them.
    if (index >= offset && index < offset + ownSize()) return this;
    for (ParameterHandler* child : children_) {
        const int64_t childOffset = child->getIndexOffset();
        // A nested graph is returned itself, not its inner child. Its full size is taken as one
        // run of indexes starting at its offset.
        if (index >= childOffset && index < childOffset + child->size()) return child;
    }
    (void)part;
    return this;
}

int32_t NewParameterGraph::size() const {
    int32_t total = ownSize();
    for (const ParameterHandler* child : children_) total += child->size();
    return total;
}

ParameterHandler::Slot NewParameterGraph::findSlot(int32_t index) const {
    const Slot own = ownSlot(index);
    if (own.type) return own;
    // A child signals a miss with the shared fallback object rather than null, so the address is
    // compared.
    const Parameter* fallback = &sharedFallbackParameter();
    for (const ParameterHandler* child : children_) {
        const Slot slot = child->findSlot(index);
        if (slot.object != fallback) return slot;
    }
    return fallbackSlot();
}

int32_t NewParameterGraph::findIndexByName(int32_t part, const std::string& name) const {
    int32_t index = ownFindIndexByName(part, name);
    // The loop condition stops the search at the first hit.
    for (auto it = children_.begin(); index == kIndexNotFound && it != children_.end(); ++it)
        index = (*it)->findIndexByName(part, name);
    return index;
}

void NewParameterGraph::addChild(ParameterHandler* child) {
    if (!child) return;
    children_.push_back(child);
    child->addListener(this);
}

void NewParameterGraph::removeChild(ParameterHandler* child) {
    // The pointer is only compared until it is found, so an unknown child is never touched. A
    // known one must still be alive for removeListener.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    child->removeListener(this);
}
