#include "practice/settings.h"

#include <cstdio>
#include <optional>

#include "pc/services/files.h"
#include "shared/module_state.h"

struct SettingsFileState {
  std::string LastSaveFailure;
};
static SettingsFileState SettingsFile;
static ModuleState SettingsReset([] {
  Settings = {};
  SettingsFile = {};
});

namespace {

constexpr int CtrlZ = 26;
constexpr size_t MaxRunLength = 32;

// A text file read the way the settings are read: Ctrl-Z counts as the end of the file and is never
// passed, so every read behind it finds the end again.
class SettingsReader {
 public:
  explicit SettingsReader(pc::ReadOnlyFile& file) : File(file) {}

  // The next character without taking it; EOF at the end (or at Ctrl-Z).
  int Peek() {
    if (!Lookahead) {
      const int c = File.ReadByte();
      Lookahead = (c == CtrlZ) ? EOF : c;
    }
    return *Lookahead;
  }
  void Take() {
    if (Peek() != EOF) Lookahead.reset();
  }

 private:
  pc::ReadOnlyFile& File;
  std::optional<int> Lookahead;
};

// A run of characters: an optional sign, then decimal digits or "$" and hexadecimal digits, within
// the signed 32-bit range.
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

// One value: blanks and control characters skipped, then a run of up to 32 printable characters.
// The end of the file before any run gives 0; a run that is no number gives nothing.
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

// Everything up to and including the line's end: CR LF, a CR alone or an LF alone, whatever editor
// wrote the file.
void SkipLine(SettingsReader& reader) {
  while (reader.Peek() != EOF) {
    const int c = reader.Peek();
    reader.Take();
    if (c == '\n') return;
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

const std::string& LastSettingsSaveFailure() { return SettingsFile.LastSaveFailure; }

// Only a regular file is read: anything else counts as a file that cannot be opened.
void LoadSettings(const std::string& fileName) {
  pc::ReadOnlyFile file(fileName);
  if (!file.IsOpen()) return;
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
  ApplySettingsRanges();
}

// The file is replaced whole or not at all (see pc::ReplaceFile).
bool SaveSettings(const std::string& fileName) {
  std::string text;
  for (const int value :
       {int{Settings.MenuForeColor}, int{Settings.MenuBackColor}, int{Settings.NoteLength},
        int{Settings.OctaveChoice}, int{Settings.MidiChannel}, int{Settings.Patch},
        int{Settings.Volume}, int{Settings.NoteCount}}) {
    text += std::to_string(value);
    text += "\r\n";
  }
  return pc::ReplaceFile(fileName, text, SettingsFile.LastSaveFailure);
}
