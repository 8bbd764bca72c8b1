// The MIDI controller map: which part parameter each controller drives, its text export and
// the registration of definition tables with their controllers.
#include "plugin/Zarvo.h"

#include <cstdio>
#include <string>

#include "framework/files/FileSystemOps.h"
#include "framework/files/NativeFile.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "plugin/HostText.h"

namespace {

// Registers tables of parameter records as parameter types and, in the same pass, notes for each
// part which table row a MIDI controller drives. Lookups and the text export read that map, so
// they reflect only the tables registered before them.
constexpr const char* kControllerListName = "Zarvo MIDI Controller Numbers.txt";
constexpr int kTabWidth = 4;
constexpr int kNameColumn = 32;

}  // namespace

int16_t Zarvo::getControllerMapping(int32_t part, int32_t controller) const {
    if (part < 0 || part >= kNumParts || controller < 0 || controller >= 128) return -1;
    return controllerMap_[part][controller];
}

bool Zarvo::exportControllerList() {
    const std::string& folder = getExportFolder();
    if (folder.empty()) return false;
    if (!fsops::makeFolders(folder)) return false;
    std::FILE* file = nativefile::openStream(fsops::joinPath(folder, kControllerListName), "w");
    if (!file) return false;
    std::fputs("Zarvo MIDI Controller Numbers\n-----------------------------\n\n\n", file);
    std::fputs("CC#\tParameter\t\t\tRange\t\tRemarks\n", file);
    for (int32_t controller = 0; controller < 128; ++controller) {
        std::fprintf(file, "%i\t", controller);
        const int16_t row = controllerMap_[0][controller];
        // Part 0's rows serve as parameter indices as they are, because no part offset has to be
        // added.
        if (row > 0) {
            char name[kMaxParameterText + 1] = {};
            getParameterName(row, name);
            std::fputs(name, file);
            // Tabs towards column 32 (the number and its tab take the first four columns).
            for (int column = kTabWidth + int(std::string(name).size()); column < kNameColumn;
                 column = (column / kTabWidth + 1) * kTabWidth)
                std::fputc('\t', file);
        }
        std::fputc('\n', file);
    }
    // The error flag has to be read before fclose ends the stream. The close stands first in the
    // next line's condition so that it runs even after a failed write.
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written;
}

int32_t Zarvo::registerParameterTable(const ParameterDefinition* table, int32_t count, int32_t part,
                                      ParameterTypeSet* typeSet, int32_t firstIndex) {
    if (!table || !typeSet) return count;
    // A null name ends the table early, yet the full count is returned, so a caller adding up
    // indices moves on by the table's whole size.
    for (int32_t i = 0; i < count && table[i].name; ++i) {
        const ParameterDefinition& record = table[i];
        ParameterType* type = typeSet->createType(part, firstIndex + i, record.name, record.label, record.userData,
                                                  record.defaultValue, record.min, record.max);
        if (type) {
            // A record without a step count is continuous (the division would have no value).
            type->setStep(record.steps > 0.0f ? (record.max - record.min) / record.steps + 1.0f : 0.0f);
            type->setGroup(record.group);
            type->setController(record.controller);
        }
        // The map keeps the row within the table, not firstIndex + i. If two records of a part
        // name the same controller, the later one wins.
        if (record.controller > 0 && record.controller < 128 && part >= 0 && part < kNumParts)
            controllerMap_[part][record.controller] = static_cast<int16_t>(i);
    }
    return count;
}
