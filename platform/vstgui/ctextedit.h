// A text field. Not editing, it draws its text like a parameter display. A click (with
// kDoubleClickStyle a double click) or taking the focus starts editing inside the frame: the
// text is selected, typed keys replace or extend it, the caret moves with the arrow, Home and
// End keys. Return, Enter, Tab or losing the focus take the typed text and tell the listener;
// Escape drops it and tells the listener only that the edit ended (controlEndEdit).
#pragma once

#include <string>

#include "platform/vstgui/cparamdisplay.h"

namespace VSTGUI {

class CTextEdit : public CParamDisplay {
public:
    CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text = nullptr,
              CBitmap* background = nullptr, int32_t style = 0);
    CTextEdit(const CTextEdit& other);

    // UTF-8; cut to the maximum length (at a character boundary).
    virtual void setText(const char* text);
    virtual const char* getText() const { return text_.c_str(); }
    // The most bytes a text may hold.
    void setMaxLength(int32_t length);
    int32_t getMaxLength() const { return maxLength_; }
    // Whether the in-frame edit box is open, and what it holds so far.
    bool isEditBoxOpen() const { return editBoxOpen_; }
    const std::string& getEditText() const { return editText_; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    // Starts editing.
    void takeFocus() override;
    // Ends editing: the typed text becomes the text and the listener hears of it (unless Escape
    // cancelled it).
    void looseFocus() override;

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CTextEdit(*this); }

protected:
    // Ends editing as the focus leaves; commit false drops the typed text.
    void finishEditing(bool commit);
    // The byte position of the character boundary nearest to x (view coordinates).
    std::size_t positionAt(CDrawContext* context, CCoord x) const;
    void drawEditing(CDrawContext* context);

    std::string text_;
    std::string editText_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;  // the other end of the selection
    int32_t maxLength_ = 255;
    bool editBoxOpen_ = false;
    bool cancelled_ = false;
    CCoord pendingClickX_ = -1;  // a click to place the caret at when next drawn
};

}  // namespace VSTGUI
