/*
 * Builds the whole panel as data: pages of sections, with controls, captions and screens at fixed
 * pixel positions, and the header above them. Small helpers describe a control as a Cell, row
 * turns a list of cells into placed controls, and a function per section or page combines them.
 * Positions are given relative to a section and stored relative to the panel, so a section's rect
 * must be set before anything is put into it. makePanel collects the pages first and then the
 * header, whose tabs are derived from them. zarvoPanel builds the result once and hands out that
 * one copy.
 */
#include "PanelDesign.h"

#include <algorithm>
#include <string>

namespace art {

namespace {

// --- placing controls --------------------------------------------------------------------------

// One control of a row: its kind, its label and its parameter (menus also their width).
struct Cell {
    ControlKind kind;
    std::string label;
    // Must match the parameter's name exactly, as it is passed on unchanged to the control; the
    // label is free text for display.
    std::string parameter;
    // Zero stands for the usual width of the kind, taken from controlWidth when the control is
    // placed.
    int width = 0;
};

Cell knob(const std::string& label, const std::string& parameter) { return {ControlKind::SmallKnob, label, parameter}; }
// Takes the size and pitch of a small knob; what sets it apart here is the image that artName
// picks.
Cell bipolar(const std::string& label, const std::string& parameter) { return {ControlKind::BipolarKnob, label, parameter}; }
Cell large(const std::string& label, const std::string& parameter) { return {ControlKind::LargeKnob, label, parameter}; }
Cell toggle(const std::string& label, const std::string& parameter) { return {ControlKind::Switch, label, parameter}; }
// A number field; long value texts (tempo-sync lengths) take a wider one.
Cell value(const std::string& label, const std::string& parameter, int width = 0) {
    return {ControlKind::Value, label, parameter, width};
}
// The width has no default, because basePitch adds its 12 pixels to the bare number: a zero would
// reserve 12 pixels for a field that row then draws 48 wide.
Cell menu(const std::string& label, const std::string& parameter, int width) {
    return {ControlKind::Menu, label, parameter, width};
}

// Declared ahead because pitchOf, just below, calls it before its definition.
int basePitch(const Cell& cell);

// About the width of a label as the art draws it (the art generator checks the real one).
int approximateLabelWidth(const std::string& label) { return int(label.size() * 7); }

// The width a cell takes in a row: its control's, or its label's when that is wider.
int pitchOf(const Cell& cell) {
    // The label adds 8 pixels of air to its estimate. BRILLIANCE has 10 letters, so 70 + 8 = 78
    // beats the knob's 58, while WAVE comes to 36 and the knob's 58 stands.
    return std::max(basePitch(cell), cell.label.empty() ? 0 : approximateLabelWidth(cell.label) + 8);
}

// These pitches hold the control plus the air beside it: a small knob's 58 is 40 + 18, and a
// number field without a width of its own gets 52 + 12 = 64. A kind that falls to the default gets
// no air at all.
int basePitch(const Cell& cell) {
    switch (cell.kind) {
    case ControlKind::SmallKnob:
    case ControlKind::BipolarKnob: return 58;
    case ControlKind::LargeKnob: return 76;
    case ControlKind::Switch: return kSwitchWidth + 12;
    case ControlKind::Value: return (cell.width ? cell.width : kValueWidth) + 12;
    case ControlKind::Menu: return cell.width + 12;
    case ControlKind::VSlider: return 48;
    case ControlKind::StepBar: return 36;
    default: return kLedSize;
    }
}

// Takes panel coordinates, unlike row, screen and caption, which count from the section's corner.
// power names the parameter that switches the section, such as "Osc 1 Active", and stays empty for
// a section without one.
SectionDesign section(const std::string& title, Accent accent, int x, int y, int w, int h,
                      const std::string& power = "") {
    SectionDesign s;
    s.title = title;
    s.accent = accent;
    s.rect = {x, y, w, h};
    s.power = power;
    return s;
}

// A row of cells whose controls sit on one bottom line at section-local top y (the tallest
// control's top), so that their labels share a baseline. x0 < 0 centres the row in the section;
// pitch 0 gives each cell its own width.
void row(SectionDesign& s, int y, const std::vector<Cell>& cells, int pitch = 0, int x0 = -1, bool partZero = false) {
    // The first pass finds the full width and the tallest control, since the start of a centred
    // row and the common bottom line both depend on the whole list.
    int total = 0, tallest = 0;
    for (const Cell& c : cells) {
        total += pitch ? pitch : pitchOf(c);
        tallest = std::max(tallest, c.kind == ControlKind::Menu ? kFieldHeight : controlHeight(c.kind));
    }
    // The oscillator's three menus take 152 + 124 + 108 = 384 of 405 pixels, so that row starts at
    // 10. An x0 of zero counts as a given position; a negative one asks for centring.
    int x = x0 >= 0 ? x0 : (s.rect.w - total) / 2;
    for (const Cell& c : cells) {
        // The control is centred in its cell: a 140-pixel menu in a cell of 152 starts 6 pixels
        // in. This must be the same choice of pitch as in the first pass, or the row would drift
        // off centre.
        const int cellWidth = pitch ? pitch : pitchOf(c);
        const int w = c.width ? c.width : controlWidth(c.kind);
        // Lower controls are pushed down to the common bottom: beside a 40-pixel knob at y 204, a
        // 20-pixel field starts at 224 and both end at 244.
        const int h = c.kind == ControlKind::Menu ? kFieldHeight : controlHeight(c.kind);
        if (!c.parameter.empty())
            s.controls.push_back({c.kind, c.label, c.parameter,
                                  {s.rect.x + x + (cellWidth - w) / 2, s.rect.y + y + tallest - h, w, h}, partZero});
        // Advances even when the cell has no parameter, so such a cell leaves a gap of its own
        // width.
        x += cellWidth;
    }
}

// subject is the prefix of the parameters the screen belongs to, trailing space included, such as
// "F1 "; the library's screens have none.
void screen(SectionDesign& s, ScreenRole role, int x, int y, int w, int h, const std::string& subject = "") {
    s.screens.push_back({role, {s.rect.x + x, s.rect.y + y, w, h}, subject});
}

// With centred set, x is the middle of the text, otherwise its left edge; captionBox in the panel
// check reads it the same way.
void caption(SectionDesign& s, const std::string& text, int x, int y, bool centred = true) {
    s.captions.push_back({text, s.rect.x + x, s.rect.y + y, centred});
}

// --- the sound sources -----------------------------------------------------------------------------

constexpr int kRowA = kPageTop + 8;
// Four margins are the two outer edges and the two gaps: 1216 / 3 is cut to 405, so the three
// columns start at 16, 437 and 858 and end one pixel short of the right margin.
constexpr int kThirdWidth = (kPanelWidth - 4 * kMargin) / 3;  // 405
int third(int i) { return kMargin + i * (kThirdWidth + kMargin); }

// n runs from 1 to 3 and picks both the column and the parameter prefix. The prefix ends in a
// space, so the names below are joined to it directly, as in "Osc 1 Wave".
SectionDesign oscillator(int n) {
    const std::string o = "Osc " + std::to_string(n) + " ";
    SectionDesign s = section("OSC " + std::to_string(n), Accent::Sources, third(n - 1), kRowA, kThirdWidth, 272,
                              o + "Active");
    // The screen starts 8 pixels below the 26-pixel title bar and ends at 114, ten above the first
    // row.
    screen(s, ScreenRole::Shape, 12, 34, kThirdWidth - 24, 80, o);
    row(s, 124, {menu("SHAPE", o + "Shape", 140), menu("WAVE MOD", o + "Wave Source", 112),
                 menu("FM SOURCE", o + "FM Source", 96)});
    // A fixed pitch spaces the six knobs evenly whatever their labels: 6 * 66 = 396 of the 405
    // pixels.
    row(s, 164, {knob("WAVE", o + "Wave"), bipolar("WAVE AMT", o + "Wave Amount"), knob("FM AMT", o + "FM Amount"),
                 bipolar("KEYTRACK", o + "Keytrack"), bipolar("DETUNE", o + "Detune"),
                 knob("BRILLIANCE", o + "Brilliance")},
        66);
    std::vector<Cell> values = {value("OCTAVE", o + "Octave"), value("SEMITONE", o + "Semitone"),
                                value("BEND", o + "Bend Range"), value("PHASE", o + "Startphase")};
    // The third oscillator goes without this switch. The row is centred afterwards, so its four
    // fields start at 74 instead of 34.
    if (n < 3) values.push_back(toggle("LIMIT", o + "Limit Wavetable"));
    row(s, 228, values);
    return s;
}

// 112 + 272 + 16 = 400; the 290-pixel sections of this row end at 690, inside the page's bottom of
// 704.
constexpr int kOscRowB = kRowA + 272 + kMargin;

SectionDesign mixer() {
    SectionDesign s = section("MIXER", Accent::Sources, kMargin, kOscRowB, 470, 290);
    constexpr int kPitch = 72, kColumns = 6;
    // (470 - 432) / 2 = 19. The three rows hold six, five and four cells, so they share this
    // start; centred one by one, a balance knob would no longer stand under its level knob.
    const int x0 = (470 - kPitch * kColumns) / 2;
    row(s, 40, {knob("OSC 1", "Osc 1 Level"), knob("OSC 2", "Osc 2 Level"), knob("OSC 3", "Osc 3 Level"),
                knob("NOISE", "Noise Level"), knob("RING MOD", "Ring Modulation"), bipolar("COLOUR", "Noise Colour")},
        kPitch, x0);
    row(s, 116, {bipolar("BAL 1", "Osc 1 Balance"), bipolar("BAL 2", "Osc 2 Balance"), bipolar("BAL 3", "Osc 3 Balance"),
                 bipolar("NOISE BAL", "Noise Balance"), bipolar("RING BAL", "Ring Mod Balance")},
        kPitch, x0);
    // The escaped bytes are an en dash in UTF-8. The line sits between the balance labels, which
    // end at 172, and the next row at 204.
    caption(s, "BALANCE: FILTER 1 \xe2\x80\x93 FILTER 2", 470 / 2, 188);
    row(s, 204, {knob("SUB 1", "Osc 1 Sub Osc Level"), value("SUB 1 OCT", "Osc 1 Sub Osc Octave"),
                 knob("SUB 2", "Osc 2 Sub Osc Level"), value("SUB 2 OCT", "Osc 2 Sub Osc Octave")},
        kPitch, x0);
    return s;
}

// How the part plays: its pitch modulation, glide and voices, a captioned row each, in columns.
SectionDesign play() {
    // The section starts at 502 and takes the remaining 762 pixels up to the right margin.
    const int x = kMargin + 470 + kMargin;
    SectionDesign s = section("PITCH, GLIDE & VOICES", Accent::Sources, x, kOscRowB, kPanelWidth - kMargin - x, 290);
    // The first 100 pixels are kept for the row captions; four cells of 150 then end at 700.
    constexpr int kPitch = 150, kX0 = 100;
    const int rows[] = {40, 120, 200};
    row(s, rows[0], {menu("PITCH MOD", "Pitch Mod Source", 112), bipolar("MOD AMT", "Pitch Mod Amount"),
                     toggle("OSC 2 SYNC", "Osc 2 Sync To Osc 3")},
        kPitch, kX0);
    row(s, rows[1], {toggle("GLIDE", "Glide Active"), toggle("STEPS", "Glide Steps"), menu("MODE", "Glide Mode", 88),
                     knob("TIME", "Glide Time")},
        kPitch, kX0);
    row(s, rows[2], {toggle("MODE", "Allocation"), value("UNISON", "Unisono Voices"), knob("DETUNE", "Unisono Detune"),
                     knob("SPREAD", "Unisono Spread")},
        kPitch, kX0);
    const char* heads[] = {"PITCH", "GLIDE", "VOICES"};
    // 24 below the row's top puts the caption level with the middle of a 40-pixel knob; heads and
    // rows run in step, one entry per row.
    for (int r = 0; r < 3; ++r) caption(s, heads[r], 20, rows[r] + 24, false);
    return s;
}

PageDesign oscillatorPage() {
    PageDesign page{"Sources", "OSC", {}};
    for (int n = 1; n <= 3; ++n) page.sections.push_back(oscillator(n));
    page.sections.push_back(mixer());
    page.sections.push_back(play());
    return page;
}

// --- filters, amplifier and their envelopes ------------------------------------------------------------

constexpr int kAmpWidth = 232;
constexpr int kFilterWidth = (kPanelWidth - 4 * kMargin - kAmpWidth) / 2;  // 492

// The prefix is short, "F1 " or "F2 ", while the title spells the word out. The last row's knobs
// and labels end at 254 + 40 + 16 = 310 of 322 pixels.
SectionDesign filter(int n) {
    const std::string f = "F" + std::to_string(n) + " ";
    SectionDesign s = section("FILTER " + std::to_string(n), Accent::Filters,
                              kMargin + (n - 1) * (kFilterWidth + kMargin), kRowA, kFilterWidth, 322, f + "Active");
    screen(s, ScreenRole::Response, 12, 34, kFilterWidth - 24, 90, f);
    row(s, 134, {menu("TYPE", f + "Type", 96), menu("DRIVE TYPE", f + "Drive Curve", 88),
                 menu("CUTOFF MOD", f + "Cutoff Mod Source", 112), menu("FM SOURCE", f + "FM Source", 88)});
    // The large knobs reach from 174 to 230; the small ones start at 190 so that they end on the
    // same line.
    row(s, 174, {large("CUTOFF", f + "Cutoff"), large("RESONANCE", f + "Resonance"),
                 bipolar("ENV AMT", f + "Envelope Amount"), bipolar("ENV VELO", f + "Envelope Velocity"),
                 bipolar("KEYTRACK", f + "Keytrack"), knob("DRIVE", f + "Drive")});
    row(s, 254, {knob("LEVEL", f + "Level"), bipolar("MOD AMT", f + "Cutoff Mod Amount"), knob("FM AMT", f + "FM Amount"),
                 bipolar("PAN", f + "Pan"), menu("PAN MOD", f + "Pan Mod Source", 112),
                 bipolar("PAN AMT", f + "Pan Mod Amount")});
    return s;
}

// The amplifier's few controls in captioned groups: its level, its modulation, and how the
// filters feed it.
SectionDesign amplifier() {
    // Past two filters and their gaps: 16 + 2 * 508 = 1032, and 232 more pixels end exactly at the
    // right margin, 1264.
    const int x = kMargin + 2 * (kFilterWidth + kMargin);
    SectionDesign s = section("AMP", Accent::Amplifier, x, kRowA, kAmpWidth, 322, "Part Active");
    // The tops leave room for a caption 8 pixels above them. The large knob of the first group and
    // its label end at 128, well above the second caption at 158.
    const int rows[] = {56, 166, 252};
    row(s, rows[0], {large("VOLUME", "Part Volume"), bipolar("VELOCITY", "Amp Velocity")}, 96);
    row(s, rows[1], {menu("MOD SOURCE", "Amp Mod Source", 112), bipolar("MOD AMT", "Amp Mod Amount")});
    row(s, rows[2], {toggle("FILTERS", "Filter Routing")});
    const char* heads[] = {"LEVEL", "MODULATION", "ROUTING"};
    for (int r = 0; r < 3; ++r) caption(s, heads[r], 14, rows[r] - 8, false);
    return s;
}

constexpr int kEnvelopeHeight = 246;
constexpr int kEnvelopeWidth = (kPanelWidth - 3 * kMargin) / 2;  // 616

// An envelope: its editor across the section, so that each stage's time has room to be set
// by its handle, and the knobs of its stages below (the times, then the levels they lead to),
// then its mode and trigger.
SectionDesign envelope(const std::string& title, const std::string& prefix, Accent accent, int x, int y) {
    SectionDesign s = section(title, accent, x, y, kEnvelopeWidth, kEnvelopeHeight);
    // The knob row is measured from the bottom: 246 - 66 = 180, so knobs and labels end at 236.
    // The screen takes the space above, 34 to 170. The mode and trigger row starts at 200, as its
    // 20-pixel fields must end at 220 like the knobs.
    constexpr int kPitch = 56, kRowTop = kEnvelopeHeight - 66;
    screen(s, ScreenRole::Envelope, 12, 34, kEnvelopeWidth - 24, kRowTop - 44, prefix);
    // Seven cells of 56 from x 12 end at 404; the mode menu's cell follows 8 pixels later, at 412.
    // Another knob here would need the 7 in that sum changed too.
    row(s, kRowTop, {knob("ATTACK", prefix + "Attack"), knob("ATT LVL", prefix + "Attack Level"),
                     knob("DECAY", prefix + "Decay"), knob("SUSTAIN", prefix + "Sustain"),
                     knob("DECAY 2", prefix + "Decay 2"), knob("SUST 2", prefix + "Sustain 2"),
                     knob("RELEASE", prefix + "Release")},
        kPitch, 12);
    // On the knobs' label line.
    row(s, kRowTop + kSmallKnob - kFieldHeight, {menu("MODE", prefix + "Mode", 104), toggle("TRIGGER", prefix + "Trigger")},
        0, 12 + 7 * kPitch + 8);
    return s;
}

PageDesign filterPage() {
    PageDesign page{"Filters", "FILTER", {}};
    page.sections.push_back(filter(1));
    page.sections.push_back(filter(2));
    page.sections.push_back(amplifier());
    // 112 + 322 + 16 = 450, so the 246-pixel envelopes end at 696, eight above the page's bottom.
    // The 322 repeats the height of the filter and amplifier sections and must follow it.
    const int y = kRowA + 322 + kMargin;
    page.sections.push_back(envelope("FILTER ENV", "FE ", Accent::Filters, kMargin, y));
    page.sections.push_back(envelope("AMP ENV", "AE ", Accent::Amplifier, kMargin * 2 + kEnvelopeWidth, y));
    return page;
}

// --- modulation --------------------------------------------------------------------------------------------

SectionDesign lfo(int n) {
    // The prefix has no space before the number, "LFO1 ", although the title does; the parameter
    // names depend on it.
    const std::string l = "LFO" + std::to_string(n) + " ";
    SectionDesign s = section("LFO " + std::to_string(n), Accent::Modulation, third(n - 1), kRowA, kThirdWidth, 240);
    screen(s, ScreenRole::Shape, 12, 34, kThirdWidth - 24, 84, l);
    row(s, 128, {menu("SHAPE", l + "Shape", 100), toggle("KEY SYNC", l + "Sync"), toggle("CLOCK", l + "Clock")});
    row(s, 172, {knob("SPEED", l + "Speed"), knob("PHASE", l + "Startphase"), knob("DELAY", l + "Delay"),
                 bipolar("FADE", l + "Fade"), bipolar("KEYTRACK", l + "Keytrack")});
    return s;
}

constexpr int kModRowB = kRowA + 240 + kMargin;

SectionDesign lfoSteps() {
    SectionDesign s = section("LFO 3 STEPS", Accent::Modulation, kMargin, kModRowB, 700, 300);
    // Sixteen steps of 38 are 608 pixels, which leaves 46 on either side.
    constexpr int kPitch = 38, kX0 = (700 - 16 * kPitch) / 2;
    screen(s, ScreenRole::Steps, kX0, 40, 16 * kPitch, 130, "LFO3 ");
    // The numbers are centred under their steps: the first at 46 + 19 = 65, the last at 635. The
    // screen above has the same start and width, so these must change together.
    for (int k = 1; k <= 16; ++k) caption(s, std::to_string(k), kX0 + (k - 1) * kPitch + kPitch / 2, 186);
    row(s, 196, {value("STEPS", "LFO3 Step Count"), knob("CONTOUR", "LFO3 Contour")});
    return s;
}

SectionDesign modifiers() {
    const int x = kMargin * 2 + 700;
    SectionDesign s = section("MODIFIERS", Accent::Modulation, x, kModRowB, kPanelWidth - kMargin - x, 300);
    for (int m = 1; m <= 4; ++m) {
        const std::string p = "Modifier " + std::to_string(m) + " ";
        // The four rows start at 44, 104, 164 and 224; a field with its label takes 36 of the 60
        // pixels.
        const int y = 44 + (m - 1) * 60;
        row(s, y, {menu("SOURCE A", p + "Source A", 116), menu("OPERATION", p + "Operand", 72),
                   menu("SOURCE B", p + "Source B", 116), value("CONSTANT", p + "Constant")},
            0, 52);
        // The number stands in the 52 pixels left free before the row and shares the height of its
        // fields.
        caption(s, std::to_string(m), 28, y + 15);
    }
    return s;
}

PageDesign lfoPage() {
    PageDesign page{"Lfos", "LFO", {}};
    for (int n = 1; n <= 3; ++n) page.sections.push_back(lfo(n));
    page.sections.push_back(lfoSteps());
    page.sections.push_back(modifiers());
    return page;
}

SectionDesign matrix() {
    // Starts under the envelopes at 112 + 246 + 16 = 374 and fills the 322 pixels down to 696.
    const int y = kRowA + kEnvelopeHeight + kMargin;
    SectionDesign s = section("MOD MATRIX", Accent::Modulation, kMargin, y, kPanelWidth - 2 * kMargin,
                              kPageBottom - 8 - y);
    constexpr int kSourceWidth = 150, kColumnWidth = 470;
    for (int column = 0; column < 2; ++column) {
        const int x0 = 120 + column * (kColumnWidth + 120);
        // The heads are centred over the cells that row lays out below: a menu starts 6 pixels
        // into its 162-pixel cell. The 162 and 324 in these lines are that cell width once and
        // twice, so a new kSourceWidth has to change them as well.
        caption(s, "SOURCE", x0 + 6 + kSourceWidth / 2, 48);
        caption(s, "DESTINATION", x0 + 6 + 162 + kSourceWidth / 2, 48);
        caption(s, "AMOUNT", x0 + 324 + 32, 48);
        for (int k = 0; k < 8; ++k) {
            // Slots run down the columns: 1 to 8 on the left, 9 to 16 on the right.
            const int slot = column * 8 + k + 1;
            const std::string p = "Modulation " + std::to_string(slot) + " ";
            // Rows 30 pixels apart work because the cells have no labels; with labels under them
            // the 20-pixel fields would take 36 and collide.
            const int top = 58 + k * 30;
            row(s, top, {menu("", p + "Source", kSourceWidth), menu("", p + "Destination", kSourceWidth),
                         value("", p + "Amount")},
                0, x0);
            caption(s, std::to_string(slot), x0 - 14, top + 14);
        }
    }
    return s;
}

PageDesign modulationPage() {
    PageDesign page{"Modulation", "MOD", {}};
    page.sections.push_back(envelope("ENV 3", "E3 ", Accent::Modulation, kMargin, kRowA));
    page.sections.push_back(envelope("ENV 4", "E4 ", Accent::Modulation, kMargin * 2 + kEnvelopeWidth, kRowA));
    page.sections.push_back(matrix());
    return page;
}

// --- arpeggiator ----------------------------------------------------------------------------------------------

PageDesign arpeggiatorPage() {
    PageDesign page{"Arpeggiator", "ARP", {}};
    SectionDesign arp = section("ARPEGGIATOR", Accent::Modulation, kMargin, kRowA, kPanelWidth - 2 * kMargin, 120,
                                "Arp Active");
    // The thirteen cells come to about 1107 of the section's 1248 pixels, so there is little room
    // for more. The one knob makes the row 40 high, and the fields sit on its lower half.
    row(arp, 40, {menu("MODE", "Arp Mode", 84), menu("PATTERN", "Arp Pattern", 72), menu("DIRECTION", "Arp Direction", 92),
                  menu("ORDER", "Arp Sort Order", 100), menu("VELOCITY", "Arp Velocity Mode", 92),
                  value("CLOCK", "Arp Clock", 76), value("LENGTH", "Arp Length", 76), value("OCTAVES", "Arp Octave Range"),
                  value("MAX NOTES", "Arp Maximum Notes"), value("PAT LENGTH", "Arp Pattern Length"),
                  knob("TIMING", "Arp Timing Factor"),
                  toggle("OVERLAP", "Arp Same Note Overlap"), toggle("RESET", "Arp Pattern Reset")});
    // push_back stores a copy, so a section has to be filled before it is added; later changes to
    // arp would not reach the page.
    page.sections.push_back(arp);

    // 112 + 120 + 16 = 248 leaves h = 448. From this the screen gets 448 - 258 = 190 pixels and
    // the rows of values start at 34 + 190 + 46 = 270; the fifth ends at 418.
    const int y = kRowA + 120 + kMargin, h = kPageBottom - 8 - y;
    SectionDesign steps = section("USER PATTERN", Accent::Modulation, kMargin, y, kPanelWidth - 2 * kMargin, h);
    constexpr int kPitch = 72, kX0 = 84;
    // The bars take the height the rows of step values leave them.
    const int screenHeight = h - 258, rowsTop = 34 + screenHeight + 46;
    // Shares kX0 and kPitch with the rows below, so every bar stands over the fields of its own
    // step.
    screen(steps, ScreenRole::Steps, kX0, 34, 16 * kPitch, screenHeight, "Arp ");
    // The bars show each step's accent by their height and its length by their width.
    caption(steps, "ACCENT", 20, 34 + screenHeight / 2 - 4, false);
    caption(steps, "& LENGTH", 20, 34 + screenHeight / 2 + 12, false);
    // The order must match the row numbers given to series below; nothing else ties a caption to
    // its row.
    const char* rows[] = {"STEP", "GLIDE", "TIMING", "LENGTH", "ACCENT"};
    for (int r = 0; r < 5; ++r) caption(steps, rows[r], 20, rowsTop + r * 32 + 14, false);
    for (int k = 1; k <= 16; ++k) caption(steps, std::to_string(k), kX0 + (k - 1) * kPitch + kPitch / 2, rowsTop - 12);
    // Adds one unlabelled cell per step and numbers the parameter from 1, as in "Arp Step 1" to
    // "Arp Step 16". A width of 0 keeps the usual width of the kind.
    auto series = [&](int r, ControlKind kind, const std::string& name, int width) {
        std::vector<Cell> cells;
        for (int k = 1; k <= 16; ++k) cells.push_back({kind, "", name + " " + std::to_string(k), width});
        row(steps, rowsTop + r * 32, cells, kPitch, kX0);
    };
    series(0, ControlKind::Menu, "Arp Step", 68);
    series(1, ControlKind::Switch, "Glide", 0);
    // The row captioned TIMING sets the "Position" parameters. These names carry no "Arp " prefix,
    // so "Length 1" is a step's value and "Arp Length" a different parameter.
    series(2, ControlKind::Value, "Position", 0);
    series(3, ControlKind::Value, "Length", 0);
    series(4, ControlKind::Value, "Accent", 0);
    page.sections.push_back(steps);
    return page;
}

// --- equaliser and effects ---------------------------------------------------------------------------------------

// The controls of one effect type: {label, parameter suffix, kind}, five to a row. Only what the
// type reads: the flanger's delay, the delay's high pass and the slot's values 12 to 15 change
// no effect, so no control shows them.
struct EffectControl {
    const char* label;
    // The effects share the slot's parameters under one set of names, so suffix and label often
    // disagree: the chorus's DEPTH is "FX1 Speed Fine" and its SPREAD is "FX1 Depth".
    const char* suffix;
    ControlKind kind;
};

struct EffectType {
    const char* name;
    // The order is the layout: the first five fill the upper row, the rest the lower one.
    std::vector<EffectControl> controls;
};

// The position in this list becomes the variant's number for the slot's type parameter, Chorus 0
// to Reverb 5, so a type inserted in the middle renumbers those after it. The list is built on the
// first call and shared from then on.
const std::vector<EffectType>& effectTypes() {
    constexpr auto K = ControlKind::SmallKnob, V = ControlKind::Value;
    static const std::vector<EffectType> types = {
        {"Chorus", {{"SPEED", "Speed Coarse", K}, {"DEPTH", "Speed Fine", K}, {"SPREAD", "Depth", K},
                    {"DELAY", "Feedback", K}, {"FEEDBACK", "Drive", K}, {"POLARITY", "Cutoff Low", V},
                    {"STAGES", "Resonance", V}}},
        {"Flanger", {{"SPEED", "Speed Coarse", K}, {"DEPTH", "Speed Fine", K}, {"FEEDBACK", "Drive", K},
                     {"POLARITY", "Cutoff Low", V}}},
        {"Phaser", {{"SPEED", "Speed Coarse", K}, {"DEPTH", "Speed Fine", K}, {"FEEDBACK", "Drive", K},
                    {"CENTER", "Time Coarse", K}, {"SPACING", "Time Fine", K}, {"POLARITY", "Cutoff Low", V}}},
        {"Overdrive", {{"DRIVE", "Speed Fine", K}, {"POST GAIN", "Depth", K}, {"CUTOFF", "Time Coarse", K}}},
        {"Delay", {{"SPEED", "Speed Coarse", K}, {"DEPTH", "Speed Fine", K}, {"SPREAD", "Depth", K},
                   {"DELAY", "Feedback", K}, {"FEEDBACK", "Drive", K}, {"LOW PASS", "Time Coarse", K},
                   {"CLOCK", "Cutoff High", V}, {"POLARITY", "Cutoff Low", V}}},
        {"Reverb", {{"SIZE", "Speed Coarse", K}, {"SHAPE", "Speed Fine", K}, {"DECAY", "Depth", K},
                    {"PREDELAY", "Feedback", K}, {"DENSITY", "Drive", K}, {"HIGH CUT", "Time Coarse", K},
                    {"LOW CUT", "Time Fine", K}, {"DIFFUSION", "Cutoff High", K}, {"HI DAMP", "Cutoff Low", K},
                    {"LO DAMP", "Resonance", K}}},
    };
    return types;
}

SectionDesign effectSlot(int n, int x, int y, int w, int h) {
    const std::string fx = "FX" + std::to_string(n) + " ";
    SectionDesign s = section("EFFECT " + std::to_string(n), Accent::Effects, x, y, w, h, fx + "Active");
    // The knob and its label end at 96, just above the variants' area at 104.
    row(s, 40, {menu("TYPE", fx + "Type", 120), knob("MIX", fx + "Mix")});
    int type = 0;
    for (const EffectType& t : effectTypes()) {
        // The variants of a slot get the same rectangle and differ in name, number and controls;
        // type counts up with the list.
        VariantDesign variant{t.name, fx + "Type", type++, {s.rect.x + 8, s.rect.y + 104, w - 16, 160}, {}};
        // The variant's rows, placed as in a section of its own.
        SectionDesign area;
        // With the variant's rectangle as its own, row centres the cells in that area and still
        // yields panel coordinates: five cells of 70 start (517 - 350) / 2 = 83 pixels in.
        area.rect = variant.rect;
        std::vector<Cell> first, second;
        for (std::size_t i = 0; i < t.controls.size(); ++i) {
            const EffectControl& c = t.controls[i];
            // Number fields here hold words ("Negative"): a wider field.
            (i < 5 ? first : second).push_back({c.kind, c.label, fx + c.suffix, c.kind == ControlKind::Value ? 64 : 0});
        }
        row(area, 8, first, 70);
        // The second row starts 80 pixels down, clear of the first row's labels, which end at 64.
        // Types with up to five controls, such as the flanger, have none.
        if (!second.empty()) row(area, 80, second, 70);
        variant.controls = area.controls;
        s.variants.push_back(variant);
    }
    return s;
}

// The equaliser across the top, its curve large beside the bands' columns; the two effect slots
// and the part's output below.
PageDesign effectsPage() {
    PageDesign page{"Effects", "FX", {}};
    constexpr int kEqHeight = 280;
    SectionDesign eq = section("EQUALISER", Accent::Effects, kMargin, kRowA, kPanelWidth - 2 * kMargin, kEqHeight,
                               "EQ Active");
    constexpr int kScreenWidth = 560;
    screen(eq, ScreenRole::Response, 12, 34, kScreenWidth, kEqHeight - 46, "EQ ");
    // bands spells the names as the parameters do and heads as the panel shows them; both must
    // keep the same order.
    const char* bands[] = {"Low", "Mid 1", "Mid 2", "High"};
    const char* heads[] = {"LOW", "MID 1", "MID 2", "HIGH"};
    constexpr int kPitch = 150;
    // Centres four columns of 150 in what the curve leaves free: 572 + (1248 - 572 - 600) / 2 =
    // 610.
    const int x0 = 12 + kScreenWidth + (eq.rect.w - 12 - kScreenWidth - 4 * kPitch) / 2;
    for (int b = 0; b < 4; ++b) caption(eq, heads[b], x0 + b * kPitch + kPitch / 2, 52);
    std::vector<Cell> frequencies, qualities, gains;
    for (const char* band : bands) {
        const std::string p = std::string("EQ ") + band + " ";
        frequencies.push_back(knob("FREQ", p + "Frequency"));
        qualities.push_back(knob("Q", p + "Quality"));
        gains.push_back(bipolar("GAIN", p + "Gain"));
    }
    // The three rows share x0 and pitch, which keeps a band's knobs under its head. They are 72
    // apart, and a knob with its label takes 56.
    row(eq, 64, frequencies, kPitch, x0);
    row(eq, 136, qualities, kPitch, x0);
    row(eq, 208, gains, kPitch, x0);
    page.sections.push_back(eq);
    const int y = kRowA + kEqHeight + kMargin, h = kPageBottom - 8 - y;
    constexpr int kOutputWidth = 150;
    // (1280 - 64 - 150) / 2 = 533 for each slot; the second ends at 1098, one margin before the
    // output section at 1114.
    const int slotWidth = (kPanelWidth - 4 * kMargin - kOutputWidth) / 2;
    page.sections.push_back(effectSlot(1, kMargin, y, slotWidth, h));
    page.sections.push_back(effectSlot(2, kMargin * 2 + slotWidth, y, slotWidth, h));
    SectionDesign output = section("OUTPUT", Accent::Effects, kPanelWidth - kMargin - kOutputWidth, y, kOutputWidth, h);
    row(output, 44, {toggle("BASS BOOST", "Bass Boost")});
    // Where the boost sits in the part's chain, top to bottom.
    const char* chain[] = {"SIGNAL ORDER", "EQUALISER", "\xe2\x86\x93", "EFFECT 1", "\xe2\x86\x93", "EFFECT 2",
                           "\xe2\x86\x93", "BASS BOOST"};
    // The first line is a heading at h - 172; the extra 6 pixels set it off from the list, whose
    // lines follow 20 apart. The bound of 8 is the length of chain.
    for (int i = 0; i < 8; ++i) caption(output, chain[i], kOutputWidth / 2, h - 172 + i * 20 + (i ? 6 : 0));
    page.sections.push_back(output);
    return page;
}

// --- settings and the library --------------------------------------------------------------------------------------

// The instrument's settings, two by two, and the editor's preference, each with a line that
// says what it does; below, how the panel is played: the gestures every control takes.
PageDesign setupPage() {
    PageDesign page{"Setup", "SETUP", {}};
    // A setting's control is centred in a cell of 120 after 20 pixels, so its text at 150 starts
    // 10 pixels past the cell.
    constexpr int kTop = 184, kRowPitch = 72, kCellWidth = 410, kX0 = 20, kTextX = 150;
    constexpr int kInstrumentWidth = 2 * kCellWidth + 1;
    SectionDesign global = section("INSTRUMENT", Accent::Amplifier, kMargin, kRowA, kInstrumentWidth, kTop);
    const std::vector<std::pair<Cell, const char*>> settings = {
        {value("MASTER TUNE", "Master Tune"), "THE PITCH OF A IN HZ, FOR EVERY PART"},
        {value("MAX VOICES", "Number of Voices"), "THE MOST NOTES THAT SOUND AT ONCE"},
        {toggle("STEREO ONLY", "Stereo Only"), "EVERY PART ON THE FIRST STEREO OUTPUT"},
        {toggle("ALL PARTS", "Part"), "ONE MIDI CHANNEL PLAYS ALL FOUR PARTS"},
    };
    // Fills line by line: entries 0 and 1 stand side by side at y 52, entries 2 and 3 below them
    // at 124.
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const int x = int(i % 2) * kCellWidth, y = 52 + int(i / 2) * kRowPitch;
        row(global, y, {settings[i].first}, 120, x + kX0, true);
        caption(global, settings[i].second, x + kTextX, y + 14, false);
    }
    page.sections.push_back(global);
    const int x = kMargin * 2 + kInstrumentWidth;
    SectionDesign preferences = section("PREFERENCES", Accent::Amplifier, x, kRowA, kPanelWidth - kMargin - x, kTop);
    // Uses the same top, pitch and offsets as the instrument's rows, so the two sections line up
    // side by side.
    row(preferences, 52, {menu("KNOB MODE", "Control Mode", 100)}, 120, kX0, true);
    caption(preferences, "HOW A KNOB FOLLOWS THE MOUSE", kTextX, 66, false);
    page.sections.push_back(preferences);

