#pragma once
// Where the settings live. The program opens its settings file by the plain name "Tonaril.ini",
// so in the PC's current folder; the host chooses that folder: the user's settings folder
// ($XDG_CONFIG_HOME/tonaril, made 0700 when missing), or the folder Tonaril starts in when that
// has a Tonaril.ini of its own, or, for --settings=FILE, a folder of this run holding a link named
// Tonaril.ini to FILE (a save through the link replaces FILE itself). That folder is in the user's
// runtime folder ($XDG_RUNTIME_DIR, else $TMPDIR or /tmp), named after the run's process and locked
// by it; a run killed before its end leaves it, and the next run removes it.
#include <string>

namespace host {

struct SettingsPlace {
  enum class Kind { User, StartFolder, Named };
  Kind Where = Kind::User;
  std::string File;    // the settings file in use, an absolute path where one can be made
  std::string Folder;  // the PC's current folder (for Named, made by SettingsFolder)
};

// Decides where the settings are, changing nothing. named: --settings=FILE ("" when not given);
// startFolder: the folder Tonaril starts in.
SettingsPlace FindSettingsPlace(const std::string& named, const std::string& startFolder);
// The user's settings folder: $XDG_CONFIG_HOME/tonaril, ~/.config/tonaril when XDG_CONFIG_HOME
// is unset or not absolute; "" without a home.
std::string UserSettingsFolder();
// The process's current folder, absolute ("." when it cannot be told).
std::string CurrentFolder();
// path made absolute against folder; "" stays "".
std::string AbsoluteIn(const std::string& folder, const std::string& path);
// Why FILE, named by --settings, is refused before anything reads or saves it: it "is an SQLite
// database, not a settings file", "is over 4 KiB, larger than any settings file" or "holds a NUL
// byte, which no settings file does"; "" when it may be used (missing, empty, or what is not a
// regular file, which counts as none). At most 4 KiB of it is read.
std::string SettingsFileRefusal(const std::string& file);
// "Settings: FILE (why this one)", for --help and --list-ports.
std::string SettingsPlaceLine(const SettingsPlace& place);

// The link folders of --settings runs that were killed before their end, left in the runtime
// folder, removed: those of this user named after a process that no longer runs and locked by none.
// Those of runs still going stay. Once a run's first screen is up: the runtime folder may hold many
// entries, and the start-up reads none of them.
void RemoveDeadLinkFolders();

// The PC's current folder made ready and entered for the run: the user's folder made, or the
// named file's link made in a folder of its own, which goes when this ends. When that cannot be
// done the program runs in the start folder, as a DOS program would, and Trouble says why.
class SettingsFolder {
 public:
  explicit SettingsFolder(SettingsPlace place);
  ~SettingsFolder();
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;
  const SettingsPlace& Place() const { return Used; }
  const std::string& Trouble() const { return Why; }

 private:
  SettingsPlace Used;
  std::string Why;
  std::string LinkFolder;  // Named: the folder of this run, removed at the end
  int LockFd = -1;         // ... and held locked until then
};

}  // namespace host
