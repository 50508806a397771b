#pragma once
// --key: the source that moves each question's note into the key. The drill draws the practice
// set's pitch class and the octave as it always does (or --focus chooses the pitch class); the
// set's pitch class stands for a degree (SemitonesFor), and the question is the key's tonic plus
// its semitones, in the octave drawn. With --key=random the key is one drawn at the start and
// another, in the same mode, after every KeyStretch questions. Program thread only.
#include <cstdint>
#include <random>

#include "host/records/keys/musical_key.h"

namespace host {

class KeySource {
 public:
  // The questions asked in each key drawn for --key=random.
  static constexpr int KeyStretch = 16;

  // A fixed key.
  explicit KeySource(MusicalKey key) : Key(key) {}
  // A key drawn in the mode now, and another after every KeyStretch questions.
  KeySource(KeyMode mode, uint32_t seed);

  // The question's note: the key's note for the set's pitch class, in the octave drawn.
  int Note(int setPitchClass, int lowOctave, int octaveCount, int drawnOctave);
  // The key of the last question asked (the one being answered); before the first, the first
  // question's.
  const MusicalKey& Current() const { return Key; }
  // Whether the key is drawn.
  bool Drawn() const { return Random; }

  static int Source(void* context, int setPitchClass, int lowOctave, int octaveCount,
                    int drawnOctave) {
    return static_cast<KeySource*>(context)->Note(setPitchClass, lowOctave, octaveCount,
                                                  drawnOctave);
  }

 private:
  MusicalKey Key;
  bool Random = false;
  int Asked = 0;
  std::mt19937 Generator;
};

}  // namespace host
