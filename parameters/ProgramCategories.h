// The fixed program categories, as a program stores them (four characters, blank-padded).
// Their position is the sorting key of the program list.
#pragma once

#include <cstddef>

inline constexpr const char* kProgramCategories[] = {"Lead", "Keys", "Poly", "Wave", "Mono", "Pad ", "Bass",
                                                     "Perc", "Seq ", "Arp ", "Atmo", "Drum", "FX  "};
inline constexpr std::size_t kProgramCategoryCount = std::size(kProgramCategories);
