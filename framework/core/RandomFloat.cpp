#include "framework/core/RandomFloat.h"

#include <cstdlib>

float randomFloat() {
    // 15 random bits, as on systems whose rand() stops at 32767.
    return static_cast<float>(std::rand() & 0x7FFF) * (1.0f / 32767.0f);
}
