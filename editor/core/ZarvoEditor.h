// The product's editor: the window the host opens for Zarvo.
#pragma once

#include "editor/core/CEditor.h"

class ZarvoEditor : public CEditor {
public:
    // UI thread, from the plug-in's constructor; no window exists yet.
    explicit ZarvoEditor(AudioEffect* plugin);
    ~ZarvoEditor() override;

    // UI thread: keys the host forwards; true when a view used the key.
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
};
