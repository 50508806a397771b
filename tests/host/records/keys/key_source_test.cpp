// --key's note source: each question the tonic plus the semitones the set's pitch class stands
// for, in the octave drawn; a drawn key kept for a stretch of questions, then another.
#include "host/records/keys/key_source.h"

#include <gtest/gtest.h>

#include <set>

namespace host {
namespace {

TEST(KeySource, MovesTheSetsPitchClassToItsDegreeInTheOctaveDrawn) {
  struct Case {
    const char* Tonic;
    KeyMode Mode;
    int SetPitchClass;
    int DrawnOctave;
    int Note;  // in the range of octaves 4 and 5
  };
  for (const Case& c : {
           Case{"D", KeyMode::Major, 0, 0, 50},   // the tonic, D3
           Case{"D", KeyMode::Major, 4, 1, 66},   // the 3, F#4
           Case{"D", KeyMode::Major, 11, 1, 61},  // the 7, C#4: the octave's own pitch class
           Case{"A", KeyMode::Minor, 4, 0, 48},   // the b3, C3
           Case{"A", KeyMode::Minor, 6, 0, 56},   // the 7, G#3
           Case{"A", KeyMode::Minor, 10, 1, 61},  // the 3, C#4
           Case{"Bb", KeyMode::Major, 7, 0, 53},  // the 5, F3
       }) {
    KeySource source(KeyOf(*ParseNoteName(c.Tonic), c.Mode));
    EXPECT_EQ(source.Note(c.SetPitchClass, 4, 2, c.DrawnOctave), c.Note)
        << c.Tonic << " " << c.SetPitchClass;
    EXPECT_EQ(KeyName(source.Current()), KeyName(KeyOf(*ParseNoteName(c.Tonic), c.Mode)));
  }
}

TEST(KeySource, KeepsEachQuestionInTheRange) {
  KeySource source(KeyOf(*ParseNoteName("B"), KeyMode::Major));
  for (int setPitchClass = 0; setPitchClass < 12; ++setPitchClass)
    for (int drawn = 0; drawn < 3; ++drawn) {
      const int note = source.Note(setPitchClass, 2, 3, drawn);
      EXPECT_GE(note, 24 + 12 * drawn);
      EXPECT_LT(note, 36 + 12 * drawn);
    }
  // A drawn octave past the range is the range's last.
  EXPECT_LT(source.Note(0, 2, 3, 7), 60);
}

TEST(KeySource, DrawsAKeyForEachStretchOfQuestionsEachUnlikeTheOneBefore) {
  KeySource source(KeyMode::Minor, 7);
  std::set<int> tonics;
  int last = -1;
  for (int stretch = 0; stretch < 200; ++stretch) {
    std::set<int> asked;  // of the set C D E
    int tonic = -1;
    for (int n = 0; n < KeySource::KeyStretch; ++n) {
      const MusicalKey before = source.Current();
      const int note = source.Note(2 * (n % 3), 4, 2, 0);
      if (n == 0) tonic = source.Current().Tonic();
      // The key told before a question is the one it is asked in, but at a stretch's first.
      if (n > 0 || stretch == 0) {
        EXPECT_EQ(before, source.Current());
      }
      EXPECT_EQ(source.Current().Tonic(), tonic) << "question " << n;
      EXPECT_EQ(source.Current().Mode, KeyMode::Minor);
      asked.insert(note % 12);
    }
    EXPECT_NE(tonic, last);
    EXPECT_EQ(asked, (std::set<int>{tonic, (tonic + 2) % 12, (tonic + 3) % 12}));
    tonics.insert(tonic);
    last = tonic;
  }
  EXPECT_EQ(tonics.size(), 12u);
}

}  // namespace
}  // namespace host
