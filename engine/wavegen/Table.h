// One wavetable as the generator builds it: 64 waves as spectra, each with a level applied
// after the waves are evened out in loudness (0 makes a silent wave).
#pragma once

#include "engine/wavegen/WaveMath.h"

namespace wavegen {

struct Table {
    Spectrum wave[kWaves];
    double level[kWaves];
    Table() {
        for (double& l : level) l = 1.0;
    }
};

// Fills every wave from f(t, i): t runs 0..1 from the first wave to the last, i is the index.
template <class F>
void eachWave(Table& table, F&& f) {
    for (int i = 0; i < kWaves; ++i) table.wave[i] = f(static_cast<double>(i) / (kWaves - 1), i);
}

using Recipe = void (*)(Table&);

struct TableRecipe {
    const char* name;
    Recipe build;
};

// The recipes in table order (Tables.cpp).
extern const TableRecipe kRecipes[];
extern const int kRecipeCount;

}  // namespace wavegen
