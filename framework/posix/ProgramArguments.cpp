/*
 * Copies the arguments, a null one as empty text, then calls point.
 */
#include "framework/system/ProgramArguments.h"

ProgramArguments::ProgramArguments(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i] ? argv[i] : "");
    point();
}
