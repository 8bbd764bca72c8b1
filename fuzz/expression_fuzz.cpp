// links: zarvo_framework
// Evaluates arbitrary text: no crash, no hang, bounded stack and variable table.
#include "framework/core/Expression.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double rounded = evaluateExpression(text.c_str());
    const double exact = evaluateExpressionExact(text.c_str());
    (void)rounded;
    (void)exact;
    return 0;
}