    const int y = kRowA + kTop + kMargin;
    SectionDesign help = section("PLAYING THE PANEL", Accent::Amplifier, kMargin, y, kPanelWidth - 2 * kMargin,
                                 kPageBottom - 8 - y);
    const char* gestures[][2] = {
        {"DRAG", "CHANGE A KNOB, FADER OR NUMBER; SHIFT FOR FINE STEPS"},
        {"WHEEL / ARROW KEYS", "ONE STEP; SHIFT FOR A TENTH"},
        {"CTRL-CLICK", "BACK TO THE DEFAULT VALUE"},
        {"DOUBLE-CLICK", "TYPE A VALUE; ENTER TAKES IT, ESCAPE KEEPS THE OLD"},
        {"PROGRAM TABLE", "DOUBLE-CLICK LOADS; A SLOW SECOND CLICK OR RENAME IN ITS MENU RENAMES"},
        {"RIGHT-CLICK A TABLE", "COPY, PASTE, SWAP, SORT AND SAVE PROGRAMS"},
        {"ALT-DRAG ACROSS STEPS", "PAINT THE USER PATTERN'S ACCENTS"},
    };
    // Two left-aligned columns at 20 and 210; the last of the seven lines is at 58 + 6 * 44 = 322
    // in a section 384 high.
    for (int i = 0; i < 7; ++i) {
        caption(help, gestures[i][0], 20, 58 + i * 44, false);
        caption(help, gestures[i][1], 210, 58 + i * 44, false);
    }
    page.sections.push_back(help);
    return page;
}

PageDesign libraryPage() {
    PageDesign page{"Library", "LIBRARY", {}};
    // 704 - 8 - 112 = 584, the full height of the page, as both sections stand side by side.
    const int h = kPageBottom - 8 - kRowA;
    // Four columns wide enough for the longest program name beside its number and category.
    constexpr int kProgramsWidth = 760;
    SectionDesign programs = section("PROGRAMS", Accent::Amplifier, kMargin, kRowA, kProgramsWidth, h);
    screen(programs, ScreenRole::ProgramTable, 12, 34, kProgramsWidth - 24, h - 46);
    page.sections.push_back(programs);
    const int x = kMargin * 2 + kProgramsWidth;
    SectionDesign browser = section("BROWSER", Accent::Amplifier, x, kRowA, kPanelWidth - kMargin - x, h);
    // The width is read back from the section, which takes the 472 pixels left beside the
    // programs; the screen gets 448.
    screen(browser, ScreenRole::Browser, 12, 34, browser.rect.w - 24, h - 46);
    page.sections.push_back(browser);
    return page;
}

// --- the header ----------------------------------------------------------------------------------------------------

void makeHeader(PanelDesign& panel) {
    // Takes rectangles in panel pixels, with no section to count from. onValue, the caption and
    // the image stay empty for entries that need none.
    auto add = [&](HeaderKind kind, const std::string& parameter, Rect rect, int onValue = 0,
                   const std::string& captionText = "", const std::string& image = "") {
        panel.header.push_back({kind, parameter, rect, onValue, captionText, image});
    };
    constexpr int y = 24, h = 24;
    panel.headerCaptions.push_back({"PART", 196, 16, false});
    // The four buttons share one parameter and differ in onValue, 0 to 3, while their captions
    // read 1 to 4. At 28 pixels apart they end at 306, before the program group at 324.
    for (int part = 0; part < 4; ++part)
        add(HeaderKind::PartButton, "Part Select", {196 + part * 28, y, 26, h}, part, std::to_string(part + 1),
            "PartButton" + std::to_string(part + 1));
    panel.headerCaptions.push_back({"PROGRAM", 324, 16, false});
    // Down, number and up are three entries on the same parameter, set side by side with gaps of 2
    // pixels.
    add(HeaderKind::ProgramDown, "Program", {324, y, 20, h}, 0, "", "SpinDown");
    add(HeaderKind::ProgramNumber, "Program", {346, y, 34, h});
    add(HeaderKind::ProgramUp, "Program", {382, y, 20, h}, 0, "", "SpinUp");
    add(HeaderKind::ProgramName, "Program Name", {406, y, 210, h});
    add(HeaderKind::ProgramMenu, "Program List", {618, y, 24, h}, 0, "", "ListButton");
    panel.headerCaptions.push_back({"CATEGORY", 650, 16, false});
    // At the height its art is drawn, so that the arrow is not stretched.
    add(HeaderKind::CategoryMenu, "Category List", {650, y + (h - kFieldHeight) / 2, 80, kFieldHeight});
    add(HeaderKind::CommandMenu, "Internal/File", {744, y, 56, h}, 0, "FILE", "MenuFile");
    add(HeaderKind::CommandMenu, "Internal/Edit", {804, y, 56, h}, 0, "EDIT", "MenuEdit");
    add(HeaderKind::CommandMenu, "Internal/All", {864, y, 56, h}, 0, "MORE", "MenuMore");
    // The caption is centred on 954, the middle of the 40-pixel knob at 934, which sets the same
    // "Part Volume" as the knob in the AMP section.
    panel.headerCaptions.push_back({"VOLUME", 954, 16, true});
    add(HeaderKind::Volume, "Part Volume", {934, 20, kSmallKnob, kSmallKnob});
    // The display's frame is kept apart from the header entries: the texts below lie inside it,
    // and as an entry it would count as overlapping them in checkPanel.
    panel.display = {990, 8, 232, 48};
    add(HeaderKind::DisplayName, "Internal/Display Parameter", {998, 12, 164, 16});
    add(HeaderKind::DisplayController, "Internal/Display Controller", {1182, 12, 34, 16});
    add(HeaderKind::DisplayValue, "Internal/Display Value", {998, 30, 216, 22});
    add(HeaderKind::AboutButton, "Internal/About Box", {1232, 22, 32, 24}, 1, "?", "AboutButton");
    // Fits into the 20 pixels between the display's name, which ends at 1162, and the controller
    // number at 1182.
    panel.headerCaptions.push_back({"CC", 1162, 25, false});
    int tab = 0;
    // Makes a tab per page, so the pages have to be in the panel by now. A tab's onValue is the
    // page's place in the list; eight tabs at 124 apart end at 1004, and a tenth would still fit
    // the window.
    for (const PageDesign& page : panel.pages) {
        add(HeaderKind::PageTab, "Internal/Page A", {kMargin + tab * 124, kTabBarTop + 2, 120, kTabHeight}, tab,
            page.tab, "Tab" + page.name);
        ++tab;
    }
}

PanelDesign makePanel() {
    PanelDesign panel;
    panel.pageArea = {0, kPageTop, kPanelWidth, kPageBottom - kPageTop};
    // The bed keeps 8 pixels to the window's bottom: 800 - 8 - 712 = 80 high.
    panel.keyboardBed = {kMargin, kKeyboardTop, kPanelWidth - 2 * kMargin, kPanelHeight - 8 - kKeyboardTop};
    panel.about = {(kPanelWidth - 420) / 2, 220, 420, 220};
    // This order sets the order of the tabs and the value each one selects, so moving a page
    // changes both.
    panel.pages = {oscillatorPage(), filterPage(), lfoPage(), modulationPage(), arpeggiatorPage(), effectsPage(),
                   setupPage(), libraryPage()};
    // Must follow the pages, as the tabs are made from them.
    makeHeader(panel);
    return panel;
}

}  // namespace

