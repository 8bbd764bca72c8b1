#include "editor/core/ZarvoEditor.h"

#include <cfenv>

ZarvoEditor::ZarvoEditor(AudioEffect* plugin) : CEditor(plugin) {
    // Image decoding and text layout may leave floating-point exception flags behind; the
    // host's own code must not see them.
    std::feclearexcept(FE_ALL_EXCEPT);
}

ZarvoEditor::~ZarvoEditor() = default;

bool ZarvoEditor::onKeyDown(VstKeyCode& keyCode) { return frame && frame->onKeyDown(keyCode) > 0; }

bool ZarvoEditor::onKeyUp(VstKeyCode& keyCode) { return frame && frame->onKeyUp(keyCode) > 0; }
