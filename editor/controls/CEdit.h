// The editor's text fields. CTextEditBC turns the control's value into its text through a
// callback; CEdit draws that text inside an inset (with a bitmap font when one is set) and takes
// programs dropped on it; the editor stores the text typed into a CNameEdit as a name (a program
// name) and turns the text typed into any other CEdit into a value. CLabel is a static text,
// bound to a parameter or not, that takes neither the mouse nor the focus.
#pragma once

#include "editor/controls/CaptionDrawing.h"
#include "platform/vstgui/ctextedit.h"

class CBitmapFont;

class CTextEditBC : public VSTGUI::CTextEdit {
public:
    using ValueToTextFunction = void (*)(float value, char* text);
    using ValueToTextCallback = void (*)(float value, char* text, void* user);
    using TextToValueFunction = void (*)(const char* text, float* value);
    // Converters write into a zero-filled buffer of this many bytes, terminator included.
    static constexpr int32_t kTextBufferSize = 256;

    using VSTGUI::CTextEdit::CTextEdit;

    // The text of the value first (a single blank when the callback writes nothing).
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CView* newCopy() const override { return new CTextEditBC(*this); }

    virtual void setValueToTextCallback(ValueToTextCallback callback, void* user);
    virtual void setValueToTextFunction(ValueToTextFunction function) { valueToTextFunction_ = function; }
    virtual void setTextToValueFunction(TextToValueFunction function) { textToValueFunction_ = function; }

protected:
    // The text from the value through the converters; false without one.
    bool textOfValue(char (&buffer)[kTextBufferSize]);
    void updateTextFromValue();

    ValueToTextFunction valueToTextFunction_ = nullptr;
    ValueToTextCallback valueToTextCallback_ = nullptr;
    TextToValueFunction textToValueFunction_ = nullptr;
    void* callbackUser_ = nullptr;
};

class CEdit : public CTextEditBC {
public:
    // UI thread. The kit text field's arguments.
    CEdit(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag, const char* text = nullptr,
          VSTGUI::CBitmap* background = nullptr, int32_t style = 0);
    CEdit(const CEdit& other);
    // Does not tell the listener of anything: the field may go while the editor closes.
    ~CEdit() override;

    bool isTypeOf(const char* name) const override;
    // The value as given, without a range limit; the field is redrawn.
    void setValue(float value) override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    VSTGUI::CView* newCopy() const override { return new CEdit(*this); }

    virtual void setTextInset(const VSTGUI::CRect& margins);
    using CTextEditBC::setTextInset;  // the kit's inset by a point stays callable
    const VSTGUI::CRect& getTextInsetRect() const { return textInsetRect_; }
    virtual void setBitmapFont(CBitmapFont* font);
    CBitmapFont* getBitmapFont() const { return bitmapFont_; }
    virtual void setVertAlign(int32_t align) { vertAlign_ = align; }
    int32_t getVertAlign() const { return vertAlign_; }
    // Whether the dragged data holds programs this field's list takes (the cursor tells).
    virtual bool queryDrop(VSTGUI::CDragContainer* drag);
    virtual void drawEditText(VSTGUI::CDrawContext* context, const char* text, VSTGUI::CBitmap* bitmap);

protected:
    // 1 (copy) while Alt is held, else 3.
    int32_t dropMode() const;
    CaptionLook look() const;

    VSTGUI::CRect textInsetRect_;
    CBitmapFont* bitmapFont_ = nullptr;
    int32_t vertAlign_ = 0;
};

class CNameEdit : public CEdit {
public:
    using CEdit::CEdit;
    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CNameEdit(*this); }
};

class CLabel : public CEdit {
public:
    // UI thread. Takes no mouse input and never the focus.
    CLabel(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag, const char* text = nullptr,
           VSTGUI::CBitmap* background = nullptr, int32_t style = 0);
    bool isTypeOf(const char* name) const override;
    bool getMouseEnabled() const override { return false; }
    VSTGUI::CView* newCopy() const override { return new CLabel(*this); }
};
