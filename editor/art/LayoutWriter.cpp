/*
 * Turns the panel's design into the layout's XML text, appended piece by piece to one string
 * stream. The walk goes from the bitmap list to the frame, then the header, the pages with their
 * sections, the keyboard and the pop-up panel. Design rectangles are in panel coordinates, and
 * whoever opens a container passes its rectangle down as the origin, so that children are written
 * relative to it. The order of writing is also the drawing order, later elements lying above
 * earlier ones. Views refer to images by name only, so the names used here have to agree with
 * those in the caller's image list.
 */
#include "LayoutWriter.h"

#include <sstream>

#include "BrowserArt.h"

namespace art {

namespace {

// Works character by character on the input and appends to a separate string, so an ampersand it
// has just written is not escaped again: A&B becomes A&amp;B. Apostrophes can stay as they are
// because the attributes are written in double quotes.
std::string escaped(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The last two numbers are width and height, not the right and bottom edges: a 20 x 10 rectangle
// at (4, 6) gives 4 6 20 10.
std::string size(const Rect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " + std::to_string(r.h);
}

std::string colour(const Colour& c) {
    return std::to_string(int(c.r * 255 + 0.5)) + " " + std::to_string(int(c.g * 255 + 0.5)) + " " +
           std::to_string(int(c.b * 255 + 0.5)) + " 255";
}

// t is the share of b: 0 gives a, 1 gives b, and 0.7 keeps 30 percent of a. The result is opaque
// whatever the alphas of the two were.
Colour mixColour(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0};
}

// Both rectangles must be in the same coordinates. One at (110, 60) in a container at (100, 40)
// comes out at (10, 20) with its size unchanged. It must be applied just once per rectangle.
Rect local(const Rect& r, const Rect& origin) { return {r.x - origin.x, r.y - origin.y, r.w, r.h}; }

// Starts with a space so that it can follow another attribute directly. With partZero false the
// Part attribute is left out altogether, not written with another value.
std::string bind(const std::string& parameter, bool partZero) {
    return " Parameter=\"" + escaped(parameter) + "\"" + (partZero ? " Part=\"0\"" : "");
}

// Text fields that use the bitmap font: centred in both directions unless told otherwise.
const std::string kFieldText = " Font=\"LabelFont\" Style=\"NoFrame\"";

// Expects the control's rectangle and origin both in panel coordinates and does the conversion
// itself, so callers must not pass a rectangle that is already local. The accent only picks the
// image's name through artName.
void writeControl(std::ostringstream& xml, const ControlDesign& control, Accent accent, const Rect& origin,
                  const std::string& indent) {
    const Rect r = local(control.rect, origin);
    const std::string head = "<";
    const std::string common = " Size=\"" + size(r) + "\"" + bind(control.parameter, control.partZero);
    switch (control.kind) {
    case ControlKind::SmallKnob:
    case ControlKind::BipolarKnob:
    case ControlKind::LargeKnob:
        xml << indent << "<CMaskedKnob" << common << " Background=\"" << artName(control.kind, accent) << "\"/>\n";
        break;
    case ControlKind::Led:
        xml << indent << "<CMovieButton" << common << " Background=\"" << artName(control.kind, accent) << "\"/>\n";
        break;
    case ControlKind::Switch:
        // The left inset keeps the value's text off the light painted at the left of the button;
        // the text is centred in what remains.
        xml << indent << "<CButton" << common << " Background=\"" << artName(control.kind, accent) << "\"" << kFieldText
            << " Align=\"Center Middle\" Inset=\"" << kSwitchLedMargin << " 0 2 0\"/>\n";
        break;
    case ControlKind::Value:
        xml << indent << "<CSliderDisplay" << common << " Background=\"ValueField\" Font=\"LabelFont\""
            << " Style=\"NoFrame DoubleClick\" Align=\"Center Middle\" Inset=\"3 0 3 0\"/>\n";
        break;
    case ControlKind::Menu:
        if (r.w < kCompactMenuWidth) {
            // Too narrow for the arrow's margin: the text centred in a number field's frame.
            xml << indent << "<CMenu" << common << " Background=\"ValueField\" Clicked=\"MenuFieldOpen\""
                << " Font=\"LabelFont\" Style=\"Check NoFrame\" Align=\"Center Middle\" Inset=\"3 0 3 0\"/>\n";
            // Leaves the switch, not just the if, so a narrow menu does not get the wide form
            // below as well.
            break;
        }
        xml << indent << "<CMenu" << common << " Background=\"MenuField\" Clicked=\"MenuFieldOpen\" Font=\"LabelFont\""
            << " Style=\"Check NoFrame\" Align=\"Left Middle\" Inset=\"" << kMenuFieldMargin << " 0 " << kMenuFieldArrowMargin
            << " 0\"/>\n";
        break;
    // Positions are counted in the container, like r itself. A track at y 40 that is 100 high,
    // with a handle of 20, gives a range from 40 to 120.
    case ControlKind::VSlider: {
        // The handle's top edge travels from the track's top to its bottom less the handle.
        const int minPos = r.y, maxPos = r.y + r.h - kSliderHandleHeight;
        xml << indent << "<CVerticalSlider" << common << " Background=\"" << artName(control.kind, accent)
            << "\" Handle=\"SliderHandle\" MinPos=\"" << minPos << "\" MaxPos=\"" << maxPos
            << "\" Style=\"Vertical Bottom\"/>\n";
        break;
    }
    case ControlKind::StepBar:
        // There is no handle to subtract here, so the range covers the bar's full height: y 40 and
        // height 100 give 40 to 140.
        xml << indent << "<CVerticalAnimSlider" << common << " Background=\"" << artName(control.kind, accent)
            << "\" MinPos=\"" << r.y << "\" MaxPos=\"" << r.bottom() << "\" Style=\"Bottom\"/>\n";
        break;
    }
}

// Rounds the channels as colour does, but takes the alpha as a ready number from 0 to 255, not as
// a fraction, and writes it unchanged.
std::string colourWithAlpha(const Colour& c, int alpha) {
    return std::to_string(int(c.r * 255 + 0.5)) + " " + std::to_string(int(c.g * 255 + 0.5)) + " " +
           std::to_string(int(c.b * 255 + 0.5)) + " " + std::to_string(alpha);
}

// Adds two spaces to the indent because the element sits one level inside the view being written.
void dirty(std::ostringstream& xml, const std::string& parameter, const std::string& indent) {
    xml << indent << "  <Dirty Parameter=\"" << escaped(parameter) << "\"/>\n";
}

// A curve view over its screen: the curve of the X parameter (else Y), the pad's axes, and the
// parameters that also change the curve.
void writeShape(std::ostringstream& xml, const Rect& r, Accent accent, const std::string& x, const std::string& y,
                const std::vector<std::string>& dirtyParameters, bool unipolar, const std::string& indent,
                const std::string& power = "") {
    // XParameter is always written, while an empty y or power drops its attribute entirely instead
    // of naming an empty parameter.
    xml << indent << "<CShapeDisplay Size=\"" << size(r) << "\" XParameter=\"" << escaped(x) << "\"";
    if (!y.empty()) xml << " YParameter=\"" << escaped(y) << "\"";
    if (!power.empty()) xml << " PowerParameter=\"" << escaped(power) << "\"";
    // Without unipolar no display range is written, which leaves it to the view's own default.
    if (unipolar) xml << " DisplayMin=\"0\" DisplayMax=\"1\"";
    xml << " LineColor=\"" << colourWithAlpha(accentColour(accent), 150) << "\" LineWidth=\"1.5\">\n";
    for (const std::string& parameter : dirtyParameters) dirty(xml, parameter, indent);
    xml << indent << "</CShapeDisplay>\n";
}

// An envelope as a chain of stages: attack, decay, second decay, a held sustain and release.
// Times run across (each stage's time adds to the ones before), levels up; the handles sit at
// the stages' ends; the sustain's guide marks its level.
void writeEnvelope(std::ostringstream& xml, const Rect& r, Accent accent, const std::string& p, const std::string& indent) {
    const Colour c = accentColour(accent);
    // The stage count has to agree with the Stage elements below: the start, attack, two decays,
    // the held sustain and the release make six. Whoever adds or removes a stage must change it
    // too.
    xml << indent << "<CEnvelope Size=\"" << size(r) << "\" Stages=\"6\" Handle=\"CurveHandle\" LineColor=\""
        << colourWithAlpha(c, 255) << "\" LineWidth=\"1.5\" GuideColor=\"" << colourWithAlpha(c, 90)
        << "\" BrightFillColor=\"" << colourWithAlpha(c, 110) << "\" DarkFillColor=\"" << colourWithAlpha(c, 10)
        << "\">\n";
    // Half a handle plus two pixels on each side, so a handle at the end of its travel still fits
    // inside the view. A 10 pixel handle would give an inset of 7.
    const int inset = kCurveHandleSize / 2 + 2;
    xml << indent << "  <Inset x=\"" << inset << "\" y=\"" << inset << "\"/>\n";
    // Writes one stage with a parameter for each axis. The prefix p is joined to the names without
    // a separator, so the subject has to bring its own trailing space. A bend of 0 writes no
    // Slope.
    auto stage = [&](const std::string& time, const std::string& level, double bend) {
        xml << indent << "  <Stage>";
        if (!time.empty())
            xml << "<Horizontal Parameter=\"" << escaped(p + time) << "\" Bounds=\"127\" Editable=\"true\"/>";
        if (!level.empty())
            xml << "<Vertical Behaviour=\"absolute\" Parameter=\"" << escaped(p + level)
                << "\" Bounds=\"127\" Editable=\"true\"/>";
        if (bend != 0) xml << "<Slope Value=\"" << bend << "\"/>";
        xml << "</Stage>\n";
    };
    xml << indent << "  <Stage Handle=\"\"/>\n";  // where every note starts: level 0
    // The order of these calls is the order of the curve: each stage starts where the one before
    // ended, so the level reached by the attack is where the first decay begins.
    stage("Attack", "Attack Level", 0);
    stage("Decay", "Sustain", -0.6);
    stage("Decay 2", "Sustain 2", -0.6);
    // The width is the fixed offset of 48, as no parameter says how long a note is held.
    xml << indent << "  <Stage Handle=\"\"><Horizontal Offset=\"48\" Guide=\"true\"/>"
        << "<Vertical Behaviour=\"slave\"/></Stage>\n";
    // Written out by hand because the helper above gives a stage a Vertical element only together
    // with a parameter, and the release has no level parameter.
    xml << indent << "  <Stage><Horizontal Parameter=\"" << escaped(p + "Release")
        << "\" Bounds=\"127\" Editable=\"true\"/><Vertical Behaviour=\"absolute\"/><Slope Value=\"-0.6\"/></Stage>\n";
    xml << indent << "</CEnvelope>\n";
}

// A bar per step, up or down from the middle. The arpeggiator's pattern: accents above or below
// normal, each bar as wide as its note is long (the step's type and timing have rows of their
// own below). LFO 3: its levels, painted across the steps.
void writeSteps(std::ostringstream& xml, const Rect& r, Accent accent, const std::string& p, const std::string& indent) {
    const Colour c = accentColour(accent);
    // The comparison is exact and includes the trailing space. Any other subject takes the LFO 3
    // branch, where the parameter names are spelled out and p plays no part.
    const bool arp = p == "Arp ";
    xml << indent << "<CStepSequencer Size=\"" << size(r) << "\" Parameter=\""
        << (arp ? "Arp Pattern Length" : "LFO3 Step Count") << "\" LineColor=\"" << colourWithAlpha(c, 255) << "\" GuideColor=\"" << colourWithAlpha(kScreenGrid, 255)
        << "\" BrightFillColor=\"" << colourWithAlpha(c, 170) << "\" DarkFillColor=\"" << colourWithAlpha(c, 60)
        << "\" HighlightColor=\"" << colourWithAlpha(c, 230) << "\">\n";
    // Counts from 1 because the parameter names do. All 16 steps are written, whatever number of
    // them the length parameter named above selects.
    for (int k = 1; k <= 16; ++k) {
        const std::string n = std::to_string(k);
        if (arp)
            xml << indent << "  <Step Parameter=\"Arp Step " << n << "\"><Value Parameter=\"Accent " << n
                << "\"/><Length Parameter=\"Length " << n << "\" Editable=\"true\"/></Step>\n";
        else
            xml << indent << "  <Step><Value Parameter=\"LFO3 Step " << n << "\"/></Step>\n";
    }
    xml << indent << "</CStepSequencer>\n";
}

// The program table on its screen: 128 programs with their numbers and categories.
void writeProgramTable(std::ostringstream& xml, const Rect& screen, const std::string& indent) {
    // The integer division comes first, so the width is rounded down to a whole number of equal
    // columns after 8 pixels are set aside. A screen 501 wide with 4 columns gives 493 / 4 = 123,
    // hence 492, and a left margin of 4. The height depends on the row constants alone, so the
    // screen has to be at least that high.
    const int w = (screen.w - 8) / kProgramColumns * kProgramColumns, h = kProgramRows * kProgramRowHeight;
    const Rect r{screen.x + (screen.w - w) / 2, screen.y + (screen.h - h) / 2, w, h};
    const Colour accent = accentColour(Accent::Amplifier);
    // The accent is the amplifier's, whatever section holds the screen. Mixing it with the
    // screen's colour keeps the fills darker than the frame: 30 percent accent for the selection,
    // 55 percent for the drag highlight.
    xml << indent << "<CProgramTable Size=\"" << size(r) << "\"" << bind("Program List", true)
        << " RowCount=\"" << kProgramRows << "\" ColCount=\"" << kProgramColumns << "\" Font=\"LabelFont\""
        << " Transparent=\"false\" Style=\"Top\" Align=\"Left Middle\" BackColor=\"" << colour(kScreen)
        << "\" AlternateBackColor=\"" << colour(kMenuFieldTop) << "\" SelectedFillColor=\""
        << colour(mixColour(accent, kScreen, 0.7)) << "\" SelectedFrameColor=\"" << colour(accent)
        << "\" DragHighlightColor=\"" << colour(mixColour(accent, kScreen, 0.45))
        << "\" PrefixWidth=\"26\" PrefixInset=\"0 0 2 0\" EntryInset=\"6 0 2 0\" PostfixWidth=\"34\""
        << " PostfixInset=\"2 0 2 0\" PostfixLength=\"4\" PostfixParameter=\"Program Category List\"/>\n";
}

// Picks the view by the screen's role and builds parameter names from its subject, which serves as
// a prefix. A browser screen falls to the default branch and writes nothing here: writeSection
// adds it after the controls, and writeLayout adds its search field to the page.
void writeScreen(std::ostringstream& xml, const ScreenDesign& screen, Accent accent, const Rect& origin,
                 const std::string& indent) {
    const Rect r = local(screen.rect, origin);
    const std::string& p = screen.subject;
    switch (screen.role) {
    case ScreenRole::Shape:
        // Only the first three characters count, so every oscillator takes this branch whatever
        // follows them. A subject shorter than that simply fails to match.
        if (p.compare(0, 3, "Osc") == 0) {
            writeShape(xml, r, accent, p + "Wave", "",
                       {p + "Shape", p + "Octave", p + "Semitone", p + "Detune", p + "Startphase"}, false, indent,
                       p + "Active");
        } else {
            // Shapes outside the oscillators follow a Speed parameter and name no power parameter.
            std::vector<std::string> others = {p + "Shape", p + "Startphase", p + "Delay", p + "Fade"};
            if (p == "LFO3 ") {
                // The curve of LFO 3 also depends on its painted levels, so the list grows from 4
                // names to 21: the step count and 16 steps are added. Leaving one out would let
                // the curve go stale when that step changes.
                others.push_back("LFO3 Step Count");
                for (int k = 1; k <= 16; ++k) others.push_back("LFO3 Step " + std::to_string(k));
            }
            writeShape(xml, r, accent, p + "Speed", "", others, false, indent);
        }
        break;
    case ScreenRole::Response:
        if (p == "EQ ") {
            // The pad moves the first middle band: its frequency across, its gain up and down.
            std::vector<std::string> others = {"EQ Active"};
            // Four bands times three settings give 12 names, 13 with the power switch. The band
            // strings keep their trailing space, so the parts join to names such as EQ Mid 1 Gain.
            // The pad moves one band only, but the curve depends on all four.
            for (const char* band : {"Low ", "Mid 1 ", "Mid 2 ", "High "})
                for (const char* what : {"Frequency", "Quality", "Gain"}) others.push_back(std::string("EQ ") + band + what);
            writeShape(xml, r, accent, "EQ Mid 1 Frequency", "EQ Mid 1 Gain", others, false, indent, "EQ Active");
        } else {
            // Other response screens use the pad for cutoff across and resonance up and down. The
            // type only redraws the curve, and the true asks for a display range from 0 to 1.
            writeShape(xml, r, accent, p + "Cutoff", p + "Resonance", {p + "Type"}, true, indent, p + "Active");
        }
        break;
    case ScreenRole::Envelope:
        writeEnvelope(xml, r, accent, p, indent);
        break;
    case ScreenRole::Steps:
        writeSteps(xml, r, accent, p, indent);
        break;
    case ScreenRole::ProgramTable:
        writeProgramTable(xml, r, indent);
        break;
    default:
        break;
    }
}

// Ties the container it is written into to one value of a parameter; pages, effect variants and
// the pop-up panel each get one. It measures one pixel and is disabled, as it is there for its
// binding and not as a control.
void writeVisibler(std::ostringstream& xml, const std::string& parameter, int onValue, bool partZero,
                   const std::string& indent) {
    xml << indent << "<CVisibler Size=\"0 0 1 1\"" << bind(parameter, partZero) << " OnValue=\"" << onValue
        << "\" Enabled=\"false\"/>\n";
}

// The keyboard along its bed: C1 to C6, one template per note of the octave.
void writeKeyboard(std::ostringstream& xml, const PanelDesign& panel, const std::string& indent) {
    // The rectangle places the keyboard in the frame, but the key sizes below are relative to the
    // keyboard, so they start at y 0 and take only its height.
    const Rect keys = keyboardKeys(panel);
    xml << indent << "<CKeyboard Size=\"" << size(keys) << "\" Start=\"C1\" End=\"C6\" OctaveWidth=\""
        << kKeyboardOctaveWidth << "\">\n";
    const char* whites[] = {"C", "D", "E", "F", "G", "A", "B"};
    // The white keys lie side by side without gaps, so an octave takes seven key widths;
    // kKeyboardOctaveWidth has to agree for the octaves to join.
    for (int i = 0; i < 7; ++i)
        xml << indent << "  <Key Name=\"" << whites[i] << "\" Background=\"KeyWhite\" Size=\""
            << size({i * kWhiteKeyWidth, 0, kWhiteKeyWidth, keys.h}) << "\"/>\n";
    // Each black key sits over the gap after its white key, nudged as a piano's are.
    const struct {
        const char* name;
        // white counts the white keys to the left of the gap: 4 for F#, after C, D, E and F. nudge
        // then shifts the key's left edge from that gap, so with white keys 20 wide C# would start
        // at 20 - 12 = 8.
        int white, nudge;
    } blacks[] = {{"C#", 1, -12}, {"D#", 2, -8}, {"F#", 4, -12}, {"G#", 5, -10}, {"A#", 6, -8}};
    // Written after the white keys, which they overlap. The height is multiplied before it is
    // divided to lose less to integer division: 60 gives 300 / 8 = 37, where dividing first would
    // give 35.
    for (const auto& b : blacks)
        xml << indent << "  <Key Name=\"" << b.name << "\" Background=\"KeyBlack\" Size=\""
            << size({b.white * kWhiteKeyWidth + b.nudge, 0, kBlackKeyWidth, keys.h * 5 / 8}) << "\"/>\n";
    xml << indent << "</CKeyboard>\n";
}

// The preset browser's place: a row above the list holds the search field (see writeSearchField)
// and the type filter; the file browser below shows the name, the file's date and the program's
// category.
constexpr int kFilterWidth = 150, kBrowserGap = 6;

// Fills the row's right end with the type filter and leaves the rest of the row empty for
// writeSearchField, which works out its part from the same two constants. The list takes the
// height below: a screen 300 high leaves 300 - 22 - 6 = 272.
void writeBrowserScreen(std::ostringstream& xml, const Rect& screen, const Rect& origin, const std::string& indent) {
    constexpr int kScrollbar = 12, kDateWidth = 96, kCategoryWidth = 96;
    const Rect r = local(screen, origin);
    const Rect filter{r.right() - kFilterWidth, r.y, kFilterWidth, kSearchRowHeight};
    const Rect list{r.x, r.y + kSearchRowHeight + kBrowserGap, r.w, r.h - kSearchRowHeight - kBrowserGap};
    xml << indent << "<CFileBrowserFilterMenu Size=\"" << size(filter) << "\" Background=\"MenuField\""
        << " Clicked=\"MenuFieldOpen\" Font=\"LabelFont\" Style=\"MultipleCheck NoFrame\" Align=\"Left Middle\""
        << " Inset=\"" << kMenuFieldMargin << " 0 " << kMenuFieldArrowMargin << " 0\"/>\n";
    // The name column gets what the scrollbar and the two fixed columns leave: 600 - 12 - 96 - 96
    // = 396. The screen has to be wider than 204 pixels for anything to remain.
    const int nameWidth = list.w - kScrollbar - kDateWidth - kCategoryWidth;
    // ColumnCount has to match the Column elements, whose order is name, date, category.
    xml << indent << "<CFileBrowser Size=\"" << size(list) << "\" Style=\"VerticalScrollbar NoFrame\" ColumnCount=\"3\""
        << " RowHeight=\"" << kBrowserRowHeight << "\" BackColor=\"" << colour(kScreen) << "\" AlternateBackColor=\""
        << colour(kMenuFieldBottom) << "\" ForeColor=\"" << colour(kTextBright) << "\" SelectedFillColor=\""
        << colour(kKnobTrack) << "\" SelectedFrameColor=\"" << colour(accentColour(Accent::Sources))
        << "\" DragHighlightColor=\"" << colour(kKnobBodyLight) << "\" FrameColor=\"" << colour(kScreenGrid)
        << "\" DisclosureNormal=\"Disclosure\" DisclosureClicked=\"DisclosureClicked\" ScrollbarSize=\"" << kScrollbar
        << "\" ScrollbarBackColor=\"" << colour(kScreen) << "\" ScrollbarHandleColor=\"" << colour(kKnobTrack)
        << "\" ScrollbarLineColor=\"" << colour(kScreenGrid) << "\">\n"
        << indent << "  <Column Width=\"" << nameWidth << "\" Indent=\"4 0 4 0\"/>\n"
        << indent << "  <Column Width=\"" << kDateWidth << "\"/>\n"
        << indent << "  <Column Width=\"" << kCategoryWidth << "\"/>\n"
        << indent << "</CFileBrowser>\n";
}

// The search field over the browser's screen, written on the page itself: its "Execute Search"
// reaches every listening view of the page, the browser and the program table alike.
void writeSearchField(std::ostringstream& xml, const Rect& screen, const Rect& origin, const std::string& indent) {
    // The origin here is the page area, not the section, because the field becomes a child of the
    // page.
    const Rect r = local(screen, origin);
    // Ends one gap before the filter: on a screen 600 wide the field takes 444 pixels and the
    // filter starts at 450.
    const Rect search{r.x, r.y, r.w - kFilterWidth - kBrowserGap, kSearchRowHeight};
    // The two square buttons sit at the right end: a field of 444 leaves 400 for the text, with
    // the recent menu at x 400 and the clear button at 422.
    const int editWidth = search.w - 2 * kSearchButton;
    // The tail of a Size attribute, holding y, width, height and the closing quote; it has to
    // follow directly after the x position.
    const std::string button = " 0 " + std::to_string(kSearchButton) + " " + std::to_string(kSearchButton) + "\"";
    xml << indent << "<CSearchFieldContainer Size=\"" << size(search) << "\" BackColor=\"" << colour(kScreen) << "\">\n"
        << indent << "  <CSearchEdit Size=\"" << size({0, 0, editWidth, kSearchRowHeight}) << "\""
        << bind("Internal/Search Edit", true) << " Background=\"NameField\" Align=\"Left Middle\" Inset=\"6 0 4 0\""
        << " Style=\"NoFrame\" ForeColor=\"" << colour(kTextBright) << "\" BackColor=\"" << colour(kScreen)
        << "\"><Font Name=\"" << kFontFamily << "\" Size=\"11\"/></CSearchEdit>\n"
        << indent << "  <CSearchRecentMenu Size=\"" << editWidth << button << bind("Internal/Search Recent", true)
        << " Background=\"SearchRecent\" Clicked=\"SearchRecentOpen\" Style=\"NoText\"/>\n"
        << indent << "  <CSearchClearButton Size=\"" << editWidth + kSearchButton << button
        << bind("Internal/Search Clear", true) << " Background=\"SearchClear\"/>\n"
        << indent << "</CSearchFieldContainer>\n";
}

// Writes a section as a container, with its contents measured from the section's corner. Screens
// go before controls, so a control placed over a screen is drawn above it.
void writeSection(std::ostringstream& xml, const SectionDesign& section, const Rect& origin) {
    // The title goes into an XML comment, where it must not contain two hyphens in a row.
    xml << "      <!-- " << section.title << " -->\n"
        << "      <CViewContainer Size=\"" << size(local(section.rect, origin)) << "\">\n";
    if (!section.power.empty()) {
        // The power light is not part of the section's control list; it is made here, 8 pixels
        // from the right edge and centred in the title bar. Its rectangle stays in panel
        // coordinates because writeControl converts it. A section without a power parameter gets
        // no light.
        const ControlDesign led{ControlKind::Led, "", section.power,
                                {section.rect.right() - kLedSize - 8, section.rect.y + (kTitleBarHeight - kLedSize) / 2,
                                 kLedSize, kLedSize}};
        writeControl(xml, led, section.accent, section.rect, "        ");
    }
    for (const ScreenDesign& screen : section.screens) writeScreen(xml, screen, section.accent, section.rect, "        ");
    for (const ControlDesign& control : section.controls) writeControl(xml, control, section.accent, section.rect, "        ");
    for (const ScreenDesign& screen : section.screens)
        if (screen.role == ScreenRole::Browser) writeBrowserScreen(xml, screen.rect, section.rect, "        ");
    // Each variant is a container of its own, so its controls are measured from the variant's
    // rectangle and not from the section's. Its visibler follows the variant's own parameter and
    // value.
    for (const VariantDesign& variant : section.variants) {
        xml << "        <CViewContainer Size=\"" << size(local(variant.rect, section.rect)) << "\" Background=\""
            << variantImageName(variant) << "\">\n";
        writeVisibler(xml, variant.parameter, variant.value, false, "          ");
        for (const ControlDesign& control : variant.controls)
            writeControl(xml, control, section.accent, variant.rect, "          ");
        xml << "        </CViewContainer>\n";
    }
    xml << "      </CViewContainer>\n";
}

// Header rectangles are written without conversion: these elements are direct children of the
// frame, which starts at 0 0, so panel coordinates already fit.
void writeHeader(std::ostringstream& xml, const HeaderDesign& h) {
    const std::string at = "    <";
    // Volume is the one kind written without Part 0.
    const std::string common = " Size=\"" + size(h.rect) + "\"" + bind(h.parameter, h.kind != HeaderKind::Volume);
    switch (h.kind) {
    case HeaderKind::PartButton:
    case HeaderKind::AboutButton:
    case HeaderKind::PageTab:
        // These kinds differ only in their design data: onValue tells apart the buttons that share
        // a parameter.
        xml << at << "CRadioButton" << common << " OnValue=\"" << h.onValue << "\" Background=\"" << h.image << "\"/>\n";
        break;
    case HeaderKind::ProgramDown:
        xml << at << "CDecButton" << common << " Background=\"" << h.image << "\"/>\n";
        break;
    case HeaderKind::ProgramUp:
        xml << at << "CIncButton" << common << " Background=\"" << h.image << "\"/>\n";
        break;
    case HeaderKind::ProgramNumber:
        xml << at << "CLabel" << common << kFieldText << " Align=\"Center Middle\"/>\n";
        break;
    case HeaderKind::ProgramName:
        // The size is cut to a whole number before 1 is taken off, so 13.5 would give 12.
        xml << at << "CNameEdit" << common << " Background=\"NameField\" Align=\"Left Middle\" Inset=\"6 0 4 0\""
            << " Style=\"NoFrame\" ForeColor=\"" << colour(kTextBright) << "\" BackColor=\"" << colour(kScreen)
            << "\"><Font Name=\"" << kFontFamily << "\" Size=\"" << int(kNameSize) - 1 << "\"/></CNameEdit>\n";
        break;
    case HeaderKind::ProgramMenu:
        // The open image's name is the normal one with Open added, so the image list needs both
        // names. The command menu below relies on the same rule.
        xml << at << "CMenu" << common << " Background=\"" << h.image << "\" Clicked=\"" << h.image
            << "Open\" Style=\"Check NoText\"/>\n";
        break;
    case HeaderKind::CategoryMenu:
        xml << at << "CMenu" << common << " Background=\"MenuField\" Clicked=\"MenuFieldOpen\" Font=\"LabelFont\""
            << " Style=\"Check NoFrame\" Align=\"Left Middle\" Inset=\"" << kMenuFieldMargin << " 0 "
            << kMenuFieldArrowMargin << " 0\"/>\n";
        break;
    case HeaderKind::CommandMenu:
        xml << at << "CMenu" << common << " Background=\"" << h.image << "\" Clicked=\"" << h.image
            << "Open\" Style=\"NoText\"/>\n";
        break;
    case HeaderKind::Volume:
        xml << at << "CMaskedKnob" << common << " Background=\"" << artName(ControlKind::SmallKnob, Accent::Amplifier)
            << "\"/>\n";
        break;
    case HeaderKind::DisplayName:
        xml << at << "CLabel" << common << kFieldText << " Align=\"Left Middle\"/>\n";
        break;
    case HeaderKind::DisplayController:
        xml << at << "CLabel" << common << kFieldText << " Align=\"Right Middle\"/>\n";
        break;
    case HeaderKind::DisplayValue:
        xml << at << "CLabel" << common << " Style=\"NoFrame\" Align=\"Left Middle\" ForeColor=\""
            << colour(accentColour(Accent::Sources)) << "\"><Font Name=\"" << kFontFamily << "\" Size=\""
            << int(kNameSize) << "\"/></CLabel>\n";
        break;
    }
}

}  // namespace

// Builds the whole document in memory and returns it as a string, so writing it to a file is left
// to the caller. Both arguments are only read.
std::string writeLayout(const PanelDesign& panel, const std::vector<ImageEntry>& images) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!-- Zarvo's panel. Written at build time by the art generator (editor/art); change it there. -->\n"
        << "<Zarvo>\n"
        << "  <Defaults><Font Name=\"kNormalFontSmall\" Color=\"" << colour(kTextBright) << "\"/></Defaults>\n"
        << "  <Bitmaps>\n";
    for (const ImageEntry& image : images) {
        // Name, file, extra and child go in as they are, without escaping. A non-empty extra
        // therefore has to bring its own leading space, and child has to be well-formed XML.
        xml << "    <Bitmap Name=\"" << image.name << "\" File=\"" << image.file << "\"" << image.extra;
        if (image.child.empty())
            xml << "/>\n";
        else
            xml << ">" << image.child << "</Bitmap>\n";
    }
    xml << "  </Bitmaps>\n"
        << "  <CFrame Size=\"0 0 " << kPanelWidth << " " << kPanelHeight
        << "\" Background=\"FrameBackground\" Parameter=\"Part Select\" Part=\"0\">\n";
    for (const HeaderDesign& h : panel.header) writeHeader(xml, h);
    int number = 0;
    for (const PageDesign& page : panel.pages) {
        xml << "    <!-- page " << page.tab << " -->\n"
            << "    <CViewContainer Size=\"" << size(panel.pageArea) << "\" Background=\"" << pageImageName(page)
            << "\" Transparent=\"false\">\n";
        // Pages are numbered from 0 in the order of panel.pages, so moving a page in that list
        // also changes the value that shows it; the tabs' onValue has to follow.
        writeVisibler(xml, "Internal/Page A", number++, true, "      ");
        for (const SectionDesign& section : page.sections) writeSection(xml, section, panel.pageArea);
        // A second pass, after all sections of the page, so that the search field lies above the
        // section whose browser screen it covers. Inside the first loop, a later section would be
        // written over it.
        for (const SectionDesign& section : page.sections)
            for (const ScreenDesign& screen : section.screens)
                if (screen.role == ScreenRole::Browser) writeSearchField(xml, screen.rect, panel.pageArea, "      ");
        xml << "    </CViewContainer>\n";
    }
    writeKeyboard(xml, panel, "    ");
    // The pop-up panel comes last: drawn above the pages, and first to take clicks while shown.
    const Rect& a = panel.about;
    xml << "    <CSplashContainer Size=\"" << size(a) << "\" Background=\"AboutPanel\">\n";
    writeVisibler(xml, "Internal/About Box", 1, true, "      ");
    // The information names the version already.
    const char* texts[] = {"Internal/Information", "Internal/Copyright"};
    // The two lines sit at y 124 and 148. Starting at x 20 with a width of a.w - 40 leaves 20
    // pixels free on either side, which keeps the centred text in the middle of the panel.
    for (int i = 0; i < 2; ++i)
        xml << "      <CLabel Size=\"20 " << 124 + i * 24 << " " << a.w - 40 << " 18\"" << bind(texts[i], true)
            << kFieldText << " Align=\"Center Middle\"/>\n";
    xml << "    </CSplashContainer>\n";
    xml << "  </CFrame>\n</Zarvo>\n";
    return xml.str();
}

}  // namespace art
