// How VST parameter indices and AAX parameter identifiers map onto each other: the index
// written with at least five digits ("%05d"), and back from any all-digit identifier.
#pragma once

#include <cstdint>

// Identifiers of the adapter's own parameters, which stand for no VST parameter.
constexpr const char* kMasterBypassId = "MasterBypassID";
constexpr const char* kGainId = "Gain";

struct AaxParameterId {
    char text[16];  // room for any 32-bit index
};

// Any thread: the identifier of a VST index.
AaxParameterId makeParameterId(int32_t index);

// Any thread: the VST index an identifier stands for, or -1 when it is not one or more decimal
// digits with a value that fits a 32-bit index.
int32_t parseParameterId(const char* id);
