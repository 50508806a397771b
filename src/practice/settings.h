#pragma once
// The user's settings and the settings file that keeps them from one run to the next.
#include <cstdint>
#include <string>

struct SettingsRecord {
  int16_t MenuForeColor = 15;
  int16_t MenuBackColor = 1;
  int16_t NoteLength = 2000;  // milliseconds
  int16_t OctaveChoice = 1;
  int16_t MidiChannel = 2;  // counted from 1
  uint8_t Patch = 0;
  uint8_t Volume = 127;
  int16_t NoteCount = 2;
  int16_t LowOctave = 3;  // not stored: set by the octave-range menu
  int16_t OctaveCount = 4;
};
extern SettingsRecord Settings;

inline const std::string SettingsFileName = "Tonaril.ini";

// Reads the file into Settings and applies the range rules; a file that cannot be opened changes
// nothing. Failures are silent.
void LoadSettings(const std::string& fileName);
// Writes Settings to the file, replacing it whole or not at all. True when the new file is in place;
// callers that only need the silence of the original may ignore it.
bool SaveSettings(const std::string& fileName);
// The range rules and the colour rule, in their order, as LoadSettings applies them after reading.
void ApplySettingsRanges();
