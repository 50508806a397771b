#include "host/records/keys/cadence.h"

namespace host {

std::array<CadenceChord, CadenceLength> CadenceOf(const MusicalKey& key) {
  const int tonic = key.Tonic();
  // The tonic the upper voices start on: C4 .. F4, or F#3 .. B3.
  const int base = 60 + (tonic <= 5 ? tonic : tonic - 12);
  const int third = key.Mode == KeyMode::Minor ? 3 : 4;
  const int sixth = key.Mode == KeyMode::Minor ? 8 : 9;  // the IV's third
  // Semitones from the base: the bass, then the upper voices.
  const std::array<CadenceChord, CadenceLength> shape = {{
      {-12, 0, third, 7},  // I: root position
      {-7, 0, 5, sixth},   // IV: the tonic held, the third and fifth up
      {-5, -1, 2, 7},      // V: the leading tone under the tonic, the fifth held
      {-12, 0, third, 7},  // I
  }};
  std::array<CadenceChord, CadenceLength> chords{};
  for (int c = 0; c < CadenceLength; ++c)
    for (int v = 0; v < CadenceVoices; ++v) chords[c][v] = base + shape[c][v];
  return chords;
}

}  // namespace host
