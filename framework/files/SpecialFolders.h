// The system's special folders, asked for on every call (tests may point them elsewhere) and
// never created. Empty when the system cannot name the folder.
//   POSIX: $ZARVO_ALL_USERS_DATA (/usr/local/share), $XDG_DATA_HOME (~/.local/share), $XDG_DOCUMENTS_DIR (~/Documents),
//          $TMPDIR (/tmp); the all-users documents are the all-users data.
//   Win32: the known folders ProgramData, Public Documents, Roaming AppData, Documents, and the
//          system's temporary path.
#pragma once

#include <string>

std::string allUsersDataFolder();
std::string allUsersDocumentsFolder();
std::string userDataFolder();
std::string userDocumentsFolder();
// Always ends with the system's separator.
std::string temporaryFolder();
