// Cases that need something a machine may lack although the test command installs it (the
// Debian plug-ins, zenity, a decimal-comma locale, the X server's test extension): they skip
// without it, unless ZARVO_REQUIRE_TOOLS (set by CI) asks for everything, when they fail.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

// In a test or a fixture's SetUp: returns from it, skipped or failed, saying what is missing.
#define ZARVO_SKIP_WITHOUT_TOOL(missing)                                                        \
    do {                                                                                        \
        if (std::getenv("ZARVO_REQUIRE_TOOLS")) FAIL() << (missing) << " (ZARVO_REQUIRE_TOOLS)"; \
        GTEST_SKIP() << (missing);                                                              \
    } while (false)
