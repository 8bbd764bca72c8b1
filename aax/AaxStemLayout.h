// The AAX stems that stand for a VST plug-in's pins: the first input and output pin records
// give the main stems, each further output pin record an aux output stem. The description
// declares them and the render maps the plug-in's channels onto them.
#pragma once

#include <cstdint>
#include <vector>

#include "aax/Vst2Plugin.h"

struct AaxStemLayout {
    static constexpr int32_t kMaxAuxStems = 32;

    uint32_t inputFormat;
    uint32_t outputFormat;
    int32_t auxCount;
    uint32_t auxFormats[kMaxAuxStems];
    char auxNames[kMaxAuxStems][128];
    int32_t inputChannels;   // channels of the input stem
    int32_t outputChannels;  // channels of the output stem and all aux stems
};

// Main thread. A plug-in with more than 33 output pin records gets 32 aux stems; its further
// channels are rendered and dropped.
AaxStemLayout makeStemLayout(const std::vector<Vst2PinInfo>& inputs, const std::vector<Vst2PinInfo>& outputs);
