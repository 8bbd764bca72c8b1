// The bank: programs, selection, global handler, routing and conversions.
#include "parameters/Bank.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterType.h"
#include "parameters/ValueConversion.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// Checks how a bank picks the handler that answers an index. Indices 0 to 2009 go to the program
// selected in the slot, 2010 to 2012 to the global handler shared by the programs, and others fall
// through to the program, which answers with its fallback parameter. The value, text and
// conversion calls are checked through that routing, so selecting another program changes what
// they return for program indices but not for global ones. The last test uses the plain Bank,
// which can have several slots, where the bank made here has one.
std::unique_ptr<ZarvoBank> newBank() { return std::unique_ptr<ZarvoBank>(createZarvoBank(128, 4)); }

TEST(ZarvoBank, StartsWithNewProgramsAndGlobalDefaults) {
    auto bank = newBank();
    EXPECT_EQ(bank->getNumPrograms(), 128);
    // newBank passes 4, yet this bank has a single slot; the plain Bank in the last test does take
    // its second argument as the number of slots.
    EXPECT_EQ(bank->getNumParts(), 1);
    EXPECT_EQ(bank->getProgramIndex(0), 0);
    EXPECT_EQ(bank->getCurrentProgram(0), bank->getProgram(0));
    EXPECT_EQ(bank->getProgram(128), nullptr);
    EXPECT_EQ(bank->getProgram(-1), nullptr);
    EXPECT_EQ(bank->size(), 0);  // its own list stays empty
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(bank->getProgram(i)->getValue(131), 1);
        EXPECT_EQ(bank->getProgram(i)->getProperty("Category"), "Init");
    }
    // The globals start right behind the 2010 program values.
    EXPECT_EQ(bank->getValue(0, 2010), 64);
    EXPECT_EQ(bank->getValue(0, 2011), 32);
    EXPECT_EQ(bank->getValue(0, 2012), 0);
    EXPECT_EQ(bank->getParameterName(0, 2010), "Master Tune");
}

TEST(ZarvoBank, SelectionIgnoresSlotsAndProgramsThatDoNotExist) {
    auto bank = newBank();
    bank->selectProgram(0, 5);
    EXPECT_EQ(bank->getProgramIndex(0), 5);
    EXPECT_EQ(bank->getCurrentProgram(0), bank->getProgram(5));
    // Slot 1 is one past the only slot and program 128 one past the last. The checks after these
    // three calls expect the earlier choice of 5 to stand.
    bank->selectProgram(1, 7);
    bank->selectProgram(0, 128);
    bank->selectProgram(0, -1);
    EXPECT_EQ(bank->getProgramIndex(0), 5);
    EXPECT_EQ(bank->getCurrentProgram(0), bank->getProgram(5));
}

TEST(ZarvoBank, ValuesGoToTheCurrentProgramOrTheGlobalHandler) {
    auto bank = newBank();
    bank->selectProgram(0, 3);
    // The part does not affect the choice of handler: numbers without a slot, -1 among them, fall
    // back to slot 0, whose program is 3.
    for (int part : {0, 1, 3, -1}) EXPECT_EQ(bank->findHandler(part, 1635), bank->getProgram(3)) << part;
    EXPECT_EQ(bank->findHandler(2, 2011), &bank->getGlobalHandler());
    EXPECT_EQ(bank->findHandler(0, 2013), bank->getProgram(3));  // not the bank's; answered by the fallback

    bank->setNormalised(2, 1635, 0.5f);
    // The middle of 0 to 127 is 63.5, which is not a step; the value lands on 64. Program 0 keeps
    // its 110, so the change reached the selected program alone.
    EXPECT_EQ(bank->getProgram(3)->getValue(1635), 64);
    EXPECT_EQ(bank->getProgram(0)->getValue(1635), 110);
    bank->setValue(0, 2010, 300);  // clamped
    EXPECT_EQ(bank->getValue(0, 2010), 127);
    bank->selectProgram(0, 4);
    EXPECT_EQ(bank->getValue(0, 2010), 127);  // global values survive a program change
    EXPECT_EQ(bank->getValue(0, 1635), 110);
    EXPECT_EQ(bank->getParameter(0, 1635), bank->getProgram(4)->getParameter(1635));
}

