#include "practice/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "toolkit/module_state.h"

static ModuleState SettingsReset([] { Settings = {}; });

namespace {

constexpr int CtrlZ = 26;
constexpr size_t MaxRunLength = 32;

// A text file read the way the settings are read: Ctrl-Z counts as the end of the file and is never
// passed, so every read behind it finds the end again.
class SettingsReader {
 public:
  explicit SettingsReader(std::FILE* file) : File(file) {}

  // The next character without taking it; EOF at the end (or at Ctrl-Z).
  int Peek() {
    if (!Lookahead) {
      const int c = std::fgetc(File);
      Lookahead = (c == CtrlZ) ? EOF : c;
    }
    return *Lookahead;
  }
  void Take() {
    if (Peek() != EOF) Lookahead.reset();
  }

 private:
  std::FILE* File;
  std::optional<int> Lookahead;
};

// A run of characters: an optional sign, then decimal digits or "$" and hexadecimal digits, within the
// signed 32-bit range.
std::optional<int32_t> ParseRun(const std::string& run) {
  size_t i = 0;
  bool negative = false;
  if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
  int base = 10;
  if (i < run.size() && run[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == run.size()) return std::nullopt;
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < run.size(); ++i) {
    const char c = run[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

// One value: blanks and control characters skipped, then a run of up to 32 printable characters. The
// end of the file before any run gives 0; a run that is no number gives nothing.
std::optional<int32_t> ReadValue(SettingsReader& reader) {
  while (reader.Peek() != EOF && reader.Peek() <= ' ') reader.Take();
  std::string run;
  while (run.size() < MaxRunLength && reader.Peek() != EOF && reader.Peek() > ' ') {
    run.push_back(static_cast<char>(reader.Peek()));
    reader.Take();
  }
  if (run.empty()) return 0;
  return ParseRun(run);
}

// Everything up to and including the next CR, and an LF right behind it.
void SkipLine(SettingsReader& reader) {
  while (reader.Peek() != EOF) {
    const int c = reader.Peek();
    reader.Take();
    if (c == '\r') {
      if (reader.Peek() == '\n') reader.Take();
      return;
    }
  }
}

void ReadField(SettingsReader& reader, int16_t& field, int16_t fallback) {
  if (const auto value = ReadValue(reader)) {
    field = static_cast<int16_t>(static_cast<uint16_t>(*value));
    SkipLine(reader);
  } else {
    field = fallback;
  }
}

void ReadField(SettingsReader& reader, uint8_t& field, uint8_t fallback) {
  if (const auto value = ReadValue(reader)) {
    field = static_cast<uint8_t>(*value);
    SkipLine(reader);
  } else {
    field = fallback;
  }
}

int16_t Clamp(int16_t value, int16_t low, int16_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

// Makes the rename itself durable; the new file is in place whether or not this succeeds.
void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void ApplySettingsRanges() {
  SettingsRecord& s = Settings;
  s.MenuForeColor = Clamp(s.MenuForeColor, 0, 15);
  s.MenuBackColor = Clamp(s.MenuBackColor, 0, 15);
  if (s.MenuBackColor == s.MenuForeColor) {
    s.MenuBackColor = 1;
    s.MenuForeColor = 15;
  }
  s.NoteLength = Clamp(s.NoteLength, 100, 8000);
  s.OctaveChoice = Clamp(s.OctaveChoice, 1, 8);
  if (s.MidiChannel > 31) s.MidiChannel = 31;
  if (s.MidiChannel < 0) s.MidiChannel = 2;
  if (s.Patch > 127) s.Patch = 127;
  if (s.Volume > 127) s.Volume = 127;
  if (s.Volume == 0) s.Volume = 80;
  s.NoteCount = Clamp(s.NoteCount, 2, 12);
}

void LoadSettings(const std::string& fileName) {
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr) return;
  struct stat info {};
  if (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {  // a directory cannot be opened as a file
    std::fclose(file);
    return;
  }
  const SettingsRecord defaults;
  SettingsReader reader(file);
  ReadField(reader, Settings.MenuForeColor, defaults.MenuForeColor);
  ReadField(reader, Settings.MenuBackColor, defaults.MenuBackColor);
  ReadField(reader, Settings.NoteLength, defaults.NoteLength);
  ReadField(reader, Settings.OctaveChoice, defaults.OctaveChoice);
  ReadField(reader, Settings.MidiChannel, defaults.MidiChannel);
  ReadField(reader, Settings.Patch, defaults.Patch);
  ReadField(reader, Settings.Volume, defaults.Volume);
  ReadField(reader, Settings.NoteCount, defaults.NoteCount);
  std::fclose(file);
  ApplySettingsRanges();
}

// The new contents go to a temporary file beside the old one, reach the disk, and only then replace
// the old file in one rename: a failure at any point leaves the old file as it was.
bool SaveSettings(const std::string& fileName) {
  std::string text;
  for (const int value : {int{Settings.MenuForeColor}, int{Settings.MenuBackColor}, int{Settings.NoteLength},
                          int{Settings.OctaveChoice}, int{Settings.MidiChannel}, int{Settings.Patch},
                          int{Settings.Volume}, int{Settings.NoteCount}}) {
    text += std::to_string(value);
    text += "\r\n";
  }
  const std::string tempName = fileName + ".tmp";
  const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(tempName.c_str(), fileName.c_str()) == 0;
  if (!ok) {
    ::unlink(tempName.c_str());
    return false;
  }
  SyncDirectory(DirectoryOf(fileName));
  return true;
}
