// The menus behind the internal menu parameters 32004 ("Internal/File") to 32008
// ("Internal/All"): one row per entry, the row's position being the parameter's value.
#pragma once

#include <cstdint>

// What a row's command acts on.
namespace MenuTarget {
inline constexpr int32_t Separator = 0;
inline constexpr int32_t SelectedPart = 32000;
inline constexpr int32_t Bank = 32006;
inline constexpr int32_t CurrentProgram = 32007;
inline constexpr int32_t UpToCurrent = 32008;
}  // namespace MenuTarget

struct ProgramMenuEntry {
    int32_t target;
    const char* text;  // null ends a table
    int32_t command;   // ProgramCommand
};

// The rows of a menu parameter, ended by a row with a null text; null for any other id.
const ProgramMenuEntry* programMenu(int32_t id);
// The number of rows (separators included); 0 for any other id.
int32_t programMenuRows(int32_t id);
// The row at a position, or null outside the menu.
const ProgramMenuEntry* programMenuRow(int32_t id, int32_t row);
