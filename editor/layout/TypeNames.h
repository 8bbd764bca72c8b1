#pragma once

#include <cstring>

// Whether a view's isTypeOf is asked about this class name (the name asked about may be null).
inline bool named(const char* name, const char* own) { return name && std::strcmp(name, own) == 0; }
