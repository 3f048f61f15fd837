#pragma once

#include <string>

namespace dbu {

// The user's home folder: $HOME when it is an absolute path, else the password database's.
std::string GetHomeFolder();

// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or not absolute.
std::string GetUserConfigFolder();

// The local application-data folder: $XDG_DATA_HOME, or ~/.local/share when it is unset,
// empty or not absolute. With create, the folder and its parents are made (mode 0700)
// when missing; a failure to make them is left for the caller's next step to find.
std::string GetLocalAppDataFolder(bool create);

// Makes a folder and its missing parents with the given mode; true when it exists afterwards.
bool CreateFolders(const std::string& path, unsigned mode = 0700);

}  // namespace dbu
