/*
 * Holds constant data describing the parameters of each effect type. The outer index is the
 * EffectType value and the inner index is the parameter's number within the slot, so the order of
 * rows and records carries the meaning. The header's extern declaration must come first, since a
 * constexpr array would otherwise have internal linkage.
 */
#include "parameters/EffectTypeTable.h"

namespace {

constexpr int32_t kPlain = 4099;
// The default of 255 lies above the maximum of 127 and marks an unused position. An empty name
// alone does not, as the type and mix records have one too.
constexpr EffectParameterRecord kNone = {127, 255, "", kPlain};

constexpr EffectParameterRecord p(const char* name, int32_t defaultValue, int32_t kind = kPlain) {
    return {127, defaultValue, name, kind};
}

// Records 0 and 1 stand for the slot's type and mix.
constexpr EffectParameterRecord kType = p("", 1);
constexpr EffectParameterRecord kMix = p("", 64);

}  // namespace

// Unused positions are filled with kNone so that later records keep their number: Polarity is
// record 10 wherever it occurs, which is parameter 153 in slot 1 and 170 in slot 2.
constexpr std::array<EffectTypeRecord, kNumEffectTypes> EffectTypeTable = {{
    {"Chorus",
     {kType, kMix, p("Speed", 45), p("Depth", 64), p("Spread", 127), p("Delay", 20), p("Feedback", 0), kNone, kNone,
      kNone, p("Polarity", 0, kKindPolarity), p("Stages", 0, 4129), kNone, kNone, kNone, kNone}},
    {"Flanger",
     {kType, kMix, p("Speed", 32), p("Depth", 64), kNone, p("Delay", 32), p("Feedback", 64), kNone, kNone, kNone,
      p("Polarity", 1, kKindPolarity), kNone, kNone, kNone, kNone, kNone}},
    {"Phaser",
     {kType, kMix, p("Speed", 5), p("Depth", 50), kNone, kNone, p("Feedback", 64), p("Center", 80), p("Spacing", 0),
      kNone, p("Polarity", 0, kKindPolarity), kNone, kNone, kNone, kNone, kNone}},
    {"Overdrive",
     {kType, p("", 127), kNone, p("Drive", 100), p("Post Gain", 32), kNone, kNone, p("Cutoff", 64), kNone, kNone,
      kNone, kNone, kNone, kNone, kNone, kNone}},
    {"Delay",
     {kType, kMix, p("Speed", 20), p("Depth", 0), p("Spread", 64, 4100), p("Delay", 105), p("Feedback", 100),
      p("Low Pass", 100), p("High Pass", 64), p("Clock", 0, kKindOnOff), p("Polarity", 0, kKindPolarity), p("", 0),
      p("", 15), p("", 64), kNone, kNone}},
    {"Reverb",
     {kType, kMix, p("Size", 96), p("Shape", 75), p("Decay", 40), p("Predelay", 0), p("Density", 96),
      p("High Cut", 80), p("Low Cut", 0), p("Diffusion", 90), p("High Damping", 84), p("Low Damping", 0), kNone,
      kNone, kNone, kNone}},
}};
