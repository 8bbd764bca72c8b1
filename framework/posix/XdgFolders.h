// The freedesktop.org base directory folders that only the POSIX side has (the special folders
// themselves are in framework/files/SpecialFolders.h). Read from the environment on every call;
// empty when no home folder is known.
#pragma once

#include <string>

std::string homeFolder();          // $HOME, else the password database
std::string userConfigFolder();    // $XDG_CONFIG_HOME, else ~/.config
std::string systemConfigFolder();  // first entry of $XDG_CONFIG_DIRS, else /etc/xdg
