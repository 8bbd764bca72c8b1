/*
 * Takes the parameter, refresh, menu and MIDI notifications and does nothing with them; idle goes
 * on to the kit's base editor.
 */
#include "editor/CEditor.h"

CEditor::CEditor(AudioEffect* plugin) : AEffGUIEditor(plugin) {}

CEditor::~CEditor() = default;

void CEditor::setParameter(int32_t, float) {}

void CEditor::refreshAllViews() {}

void CEditor::fillValueMenus(int32_t) {}

void CEditor::routeMidiToViews(const VstMidiEvent*) {}

void CEditor::idle() { AEffGUIEditor::idle(); }
