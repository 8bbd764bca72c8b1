// Parameter types, type sets and the process-wide sets built from the tables.
#include "parameters/DisplayConverter.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ZarvoTypeSets.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A minimal converter for the reference and text tests below. The cast drops the fraction after
// scaling, so 0.25 gives "25%".
class PercentConverter : public DisplayConverter {
public:
    PercentConverter() : DisplayConverter("percent") {}
    std::string valueToText(float value) const override { return std::to_string(int(value * 100)) + "%"; }
    float getMaxValue() const override { return 100; }
};

TEST(ZarvoPTypeSet, HoldsTheTwoThousandTenTypesOfAProgram) {
    ZarvoPTypeSet& set = zarvoPTypeSet();
    ASSERT_EQ(set.size(), 2010);
    // Each part takes 501 indices, so part 3 starts at 3 * 501 = 1503, and row 132 of the per-part
    // table lands on 1635.
    const ParameterType* volume = set.getType(1503 + 132);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->getName(), "Part Volume");
    EXPECT_EQ(volume->getPart(), 3);
    EXPECT_EQ(volume->getIndex(), 1635);
    EXPECT_EQ(volume->getMin(), 0);
    EXPECT_EQ(volume->getMax(), 127);
    EXPECT_EQ(volume->getStep(), 128);
    EXPECT_EQ(volume->getDefault(), 110);
    EXPECT_EQ(volume->getController(), 7);
    EXPECT_EQ(volume->getGroup(), 255);
    EXPECT_EQ(volume->getKind(), 0);  // program types carry no display kind
    EXPECT_EQ(volume->getShortName(), "");
    EXPECT_EQ(volume->getLabel(), "");

    // The part-level rows follow the four parts from index 2004, so their row 1 is 2005 and their
    // last row, 5, is 2009.
    const ParameterType* select = set.getType(2005);
    EXPECT_EQ(select->getName(), "Part Select");
    EXPECT_EQ(select->getPart(), 0);
    EXPECT_EQ(select->getStep(), 4);
    const ParameterType* input = set.getType(2009);
    // An unnamed row still gets a type. Dropping it would shift the indices of what follows and
    // change the size of 2010.
    EXPECT_EQ(input->getName(), "");
    EXPECT_EQ(input->getGroup(), 255);
    EXPECT_EQ(set.getType(2010), nullptr);

    // Every part repeats the per-part table with its own part number.
    for (int part = 0; part < 4; ++part)
        for (int row : {0, 1, 132, 300, 500}) {
            // Rows from the start, middle and last place (500) of the table are tried in each
            // part, so a wrong part stride would show up as a wrong name or part number.
            const ParameterType* t = set.getType(part * 501 + row);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->getPart(), part);
            EXPECT_EQ(t->getName(), PartParameterTable[std::size_t(row)].name);
            EXPECT_EQ(t->getDefault(), PartParameterTable[std::size_t(row)].defaultValue);
            EXPECT_EQ(t->getGroup(), PartParameterTable[std::size_t(row)].group);
        }
}

TEST(ZarvoPTypeSet, FindsIndicesByPartAndName) {
    ZarvoPTypeSet& set = zarvoPTypeSet();
    EXPECT_EQ(set.findIndexByName(3, "Part Volume"), 1635);
    EXPECT_EQ(set.findIndexByName(0, "Part Volume"), 132);
    // Types in this set carry parts 0 to 3, so -1 matches none of them; it is not a wildcard.
    // INT_MAX means "not found", as 0 is a valid index.
    EXPECT_EQ(set.findIndexByName(-1, "Part Volume"), INT_MAX);
    // Indices 2007 and 2009 have empty names in part 0, yet an empty name finds neither of them.
    EXPECT_EQ(set.findIndexByName(0, ""), INT_MAX);
    EXPECT_EQ(set.findIndexByName(0, "Part Select"), 2005);
}

TEST(ZarvoProgramTypeSet, OneSetPerSoundTable) {
    ZarvoProgramTypeSet& sets = zarvoProgramTypeSet();
    EXPECT_EQ(sets.partSet.size(), 501);
    EXPECT_EQ(sets.partLevelSet.size(), 6);
    EXPECT_EQ(sets.globalSet.size(), 3);
    EXPECT_EQ(sets.controlModeSet.size(), 1);
    // In this set the per-part types are not tied to a part and carry -1, so the lookup needs -1
    // here, and the index is the plain table row.
    EXPECT_EQ(sets.partSet.findIndexByName(-1, "Part Volume"), 132);
    const ParameterType* shape = sets.partSet.getType(10);
    EXPECT_EQ(shape->getPart(), -1);
    // The display kind is kept in these sets, unlike in the program's set, where it reads 0.
    EXPECT_EQ(shape->getKind(), 12);
    EXPECT_EQ(shape->getController(), 31);
    EXPECT_EQ(sets.globalSet.getType(0)->getName(), "Master Tune");
    EXPECT_EQ(sets.controlModeSet.getType(0)->getKind(), 4130);
    // Built once: every caller sees the same objects.
    EXPECT_EQ(&zarvoProgramTypeSet(), &sets);
}

