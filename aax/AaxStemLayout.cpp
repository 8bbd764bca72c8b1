/*
 * Derives the stem formats, names and channel totals from the pin records; a side without pins
 * borrows the other side's main format, and with no pins at all both are None.
 */
#include "aax/AaxStemLayout.h"

#include <cstdio>
#include <cstring>

#include "platform/aax/AAX.h"

namespace {

// Two channels make a stereo stem; any other count is treated as mono.
uint32_t formatOf(const Vst2PinInfo& pin) { return pin.channelCount == 2 ? AAX_eStemFormat_Stereo : AAX_eStemFormat_Mono; }

}  // namespace

AaxStemLayout makeStemLayout(const std::vector<Vst2PinInfo>& inputs, const std::vector<Vst2PinInfo>& outputs) {
    AaxStemLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    const uint32_t firstOutput = outputs.empty() ? uint32_t(AAX_eStemFormat_None) : formatOf(outputs.front());
    // An instrument without inputs thus gets an input stem shaped like its main output.
    layout.inputFormat = inputs.empty() ? firstOutput : formatOf(inputs.front());
    layout.outputFormat = outputs.empty() ? layout.inputFormat : firstOutput;
    // Pin records beyond the first, never fewer than none.
    const size_t further = outputs.empty() ? 0 : outputs.size() - 1;
    layout.auxCount = int32_t(further < size_t(AaxStemLayout::kMaxAuxStems) ? further : size_t(AaxStemLayout::kMaxAuxStems));
    layout.inputChannels = AAX_StemChannelCount(layout.inputFormat);
    layout.outputChannels = AAX_StemChannelCount(layout.outputFormat);
    // Outputs of stereo, stereo and mono give two aux stems and outputChannels of 2 + 2 + 1 = 5.
    for (int32_t i = 0; i < layout.auxCount; ++i) {
        const Vst2PinInfo& pin = outputs[size_t(i) + 1];
        layout.auxFormats[i] = formatOf(pin);
        std::snprintf(layout.auxNames[i], sizeof(layout.auxNames[i]), "%s", pin.label);
        layout.outputChannels += AAX_StemChannelCount(layout.auxFormats[i]);
    }
    return layout;
}
