// The curves the editor's curve views draw, one value per pixel column: an oscillator's wave,
// an LFO's shape (with its delay and fade), a filter's and the equaliser's response. Every
// request is computed afresh from the part's current values and the engine's read-only tables;
// nothing is kept between requests.
#pragma once

#include <cstdint>

class Zarvo;

// One periodic shape as the renderer draws it.
struct ShapeSpec {
    // The kinds that have no table.
    static constexpr intptr_t kPulse = 0;
    static constexpr intptr_t kRandom = 1;

    // A table of 2^shift + 1 signed bytes (the last equal to the first), or a kind below 3
    // (0 pulse, 1 and 2 random).
    const int8_t* source = nullptr;
    intptr_t kind = kPulse;
    uint8_t shift = 0;
    uint8_t startPhase = 0;  // 0..127: the curve starts at phase startPhase x 8 of 1024
    float rate = 0;          // the phase moves (rate + 1) x 128 / (count + 1) per column
    uint8_t delay = 0;       // the level starts to move at column count x delay / 256
    uint8_t fade = 64;       // below 64 the level falls from 1, from 64 it rises from 0
    uint8_t width = 0;       // pulse: high while the phase is below width x 4; random: 0 steps

    bool isTable() const { return source != nullptr; }
};

class ZarvoLineGraphics {
public:
    // The built-in shapes: sine, triangle and saw tables.
    static const int8_t kSineTable[17];
    static const int8_t kTriangleTable[5];
    static const int8_t kSawTable[17];

    // Plug-in constructor: the plug-in whose parameters and engine the curves show.
    explicit ZarvoLineGraphics(Zarvo* plugIn) : plugIn_(plugIn) {}
    virtual ~ZarvoLineGraphics() = default;

    // UI thread: count values of the curve that belongs to a part's parameter (part 0..3). A
    // parameter that belongs to no curve leaves the values as they are.
    virtual void computeCurve(float* values, int32_t count, int32_t part, int32_t index);
    // Any thread: the shape, in -1..1 (a few table values reach 128/127).
    virtual void drawShapeCurve(float* values, int32_t count, const ShapeSpec& spec) const;
    // UI thread: the oscillator or LFO whose first parameter is given.
    virtual void drawOscillatorCurve(float* values, int32_t count, int32_t part, int32_t first);
    virtual void drawLfoCurve(float* values, int32_t count, int32_t part, int32_t first);
    // LFO 3's step shape: one pattern cycle of its steps across the view, with the LFO's level.
    virtual void drawStepCurve(float* values, int32_t count, int32_t part, int32_t first);
    // The parameter's plain value rounded to a whole number.
    virtual int32_t getParameterByte(int32_t part, int32_t index);

    // Linear interpolation between the bytes of a table, 2^shift phase units per interval
    // (phase 0..1023).
    static int8_t interpolateTable(const int8_t* table, int32_t phase, int32_t shift);

private:
    Zarvo* plugIn_;
};
