// The base of a plug-in's GUI object: links to the controller and the instance's parameters
// object, and opens and closes the plug-in's view when the host hands over or takes away its
// view container. Every operation runs on the host's user-interface thread.
#pragma once

#include "platform/aax/AAX_IController.h"
#include "platform/aax/AAX_IEffectGUI.h"
#include "platform/aax/AAX_IEffectParameters.h"
#include "platform/aax/AAX_IViewContainer.h"

class AAX_CEffectGUI : public AAX_IEffectGUI, public CACFUnknown {
public:
    ACFRESULT QueryInterface(const acfIID& iid, void** out) override;
    uint32_t AddRef() override { return InternalAddRef(); }
    uint32_t Release() override { return InternalRelease(); }

    // Links the controller and the parameters object, then CreateViewContents.
    AAX_Result Initialize(IACFUnknown* controller) override;
    // Closes an open view and drops the links.
    AAX_Result Uninitialize() override;
    AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
    // A container replaces the one before (which is closed first); null closes the view.
    AAX_Result SetViewContainer(IACFUnknown* viewContainer) override;
    AAX_Result GetViewSize(AAX_Point* size) override;
    AAX_Result Draw(AAX_Rect* area) override;
    AAX_Result TimerWakeup() override;
    AAX_Result ParameterUpdated(AAX_CParamID id) override;
    AAX_Result GetCustomLabel(AAX_CParamID id, char* label, int32_t size) override;
    AAX_Result SetControlHighlightInfo(AAX_CParamID id, bool highlighted, int32_t color) override;

protected:
    AAX_CEffectGUI() = default;
    ~AAX_CEffectGUI() override;

    // User-interface thread.
    virtual void CreateViewContents() {}
    virtual void CreateViewContainer() {}
    virtual void DeleteViewContainer() {}
    virtual void UpdateAllParameters() {}

    AAX_IViewContainer* GetViewContainer() const { return viewContainer_; }
    AAX_IController* GetController() const { return controller_; }
    // The instance's parameters object, held without a reference (the host owns it); the
    // derived class clears it when that object goes first.
    AAX_IEffectParameters* GetEffectParameters() const { return effectParameters_; }
    void ForgetEffectParameters() { effectParameters_ = nullptr; }

private:
    void releaseViewContainer();

    AAX_IController* controller_ = nullptr;
    AAX_IEffectParameters* effectParameters_ = nullptr;
    AAX_IViewContainer* viewContainer_ = nullptr;
};
