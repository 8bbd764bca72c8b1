// The MIDI controller assignments written out as a text file for musicians.
#include "plugin/Zarvo.h"

#include <cstdio>

#include "parameters/ParameterTables.h"

namespace {

// Builds the whole table in memory, one line for each controller number from 0 to 127, then writes
// it to the export folder in one go. Without an export folder it fails before doing any work.
constexpr const char* kControllerListName = "Zarvo MIDI Controller Numbers.txt";
constexpr int kNameColumn = 32;
constexpr int kTabWidth = 4;

}  // namespace

bool Zarvo::exportControllerList() {
    if (getExportFolder().empty()) return false;
    const std::string path = getExportFolder() + "/" + kControllerListName;
    std::string text = "Zarvo MIDI Controller Numbers\n-----------------------------\n\n\n"
                       "CC#\tParameter\t\t\tRange\t\tRemarks\n";
    int rowOf[128];
    for (int& row : rowOf) row = -1;
    for (int row = 0; row < kPartParameterCount; ++row) {
        const int32_t controller = PartParameterTable[std::size_t(row)].controller;
        // If two parameters share a controller, the later row wins.
        if (controller > 0 && controller < 128) rowOf[controller] = row;
    }
    for (int controller = 0; controller < 128; ++controller) {
        char number[8];
        std::snprintf(number, sizeof number, "%i\t", controller);
        text += number;
        if (rowOf[controller] > 0) {
            char name[kVstMaxLabelLen] = {};
            getParameterName(rowOf[controller], name);
            text += name;
            // The number and its tab fill the first 4 columns. A name of 5 letters ends at column
            // 9, and six tabs lead through 12, 16, 20, 24 and 28 to 32.
            int column = kTabWidth + int(std::string(name).size());
            while (column < kNameColumn) {
                text += '\t';
                column = (column / kTabWidth + 1) * kTabWidth;
            }
        }
        text += '\n';
    }
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered text may fail to reach the disk only at closing, so both results count; the file is
    // closed either way.
    return std::fclose(file) == 0 && written;
}
