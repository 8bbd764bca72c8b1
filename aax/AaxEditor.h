// ZarvoAax's GUI object: opens the hosted plug-in's own editor in the window of the host's view
// container, reports its size, idles it from the host's timer, and carries the plug-in's edit
// gestures to the host as parameter mouse-down, drag and mouse-up.
#pragma once

#include "aax/Vst2HostLinks.h"
#include "platform/aax/AAX_CEffectGUI.h"

class AaxAdapter_Parameters;
class CVst2Plugin;

class CAaxEditor : public AAX_CEffectGUI, public IEditHost {
public:
    // User-interface thread: the create procedure registered with the effect.
    static AAX_IEffectGUI* Create();

    // User-interface thread.
    AAX_Result Initialize(IACFUnknown* controller) override;
    AAX_Result Uninitialize() override;
    AAX_Result GetViewSize(AAX_Point* size) override;
    AAX_Result Draw(AAX_Rect* area) override;
    AAX_Result TimerWakeup() override;

    // User-interface thread, from the plug-in's editor through the host callback.
    void beginEdit(int32_t parameterIndex, int32_t modifierMask) override;
    void performEdit(int32_t parameterIndex, int32_t modifierMask) override;
    void endEdit(int32_t parameterIndex, int32_t modifierMask) override;

    // User-interface thread: the parameters object is going; its plug-in's editor is closed
    // and nothing leads there any more.
    void parametersGone();

protected:
    ~CAaxEditor() override;

    void CreateViewContents() override {}
    void CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    CAaxEditor() = default;

    // Looked up through the parameters object at every call: null once it is gone.
    CVst2Plugin* plugin() const;
    void closePluginEditor();

    AaxAdapter_Parameters* parameters_ = nullptr;
    bool viewOpen_ = false;  // the plug-in's editor is open in the container's window
};
