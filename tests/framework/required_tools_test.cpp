// A case that lacks a tool the test command installs skips, unless CI requires every tool.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/framework/RequireTools.h"

namespace {

void setRequired(bool required) {
#ifdef _WIN32
    _putenv_s("ZARVO_REQUIRE_TOOLS", required ? "1" : "");
#else
    if (required)
        setenv("ZARVO_REQUIRE_TOOLS", "1", 1);
    else
        unsetenv("ZARVO_REQUIRE_TOOLS");
#endif
}

void lackZenity() { ZARVO_SKIP_WITHOUT_TOOL("zenity is not installed"); }

TEST(RequiredTools, AMissingToolFailsTheCaseWhenCiRequiresIt) {
    const bool wasRequired = std::getenv("ZARVO_REQUIRE_TOOLS") != nullptr;
    setRequired(true);
    EXPECT_FATAL_FAILURE(lackZenity(), "zenity is not installed (ZARVO_REQUIRE_TOOLS)");
    setRequired(wasRequired);
}

}  // namespace
