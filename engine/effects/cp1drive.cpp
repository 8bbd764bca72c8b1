#include "engine/effects/cp1drive.h"

#include <cmath>

#include "engine/effects/SlotValue.h"
#include "engine/support/DenormalGuard.h"

namespace {

// The overdrive's meaning of the slot values.
constexpr int kDrive = 3;
constexpr int kPostGain = 4;
constexpr int kCutoff = 7;

// The filter as a filter block whose switch is on and whose type is "24dB LP".
constexpr uint8_t kFilterBlock[2] = {1, 0};

}  // namespace

// The first use of the clipper's filters, so no render ever designs them.
cp1drive::cp1drive() {
    half_band::audioBandLanes();
    half_band::wideBandLanes();
}

void cp1drive::attachParameters(const uint8_t* bytes, const float* values) {
    cp1fx::attachParameters(bytes, values);
    leftFilter_.setDspContext(dsp_);
    rightFilter_.setDspContext(dsp_);
    leftFilter_.init(&kFilterBlock[1]);
    rightFilter_.init(&kFilterBlock[1]);
    clip_ = OverdriveClip{};
    parameterChanged(-1);
}

bool cp1drive::parameterChanged(int32_t) {
    filterControl_[0] = unitValue(value(kCutoff)) * 2.0f - 1.0f;
    filterControl_[1] = filterControl_[2] = filterControl_[3] = 0.0f;
    const float drive = unitValue(value(kDrive));
    gain_ = drive * drive * 50.0f + 1.0f;
    const float postGain = unitValue(value(kPostGain));
    leftFilter_.setGain(postGain);
    rightFilter_.setGain(postGain);
    return !(isActive() && byteValue(EffectValue::Type) == kEffectOverdrive);
}

void cp1drive::process(const float* left, const float* right, int32_t count) {
    if (dsp_ == nullptr) return;  // not installed by an engine: no filter rate to work with
    const ScopedFlushDenormals flush;
    clip_.process(left, right, leftWork_, rightWork_, count, gain_);
    leftFilter_.processCount(leftWork_, leftWork_, filterControl_, count);
    rightFilter_.processCount(rightWork_, rightWork_, filterControl_, count);
}

// The clipper's filters turn the phase of the highs, by an amount that changes with the rate: the
// dry is mixed as they turn it, or the mix would comb the highs differently at every rate.
void cp1drive::mixWet(float* left, float* right, int32_t count) const {
    if (value(EffectValue::Mix) != 0.0f && isActive()) {
        clip_.turn(left, right, left, right, count);
    }
    cp1fx::mixWet(left, right, count);
}
