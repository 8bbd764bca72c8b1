/*
 * Manages the links and the view lifetime of a plug-in's GUI object, leaving the view itself to
 * virtual hooks. Initialize fetches the controller and, through it, the parameters object;
 * SetViewContainer then closes an old view, takes the new container and has the hooks build and
 * refresh the view. Uninitialize closes the view before it drops the links. The remaining host
 * calls answer success with little or no effect unless overridden.
 */
#include "platform/aax/AAX_CEffectGUI.h"

#include <cstdio>

AAX_CEffectGUI::~AAX_CEffectGUI() {
    // The derived part is gone: its view was closed by its own destructor.
    releaseViewContainer();
    if (controller_) controller_->Release();
}

ACFRESULT AAX_CEffectGUI::QueryInterface(const acfIID& iid, void** out) {
    if (!out) return ACF_E_NOINTERFACE;
    *out = nullptr;
    // Both ids answer the same base pointer, and the reference added for it belongs to the caller.
    if (iid == IID_IACFUnknown || iid == IID_AAX_IEffectGUI) {
        *out = static_cast<AAX_IEffectGUI*>(this);
        AddRef();
        return ACF_OK;
    }
    return ACF_E_NOINTERFACE;
}

AAX_Result AAX_CEffectGUI::Initialize(IACFUnknown* controller) {
    if (!controller) return AAX_ERROR_NULL_OBJECT;
    // A repeated call first closes the open view and gives back the old controller, so no
    // reference is lost.
    if (controller_) Uninitialize();
    void* found = nullptr;
    if (controller->QueryInterface(IID_AAX_IController, &found) != ACF_OK || !found) return AAX_ERROR_NULL_OBJECT;
    controller_ = static_cast<AAX_IController*>(found);
    if (IACFUnknown* parameters = controller_->GetEffectParameters()) {
        found = nullptr;
        if (parameters->QueryInterface(IID_AAX_IEffectParameters, &found) == ACF_OK && found) {
            effectParameters_ = static_cast<AAX_IEffectParameters*>(found);
            // QueryInterface added a reference; giving it back at once keeps this object from
            // prolonging the life of the parameters object.
            effectParameters_->Release();
        }
    }
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize() {
    // The view goes first, while the hook can still reach the controller and the parameters
    // object.
    if (viewContainer_) {
        DeleteViewContainer();
        releaseViewContainer();
    }
    if (controller_) controller_->Release();
    controller_ = nullptr;
    effectParameters_ = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::NotificationReceived(AAX_CTypeID, const void*, uint32_t) { return AAX_SUCCESS; }

AAX_Result AAX_CEffectGUI::SetViewContainer(IACFUnknown* viewContainer) {
    // The hook runs before the release, so GetViewContainer still answers the old container during
    // the close. If the new one then lacks the interface, the old view stays closed and no
    // container is held.
    if (viewContainer_) {
        DeleteViewContainer();
        releaseViewContainer();
    }
    if (!viewContainer) return AAX_SUCCESS;
    void* found = nullptr;
    if (viewContainer->QueryInterface(IID_AAX_IViewContainer, &found) != ACF_OK || !found) return AAX_ERROR_NULL_OBJECT;
    viewContainer_ = static_cast<AAX_IViewContainer*>(found);
    CreateViewContainer();
    UpdateAllParameters();
    return AAX_SUCCESS;
}

void AAX_CEffectGUI::releaseViewContainer() {
    if (viewContainer_) viewContainer_->Release();
    viewContainer_ = nullptr;
}

// Checks the pointer but leaves *size as the caller had it.
AAX_Result AAX_CEffectGUI::GetViewSize(AAX_Point* size) { return size ? AAX_SUCCESS : AAX_ERROR_NULL_OBJECT; }

AAX_Result AAX_CEffectGUI::Draw(AAX_Rect*) { return AAX_SUCCESS; }

AAX_Result AAX_CEffectGUI::TimerWakeup() { return AAX_SUCCESS; }

AAX_Result AAX_CEffectGUI::ParameterUpdated(AAX_CParamID) { return AAX_SUCCESS; }

AAX_Result AAX_CEffectGUI::GetCustomLabel(AAX_CParamID, char* label, int32_t size) {
    if (!label || size <= 0) return AAX_ERROR_NULL_OBJECT;
    label[0] = 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetControlHighlightInfo(AAX_CParamID, bool, int32_t) { return AAX_SUCCESS; }
