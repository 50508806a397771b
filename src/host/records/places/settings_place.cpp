#include "host/records/places/settings_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/records/places/user_folders.h"

namespace host {
namespace {

constexpr const char* SettingsName = "Tonaril.ini";

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where a run's own folders go: the user's runtime folder, else the system's temporary one.
std::string RuntimeBase() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsFolder(runtime)) return runtime;
  const char* temporary = std::getenv("TMPDIR");
  if (temporary && temporary[0] == '/' && IsFolder(temporary)) return temporary;
  return "/tmp";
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

std::string SettingsPlaceLine(const SettingsPlace& place) {
  const char* why = place.Where == SettingsPlace::Kind::Named ? "named by --settings"
                    : place.Where == SettingsPlace::Kind::StartFolder
                        ? "this folder's own"
                        : "yours, in $XDG_CONFIG_HOME/tonaril";
  return "Settings: " + place.File + " (" + why + ")";
}

SettingsFolder::SettingsFolder(SettingsPlace place) : Used(std::move(place)) {
  const std::string start = CurrentFolder();
  if (Used.Where == SettingsPlace::Kind::Named) {
    std::string folder = RuntimeBase() + "/tonaril-settings-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
      Why = "cannot make a folder for " + Used.File + ": " + std::strerror(errno);
    } else if (::symlink(Used.File.c_str(), Joined(folder, SettingsName).c_str()) != 0) {
      Why = "cannot link " + Used.File + ": " + std::strerror(errno);
      ::rmdir(folder.c_str());
    } else {
      LinkFolder = Used.Folder = folder;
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
}

}  // namespace host
