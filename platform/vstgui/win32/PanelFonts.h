// The font files the panel draws with, assembled into the module at build time (the same faces
// the Linux build finds through fontconfig), so text reads and measures the same on both systems.
#pragma once

namespace VSTGUI {

struct EmbeddedFont {
    const unsigned char* data;
    unsigned size;
};

extern const EmbeddedFont kPanelFonts[];
extern const int kPanelFontCount;

}  // namespace VSTGUI