TEST(ParameterType, ValueTextWithoutConverterHasTwoDecimals) {
    ParameterType type;
    // The number is padded to at least five characters: 0.50 gets a leading space, while 127.00 is
    // already wider and gets none.
    EXPECT_EQ(type.valueToText(0.5f), " 0.50");
    EXPECT_EQ(type.valueToText(127.0f), "127.00");
    // With no converter the text can't be read, so the value passed in comes back.
    EXPECT_EQ(type.textToValue(3.0f, "anything"), 3.0f);
}

TEST(ParameterType, ConverterIsHeldWithAReference) {
    // A new converter starts with one reference, which belongs to this test and is given back by
    // the release at the end. That reference also keeps the object alive for the count checks
    // after the types are gone.
    auto* converter = new PercentConverter();
    {
        ParameterType type;
        type.setDisplayConverter(converter);
        EXPECT_EQ(converter->getRefCount(), 2);
        EXPECT_EQ(type.valueToText(0.25f), "25%");
        ParameterType copy(type);  // shares it
        EXPECT_EQ(converter->getRefCount(), 3);
        // Setting the converter already held must leave the count as it is. One added without one
        // dropped would give 4 and keep the converter alive for good.
        type.setDisplayConverter(converter);  // the same one again
        EXPECT_EQ(converter->getRefCount(), 3);
        type.setDisplayConverter(nullptr);
        EXPECT_EQ(converter->getRefCount(), 2);
    }
    // The copy still held its reference at the end of the block, and its destructor gave it back:
    // 2 - 1 = 1.
    EXPECT_EQ(converter->getRefCount(), 1);
    converter->release();
}

TEST(ParameterType, FlagBits) {
    ParameterType type;
    EXPECT_EQ(type.getFlags(), 0u);
    type.setFlags(3);
    // Both bits are set first, so the check shows that clearing one leaves the other: 3 without
    // bit 1 is 1, and 3 without bit 0 is 2.
    type.setFlagBit1(false);
    EXPECT_EQ(type.getFlags(), 1u);
    type.setFlags(3);
    type.setFlagBit0(false);
    EXPECT_EQ(type.getFlags(), 2u);
    type.setFlagBit1(true);
    EXPECT_TRUE(type.getFlagBit1());
    EXPECT_FALSE(type.getFlagBit0());
}

TEST(ParameterType, Constructors) {
    const ParameterType plain;
    EXPECT_EQ(plain.getController(), -1);
    EXPECT_EQ(plain.getMin(), 0);
    EXPECT_EQ(plain.getMax(), 1);
    EXPECT_EQ(plain.getStep(), 0);
    EXPECT_EQ(plain.getDefault(), 1);

    // The last four arguments are user data, default, minimum and maximum. User data 2 is what
    // makes this type text-valued; the controller and the step count can't be given here and keep
    // -1 and 0.
    const ParameterType fromValues(2, 7, "Name", "dB", 2, 0.5f, -1, 1);
    EXPECT_EQ(fromValues.getPart(), 2);
    EXPECT_EQ(fromValues.getIndex(), 7);
    EXPECT_EQ(fromValues.getLabel(), "dB");
    EXPECT_TRUE(fromValues.isTextValued());
    EXPECT_EQ(fromValues.getController(), -1);
    EXPECT_EQ(fromValues.getStep(), 0);

    ParameterType fromRecord(PartParameterTable[3]);
    // Set to a value other than 0 so that the copy's 0 below proves the flags were not carried
    // over.
    fromRecord.setFlags(3);
    EXPECT_EQ(fromRecord.getName(), "Osc 1 Octave");
    EXPECT_EQ(fromRecord.getKind(), 4101);
    EXPECT_EQ(fromRecord.getController(), 27);
    EXPECT_EQ(fromRecord.getTinyName(), "");
    const ParameterType copy(fromRecord);
    EXPECT_EQ(copy.getFlags(), 0u);  // flags start at 0 in every constructor
    EXPECT_EQ(copy.getKind(), 4101);
    // The reference count belongs to the object and not to its contents, so a copy starts with its
    // own single reference.
    EXPECT_EQ(copy.getRefCount(), 1);
}

