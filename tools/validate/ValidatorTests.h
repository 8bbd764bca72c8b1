// The validator's tests: each runs against a fresh instance of the plug-in and reports
// every fault it finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ValidatorContext {
    std::string pluginPath;
    uint32_t seed = 1;
    std::vector<std::string> notes;     // what the test saw that is worth telling
    std::vector<std::string> failures;  // what the plug-in did wrong

    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool failed() const { return !failures.empty(); }
};

struct ValidatorTest {
    const char* name;
    const char* description;
    void (*run)(ValidatorContext&);
};

const std::vector<ValidatorTest>& validatorTests();
