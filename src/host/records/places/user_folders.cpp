/*
 * Works out the user's paths from the environment, falling back on the password database for the
 * home, and creates folders on demand. An empty home passes up through StateFolder to
 * DefaultHistoryFile as an empty string, so a caller tests for that and never gets a path at the
 * root by accident.
 */
#include "host/records/places/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0]) return home;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
  return "";
}

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/tonaril";
  const std::string home = HomeFolder();
  return home.empty() ? "" : home + "/.local/state/tonaril";
}

std::string DefaultHistoryFile() {
  const std::string folder = StateFolder();
  return folder.empty() ? "" : folder + "/history.db";
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool MakeDirectories(const std::string& directory, std::string& why) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    why = directory + " is not a directory";
    return false;
  }
  // The recursion ends at the first ancestor that exists; "/" and "." are their own parents, which
  // stops it too.
  const std::string parent = ParentOf(directory);
  if (parent != directory && !MakeDirectories(parent, why)) return false;
  // EEXIST counts as success: another process may have made the folder since the stat.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot create " + directory + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace host
