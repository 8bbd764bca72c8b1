// Effect memories: switching a slot's effect type and back brings back the settings last
// used with each type; a program load starts every other type at its defaults.
#include "ZarvoFixture.h"

#include "parameters/ParameterHandler.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

namespace {

class EffectMemories : public ZarvoFixture {
protected:
    void setPlain(int32_t index, float plain) { zarvo->setParameter(index, zarvo->plainToNormalised(index, plain)); }
    float plain(int32_t index) { return zarvo->getCurrentProgram()->getValue(index); }
};

TEST_F(EffectMemories, SwitchingTypesBringsTheirSettingsBack) {
    const int32_t type = kPartParameterCount + PartRow::FX1Type;  // part 2, slot 1
    setPlain(type, 0.0f);                                        // chorus
    setPlain(type + 2, 100.0f);                                  // "Speed"
    setPlain(type, 5.0f);                                        // reverb: its defaults
    EXPECT_FLOAT_EQ(plain(type + 2), 96.0f) << "\"Size\"";
    EXPECT_FLOAT_EQ(plain(type + 4), 40.0f) << "\"Decay\"";
    setPlain(type + 2, 20.0f);
    setPlain(type, 0.0f);  // back to the chorus
    EXPECT_FLOAT_EQ(plain(type + 2), 100.0f);
    setPlain(type, 5.0f);
    EXPECT_FLOAT_EQ(plain(type + 2), 20.0f);
}

TEST_F(EffectMemories, AProgramLoadResetsEveryOtherType) {
    const int32_t type = PartRow::FX2Type;
    setPlain(type, 4.0f);
    setPlain(type + 2, 33.0f);
    zarvo->setProgram(0);  // pushes the program: memories reset, current types stored
    ParameterHandler* delay = zarvo->getEffectMemory(0, 1, 4);
    ParameterHandler* phaser = zarvo->getEffectMemory(0, 1, 2);
    ASSERT_NE(delay, nullptr);
    EXPECT_FLOAT_EQ(delay->getValue(2), 33.0f) << "the current type holds the program's values";
    EXPECT_FLOAT_EQ(phaser->getNormalised(7), 80.0f / 127.0f) << "others hold the record defaults";
    EXPECT_FLOAT_EQ(phaser->getNormalised(12), 1.0f) << "a record without a parameter reads as its maximum";
}

TEST_F(EffectMemories, UpdatesOutsideTheSlotsChangeNothing) {
    ParameterHandler* chorus = zarvo->getEffectMemory(3, 0, 0);
    const float before = chorus->getValue(2);
    zarvo->updateEffectMemory(3, 176, 1.0f);
    zarvo->updateEffectMemory(3, 142, 1.0f);
    EXPECT_FLOAT_EQ(chorus->getValue(2), before);
    EXPECT_EQ(zarvo->getEffectMemory(4, 0, 0), nullptr);
    EXPECT_EQ(zarvo->getEffectMemory(0, 2, 0), nullptr);
    EXPECT_EQ(zarvo->getEffectMemory(0, 0, 6), nullptr);
}

TEST_F(EffectMemories, SelectingTheSameTypeAgainKeepsTheValues) {
    const int32_t type = 3 * kPartParameterCount + PartRow::FX2Type;
    setPlain(type, 4.0f);
    setPlain(type + 5, 64.0f);
    setPlain(type, 4.0f);
    EXPECT_FLOAT_EQ(plain(type + 5), 64.0f);
}

}  // namespace
