// The folders of the freedesktop.org base directory conventions, read from the environment
// on every call (so tests can point them elsewhere). Empty when no home folder is known.
#pragma once

#include <string>

std::string homeFolder();             // $HOME, else the password database
std::string userDataFolder();         // $XDG_DATA_HOME, else ~/.local/share
std::string userConfigFolder();       // $XDG_CONFIG_HOME, else ~/.config
std::string systemConfigFolder();     // first entry of $XDG_CONFIG_DIRS, else /etc/xdg
std::string userDocumentsFolder();    // $XDG_DOCUMENTS_DIR, else ~/Documents
std::string allUsersDataFolder();     // /usr/local/share
std::string temporaryFolder();        // $TMPDIR, else /tmp; always ends with "/"
