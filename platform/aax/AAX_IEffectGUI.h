// The per-instance GUI object as the host calls it.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

class AAX_IEffectGUI : public IACFUnknown {
public:
    // User-interface thread: the host object answers AAX_IController.
    virtual AAX_Result Initialize(IACFUnknown* controller) = 0;
    virtual AAX_Result Uninitialize() = 0;
    virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) = 0;
    // User-interface thread: a view container (AAX_IViewContainer) to open in, or null to close.
    virtual AAX_Result SetViewContainer(IACFUnknown* viewContainer) = 0;
    virtual AAX_Result GetViewSize(AAX_Point* size) = 0;
    virtual AAX_Result Draw(AAX_Rect* area) = 0;
    // User-interface thread: the host's GUI timer.
    virtual AAX_Result TimerWakeup() = 0;
    virtual AAX_Result ParameterUpdated(AAX_CParamID id) = 0;
    virtual AAX_Result GetCustomLabel(AAX_CParamID id, char* label, int32_t size) = 0;
    virtual AAX_Result SetControlHighlightInfo(AAX_CParamID id, bool highlighted, int32_t color) = 0;

protected:
    ~AAX_IEffectGUI() = default;
};

constexpr acfIID IID_AAX_IEffectGUI = {0x5d7054a2, 0xefbd, 0x4718, {0x86, 0x72, 0x8e, 0x56, 0xce, 0x1c, 0xf5, 0x53}};
