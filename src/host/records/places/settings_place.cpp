#include "host/records/places/settings_place.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/records/places/user_folders.h"

namespace host {
namespace {

constexpr const char* SettingsName = "Tonaril.ini";
// The largest settings file taken: eight short lines are a few dozen bytes.
constexpr size_t SettingsMaxBytes = 4096;
// A run's link folder is "tonaril-settings-PID-XXXXXX" (mkdtemp's six letters), which its run holds
// locked (flock) while it runs.
constexpr std::string_view LinkFolderMark = "tonaril-settings-";
constexpr size_t LinkFolderLetters = 6;

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Usable(const char* folder) {
  return folder && folder[0] == '/' && IsFolder(folder) && ::access(folder, W_OK | X_OK) == 0;
}

// Where a run's own folders go: the user's runtime folder, else the system's temporary one.
std::string RuntimeBase() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); Usable(runtime)) return runtime;
  if (const char* temporary = std::getenv("TMPDIR"); Usable(temporary)) return temporary;
  return "/tmp";
}

// The process id in a link folder's name; 0 when it is no such name.
pid_t LinkFolderOwner(std::string_view name) {
  if (!name.starts_with(LinkFolderMark)) return 0;
  name.remove_prefix(LinkFolderMark.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 9 ||
      name.size() - dash - 1 != LinkFolderLetters)
    return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Removes the link folders that runs killed before their end left in base: folders of this user,
// named after a process that no longer runs and locked by none (a run in another process namespace
// holds its lock), with nothing in them but their link. Those of runs still going stay.
void RemoveDeadLinkFoldersIn(const std::string& base) {
  DIR* directory = ::opendir(base.c_str());
  if (directory == nullptr) return;
  const int baseFd = ::dirfd(directory);
  while (const dirent* entry = ::readdir(directory)) {
    const pid_t owner = LinkFolderOwner(entry->d_name);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    const int fd = ::openat(baseFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat link {};
      if (::fstatat(fd, SettingsName, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
        ::unlinkat(fd, SettingsName, 0);
      ::unlinkat(baseFd, entry->d_name, AT_REMOVEDIR);  // not when anything else is in it
    }
    ::close(fd);
  }
  ::closedir(directory);
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string UserSettingsFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return Joined(config, "tonaril");
  const std::string home = HomeFolder();
  return home.empty() ? "" : Joined(home, ".config/tonaril");
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  return buffer.data();
}

std::string AbsoluteIn(const std::string& folder, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return Joined(folder, path);
}

SettingsPlace FindSettingsPlace(const std::string& named, const std::string& startFolder) {
  if (!named.empty()) return {SettingsPlace::Kind::Named, AbsoluteIn(startFolder, named), ""};
  const std::string own = Joined(startFolder, SettingsName);
  if (Exists(own)) return {SettingsPlace::Kind::StartFolder, own, startFolder};
  const std::string user = UserSettingsFolder();
  if (user.empty()) return {SettingsPlace::Kind::StartFolder, own, startFolder};
  return {SettingsPlace::Kind::User, Joined(user, SettingsName), user};
}

std::string SettingsFileRefusal(const std::string& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  // Never more than a settings file's size is read, however large the file.
  std::string head(SettingsMaxBytes + 1, '\0');
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  if (!regular) return "";
  head.resize(got);
  if (head.starts_with("SQLite format 3")) return "is an SQLite database, not a settings file";
  if (got > SettingsMaxBytes || static_cast<uint64_t>(info.st_size) > SettingsMaxBytes)
    return "is over 4 KiB, larger than any settings file";
  if (head.find('\0') != std::string::npos) return "holds a NUL byte, which no settings file does";
  return "";
}

void RemoveDeadLinkFolders() { RemoveDeadLinkFoldersIn(RuntimeBase()); }

std::string SettingsPlaceLine(const SettingsPlace& place) {
  const char* why = place.Where == SettingsPlace::Kind::Named ? "named by --settings"
                    : place.Where == SettingsPlace::Kind::StartFolder
                        ? "this folder's own"
                        : "yours, in $XDG_CONFIG_HOME/tonaril";
  return "Settings: " + place.File + " (" + why + ")";
}

SettingsFolder::SettingsFolder(SettingsPlace place) : Used(std::move(place)) {
  const std::string start = CurrentFolder();
  const std::string runtime = RuntimeBase();
  if (Used.Where == SettingsPlace::Kind::Named) {
    std::string folder = Joined(runtime, std::string(LinkFolderMark) + std::to_string(::getpid()) +
                                             "-" + std::string(LinkFolderLetters, 'X'));
    if (::mkdtemp(folder.data()) == nullptr) {
      Why = "cannot make a folder for " + Used.File + ": " + std::strerror(errno);
    } else if (::symlink(Used.File.c_str(), Joined(folder, SettingsName).c_str()) != 0) {
      Why = "cannot link " + Used.File + ": " + std::strerror(errno);
      ::rmdir(folder.c_str());
    } else {
      LinkFolder = Used.Folder = folder;
      // Held until the process ends, however it ends: the folder is this run's while it runs.
      LockFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (LockFd >= 0) ::flock(LockFd, LOCK_EX | LOCK_NB);
    }
  } else if (Used.Where == SettingsPlace::Kind::User) {
    MakeDirectories(Used.Folder, Why);
  }
  if (Why.empty() && ::chdir(Used.Folder.c_str()) != 0)
    Why = "cannot enter " + Used.Folder + ": " + std::strerror(errno);
  if (!Why.empty()) Used = {SettingsPlace::Kind::StartFolder, Joined(start, SettingsName), start};
}

SettingsFolder::~SettingsFolder() {
  if (LinkFolder.empty()) return;
  ::unlink(Joined(LinkFolder, SettingsName).c_str());
  ::rmdir(LinkFolder.c_str());
  if (LockFd >= 0) ::close(LockFd);
}

}  // namespace host
