#include "host/records/keys/key_source.h"

#include <algorithm>

namespace host {

KeySource::KeySource(KeyMode mode, uint32_t seed) : Random(true), Generator(seed) {
  Key = PlainKey(static_cast<int>(Generator() % 12), mode);
}

int KeySource::Note(int setPitchClass, int lowOctave, int octaveCount, int drawnOctave) {
  if (Random && Asked > 0 && Asked % KeyStretch == 0) {
    // Another tonic than the last one's: each stretch is heard in a new key.
    const int tonic = (Key.Tonic() + 1 + static_cast<int>(Generator() % 11)) % 12;
    Key = PlainKey(tonic, Key.Mode);
  }
  ++Asked;
  const int pitchClass = (Key.Tonic() + SemitonesFor(setPitchClass, Key.Mode)) % 12;
  const int octave = lowOctave + std::clamp(drawnOctave, 0, std::max(0, octaveCount - 1));
  return 12 * octave + pitchClass;  // where the program places its own draw
}

}  // namespace host
