#pragma once
// The user's settings: one record for the whole program, read by the toolkit (menu colours), the
// MIDI layer (channel, note length) and the practice loop, and kept in the settings file.
#include <cstdint>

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
