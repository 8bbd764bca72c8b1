// The panel's place for an oscilloscope: a control that holds a sample buffer and can be
// linked to the engine's scope, which captures for it. It draws nothing, not even its
// background, so a layout may place it anywhere.
#pragma once

#include "engine/objects/Scope.h"
#include "framework/core/Buffer.h"
#include "platform/vstgui/ccontrol.h"

class CScopeView : public VSTGUI::CControl, public ScopeDisplay {
public:
    // UI thread. The kit control's arguments; the buffer starts empty.
    CScopeView(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
               VSTGUI::CBitmap* background = nullptr);
    // UI thread: 16 x 16 at the origin, without listener, tag or bitmap.
    CScopeView();
    // The copy shares the producer and holds its own copy of the samples.
    CScopeView(const CScopeView& other);
    // Unlinks the producer.
    ~CScopeView() override;

    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CScopeView(*this); }
    void draw(VSTGUI::CDrawContext* context) override;

    // UI thread, while the producer does not capture: links it both ways (null unlinks).
    virtual void setProducer(Scope* producer);
    Scope* getProducer() const { return producer_; }
    // UI thread: copies as many samples as both buffers hold, index by index; the own length
    // stays as it is.
    virtual void setSamples(Buffer& buffer);
    Buffer& getSamples() { return samples_; }

    // --- ScopeDisplay (audio thread): a capture is not shown, so it is never held up ----------
    void takeBuffer(Buffer*) override {}
    bool isBusy() const override { return false; }

private:
    Scope* producer_ = nullptr;
    bool linked_ = false;  // the producer shows into this view (not into the one copied)
    Buffer samples_;
};
