// What ZarvoAax tells an AAX host about the effect it offers, read from the hosted plug-in.
#pragma once

#include "platform/aax/AAX_VCollection.h"

// Main thread, from ACFRegisterPlugin: loads the hosted plug-in once, temporarily, and describes
// it as one effect (an instrument when it is a synth). Answers the first failure; the effect is
// added only when everything before succeeded, the package is named in every case.
AAX_Result GetEffectDescriptions(AAX_VCollection* collection);
