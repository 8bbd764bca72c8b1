#include "engine/reverb/ZarvoReverb.h"

#include "engine/voice/DspContext.h"

namespace {

// Slot value -> reverb parameter: Size, Shape, Decay, Predelay, Density, High Cut, Low Cut,
// Diffusion, High Damping, Low Damping at values 2 to 11.
constexpr int32_t kParameterOfSlotValue[EffectValue::Count] = {-1, -1, 0, 8, 2, 3, 9, 4, 5, 1, 6, 7, -1, -1, -1, -1};

}  // namespace

int32_t ZarvoReverb::reverbParameter(int32_t slotIndex) {
    return slotIndex >= 0 && slotIndex < EffectValue::Count ? kParameterOfSlotValue[slotIndex] : -1;
}

void ZarvoReverb::followRate() {
    if (dsp_ != nullptr && dsp_->sampleRate != reverb_.getSampleRate()) reverb_.setSampleRate(dsp_->sampleRate);
}

void ZarvoReverb::attachParameters(const uint8_t* bytes, const float* values) {
    cp1fx::attachParameters(bytes, values);
    followRate();
    parameterChanged(-1);
}

bool ZarvoReverb::parameterChanged(int32_t index) {
    if (index == -1) {
        // One clear for the whole room rather than one per value that moves the units.
        float values[GardnerReverb::kParameterCount] = {};
        for (int32_t i = 0; i < EffectValue::Count; ++i) {
            const int32_t parameter = reverbParameter(i);
            if (parameter >= 0) values[parameter] = value(i);
        }
        reverb_.setAllParameters(values);
    } else {
        const int32_t parameter = reverbParameter(index);
        if (parameter >= 0) reverb_.setParameter(parameter, value(index));
    }
    return !(isActive() && byteValue(EffectValue::Type) == kEffectReverb);
}

void ZarvoReverb::populate(float rate) const {
    reverb_.populate(rate);
}

void ZarvoReverb::prepareMemory(float rate) {
    reverb_.writeLines(rate);
}

void ZarvoReverb::process(const float* left, const float* right, int32_t count) {
    if (count <= 0) return;
    followRate();
    // The room reads each input sample before it writes that sample's output, so it reads the
    // part's buffers straight, whichever they are.
    const float* inputs[2] = {left, right};
    float* outputs[2] = {leftWork_, rightWork_};
    reverb_.process(inputs, outputs, count);
}
