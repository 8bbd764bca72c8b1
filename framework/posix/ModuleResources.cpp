// The build puts a POSIX module's resources into registered tables; there is nothing else to ask.
#include "framework/system/Resources.h"

ResourceData findModuleResource(const std::string&, const std::string&) { return {}; }

ResourceData findModuleResource(uint32_t, const std::string&) { return {}; }
