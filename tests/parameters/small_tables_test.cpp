// The part-level, global, control-mode and internal definition tables.
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ZarvoTypeSets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Holds only what differs between the rows of the small tables. The fields they share, such as the
// part, the empty label and the record kind, are fixed in expectRows.
struct Row {
    const char* name;
    float min, max, steps, defaultValue;
    int kind;
    int group;
};

// Compares a table row by row with the expected list. N counts the closing row with the null name
// too, so a table of six definitions has N = 7. A failed ASSERT leaves only this helper, not the
// test that called it.
template <std::size_t N>
void expectRows(const std::array<ParameterDefinition, N>& table, const std::vector<Row>& rows) {
    ASSERT_EQ(rows.size() + 1, N);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Adds the row number to each failure, as the checks below don't say which row they belong
        // to.
        SCOPED_TRACE(i);
        const ParameterDefinition& d = table[i];
        // An empty name is allowed, a null one is not: null marks the end, and a walk over the
        // table would stop here and lose the rows that follow.
        ASSERT_NE(d.name, nullptr);
        EXPECT_EQ(d.index, int(i));
        EXPECT_EQ(d.part, 0);
        EXPECT_STREQ(d.name, rows[i].name);
        EXPECT_STREQ(d.label, "");
        EXPECT_STREQ(d.shortName, "");
        EXPECT_EQ(d.userData, 0u);
        EXPECT_EQ(d.min, rows[i].min);
        EXPECT_EQ(d.max, rows[i].max);
        EXPECT_EQ(d.steps, rows[i].steps);
        EXPECT_EQ(d.defaultValue, rows[i].defaultValue);
        EXPECT_EQ(d.recordKind, 1);
        EXPECT_EQ(d.kind, rows[i].kind);
        EXPECT_EQ(d.controller, 0);
        EXPECT_EQ(d.group, rows[i].group);
    }
    EXPECT_EQ(table[N - 1].name, nullptr);
}

TEST(SmallTables, PartLevel) {
    // Steps count the settings, both ends included: 0 to 3 gives 4, and 1 to 256 gives 256. The
    // fourth and sixth rows have empty names but still hold a place, so the indices after them
    // stay put.
    expectRows(PartLevelParameterTable, {
                                            {"Part", 0, 1, 2, 0, 4120, 31},
                                            {"Part Select", 0, 3, 4, 0, 4102, 31},
                                            {"Number of Voices", 1, 256, 256, 16, 4099, 31},
                                            {"", 0, 1, 2, 1, 4099, 31},
                                            {"Stereo Only", 0, 1, 2, 0, 4120, 31},
                                            {"", 0, 127, 128, 0, 4099, 255},
                                        });
    // This row has an empty name, so its help text is what tells a reader which setting it is.
    EXPECT_STREQ(PartLevelParameterTable[5].help, "Level of Input");
}

TEST(SmallTables, Global) {
    expectRows(GlobalParameterTable, {
                                         {"Master Tune", 0, 127, 128, 64, 4118, 255},
                                         {"", 1, 256, 256, 32, 4099, 255},
                                         {"Internal/Section", 0, 127, 128, 0, 4099, 255},
                                     });
}

TEST(SmallTables, ControlMode) { expectRows(ControlModeParameterTable, {{"Control Mode", 0, 2, 3, 0, 4130, 255}}); }

