/*
 * Links an effect's editor window to a VSTGUI frame: it registers itself with the effect, keeps
 * the host's window handle, and passes idle time and keys to the frame once there is one. Edit
 * gestures go back to the host through the effect.
 */
#include "platform/vstgui/aeffguieditor.h"

#include "platform/vst2/audioeffectx.h"

// Static, so one knob mode applies to all editors in the module.
std::atomic<int32_t> AEffGUIEditor::knobMode{VSTGUI::kCircularMode};

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {
    // From here on the effect owns this editor and deletes it.
    if (effect) effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor() = default;

bool AEffGUIEditor::getRect(ERect** out) {
    if (!out) return false;
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr) {
    systemWindow = ptr;
    return true;
}

void AEffGUIEditor::close() { systemWindow = nullptr; }

void AEffGUIEditor::idle() {
    // Stops nested calls, for instance when the host answers masterIdle with another idle opcode
    // while the frame is still busy.
    if (inIdleStuff || !frame) return;
    inIdleStuff = true;
    frame->idle();
    inIdleStuff = false;
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode) { return frame && frame->onKeyDown(keyCode) > 0; }

bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode) { return frame && frame->onKeyUp(keyCode) > 0; }

bool AEffGUIEditor::setKnobMode(int32_t mode) {
    knobMode.store(mode, std::memory_order_relaxed);
    return true;
}

void AEffGUIEditor::setParameter(int32_t, float) {}

void AEffGUIEditor::doIdleStuff() {
    if (effect) effect->masterIdle();
}

// Editors are only ever set on 2.x effects, which know begin and end of an edit.
void AEffGUIEditor::beginEdit(int32_t index) {
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->beginEdit(index);
}

void AEffGUIEditor::endEdit(int32_t index) {
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->endEdit(index);
}
