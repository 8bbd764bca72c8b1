// What the panel holds and where: the header that every page shares, the page tabs, and the
// pages with their sections, each section a titled panel of controls bound to parameters by
// name. The art (backgrounds with titles and labels) and the layout document are both made from
// this one description, so labels and controls always line up; checkPanel() refuses a design
// whose controls overlap or leave their sections.
#pragma once

#include <string>
#include <vector>

#include "Palette.h"

namespace art {

enum class ControlKind {
    SmallKnob,    // 40 px, arc from the minimum
    BipolarKnob,  // 40 px, arc from the centre
    LargeKnob,    // 56 px, the main sound controls
    Switch,       // two states: a lit button showing the value's text
    Value,        // a number field dragged up and down (and typed into after a double click)
    Menu,         // a list of the value's texts
    VSlider,      // a fader (envelope stages)
    StepBar,      // a bipolar bar (LFO steps)
    Led,          // the on/off light in a section's title bar
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool overlaps(const Rect& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
    bool contains(const Rect& o) const { return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom(); }
};

struct ControlDesign {
    ControlKind kind;
    std::string label;      // drawn under the control; empty for none
    std::string parameter;  // the parameter's name
    Rect rect;              // panel coordinates
    bool partZero = false;  // bound to a part-level, global or internal parameter: Part="0"
};

// A place kept for a view that shows several parameters at once; until it is built the art shows
// an empty screen there.
enum class ScreenRole { Shape, Response, Envelope, Steps, ProgramTable, Browser };

struct ScreenDesign {
    ScreenRole role;
    Rect rect;
    // The start of the names of the parameters the view shows ("Osc 1 ", "F2 ", "LFO3 ", "FE ",
    // "EQ ", "Arp "); empty for screens of no parameter.
    std::string subject;
};

// Static text of a section beside its controls' labels (column heads, row numbers).
struct CaptionDesign {
    std::string text;
    int x, y;  // the baseline's start, or its centre when centred
    bool centred = true;
};

// Controls shown only while a parameter has one value: the controls of one effect type.
struct VariantDesign {
    std::string name;       // names its labels image
    std::string parameter;  // the parameter that chooses
    int value = 0;
    Rect rect;              // panel coordinates
    std::vector<ControlDesign> controls;
};

struct SectionDesign {
    std::string title;
    Accent accent;
    Rect rect;                // panel coordinates
    std::string power;        // the parameter of the title bar's light, or empty
    std::vector<ScreenDesign> screens;
    std::vector<ControlDesign> controls;
    std::vector<CaptionDesign> captions;
    std::vector<VariantDesign> variants;
};

struct PageDesign {
    std::string name;  // names its background image and its tab
    std::string tab;   // the tab's caption
    std::vector<SectionDesign> sections;
};

// The header's controls, present on every page.
enum class HeaderKind {
    PartButton,         // one of the part selector's four buttons
    ProgramDown,        // previous program
    ProgramUp,          // next program
    ProgramNumber,      // the current program's number
    ProgramName,        // typed into to rename the program
    ProgramMenu,        // the list of all programs
    CategoryMenu,       // the program's category
    CommandMenu,        // File, Edit and the menu of every command
    Volume,             // the selected part's volume
    DisplayName,        // the touched control's parameter name
    DisplayValue,       // and value
    DisplayController,  // and MIDI controller
    AboutButton,
    PageTab,
};

struct HeaderDesign {
    HeaderKind kind;
    std::string parameter;
    Rect rect;
    int onValue = 0;      // part buttons, page tabs and the about button: the value they set
    std::string caption;  // the text drawn on the button's image, or the command menu's title
    std::string image;    // the image's name
};

struct PanelDesign {
    Rect pageArea;
    Rect keyboardBed;
    Rect display;         // the screen behind the display fields
    Rect about;           // the pop-up panel with the version and the maker
    std::vector<HeaderDesign> header;
    std::vector<CaptionDesign> headerCaptions;
    std::vector<PageDesign> pages;
};

const PanelDesign& zarvoPanel();

// Where the keyboard's keys lie inside its bed (panel coordinates).
Rect keyboardKeys(const PanelDesign& panel);

// The size a control kind is drawn at (menus: their own width).
int controlWidth(ControlKind kind);
int controlHeight(ControlKind kind);

// The names of images drawn for a kind and an accent ("KnobSmallFilters" ...).
std::string artName(ControlKind kind, Accent accent);
std::string pageImageName(const PageDesign& page);
std::string variantImageName(const VariantDesign& variant);

}  // namespace art
