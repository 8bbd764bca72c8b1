/*
 * Turns the static definition tables into sets of parameter types. The program set repeats the
 * part table for each part under a running global index and then appends the part-level table,
 * while the other sets take their tables as they are. Function-local statics hold the two shared
 * sets, and an object at the end touches them at load; createInternalTypeSet instead makes a new
 * set on each call.
 */
#include "parameters/ZarvoTypeSets.h"

#include "parameters/Parameter.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"

namespace {

void addProgramTypes(ParameterTypeSet& set, const ParameterDefinition* records, int count, int32_t part,
                     int32_t firstIndex) {
    // A record with a null name ends the table before count is reached; the types created up to
    // there stay in the set.
    for (int n = 0; n < count && records[n].name; ++n) {
        const ParameterDefinition& r = records[n];
        ParameterType* type = set.createType(part, firstIndex + n, r.name, "", 0, r.defaultValue, r.min, r.max);
        type->setStep(r.steps);
        type->setGroup(r.group);
        type->setController(r.controller);
    }
}

}  // namespace

ZarvoPTypeSet::ZarvoPTypeSet() {
    // With 501 rows to a part, part 2 starts at 2 * 501 = 1002, so its row 139 gets index 1141.
    for (int32_t part = 0; part < kNumParts; ++part)
        addProgramTypes(*this, PartParameterTable.data(), kPartParameterCount, part, part * kPartParameterCount);
    addProgramTypes(*this, PartLevelParameterTable.data(), kPartLevelParameterCount, 0, kPartLevelIndexBase);
}

ZarvoPTypeSet::~ZarvoPTypeSet() = default;

ZarvoProgramTypeSet::ZarvoProgramTypeSet() {
    partSet.addDefinitions(PartParameterTable.data(), kPartParameterCount);
    partLevelSet.addDefinitions(PartLevelParameterTable.data(), kPartLevelParameterCount);
    globalSet.addDefinitions(GlobalParameterTable.data(), kGlobalParameterCount);
    controlModeSet.addDefinitions(ControlModeParameterTable.data(), kControlModeParameterCount);
}

ZarvoProgramTypeSet& zarvoProgramTypeSet() {
    static ZarvoProgramTypeSet sets;
    return sets;
}

ZarvoPTypeSet& zarvoPTypeSet() {
    static ZarvoPTypeSet set;
    return set;
}

ParameterTypeSet* createInternalTypeSet() {
    return new ParameterTypeSet(InternalParameterTable.data(), kInternalParameterCount);
}

namespace {

// Builds the process-wide sets while the module loads, before any instance exists, in the
// order they depend on each other; later users find them ready.
struct BuildAtLoad {
    BuildAtLoad() {
        zarvoProgramTypeSet();
        zarvoPTypeSet();
        sharedFallbackParameter();
    }
} buildAtLoad;

}  // namespace
