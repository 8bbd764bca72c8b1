// Starting desktop helpers without a shell. POSIX: xdg-open through posix_spawn with argv.
// Win32: ShellExecuteW on a file (explorer.exe, a link) and CreateProcessW with each argument
// quoted by the C runtime's rules; never cmd.exe.
#pragma once

#include <functional>
#include <string>
#include <vector>

// UI thread. Starts argv[0] (searched in PATH) with these arguments and does not wait for it;
// finished helpers are reaped on later calls. False when it could not be started.
bool launchProgram(const std::vector<std::string>& argv);

// Shows path in the file manager (POSIX: opens the folder that holds it; Win32: Explorer with
// the item selected).
bool revealInFileManager(const std::string& path);

// Opens an http or https link in the browser; any other scheme is refused.
bool openWebLink(const std::string& url);

// Whether url is a link openWebLink takes: http or https, without blanks or control characters.
bool isWebLink(const std::string& url);

// Tests: every launch goes to handler instead of starting a program (empty: real launches).
// POSIX hands it the argv; Win32 the program or document and its parameters ({"explorer.exe",
// "/e,/select,\"<path>\""} to reveal, {"open", url} for a link, the argv to launch).
void setLaunchHandlerForTesting(std::function<bool(const std::vector<std::string>&)> handler);
