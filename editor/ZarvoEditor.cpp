/*
 * Gives the editor its fixed size, 1000 by 700 pixels.
 */
#include "editor/ZarvoEditor.h"

ZarvoEditor::ZarvoEditor(AudioEffect* plugin) : CEditor(plugin) {
    rect.top = 0;
    rect.left = 0;
    rect.bottom = kHeight;
    rect.right = kWidth;
}

ZarvoEditor::~ZarvoEditor() = default;
