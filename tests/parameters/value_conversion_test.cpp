// Normalised and plain values: quantisation, unbounded ranges and clamping of bad input.
#include "parameters/ParameterType.h"
#include "parameters/ValueConversion.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The constructor takes the range, and the step count has to be set afterwards with setStep. Steps
// counts the values of the range with both ends included, so 0..127 needs 128; 0 leaves the range
// continuous.
ParameterType typeOf(float min, float max, float steps) {
    ParameterType type(0, 0, "", "", 0, min, min, max);
    type.setStep(steps);
    return type;
}

struct ToPlainCase {
    float min, max, steps, normalised, plain;
};

TEST(NormalisedToPlain, QuantisesAndScales) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The stepped rows agree with cutting 0..1 into as many equal buckets as there are steps: 0.5
    // * 9 = 4.5 lands in bucket 4, and 16 + 4 * 12 = 64. At 1.0 the bucket number would be one too
    // high, so the top value is expected instead. With 0 steps the value is scaled alone (0.29
    // gives 2.9), yet 0.9999 must come out as 1, which is further off than EXPECT_FLOAT_EQ
    // tolerates.
    const ToPlainCase cases[] = {
        {0, 127, 128, 0.0f, 0},        {0, 127, 128, 0.5f, 64},      {0, 127, 128, 0.999f, 127},
        {0, 127, 128, 1.0f, 127},      {52, 76, 25, 0.5f, 64},       {16, 112, 9, 0.0f, 16},
        {16, 112, 9, 0.5f, 64},        {16, 112, 9, 1.0f, 112},      {0, 1, 2, 0.49f, 0},
        {0, 1, 2, 0.5f, 1},            {0, 10, 0, 0.29f, 2.9f},      {0, 10, 0, 0.09999f, 1},  // a hair below 1
        {-64, 63, 128, 0.5f, 0},       {-64, 63, 128, 0.0f, -64},    {1, 256, 256, 1.0f, 256},
        // Bad input is clamped on bounded ranges.
        {0, 127, 128, -0.5f, 0},       {0, 127, 128, 7.0f, 127},     {0, 127, 128, nan, 0},
        {0, 127, 128, -INFINITY, 0},   {0, 127, 128, INFINITY, 127}, {16, 112, 9, nan, 16},
    };
    for (const ToPlainCase& c : cases) {
        const ParameterType type = typeOf(c.min, c.max, c.steps);
        EXPECT_FLOAT_EQ(normalisedToPlain(type, c.normalised), c.plain)
            << c.min << ".." << c.max << " steps " << c.steps << " x " << c.normalised;
    }
}

// The spacing of a stepped range is its width over steps - 1, so 1 step would divide by zero and
// 0.5 would divide by a negative number. The test asks for a finite result inside 0..10 and leaves
// the exact value open.
TEST(NormalisedToPlain, StepCountsOfOneOrLessDoNotDivideByZero) {
    for (float steps : {1.0f, 0.5f}) {
        const ParameterType type = typeOf(0, 10, steps);
        for (float x : {0.0f, 0.3f, 1.0f}) {
            const float plain = normalisedToPlain(type, x);
            EXPECT_TRUE(std::isfinite(plain)) << steps << " " << x;
            EXPECT_GE(plain, 0.0f);
            EXPECT_LE(plain, 10.0f);
        }
    }
}

