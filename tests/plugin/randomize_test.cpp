// The randomiser draws from the process-wide sequence that starts when the library loads;
// each test here runs in a process of its own (CTest runs every test alone).
#include "ZarvoFixture.h"

#include "engine/support/FrameworkRandom.h"
#include "parameters/ZarvoProgram.h"

namespace {

TEST_F(ZarvoFixture, FirstRandomizeDrawsTheSequenceFromItsStart) {
    zarvo->setProgram(4);
    zarvo->randomizeProgram(4);
    ZarvoProgram* program = zarvo->getProgram(4);
    // "Osc 1 Active" (group 0) draws 0.4657 and is chosen, then -0.6030: its minimum.
    EXPECT_FLOAT_EQ(program->getValue(2), 0.0f);
    // "Osc 1 Octave" (group 1) draws 0.1910, is chosen, and takes 0.5729.
    EXPECT_FLOAT_EQ(program->getNormalised(3), program->plainToNormalised(3, program->normalisedToPlain(3, 0.5729f)));
    EXPECT_EQ(program->getName(), "Randomized");
}

// Where the sequence starts is the engine tests' business; here the randomiser's test above may
// already have drawn (a cross build runs a program's cases in one process).
TEST(FrameworkRandom, Range) {
    for (int i = 0; i < 1000; ++i) {
        const float r = frameworkRandomBipolar();
        ASSERT_GE(r, -1.0f);
        ASSERT_LT(r, 1.0f);
    }
}

}  // namespace
