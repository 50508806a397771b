#pragma once
// The practice set (which pitch classes) and the octave range, chosen in two menus.
#include <array>
#include <cstdint>
#include <string>

struct OctaveRange {
  char HotKey;
  const char* Text;
  int16_t LowOctave;
  int16_t OctaveCount;
};

extern const std::array<std::string, 12> NoteNames;         // by pitch class, 0 = C
extern const std::array<uint8_t, 12> PracticeOrder;         // the order pitch classes join the set
extern const std::array<OctaveRange, 9> OctaveRanges;       // items 1..8; entry 0 unused

// The title box, the note-set menu and the octave-range menu. Esc in either ends the program.
void ChoosePracticeSet();
