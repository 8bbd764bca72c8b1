/*
 * Shows the hosted plug-in's own editor in the host's view container and reports its edit gestures
 * to that container. Initialize links the editor with its parameters object in both directions,
 * and whichever goes first clears the other's pointer. The plug-in is reached through that link,
 * so a view has to be closed before the link is dropped.
 */
#include "aax/AaxEditor.h"

#include "aax/AaxAdapterParameters.h"
#include "aax/AaxParameterIds.h"

AAX_IEffectGUI* CAaxEditor::Create() { return new CAaxEditor(); }

// The view goes first: closing it needs parameters_ to reach the plug-in and the edit host.
CAaxEditor::~CAaxEditor() {
    if (GetViewContainer()) DeleteViewContainer();
    if (parameters_) parameters_->detachEditor(this);
}

AAX_Result CAaxEditor::Initialize(IACFUnknown* controller) {
    const AAX_Result result = AAX_CEffectGUI::Initialize(controller);
    AaxAdapter_Parameters* parameters = AaxAdapter_Parameters::fromEffectParameters(GetEffectParameters());
    // Initialising again with the same object changes nothing. Parameters that are not ours come
    // back as null, which leaves the editor without a plug-in.
    if (parameters != parameters_) {
        if (parameters_) parameters_->detachEditor(this);
        parameters_ = parameters;
        if (parameters_) parameters_->attachEditor(this);
    }
    return result;
}

AAX_Result CAaxEditor::Uninitialize() {
    const AAX_Result result = AAX_CEffectGUI::Uninitialize();
    if (parameters_) parameters_->detachEditor(this);
    parameters_ = nullptr;
    return result;
}

CVst2Plugin* CAaxEditor::plugin() const { return parameters_ ? parameters_->plugin() : nullptr; }

void CAaxEditor::CreateViewContainer() {
    AAX_IViewContainer* container = GetViewContainer();
    void* window = container ? container->GetPtr() : nullptr;
    if (!parameters_) return;
    CVst2Host& host = parameters_->host();
    // Registered before effEditOpen, so that gestures reported while the plug-in opens its window
    // already arrive here.
    host.setEditHost(this);
    host.makeCurrent();
    if (CVst2Plugin* hosted = plugin()) {
        // The size is not pushed: the host asks GetViewSize.
        hosted->dispatch(effEditOpen, 0, 0, window);
        viewOpen_ = true;
    }
}

void CAaxEditor::DeleteViewContainer() {
    closePluginEditor();
    if (parameters_) parameters_->host().clearEditHost(this);
}

void CAaxEditor::closePluginEditor() {
    if (!viewOpen_) return;
    // Cleared before the call, so a close that leads back here does nothing the second time.
    viewOpen_ = false;
    if (CVst2Plugin* hosted = plugin()) hosted->closeEditor();
}

// Called when the parameters object is destroyed or another editor takes its place. The caller
// resets its own editor pointer, so there is no detachEditor here.
void CAaxEditor::parametersGone() {
    closePluginEditor();
    if (parameters_) parameters_->host().clearEditHost(this);
    parameters_ = nullptr;
    ForgetEffectParameters();
}

// Without a plug-in or a rectangle, size keeps what the caller put in it. Top 20, bottom 420 gives
// a vert of 400.
AAX_Result CAaxEditor::GetViewSize(AAX_Point* size) {
    if (!size) return AAX_ERROR_NULL_OBJECT;
    ERect rect;
    if (CVst2Plugin* hosted = plugin(); hosted && hosted->getEditorRect(rect)) {
        size->vert = float(rect.bottom - rect.top);
        size->horz = float(rect.right - rect.left);
    }
    return AAX_SUCCESS;
}

AAX_Result CAaxEditor::Draw(AAX_Rect*) { return AAX_SUCCESS; }  // the plug-in's editor paints its own window

AAX_Result CAaxEditor::TimerWakeup() {
    if (!parameters_) return AAX_SUCCESS;
    if (CVst2Plugin* hosted = plugin()) hosted->idleEditor();
    // Display refreshes the plug-in asked for while rendering.
    parameters_->host().idle();
    return AAX_SUCCESS;
}

// No value travels with a gesture: it names the parameter by the identifier EffectInit declared,
// while values go through automate. The identifier is a temporary that lives until the container's
// call returns.
void CAaxEditor::beginEdit(int32_t parameterIndex, int32_t modifierMask) {
    if (AAX_IViewContainer* container = GetViewContainer())
        container->HandleParameterMouseDown(makeParameterId(parameterIndex).text, uint32_t(modifierMask));
}

void CAaxEditor::performEdit(int32_t parameterIndex, int32_t modifierMask) {
    if (AAX_IViewContainer* container = GetViewContainer())
        container->HandleParameterMouseDrag(makeParameterId(parameterIndex).text, uint32_t(modifierMask));
}

void CAaxEditor::endEdit(int32_t parameterIndex, int32_t modifierMask) {
    if (AAX_IViewContainer* container = GetViewContainer())
        container->HandleParameterMouseUp(makeParameterId(parameterIndex).text, uint32_t(modifierMask));
}
