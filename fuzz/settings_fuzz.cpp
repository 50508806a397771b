// The settings file on arbitrary bytes. The bytes become "Tonaril.ini" in a directory of this
// process's own; LoadSettings reads it, starting either from the defaults or from arbitrary values
// held before. Whatever the file holds, every stored field ends within its range rules, the fields
// the file does not hold are left alone, and a save read back gives the same values.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "practice/settings.h"

namespace {

std::filesystem::path WorkDir;
std::string InputFile;
std::string SavedFile;

void RemoveWorkDir() {
  std::error_code ignored;
  if (!WorkDir.empty()) std::filesystem::remove_all(WorkDir, ignored);
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "settings fuzz: %s\n", what);
    RemoveWorkDir();
    abort();
  }
}

// A RAM-backed directory where there is one: the save syncs to disk on every run.
std::filesystem::path TempRoot() {
  if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Check(fd >= 0, "cannot create the input file");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    Check(n > 0, "cannot write the input file");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

bool SameStored(const SettingsRecord& a, const SettingsRecord& b) {
  return a.MenuForeColor == b.MenuForeColor && a.MenuBackColor == b.MenuBackColor &&
         a.NoteLength == b.NoteLength && a.OctaveChoice == b.OctaveChoice &&
         a.MidiChannel == b.MidiChannel && a.Patch == b.Patch && a.Volume == b.Volume &&
         a.NoteCount == b.NoteCount;
}

void CheckRanges(const SettingsRecord& s) {
  Check(s.MenuForeColor >= 0 && s.MenuForeColor <= 15, "MenuForeColor out of range");
  Check(s.MenuBackColor >= 0 && s.MenuBackColor <= 15, "MenuBackColor out of range");
  Check(s.MenuForeColor != s.MenuBackColor, "menu colours equal");
  Check(s.NoteLength >= 100 && s.NoteLength <= 8000, "NoteLength out of range");
  Check(s.OctaveChoice >= 1 && s.OctaveChoice <= 8, "OctaveChoice out of range");
  Check(s.MidiChannel >= 0 && s.MidiChannel <= 31, "MidiChannel out of range");
  Check(s.Patch <= 127, "Patch out of range");
  Check(s.Volume >= 1 && s.Volume <= 127, "Volume out of range");
  Check(s.NoteCount >= 2 && s.NoteCount <= 12, "NoteCount out of range");
}

// Values held before the load, taken raw from the input so that every bit pattern occurs.
constexpr size_t PriorBytes = 20;
SettingsRecord PriorFrom(const uint8_t* p) {
  auto word = [&p] {
    int16_t v;
    std::memcpy(&v, p, 2);
    p += 2;
    return v;
  };
  SettingsRecord s;
  s.MenuForeColor = word();
  s.MenuBackColor = word();
  s.NoteLength = word();
  s.OctaveChoice = word();
  s.MidiChannel = word();
  s.Patch = *p++;
  s.Volume = *p++;
  s.NoteCount = word();
  s.LowOctave = word();
  s.OctaveCount = word();
  return s;
}

// Every stored field outside its range and unlike the value it came from.
SettingsRecord Complement(const SettingsRecord& s) {
  SettingsRecord c = s;
  c.MenuForeColor = static_cast<int16_t>(~s.MenuForeColor);
  c.MenuBackColor = static_cast<int16_t>(~s.MenuBackColor);
  c.NoteLength = static_cast<int16_t>(~s.NoteLength);
  c.OctaveChoice = static_cast<int16_t>(~s.OctaveChoice);
  c.MidiChannel = static_cast<int16_t>(~s.MidiChannel);
  c.Patch = static_cast<uint8_t>(~s.Patch);
  c.Volume = static_cast<uint8_t>(~s.Volume);
  c.NoteCount = static_cast<int16_t>(~s.NoteCount);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (TempRoot() / "tonaril-settings-fuzz-XXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr, "cannot make the work directory");
  WorkDir = pattern;
  InputFile = (WorkDir / SettingsFileName).string();
  SavedFile = (WorkDir / "saved" / SettingsFileName).string();
  std::filesystem::create_directory(WorkDir / "saved");
  std::atexit(RemoveWorkDir);
  return 0;
}

// The first byte chooses the starting values: even, the defaults; odd, the next bytes' raw values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SettingsRecord before;
  if (size > 0 && (data[0] & 1) && size > PriorBytes) {
    before = PriorFrom(data + 1);
    data += 1 + PriorBytes;
    size -= 1 + PriorBytes;
  } else if (size > 0) {
    data += 1;
    size -= 1;
  }
  WriteFile(InputFile, data, size);

  Settings = before;
  LoadSettings(InputFile);
  const SettingsRecord loaded = Settings;
  CheckRanges(loaded);
  Check(loaded.LowOctave == before.LowOctave && loaded.OctaveCount == before.OctaveCount,
        "a field the file does not hold changed");

  Check(SaveSettings(SavedFile), "save failed");
  Settings = Complement(loaded);  // so that a read that changed nothing cannot pass
  LoadSettings(SavedFile);
  Check(SameStored(Settings, loaded), "a saved file reads back different values");
  return 0;
}