TEST(ZarvoBank, TypeValuesAndTexts) {
    auto bank = newBank();
    EXPECT_EQ(bank->getMin(0, 3), 16);
    EXPECT_EQ(bank->getMax(0, 3), 112);
    // Nine steps spread over 16 to 112 lie 12 apart, so 64 is the fifth of them and (64 - 16) / 96
    // gives the normalised 0.5 below.
    EXPECT_EQ(bank->getStep(0, 3), 9);
    EXPECT_EQ(bank->getDefault(0, 2011), 32);
    EXPECT_FLOAT_EQ(bank->getDefaultNormalised(0, 3), 0.5f);
    EXPECT_FLOAT_EQ(bank->getNormalised(0, 3), 0.5f);
    EXPECT_EQ(bank->getDisplayText(0, 2010), "64.00");  // the text of the plain value
    // Texts are padded on the left to five characters, hence the leading space.
    EXPECT_EQ(bank->valueToText(0, 2010, 1), " 1.00");
    EXPECT_EQ(bank->textToValue(0, 2010, 5, "x"), 5);
    EXPECT_EQ(bank->getTinyName(0, 3), "");
    EXPECT_EQ(bank->getLabel(0, 3), "");
}

TEST(ZarvoBank, FindsNamesInTheProgramThenTheGlobals) {
    auto bank = newBank();
    // The program handler itself would answer with the index inside the requested part; the bank
    // answers 132 for part 3 as well.
    EXPECT_EQ(bank->findIndexByName(3, "Part Volume"), 132);  // per-part names give part 0's index
    EXPECT_EQ(bank->findIndexByName(0, "Part Select"), 2005);
    EXPECT_EQ(bank->findIndexByName(0, "Master Tune"), 2010);
    EXPECT_EQ(bank->findIndexByName(0, "Internal/Section"), 2012);
    // INT_MAX stands for not found, because 0 is a valid index. An empty name counts as not found
    // although nameless parameters exist.
    EXPECT_EQ(bank->findIndexByName(0, ""), INT_MAX);
    EXPECT_EQ(bank->findIndexByName(0, "Nothing"), INT_MAX);
}

TEST(ZarvoBank, ConversionsAgreeWithTheHandlers) {
    auto bank = newBank();
    ZarvoProgram* program = bank->getCurrentProgram(0);
    // 2010 program indices and 3 global ones. The comparisons are exact, so both paths must do the
    // same arithmetic, and ASSERT stops at the first index that differs.
    for (int index = 0; index < 2013; ++index) {
        ParameterHandler* h = bank->findHandler(0, index);
        for (float x : {0.0f, 0.1f, 0.33f, 0.5f, 0.77f, 0.999f, 1.0f}) {
            ASSERT_EQ(bank->normalisedToPlain(0, index, x), h->normalisedToPlain(index, x)) << index << " " << x;
            // The way back starts from a plain value the handler itself produced, so it is one the
            // parameter can really hold.
            const float plain = h->normalisedToPlain(index, x);
            ASSERT_EQ(bank->plainToNormalised(0, index, plain), h->plainToNormalised(index, plain)) << index;
        }
    }
    (void)program;
    // A range below zero converts the same way through both.
    ParameterType bipolar(0, 0, "", "", 0, 0, -64, 63);
    bipolar.setStep(128);
    EXPECT_EQ(normalisedToPlain(bipolar, 0.25f), -32);
    // The minimum is subtracted first: (-32 + 64) / 127.
    EXPECT_FLOAT_EQ(plainToNormalised(bipolar, -32), 32.0f / 127.0f);
}

TEST(Bank, SeveralSlots) {
    Bank bank(4, 2);
    bank.selectProgram(1, 3);
    // Slot 0 still holds program 0, so selecting in slot 1 leaves the other slot alone.
    EXPECT_EQ(bank.getCurrentProgram(0), bank.getProgram(0));
    EXPECT_EQ(bank.getCurrentProgram(1), bank.getProgram(3));
    EXPECT_EQ(bank.findHandler(1, 10), bank.getProgram(3));
    EXPECT_EQ(bank.findHandler(0, 10), bank.getProgram(0));
    EXPECT_EQ(bank.findHandler(7, 10), bank.getProgram(0));  // a slot that does not exist
    EXPECT_EQ(bank.getNumParts(), 2);
}

}  // namespace
