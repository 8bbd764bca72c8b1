// Starting desktop helpers (xdg-open) without a shell: argv only, never a command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

// UI thread. Starts argv[0] (searched in PATH) with these arguments and does not wait for it;
// finished helpers are reaped on later calls. False when it could not be started.
bool launchProgram(const std::vector<std::string>& argv);

// Opens the folder that holds path in the file manager.
bool revealInFileManager(const std::string& path);

// Opens an http or https link in the browser; any other scheme is refused.
bool openWebLink(const std::string& url);

// Tests: every launch goes to handler instead of starting a program (empty: real launches).
void setLaunchHandlerForTesting(std::function<bool(const std::vector<std::string>&)> handler);