TEST(InternalTable, RowsNamesAndRanges) {
    // Stands for a maximum with no practical limit. The rows listed with 0, 1 or 3 have a real
    // bound.
    const float open = 1e10f;
    // The id is the row number plus 32000, so 32014 is row 14.
    struct Named {
        int id;
        const char* name;
        float max;
    };
    // Ids 32017 and 32019 to 32028 are left out here. Their rows are reserved, and the loop over
    // the whole table below checks them for a name that is present, not empty and unique.
    const Named named[] = {
        {32000, "Internal/Part", 3},
        {32001, "Internal/Display Parameter", open},
        {32002, "Internal/Display Value", open},
        {32003, "Internal/Display Controller", open},
        {32004, "Internal/File", open},
        {32005, "Internal/Edit", open},
        {32006, "Internal/Bank", open},
        {32007, "Internal/Sound", open},
        {32008, "Internal/All", open},
        {32009, "Internal/Recall Bank", open},
        {32010, "Program Name", 0},
        {32011, "Program", open},
        {32012, "Program List", open},
        {32013, "Program Category List", open},
        {32014, "Category List", 0},
        {32015, "Internal/Version Number", open},
        {32016, "Internal/Copyright", open},
        {32018, "Internal/About Box", open},
        {32029, "Internal/Browser Filter", open},
        {32030, "Internal/Search Edit", open},
        {32031, "Internal/Search Recent", 0},
        {32032, "Internal/Search Clear", 1},
    };
    for (const Named& n : named) {
        const ParameterDefinition& d = InternalParameterTable[std::size_t(n.id - 32000)];
        EXPECT_STREQ(d.name, n.name) << n.id;
        EXPECT_EQ(d.max, n.max) << n.id;
    }
    for (int k = 0; k < 16; ++k) {
        // Row 33 is page A and row 48 is page P, directly after the last id listed above.
        const std::string name = std::string("Internal/Page ") + char('A' + k);
        EXPECT_EQ(InternalParameterTable[std::size_t(33 + k)].name, name);
        EXPECT_EQ(InternalParameterTable[std::size_t(33 + k)].max, open);
    }
    for (int k = 0; k < 64; ++k) {
        char name[32];
        // The number is padded to three digits, so row 49 is "Internal/VU 000" and row 112 is
        // "Internal/VU 063". Together with the 33 + 16 rows before them, these 64 make up the 113.
        std::snprintf(name, sizeof name, "Internal/VU %03d", k);
        EXPECT_STREQ(InternalParameterTable[std::size_t(49 + k)].name, name);
        EXPECT_EQ(InternalParameterTable[std::size_t(49 + k)].max, 1.0f);
    }
    std::set<std::string> names;
    for (int i = 0; i < 113; ++i) {
        const ParameterDefinition& d = InternalParameterTable[std::size_t(i)];
        ASSERT_NE(d.name, nullptr) << i;  // reserved rows must not end the table early
        EXPECT_NE(std::string(d.name), "") << i;
        // Insertion fails for a name already seen. All rows share part 0, so two equal names could
        // not be told apart in a lookup by part and name.
        EXPECT_TRUE(names.insert(d.name).second) << d.name;
        EXPECT_EQ(d.index, i);
        EXPECT_EQ(d.part, 0);
        EXPECT_EQ(d.min, 0.0f);
        // The internal rows carry record kind 2, where the part-level, global and control-mode
        // tables carry 1.
        EXPECT_EQ(d.recordKind, 2);
        EXPECT_EQ(d.controller, 0);
        EXPECT_EQ(d.group, 255);
        EXPECT_EQ(d.userData, 0u);
    }
    // The closing row, which is not counted in the set's size.
    EXPECT_EQ(InternalParameterTable[113].name, nullptr);
}

TEST(InternalTable, EachInstanceGetsItsOwnSet) {
    ParameterTypeSet* a = createInternalTypeSet();
    ParameterTypeSet* b = createInternalTypeSet();
    ASSERT_EQ(a->size(), 113);
    // Row 14 starts with a maximum of 0, and an instance sets its own later. With a shared set,
    // this change would show up in the other instance as well, which is what the next line rules
    // out.
    a->getType(14)->setMax(12);  // one instance's category list
    EXPECT_EQ(b->getType(14)->getMax(), 0.0f);
    EXPECT_EQ(a->findIndexByName(0, "Internal/VU 063"), 112);
    // Each set comes with a reference that belongs to the caller, who has to release it.
    a->release();
    b->release();
}

}  // namespace
