/*
 * Writes parameter indices as zero-padded text and reads them back digit by digit: 7 gives
 * "00007", which parses to 7 again.
 */
#include "aax/AaxParameterIds.h"

#include <cstdio>

AaxParameterId makeParameterId(int32_t index) {
    AaxParameterId id;
    std::snprintf(id.text, sizeof(id.text), "%05d", int(index));
    return id;
}

int32_t parseParameterId(const char* id) {
    if (!id || !*id) return -1;
    int64_t value = 0;
    for (const char* c = id; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
        // Checked after each digit, so even very long text cannot overflow the 64-bit value.
        if (value > INT32_MAX) return -1;
    }
    return int32_t(value);
}
