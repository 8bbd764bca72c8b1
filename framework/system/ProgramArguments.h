// A program's arguments in UTF-8, whatever the system hands main: POSIX takes argv as it is;
// Win32 reads the wide command line (CommandLineToArgvW), since main's argv holds the arguments in
// the ANSI code page, which cannot spell every file name.
#pragma once

#include <string>
#include <vector>

class ProgramArguments {
public:
    // Main thread, at the start of main.
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    int count() const { return int(texts_.size()); }
    // As main's argv: the program's name first, a null pointer last; valid while this lives.
    char** values() { return pointers_.data(); }

private:
    void point();

    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};
