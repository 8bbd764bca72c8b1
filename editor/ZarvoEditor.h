// The product editor: the window the host opens for Zarvo.
#pragma once

#include "editor/CEditor.h"

class ZarvoEditor : public CEditor {
public:
    static constexpr int16_t kWidth = 1000;
    static constexpr int16_t kHeight = 700;

    // UI thread, from the plug-in's constructor; no window exists yet.
    explicit ZarvoEditor(AudioEffect* plugin);
    ~ZarvoEditor() override;
};
