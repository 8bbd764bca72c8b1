#pragma once

#include <string>

// Any thread. The absolute path of the module (shared library or program) that holds this code.
std::string getModulePath();
