#include "PanelDesign.h"

namespace art {

namespace {

constexpr int kRow1 = kHeaderHeight + kMargin;  // oscillators
constexpr int kRow1Height = 200;
constexpr int kRow2 = kRow1 + kRow1Height + kMargin;  // filters and amplifier
constexpr int kRow2Height = 180;
constexpr int kRow3 = kRow2 + kRow2Height + kMargin;  // envelopes, LFO, effects
constexpr int kRow3Height = kPanelHeight - kRow3 - kMargin;
constexpr int kThirdWidth = (kPanelWidth - 4 * kMargin) / 3;

int column(int index) { return kMargin + index * (kThirdWidth + kMargin); }

// n controls of one width spread evenly over a section, their tops at y (section coordinates).
std::vector<int> spread(int sectionWidth, int count, int width) {
    std::vector<int> xs;
    for (int i = 0; i < count; ++i) xs.push_back(sectionWidth * (2 * i + 1) / (2 * count) - width / 2);
    return xs;
}

ControlDesign at(const SectionDesign& section, ControlKind kind, const std::string& label, const std::string& parameter,
                 int x, int y, int w, int h) {
    return {kind, label, parameter, {section.rect.x + x, section.rect.y + y, w, h}};
}

// The power LED sits at the right end of the title bar.
ControlDesign led(const SectionDesign& section, const std::string& parameter) {
    return at(section, ControlKind::Led, "", parameter, section.rect.w - kLedSize - 8, (kTitleBarHeight - kLedSize) / 2,
              kLedSize, kLedSize);
}

SectionDesign oscillator(int n) {
    SectionDesign s{"OSC " + std::to_string(n), Accent::Sources, {column(n - 1), kRow1, kThirdWidth, kRow1Height},
                    true, {}};
    const std::string osc = "Osc " + std::to_string(n) + " ";
    const auto xs = spread(s.rect.w, 4, kSmallKnob);
    const int y = 120;
    s.controls = {at(s, ControlKind::SmallKnob, "WAVE", osc + "Wave", xs[0], y, kSmallKnob, kSmallKnob),
                  at(s, ControlKind::BipolarKnob, "SEMI", osc + "Semitone", xs[1], y, kSmallKnob, kSmallKnob),
                  at(s, ControlKind::BipolarKnob, "DETUNE", osc + "Detune", xs[2], y, kSmallKnob, kSmallKnob),
                  at(s, ControlKind::SmallKnob, "LEVEL", osc + "Level", xs[3], y, kSmallKnob, kSmallKnob),
                  led(s, osc + "Active")};
    return s;
}

SectionDesign filter(int n) {
    SectionDesign s{"FILTER " + std::to_string(n), Accent::Filters, {column(n - 1), kRow2, kThirdWidth, kRow2Height},
                    false, {}};
    const std::string f = "F" + std::to_string(n) + " ";
    const auto big = spread(s.rect.w, 4, kLargeKnob);
    const auto small = spread(s.rect.w, 4, kSmallKnob);
    const int y = 64;
    s.controls = {at(s, ControlKind::LargeKnob, "CUTOFF", f + "Cutoff", big[0], y, kLargeKnob, kLargeKnob),
                  at(s, ControlKind::LargeKnob, "RESO", f + "Resonance", big[1], y, kLargeKnob, kLargeKnob),
                  at(s, ControlKind::BipolarKnob, "ENV", f + "Envelope Amount", small[2], y + 8, kSmallKnob, kSmallKnob),
                  at(s, ControlKind::SmallKnob, "DRIVE", f + "Drive", small[3], y + 8, kSmallKnob, kSmallKnob),
                  led(s, f + "Active")};
    return s;
}

SectionDesign amplifier() {
    SectionDesign s{"AMP", Accent::Amplifier, {column(2), kRow2, kThirdWidth, kRow2Height}, false, {}};
    const auto big = spread(s.rect.w, 4, kLargeKnob);
    const auto small = spread(s.rect.w, 4, kSmallKnob);
    const int y = 64;
    s.controls = {at(s, ControlKind::LargeKnob, "VOLUME", "Part Volume", big[0], y, kLargeKnob, kLargeKnob),
                  at(s, ControlKind::SmallKnob, "VELOCITY", "Amp Velocity", small[1], y + 8, kSmallKnob, kSmallKnob),
                  at(s, ControlKind::SmallKnob, "GLIDE", "Glide Time", small[2], y + 8, kSmallKnob, kSmallKnob),
                  at(s, ControlKind::SmallKnob, "UNISON", "Unisono Detune", small[3], y + 8, kSmallKnob, kSmallKnob),
                  led(s, "Part Active")};
    return s;
}

SectionDesign envelope(const std::string& title, const std::string& prefix, int x, int width) {
    SectionDesign s{title, Accent::Modulation, {x, kRow3, width, kRow3Height}, false, {}};
    const auto xs = spread(width, 4, kSliderWidth);
    const char* stages[] = {"Attack", "Decay", "Sustain", "Release"};
    const char* labels[] = {"A", "D", "S", "R"};
    for (int i = 0; i < 4; ++i)
        s.controls.push_back(at(s, ControlKind::Slider, labels[i], prefix + stages[i], xs[std::size_t(i)], 48,
                                kSliderWidth, kSliderHeight));
    return s;
}

SectionDesign knobRow(const std::string& title, Accent accent, int x, int width,
                      const std::vector<std::pair<std::string, std::string>>& knobs) {
    SectionDesign s{title, accent, {x, kRow3, width, kRow3Height}, false, {}};
    const auto xs = spread(width, int(knobs.size()), kSmallKnob);
    for (std::size_t i = 0; i < knobs.size(); ++i)
        s.controls.push_back(
            at(s, ControlKind::SmallKnob, knobs[i].first, knobs[i].second, xs[i], 80, kSmallKnob, kSmallKnob));
    return s;
}

PanelDesign makePanel() {
    PanelDesign panel;
    for (int n = 1; n <= 3; ++n) panel.sections.push_back(oscillator(n));
    panel.sections.push_back(filter(1));
    panel.sections.push_back(filter(2));
    panel.sections.push_back(amplifier());
    constexpr int kEnvelopeWidth = 240, kLfoWidth = 208;
    constexpr int x2 = kMargin + kEnvelopeWidth + kMargin;
    constexpr int x3 = x2 + kEnvelopeWidth + kMargin;
    constexpr int x4 = x3 + kLfoWidth + kMargin;
    panel.sections.push_back(envelope("AMP ENV", "AE ", kMargin, kEnvelopeWidth));
    panel.sections.push_back(envelope("FILTER ENV", "FE ", x2, kEnvelopeWidth));
    panel.sections.push_back(knobRow("LFO 1", Accent::Modulation, x3, kLfoWidth,
                                     {{"SPEED", "LFO1 Speed"}, {"DELAY", "LFO1 Delay"}, {"FADE", "LFO1 Fade"}}));
    panel.sections.push_back(knobRow("EFFECTS", Accent::Effects, x4, kPanelWidth - kMargin - x4,
                                     {{"FX1 MIX", "FX1 Mix"}, {"FX1 FBK", "FX1 Feedback"}, {"FX2 MIX", "FX2 Mix"},
                                      {"FX2 FBK", "FX2 Feedback"}}));

    ControlDesign part{ControlKind::Menu, "PART", "Part Select", {600, 20, 64, kMenuFieldHeight}, true};
    ControlDesign program{ControlKind::Menu, "PROGRAM", "Program List", {752, 20, 232, kMenuFieldHeight}, true};
    panel.headerControls = {part, program};
    return panel;
}

}  // namespace

const PanelDesign& zarvoPanel() {
    static const PanelDesign panel = makePanel();
    return panel;
}

std::string artName(ControlKind kind, Accent accent) {
    std::string family = accentName(accent);
    switch (kind) {
    case ControlKind::SmallKnob: return "KnobSmall" + family;
    case ControlKind::BipolarKnob: return "KnobBipolar" + family;
    case ControlKind::LargeKnob: return "KnobLarge" + family;
    case ControlKind::Led: return "Led" + family;
    case ControlKind::Slider: return "SliderTrack" + family;
    default: return "MenuField";
    }
}

}  // namespace art