Rect keyboardKeys(const PanelDesign& panel) {
    const Rect& bed = panel.keyboardBed;
    // Leaves out the title bar and a border: the bed of 1248 by 80 gives keys at 28, 744 of 1224
    // by 42. The width is exactly 36 white keys of 34, so the two have to change together.
    return {bed.x + 12, bed.y + kTitleBarHeight + 6, bed.w - 24, bed.h - kTitleBarHeight - 12};
}

const PanelDesign& zarvoPanel() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const PanelDesign panel = makePanel();
    return panel;
}

int controlWidth(ControlKind kind) {
    switch (kind) {
    case ControlKind::SmallKnob:
    case ControlKind::BipolarKnob: return kSmallKnob;
    case ControlKind::LargeKnob: return kLargeKnob;
    case ControlKind::Switch: return kSwitchWidth;
    case ControlKind::Value: return kValueWidth;
    // This is the width of the menu's image; the menus placed above bring a width of their own,
    // which row prefers.
    case ControlKind::Menu: return kMenuFieldWidth;
    case ControlKind::VSlider: return kSliderWidth;
    case ControlKind::StepBar: return kStepBarWidth;
    default: return kLedSize;
    }
}

int controlHeight(ControlKind kind) {
    switch (kind) {
    case ControlKind::SmallKnob:
    case ControlKind::BipolarKnob: return kSmallKnob;
    case ControlKind::LargeKnob: return kLargeKnob;
    // Switches, number fields and menus share one height, so they line up in a row without being
    // shifted.
    case ControlKind::Switch:
    case ControlKind::Value:
    case ControlKind::Menu: return kFieldHeight;
    case ControlKind::VSlider: return kSliderHeight;
    case ControlKind::StepBar: return kStepBarHeight;
    default: return kLedSize;
    }
}

// Joins the kind and the section's accent, as in "KnobSmallSources". Number fields and menus carry
// no accent and share one image across the panel. A new kind needs its own case here, or it gets
// the menu's image.
std::string artName(ControlKind kind, Accent accent) {
    const std::string family = accentName(accent);
    switch (kind) {
    case ControlKind::SmallKnob: return "KnobSmall" + family;
    case ControlKind::BipolarKnob: return "KnobBipolar" + family;
    case ControlKind::LargeKnob: return "KnobLarge" + family;
    case ControlKind::Led: return "Led" + family;
    case ControlKind::Switch: return "Switch" + family;
    case ControlKind::VSlider: return "SliderTrack" + family;
    case ControlKind::StepBar: return "StepBar" + family;
    case ControlKind::Value: return "ValueField";
    default: return "MenuField";
    }
}

// The same page name also forms the tab's image name in makeHeader, so "PageSources" goes with
// "TabSources".
std::string pageImageName(const PageDesign& page) { return "Page" + page.name; }

// The name holds no slot number, so both effect slots use "LabelsChorus"; their variants must keep
// the same size and layout.
std::string variantImageName(const VariantDesign& variant) { return "Labels" + variant.name; }

}  // namespace art
