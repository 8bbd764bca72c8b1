/*
 * Builds the menu tables at compile time from shared runs of rows and looks them up by menu id and
 * row number. A row's place in its table is the value that PlugIn::runMenuCommand receives, so
 * adding or moving a row renumbers the rows after it, and separators count too. Each table ends in
 * a row with a null text, which is what the row count stops at. The lookup of a single row checks
 * against that count and answers null outside it.
 */
#include "plugin/ProgramMenus.h"

#include <array>
#include <cstddef>

#include "parameters/ParameterTables.h"
#include "plugin/PlugIn.h"

namespace {

using namespace MenuTarget;
using namespace ProgramCommand;

// The runs of rows the menus are made of, most standing in more than one. The separator is a run
// of one row, so that a menu lists it among the others.
constexpr ProgramMenuEntry kSeparator[] = {{Separator, "----", 0}};

// The target is what separates these from the program rows: runMenuCommand uses the same Load and
// Save commands for both.
constexpr ProgramMenuEntry kBankFiles[] = {
    {Bank, "Load Bank...", Load},
    {Bank, "Save Bank...", Save},
};

constexpr ProgramMenuEntry kProgramFiles[] = {
    {CurrentProgram, "Load Program...", Load},
    {CurrentProgram, "Save Program...", Save},
};

constexpr ProgramMenuEntry kProgramEdits[] = {
    {CurrentProgram, "Copy Program", Copy},
    {CurrentProgram, "Paste Program", Paste},
    {CurrentProgram, "Recall Program", Recall},
    {CurrentProgram, "Init Program", Init},
};

// The table names no part number; runMenuCommand passes on the part it was called with.
constexpr ProgramMenuEntry kPartEdits[] = {
    {SelectedPart, "Copy Part", Copy},
    {SelectedPart, "Paste Part", Paste},
    {SelectedPart, "Recall Part", Recall},
    {SelectedPart, "Init Part", Init},
};

// Only the full menu offers these.
constexpr ProgramMenuEntry kRandomizeProgram[] = {{CurrentProgram, "Randomize Program", Randomize}};
constexpr ProgramMenuEntry kRandomizePart[] = {{SelectedPart, "Randomize Part", Randomize}};

// These sort programs 0 to the current one, so with program 9 current ten programs are sorted. The
// command alone decides this; the target is not read for them.
constexpr ProgramMenuEntry kSorts[] = {
    {Bank, "Sort by Name Ascending up to this Program", SortNameUp},
    {Bank, "Sort by Name Descending up to this Program", SortNameDown},
    {Bank, "Sort by Category Ascending up to this Program", SortCategoryUp},
    {Bank, "Sort by Category Descending up to this Program", SortCategoryDown},
};

constexpr ProgramMenuEntry kBankRecallAndSaveAll[] = {
    {Bank, "Recall Bank", Recall},
    {UpToCurrent, "Save All Programs up to this Program...", SaveUpToCurrent},
};

// A menu's table: the runs' rows in the order given, then the row with a null text that ends it.
template <std::size_t... Rows>
constexpr auto menu(const ProgramMenuEntry (&... runs)[Rows]) {
    // One row more than the runs hold, for the end row: the file menu has 2 + 1 + 2 + 1 + 2 = 8
    // rows and a table of 9.
    std::array<ProgramMenuEntry, (Rows + ... + 1)> table{};
    std::size_t at = 0;
    auto append = [&](const auto& run) {
        for (const ProgramMenuEntry& row : run) table[at++] = row;
    };
    (append(runs), ...);
    table[at] = {0, nullptr, 0};
    return table;
}

// Here row 2 is the first separator and row 3 is "Load Program...".
constexpr auto kFileMenu = menu(kBankFiles, kSeparator, kProgramFiles, kSeparator, kBankRecallAndSaveAll);
constexpr auto kEditMenu = menu(kProgramEdits, kSeparator, kPartEdits, kSeparator, kSorts);
constexpr auto kBankMenu = menu(kBankFiles);
constexpr auto kSoundMenu = menu(kProgramFiles);
constexpr auto kAllMenu = menu(kBankFiles, kSeparator,
                               kProgramFiles, kSeparator,
                               kProgramEdits, kRandomizeProgram, kSeparator,
                               kPartEdits, kRandomizePart, kSeparator,
                               kSorts, kSeparator,
                               kBankRecallAndSaveAll);

// Needs the closing row, as nothing else stops the count; that row itself is not counted.
constexpr int32_t rows(const ProgramMenuEntry* table) {
    int32_t count = 0;
    while (table[count].text) ++count;
    return count;
}

}  // namespace

// The menus have consecutive ids from FirstMenu on. The tables are constants, so the pointers stay
// valid, and any other id gives null.
const ProgramMenuEntry* programMenu(int32_t id) {
    switch (id) {
    case InternalId::FirstMenu:
        return kFileMenu.data();
    case InternalId::FirstMenu + 1:
        return kEditMenu.data();
    case InternalId::FirstMenu + 2:
        return kBankMenu.data();
    case InternalId::FirstMenu + 3:
        return kSoundMenu.data();
    case InternalId::FirstMenu + 4:
        return kAllMenu.data();
    default:
        return nullptr;
    }
}

int32_t programMenuRows(int32_t id) {
    const ProgramMenuEntry* table = programMenu(id);
    // An unknown id has 0 rows, so programMenuRow turns down every row before it would index a
    // null table.
    return table ? rows(table) : 0;
}

const ProgramMenuEntry* programMenuRow(int32_t id, int32_t row) {
    if (row < 0 || row >= programMenuRows(id)) return nullptr;
    return &programMenu(id)[row];
}
