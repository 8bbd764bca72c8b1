// A handler with child handlers: a global index it does not hold itself is routed to the
// child that holds it. Children are not owned.
#pragma once

#include "parameters/ParameterHandler.h"

class NewParameterGraph : public ParameterHandler {
public:
    NewParameterGraph() = default;
    NewParameterGraph(ParameterTypeSet* typeSet, int32_t part, int64_t indexOffset, const std::string& sectionName,
                      const std::string& category);
    // Leaves the children alone (they may be gone already); remove a child that outlives the graph.
    ~NewParameterGraph() override;

    // This graph for its own range, else the first child whose range holds the index, else this graph.
    ParameterHandler* findHandler(int32_t part, int32_t index) override;
    // Own list length plus the size of every child.
    int32_t size() const override;
    // Own answer; when not found, each child's in order.
    int32_t findIndexByName(int32_t part, const std::string& name) const override;

    // User-interface thread.
    virtual void addChild(ParameterHandler* child);
    virtual void removeChild(ParameterHandler* child);

    const std::vector<ParameterHandler*>& children() const { return children_; }

protected:
    // Own answer; while that is the fallback, each child's in order.
    Slot findSlot(int32_t index) const override;

private:
    std::vector<ParameterHandler*> children_;
};
