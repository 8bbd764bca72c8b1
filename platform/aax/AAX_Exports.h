// The seven ACF entry points every AAX plug-in module exports, as the host looks them up.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/ACFUnknown.h"

extern "C" {
using ACFRegisterPluginFn = ACFRESULT (*)(IACFUnknown* host, IACFPluginDefinition** definition);
using ACFRegisterComponentFn = ACFRESULT (*)(IACFUnknown* host, uint32_t index, IACFUnknown** component);
using ACFGetClassFactoryFn = ACFRESULT (*)(IACFUnknown* host, const acfUID& classID, const acfIID& iid, void** factory);
using ACFCanUnloadNowFn = ACFRESULT (*)(IACFUnknown* host);
using ACFStartupFn = ACFRESULT (*)(IACFUnknown* host);
using ACFShutdownFn = ACFRESULT (*)(IACFUnknown* host);
using ACFGetSDKVersionFn = ACFRESULT (*)(uint64_t* version);
}

// Pairs function types with exported names in the same order: index 0 goes with
// ACFRegisterPluginFn and index 6 with ACFGetSDKVersionFn. The compiler does not check this
// pairing, so both lists must change together, and each text must match its exported symbol
// exactly.
constexpr const char* kACFExportNames[] = {"ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory",
                                          "ACFCanUnloadNow",   "ACFStartup",           "ACFShutdown",
                                          "ACFGetSDKVersion"};
