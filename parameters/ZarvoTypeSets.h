// The process-wide parameter type sets, built once from the definition tables.
#pragma once

#include "parameters/ParameterTypeSet.h"

// The 2010 types of a whole program: index part * 501 + row with part 0..3, then the
// six part-level types (part 0, index 2004..2009).
class ZarvoPTypeSet : public ParameterTypeSet {
public:
    ZarvoPTypeSet();
    ~ZarvoPTypeSet() override;
};

// One set per sound table; the types keep the record's index and part.
struct ZarvoProgramTypeSet {
    ZarvoProgramTypeSet();
    ZarvoProgramTypeSet(const ZarvoProgramTypeSet&) = delete;

    ParameterTypeSet partSet;         // 501 types, part -1
    ParameterTypeSet partLevelSet;    // 6
    ParameterTypeSet globalSet;       // 3: the bank's global handler (offset 2010)
    ParameterTypeSet controlModeSet;  // 1: the preference handler (offset 2013)
};

// Built on first use (at the latest while the module loads), thread-safely, and shared
// read-only by every instance in the process. Never change the returned sets.
ZarvoProgramTypeSet& zarvoProgramTypeSet();
ZarvoPTypeSet& zarvoPTypeSet();

// A new set of the 113 internal types for one plug-in instance; the caller owns it
// (release). Each instance needs its own: it adjusts maxima to its bank and category list.
ParameterTypeSet* createInternalTypeSet();
