// The cadence of every key: its chords' pitch classes I IV V I (i iv V i), the bass on each root,
// upper voices that move by a third at most, all in the middle register.
#include "host/records/keys/cadence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace host {
namespace {

std::set<int> PitchClasses(const CadenceChord& chord) {
  std::set<int> classes;
  for (int note : chord) classes.insert(note % 12);
  return classes;
}

// The triad on so many semitones above the tonic, its third major or minor.
std::set<int> Triad(int tonic, int root, int third) {
  return {(tonic + root) % 12, (tonic + root + third) % 12, (tonic + root + 7) % 12};
}

TEST(Cadence, VoicesTheKeysOfCAndAMinorAsWritten) {
  EXPECT_EQ(CadenceOf(KeyOf(0, KeyMode::Major)),
            (std::array<CadenceChord, 4>{
                {{48, 60, 64, 67}, {53, 60, 65, 69}, {55, 59, 62, 67}, {48, 60, 64, 67}}}));
  // A minor: the tonic under the middle, the V with its G#.
  EXPECT_EQ(CadenceOf(KeyOf(3, KeyMode::Minor)),
            (std::array<CadenceChord, 4>{
                {{45, 57, 60, 64}, {50, 57, 62, 65}, {52, 56, 59, 64}, {45, 57, 60, 64}}}));
}

TEST(Cadence, EveryKeyHasItsChordsOverTheirRootsVoiceLedInTheMiddle) {
  for (KeyMode mode : {KeyMode::Major, KeyMode::Minor}) {
    const int third = mode == KeyMode::Major ? 4 : 3;
    for (int tonic = 0; tonic < 12; ++tonic) {
      const MusicalKey key = PlainKey(tonic, mode);
      const auto chords = CadenceOf(key);
      const std::set<int> wanted[] = {Triad(tonic, 0, third), Triad(tonic, 5, third),
                                      Triad(tonic, 7, 4), Triad(tonic, 0, third)};
      const int roots[] = {0, 5, 7, 0};
      for (int c = 0; c < CadenceLength; ++c) {
        SCOPED_TRACE(KeyName(key) + ", chord " + std::to_string(c + 1));
        EXPECT_EQ(PitchClasses(chords[c]), wanted[c]);
        EXPECT_EQ(chords[c][0] % 12, (tonic + roots[c]) % 12);  // the bass on the root
        EXPECT_TRUE(std::is_sorted(chords[c].begin(), chords[c].end()));
        EXPECT_GE(chords[c][0], 36);
        for (int v = 1; v < CadenceVoices; ++v) {
          EXPECT_GE(chords[c][v], 53);  // F3 .. A#4, around C4-C5
          EXPECT_LE(chords[c][v], 74);
          if (c > 0) {
            EXPECT_LE(std::abs(chords[c][v] - chords[c - 1][v]), 3) << "voice " << v;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace host
