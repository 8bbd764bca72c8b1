#include "plugin/ProgramMenus.h"

#include "parameters/ParameterTables.h"
#include "plugin/PlugIn.h"

namespace {

using namespace MenuTarget;
using namespace ProgramCommand;

constexpr ProgramMenuEntry kSeparator = {Separator, "----", 0};
constexpr ProgramMenuEntry kEnd = {0, nullptr, 0};

constexpr ProgramMenuEntry kFileMenu[] = {
    {Bank, "Load Bank...", Load},
    {Bank, "Save Bank...", Save},
    kSeparator,
    {CurrentProgram, "Load Program...", Load},
    {CurrentProgram, "Save Program...", Save},
    kSeparator,
    {Bank, "Recall Bank", Recall},
    {UpToCurrent, "Save All Programs up to this Program...", SaveUpToCurrent},
    kEnd,
};

constexpr ProgramMenuEntry kEditMenu[] = {
    {CurrentProgram, "Copy Program", Copy},
    {CurrentProgram, "Paste Program", Paste},
    {CurrentProgram, "Recall Program", Recall},
    {CurrentProgram, "Init Program", Init},
    kSeparator,
    {SelectedPart, "Copy Part", Copy},
    {SelectedPart, "Paste Part", Paste},
    {SelectedPart, "Recall Part", Recall},
    {SelectedPart, "Init Part", Init},
    kSeparator,
    {Bank, "Sort by Name Ascending up to this Program", SortNameUp},
    {Bank, "Sort by Name Descending up to this Program", SortNameDown},
    {Bank, "Sort by Category Ascending up to this Program", SortCategoryUp},
    {Bank, "Sort by Category Descending up to this Program", SortCategoryDown},
    kEnd,
};

constexpr ProgramMenuEntry kBankMenu[] = {
    {Bank, "Load Bank...", Load},
    {Bank, "Save Bank...", Save},
    kEnd,
};

constexpr ProgramMenuEntry kSoundMenu[] = {
    {CurrentProgram, "Load Program...", Load},
    {CurrentProgram, "Save Program...", Save},
    kEnd,
};

constexpr ProgramMenuEntry kAllMenu[] = {
    {Bank, "Load Bank...", Load},
    {Bank, "Save Bank...", Save},
    kSeparator,
    {CurrentProgram, "Load Program...", Load},
    {CurrentProgram, "Save Program...", Save},
    kSeparator,
    {CurrentProgram, "Copy Program", Copy},
    {CurrentProgram, "Paste Program", Paste},
    {CurrentProgram, "Recall Program", Recall},
    {CurrentProgram, "Init Program", Init},
    {CurrentProgram, "Randomize Program", Randomize},
    kSeparator,
    {SelectedPart, "Copy Part", Copy},
    {SelectedPart, "Paste Part", Paste},
    {SelectedPart, "Recall Part", Recall},
    {SelectedPart, "Init Part", Init},
    {SelectedPart, "Randomize Part", Randomize},
    kSeparator,
    {Bank, "Sort by Name Ascending up to this Program", SortNameUp},
    {Bank, "Sort by Name Descending up to this Program", SortNameDown},
    {Bank, "Sort by Category Ascending up to this Program", SortCategoryUp},
    {Bank, "Sort by Category Descending up to this Program", SortCategoryDown},
    kSeparator,
    {Bank, "Recall Bank", Recall},
    {UpToCurrent, "Save All Programs up to this Program...", SaveUpToCurrent},
    kEnd,
};

constexpr int32_t rows(const ProgramMenuEntry* table) {
    int32_t count = 0;
    while (table[count].text) ++count;
    return count;
}

}  // namespace

const ProgramMenuEntry* programMenu(int32_t id) {
    switch (id) {
    case InternalId::FirstMenu:
        return kFileMenu;
    case InternalId::FirstMenu + 1:
        return kEditMenu;
    case InternalId::FirstMenu + 2:
        return kBankMenu;
    case InternalId::FirstMenu + 3:
        return kSoundMenu;
    case InternalId::FirstMenu + 4:
        return kAllMenu;
    default:
        return nullptr;
    }
}

int32_t programMenuRows(int32_t id) {
    const ProgramMenuEntry* table = programMenu(id);
    return table ? rows(table) : 0;
}

const ProgramMenuEntry* programMenuRow(int32_t id, int32_t row) {
    if (row < 0 || row >= programMenuRows(id)) return nullptr;
    return &programMenu(id)[row];
}
