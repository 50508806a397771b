#include "host/records/keys/intervals.h"

#include <cstdlib>

namespace host {

std::string IntervalName(int semitones) {
  static const char* const sizes[] = {"P1", "m2", "M2", "m3", "M3", "P4", "TT",
                                      "P5", "m6", "M6", "m7", "M7", "P8"};
  if (semitones == 0) return sizes[0];
  const int size = std::abs(semitones);
  // Within an octave, or the octave itself; past it, the rest plus whole octaves (an octave and a
  // half step is "m2 + 1 octave"; two octaves, "P8 + 1 octave").
  const int within = size % 12 == 0 ? 12 : size % 12;
  const int octaves = (size - within) / 12;
  std::string name = std::string(sizes[within]) + (semitones > 0 ? " up" : " down");
  if (octaves > 0)
    name += " + " + std::to_string(octaves) + (octaves == 1 ? " octave" : " octaves");
  return name;
}

bool IntervalBefore(int a, int b) {
  if (std::abs(a) != std::abs(b)) return std::abs(a) < std::abs(b);
  return a > b;
}

}  // namespace host
