// The X11 suites' rule for a missing X server: their cases skip, unless ZARVO_REQUIRE_X11 (the
// X11 stage of CI) asks for one, when they fail.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

// In a fixture's SetUp: returns from it when there is no display.
#define ZARVO_REQUIRE_X11_DISPLAY(display)                                 \
    do {                                                                   \
        if (!(display)) {                                                  \
            if (std::getenv("ZARVO_REQUIRE_X11")) FAIL() << "no X display"; \
            GTEST_SKIP() << "no X display";                                \
        }                                                                  \
    } while (false)