TEST(DefaultParameterType, IgnoresRangeAndNameSetters) {
    // Range, default and name stay fixed whatever the setters are given, while the controller and
    // the group can still be changed. Code that sets a range on such a type gets no error and no
    // effect.
    DefaultParameterType type;
    type.setMin(5);
    type.setMax(9);
    type.setDefault(3);
    type.setName("x");
    type.setController(9);
    type.setGroup(4);
    EXPECT_EQ(type.getMin(), 0);
    EXPECT_EQ(type.getMax(), 1);
    EXPECT_EQ(type.getDefault(), 1);
    EXPECT_EQ(type.getName(), "");
    EXPECT_EQ(type.getController(), 9);
    EXPECT_EQ(type.getGroup(), 4);
}

TEST(ParameterTypeSet, TableWalkStopsAtTheFirstNullName) {
    ParameterTypeSet set;
    // The count is only an upper limit. The walk ends at the null name after three rows, so every
    // table must keep its closing row.
    set.addDefinitions(GlobalParameterTable.data(), 50);  // more than the table holds
    EXPECT_EQ(set.size(), 3);
    // Here the count ends the walk first, long before the table's closing row.
    ParameterTypeSet counted(PartParameterTable.data(), 10);
    EXPECT_EQ(counted.size(), 10);
    EXPECT_EQ(counted.getType(10), nullptr);
}

TEST(ParameterTypeSet, AddTypeReplacesByIndexButKeepsTheNameEntry) {
    ParameterTypeSet set;
    ParameterType* first = set.createType(0, 5, "Alpha", "", 0, 0, 0, 1);
    // The returned pointer comes without a reference for the caller, so it must not be released
    // and is good only while the set keeps the type.
    EXPECT_EQ(first->getRefCount(), 1);  // the set holds the only reference
    auto* second = new ParameterType(0, 5, "Beta", "", 0, 0, 0, 1);
    set.addType(second);
    // One reference from new and one taken by the set. Releasing ours leaves the set as the only
    // holder, so `second` stays valid below.
    EXPECT_EQ(second->getRefCount(), 2);
    second->release();
    EXPECT_EQ(set.size(), 1);
    EXPECT_EQ(set.getType(5), second);
    // The index entry now points to the second type, but the name entry still holds the first.
    // Both names therefore lead to index 5, where getType gives the newer type.
    EXPECT_EQ(set.findIndexByName(0, "Alpha"), 5);  // still findable, still alive
    EXPECT_EQ(set.findIndexByName(0, "Beta"), 5);
    EXPECT_EQ(set.findIndexByName(1, "Beta"), INT_MAX);
    // Drops the index and the name entries together. The set held the last references, so neither
    // pointer is used after this.
    set.clear();
    EXPECT_EQ(set.size(), 0);
    EXPECT_EQ(set.findIndexByName(0, "Beta"), INT_MAX);
}

TEST(ParameterTypeSet, SharedNamesResolveByPart) {
    ParameterTypeSet set;
    set.createType(1, 10, "Volume", "", 0, 0, 0, 1);
    set.createType(2, 20, "Volume", "", 0, 0, 0, 1);
    // Both names are equal, so the part alone decides: part 2 gives 20 and part 1 gives 10,
    // whatever the order they were added in.
    EXPECT_EQ(set.findIndexByName(2, "Volume"), 20);
    EXPECT_EQ(set.findIndexByName(1, "Volume"), 10);
}

TEST(ParameterTypeSet, CopyFromAddsCopiesInIndexOrder) {
    ParameterTypeSet source;
    source.addDefinitions(PartLevelParameterTable.data(), 6);
    ParameterTypeSet target;
    target.copyFrom(source);
    // Copying a set onto itself must change nothing; adding to the set while walking through it
    // would disturb the walk.
    target.copyFrom(target);  // nothing
    ASSERT_EQ(target.size(), 6);
    // The types are new objects, so a later change to one set's type does not reach the other set.
    EXPECT_NE(target.getType(1), source.getType(1));
    EXPECT_EQ(target.getType(1)->getName(), "Part Select");
    EXPECT_EQ(target.getType(1)->getStep(), 4);
}

TEST(ParameterTypeSet, ParametersKeepTheirTypesAlive) {
    // Created with new so that it can be released before the parameter, which lives until the end
    // of the test.
    auto* set = new ParameterTypeSet(ControlModeParameterTable.data(), 1);
    ParameterType* type = set->getType(0);
    Parameter parameter(type);
    // One reference from the set and one from the parameter. When the set goes, the count falls to
    // 1 and the type lives on, so the raw pointer may still be read below.
    EXPECT_EQ(type->getRefCount(), 2);
    set->release();  // the set goes; the type stays with the parameter
    EXPECT_EQ(type->getRefCount(), 1);
    EXPECT_EQ(parameter.getType()->getName(), "Control Mode");
}

}  // namespace
