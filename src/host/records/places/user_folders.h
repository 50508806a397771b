#pragma once
// The user's folders, as the XDG base directories name them: the state folder (the history, the
// log of the last run) is $XDG_STATE_HOME/tonaril, or ~/.local/state/tonaril when XDG_STATE_HOME
// is unset or not an absolute path.
#include <string>

namespace host {

// The home directory: $HOME, else the password database's; "" when there is none.
std::string HomeFolder();
// The user's state folder for Tonaril: $XDG_STATE_HOME/tonaril, or ~/.local/state/tonaril; ""
// when there is no home directory to put it in.
std::string StateFolder();
// The history's default file, in StateFolder(); "" when there is no home directory to put it in.
std::string DefaultHistoryFile();
// The directory part of a path ("." for a bare file name).
std::string ParentOf(const std::string& path);
// Creates the directory and its missing parents, each with mode 0700; true when it exists after.
// why: the reason when it does not.
bool MakeDirectories(const std::string& directory, std::string& why);

}  // namespace host
