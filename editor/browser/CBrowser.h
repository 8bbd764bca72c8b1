// A multi-parameter view that shows a tree of named nodes as indented rows, once it is given a
// tree. Nothing gives it one, so on the panel it is its background and nothing else (the preset
// library has its own file browser). It takes no mouse or key input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/controls/CMultiParameterControl.h"
#include "framework/core/Composite.h"

class CNode;

class CBrowserNode : public Composite<CBrowserNode> {
public:
    explicit CBrowserNode(const std::string& name = std::string()) : name_(name) {}

    // Opening or closing unselects the node and everything below it.
    virtual void setOpen(bool state);
    virtual bool isOpen() const { return open_; }
    virtual void setSelected(bool state);
    virtual bool isSelected() const { return selected_; }
    virtual void setSelectedRecursive(bool state);
    virtual const std::string& getName() const { return name_; }
    virtual void setRect(const VSTGUI::CRect& rect);
    virtual const VSTGUI::CRect& getRect() const { return rect_; }
    bool isChanged() const { return changed_; }

private:
    std::string name_;
    bool open_ = true;
    VSTGUI::CRect rect_;
    bool selected_ = false;
    bool changed_ = true;
};

class CBrowser : public CMultiControl {
public:
    static constexpr VSTGUI::CCoord kRowHeight = 12;
    static constexpr VSTGUI::CCoord kIndent = 12;
    // Deeper levels are not drawn.
    static constexpr int32_t kMaxDepth = 64;

    // UI thread.
    CBrowser(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag, VSTGUI::CBitmap* background);
    // The tags only: the copy has no tree.
    CBrowser(const CBrowser& other);
    ~CBrowser() override;

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CBrowser(*this); }
    void draw(VSTGUI::CDrawContext* context) override;
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    void setValue(float) override {}
    float getValue() const override { return 0; }
    bool hasTag(int32_t tag) const override;
    void getTags(std::vector<int32_t>& tags) const override;
    void setValueForTag(int32_t, float) override {}
    float getValueForTag(int32_t) const override { return 0; }

    // UI thread: a node for every node of source below target (without a target, a new root of
    // the source's name).
    virtual void buildFromTree(CNode* source, CBrowserNode* target);
    // Rows of the node's children from row downwards, the open ones' children indented.
    virtual void drawRows(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect, int32_t depth,
                          CBrowserNode* node, VSTGUI::CRect& row);

    CBrowserNode* getRoot() const { return root_; }

private:
    CBrowserNode* root_ = nullptr;  // owned with its subtree
    int32_t tags_[3] = {-1, -1, -1};
};