TEST(NormalisedToPlain, UnboundedRangesPassTheValueThrough) {
    // A huge limit at either end is enough to make the range unbounded. Values above 1 must then
    // come back exactly, neither scaled nor clamped, in both directions.
    for (const ParameterType& type : {typeOf(0, 1e10f, 0), typeOf(-1e10f, 5, 0)}) {
        for (float x : {0.0f, 0.25f, 3.5f, 1000.0f}) {
            EXPECT_EQ(normalisedToPlain(type, x), x);
            EXPECT_EQ(plainToNormalised(type, x), x);
        }
        // NaN is the exception to passing through: it turns into 0 even without a range to clamp
        // to.
        EXPECT_EQ(normalisedToPlain(type, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    }
}

TEST(PlainToNormalised, ClampsToZeroAndOne) {
    // Over 16..112, the value 64 gives (64 - 16) / 96 = 0.5, while 0 and 500 fall outside 0..1
    // before clamping. NaN fails every comparison, so a plain pair of limit checks could let it
    // out.
    const ParameterType type = typeOf(16, 112, 9);
    EXPECT_EQ(plainToNormalised(type, 0), 0.0f);
    EXPECT_EQ(plainToNormalised(type, 500), 1.0f);
    EXPECT_FLOAT_EQ(plainToNormalised(type, 64), 0.5f);
    EXPECT_EQ(plainToNormalised(type, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // An empty range (0..0) gives 0 rather than a division by zero.
    EXPECT_EQ(plainToNormalised(typeOf(0, 0, 0), 0), 0.0f);
}

TEST(PlainToNormalised, RoundTripsEveryStepOfASteppedRange) {
    for (const ParameterType& type : {typeOf(0, 127, 128), typeOf(16, 112, 9), typeOf(1, 256, 256), typeOf(-64, 63, 128)}) {
        // For 16..112 with 9 steps this is 96 / 8 = 12. In all four ranges the spacing is a whole
        // number, so adding it up gathers no rounding error and the loop reaches the maximum
        // itself.
        const float step = (type.getMax() - type.getMin()) / (type.getStep() - 1);
        for (float v = type.getMin(); v <= type.getMax(); v += step)
            EXPECT_FLOAT_EQ(normalisedToPlain(type, plainToNormalised(type, v)), v);
    }
}

TEST(ClampToRange, LimitsPlainValues) {
    const ParameterType type = typeOf(0, 127, 128);
    EXPECT_EQ(clampToRange(type, 200), 127);
    EXPECT_EQ(clampToRange(type, -3), 0);
    EXPECT_EQ(clampToRange(type, std::numeric_limits<float>::quiet_NaN()), 0);
    // Clamping does not quantise: 12.5 stays between two steps of this 128-step range.
    EXPECT_EQ(clampToRange(type, 12.5f), 12.5f);
}

// The table made once for a run of types must follow every change of a range or step, and a
// run of other types: a table kept past them converts with ranges the types no longer have.
TEST(PlainConversions, FollowEveryChangeOfTheTypesRanges) {
    ParameterType a(0, 0, "", "", 0, 0, 0, 127), b(0, 1, "", "", 0, 0, -64, 63), c(0, 2, "", "", 0, 0, 0, 1);
    a.setStep(128);
    ParameterType* run[] = {&a, &b, &c};
    ParameterType* other[] = {&c, &a, &b};
    const auto expectCurrent = [](ParameterType* const* types, const char* after) {
        // Holding the shared pointer keeps the table alive while its entries are compared.
        const std::shared_ptr<const PlainConversion> held = plainConversions(types, 3);
        const PlainConversion* table = held.get();
        for (int i = 0; i < 3; ++i) {
            // A conversion built straight from the type, as it is now, is the reference that the
            // table entry must equal.
            const PlainConversion fresh(*types[i]);
            EXPECT_EQ(table[i].lo, fresh.lo) << after << ", type " << i;
            EXPECT_EQ(table[i].hi, fresh.hi) << after << ", type " << i;
            EXPECT_EQ(table[i].steps, fresh.steps) << after << ", type " << i;
            EXPECT_EQ(table[i].unbounded, fresh.unbounded) << after << ", type " << i;
        }
    };
    expectCurrent(run, "first");
    const struct {
        const char* change;
        void (*apply)(ParameterType&);
    } changes[] = {
        {"a wider maximum", [](ParameterType& t) { t.setMax(255); }},
        {"a higher minimum", [](ParameterType& t) { t.setMin(1); }},
        {"other steps", [](ParameterType& t) { t.setStep(16); }},
        {"an unbounded range", [](ParameterType& t) { t.setMax(kUnboundedMax); }},
    };
    // The changes add up on b, the middle type: -64..63 becomes -64..255, then 1..255, then 16
    // steps, then unbounded. The pointers in the run stay the same throughout, so comparing
    // pointers alone would miss each of them.
    for (const auto& change : changes) {
        change.apply(b);
        expectCurrent(run, change.change);
    }
    // The same three types in another order: entry 0 must now describe c instead of a.
    expectCurrent(other, "another run of types");
    expectCurrent(run, "the first run again");
}

// Converting an out-of-range double to int is undefined in C++, hence the saturation. Rounding
// adds 0.5 and truncates: 2.49 becomes 2.99 and gives 2.
TEST(RoundToInt, SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(roundToInt(2.5), 3);
    EXPECT_EQ(roundToInt(2.49), 2);
    EXPECT_EQ(roundToInt(-0.7), 0);  // truncated toward zero after adding 0.5
    EXPECT_EQ(roundToInt(1e10), INT_MAX);
    EXPECT_EQ(roundToInt(-1e10), INT_MIN);
    EXPECT_EQ(roundToInt(std::nan("")), 0);
    // Nothing is added here, so 126.99 gives 126 where roundToInt would give 127.
    EXPECT_EQ(truncateToInt(126.99), 126);
}

}  // namespace
