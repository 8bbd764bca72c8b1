// The look of the panel in one place: colours, sizes and the fonts the art is drawn with.
// Change a value here and the next build draws every image and the layout to match.
#pragma once

namespace art {

struct Colour {
    double r, g, b, a = 1.0;
};

constexpr Colour rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

// --- colours -------------------------------------------------------------------------------
inline constexpr Colour kBackgroundTop = rgb(30, 33, 40);
inline constexpr Colour kBackgroundBottom = rgb(19, 21, 26);
inline constexpr Colour kHeaderTop = rgb(38, 42, 51);
inline constexpr Colour kHeaderBottom = rgb(24, 27, 33);
inline constexpr Colour kSectionTop = rgb(40, 45, 54);
inline constexpr Colour kSectionBottom = rgb(31, 35, 42);
inline constexpr Colour kSectionBorder = rgb(58, 64, 76);
inline constexpr Colour kSectionHighlight = rgb(255, 255, 255, 0.06);
inline constexpr Colour kTitleBar = rgb(24, 27, 33);
inline constexpr Colour kScreen = rgb(12, 15, 19);
inline constexpr Colour kScreenGrid = rgb(40, 48, 58);
inline constexpr Colour kTextBright = rgb(224, 228, 235);
inline constexpr Colour kTextLabel = rgb(150, 158, 172);
inline constexpr Colour kTextDim = rgb(96, 104, 118);

// One accent per family of sections; knob arcs, lit LEDs and titles take it.
enum class Accent { Sources, Filters, Amplifier, Modulation, Effects };
inline constexpr Colour accentColour(Accent accent) {
    switch (accent) {
    case Accent::Sources: return rgb(64, 200, 214);
    case Accent::Filters: return rgb(242, 164, 62);
    case Accent::Amplifier: return rgb(126, 214, 110);
    case Accent::Modulation: return rgb(178, 128, 242);
    default: return rgb(242, 104, 126);
    }
}
inline constexpr const char* accentName(Accent accent) {
    switch (accent) {
    case Accent::Sources: return "Sources";
    case Accent::Filters: return "Filters";
    case Accent::Amplifier: return "Amp";
    case Accent::Modulation: return "Mod";
    default: return "Fx";
    }
}

inline constexpr Colour kKnobBodyLight = rgb(78, 84, 96);
inline constexpr Colour kKnobBodyDark = rgb(34, 37, 44);
inline constexpr Colour kKnobRim = rgb(16, 18, 22);
inline constexpr Colour kKnobTrack = rgb(52, 57, 67);
inline constexpr Colour kKnobPointer = rgb(240, 242, 246);
inline constexpr Colour kLedOff = rgb(46, 50, 58);
inline constexpr Colour kSliderGroove = rgb(10, 12, 15);
inline constexpr Colour kSliderHandleTop = rgb(200, 205, 214);
inline constexpr Colour kSliderHandleBottom = rgb(128, 134, 146);
inline constexpr Colour kMenuFieldTop = rgb(22, 25, 31);
inline constexpr Colour kMenuFieldBottom = rgb(17, 19, 24);
inline constexpr Colour kMenuFieldBorder = rgb(64, 70, 82);
inline constexpr Colour kMenuArrow = rgb(170, 176, 188);
inline constexpr Colour kFontInk = rgb(214, 218, 226);

// --- sizes (pixels) --------------------------------------------------------------------------
inline constexpr int kPanelWidth = 1280;
inline constexpr int kPanelHeight = 800;
inline constexpr int kHeaderHeight = 64;
inline constexpr int kTabBarTop = 68;
inline constexpr int kTabHeight = 28;
inline constexpr int kPageTop = 104;      // the pages fill the window between the tabs and the keyboard
inline constexpr int kPageBottom = 704;
inline constexpr int kKeyboardTop = 712;  // the keyboard's bed along the bottom
inline constexpr int kGrid = 8;
inline constexpr int kMargin = 16;
inline constexpr int kSectionRadius = 6;
inline constexpr int kTitleBarHeight = 26;

inline constexpr int kSmallKnob = 40;
inline constexpr int kCurveHandleSize = 11;
inline constexpr int kLargeKnob = 56;
// An odd count puts one image exactly at the centre of a 0..127 range.
inline constexpr int kKnobFrames = 65;
inline constexpr double kKnobStartDegrees = 135;  // lower left, clockwise on the screen
inline constexpr double kKnobRangeDegrees = 270;

inline constexpr int kLedSize = 14;
inline constexpr int kSliderWidth = 24;
inline constexpr int kSliderHeight = 104;
inline constexpr int kSliderHandleWidth = 24;
inline constexpr int kSliderHandleHeight = 12;
inline constexpr int kStepBarWidth = 20;
inline constexpr int kStepBarHeight = 88;
inline constexpr int kStepBarFrames = 65;
inline constexpr int kSwitchWidth = 68;
inline constexpr int kSwitchHeight = 20;
inline constexpr int kSwitchLedMargin = 15;  // the light on the switch's left
inline constexpr int kValueWidth = 52;
inline constexpr int kFieldHeight = 20;        // menus, value fields and switches
inline constexpr int kMenuFieldWidth = 48;     // the nine-part images
inline constexpr int kMenuFieldHeight = 20;
inline constexpr int kMenuFieldMargin = 6;        // left
inline constexpr int kMenuFieldArrowMargin = 20;  // right: holds the arrow
inline constexpr int kCompactMenuWidth = 72;      // narrower menus show no arrow
inline constexpr int kFieldCorner = 6;            // top and bottom margins of the nine parts
inline constexpr int kLabelGap = 13;              // from a control's bottom to its label's baseline
inline constexpr int kLabelHeight = 16;           // what a label adds below its control
inline constexpr int kWhiteKeyWidth = 34;  // 36 white keys (C1 to C6) fill the keyboard's bed
inline constexpr int kBlackKeyWidth = 20;
inline constexpr int kKeyboardOctaveWidth = 7 * kWhiteKeyWidth;
inline constexpr int kProgramRows = 32;  // the program table: 128 programs in four columns
inline constexpr int kProgramColumns = 4;
inline constexpr int kProgramRowHeight = 16;

// --- text ---------------------------------------------------------------------------------------
inline constexpr const char* kFontFamily = "DejaVu Sans";
inline constexpr double kLabelSize = 9.5;
inline constexpr double kTitleSize = 11;
inline constexpr double kLogoSize = 26;
inline constexpr double kBitmapFontSize = 11;
inline constexpr int kBitmapFontColumns = 16;  // glyphs per line of the bitmap font
inline constexpr double kNameSize = 14;        // the program name and the touched value

}  // namespace art
