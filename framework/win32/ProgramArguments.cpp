/*
 * Collects the program's arguments as UTF-8 from the system's wide command line, falling back to
 * argv only when that line cannot be split.
 */
#include "framework/system/ProgramArguments.h"

#include <windows.h>
#include <shellapi.h>

#include "framework/win32/WideText.h"

ProgramArguments::ProgramArguments(int argc, char** argv) {
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) texts_.push_back(narrow(wide[i]));
        LocalFree(wide);
    } else {
        for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i] ? argv[i] : "");
    }
    point();
}
