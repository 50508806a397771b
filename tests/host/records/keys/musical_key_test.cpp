// Keys and degrees: the names taken, the keys' spellings, and the practice set's twelve pitch
// classes as degrees of a key, each spelled for it.
#include "host/records/keys/musical_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace host {
namespace {

using tonaril::test::CaseName;

// The practice set's fixed order, as the note-set menu lists it.
constexpr int SetOrder[12] = {0, 2, 4, 5, 7, 9, 11, 6, 1, 8, 3, 10};

// One name and the place on the circle of fifths it must give, C being 0 and each step a fifth up.
struct NameCase {
  const char* Name;
  std::string Text;
  // A sharp adds 7 to the letter's place and a flat takes 7 off: A is 3, so A# is 10; D is 2, so
  // Db is -5. An empty optional means the name must be refused.
  std::optional<int> Fifths;
};

class NoteNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(NoteNames, AreTakenByLetterAndAccidental) {
  EXPECT_EQ(ParseNoteName(GetParam().Text), GetParam().Fifths) << GetParam().Text;
}

// The letter may be in either case but the flat only a small b, so "bb" is B flat and "DB" is
// refused. Cb, E#, B# and Fb are refused as tonics, though SpelledNote may still give them as
// notes within a key.
INSTANTIATE_TEST_SUITE_P(
    Keys, NoteNames,
    ::testing::Values(
        NameCase{"C", "C", 0}, NameCase{"LowerCase", "c", 0}, NameCase{"CSharp", "C#", 7},
        NameCase{"DFlat", "Db", -5}, NameCase{"LowerFlat", "db", -5}, NameCase{"BFlat", "bb", -2},
        NameCase{"B", "B", 5}, NameCase{"ASharp", "A#", 10}, NameCase{"GFlat", "Gb", -6},
        NameCase{"F", "f", -1}, NameCase{"Empty", "", std::nullopt},
        NameCase{"H", "H", std::nullopt}, NameCase{"CFlat", "Cb", std::nullopt},
        NameCase{"ESharp", "E#", std::nullopt}, NameCase{"BSharp", "B#", std::nullopt},
        NameCase{"FFlat", "Fb", std::nullopt}, NameCase{"DoubleSharp", "C##", std::nullopt},
        NameCase{"CapitalFlat", "DB", std::nullopt}, NameCase{"WithMode", "Am", std::nullopt},
        NameCase{"Random", "random", std::nullopt}),
    CaseName());

// The match is exact: a capital, a shortened word or a trailing space gives no mode.
TEST(Modes, AreMajorAndMinorOnly) {
  EXPECT_EQ(ParseMode("major"), KeyMode::Major);
  EXPECT_EQ(ParseMode("minor"), KeyMode::Minor);
  for (const char* text : {"", "Major", "maj", "dorian", "minor "})
    EXPECT_EQ(ParseMode(text), std::nullopt) << text;
}

// A major key's signature is its tonic's place on the circle of fifths, a minor key's three less.
// Past seven either way the key is respelled twelve fifths off: D# major would be 9 sharps and
// becomes Eb with 3 flats, Db minor would be -8 and becomes C# with 4 sharps. A# minor, 10 - 3 =
// 7, just keeps its name.
TEST(Keys, KeepTheirSpellingUnlessTheSignaturePassesSeven) {
  struct Case {
    const char* Written;
    KeyMode Mode;
    const char* Name;
    int Tonic;
    int Signature;
  };
  for (const Case& c : std::vector<Case>{
           {"D", KeyMode::Major, "D major", 2, 2},
           {"F", KeyMode::Major, "F major", 5, -1},
           {"C#", KeyMode::Major, "C# major", 1, 7},
           {"Db", KeyMode::Major, "Db major", 1, -5},
           {"Gb", KeyMode::Major, "Gb major", 6, -6},
           {"D#", KeyMode::Major, "Eb major", 3, -3},
           {"G#", KeyMode::Major, "Ab major", 8, -4},
           {"A#", KeyMode::Major, "Bb major", 10, -2},
           {"A", KeyMode::Minor, "A minor", 9, 0},
           {"A#", KeyMode::Minor, "A# minor", 10, 7},
           {"Db", KeyMode::Minor, "C# minor", 1, 4},
           {"Gb", KeyMode::Minor, "F# minor", 6, 3},
           {"Eb", KeyMode::Minor, "Eb minor", 3, -6},
       }) {
    // The parsed name is dereferenced unchecked, so each Written must be one that ParseNoteName
    // takes.
    const MusicalKey key = KeyOf(*ParseNoteName(c.Written), c.Mode);
    EXPECT_EQ(KeyName(key), c.Name) << c.Written;
    // The pitch class follows from the fifths, seven semitones each, modulo 12: C# is 7 * 7 = 49,
    // which is 1. Respelling leaves it as it was.
    EXPECT_EQ(key.Tonic(), c.Tonic) << c.Written;
    EXPECT_EQ(key.Signature(), c.Signature) << c.Written;
  }
}

// Pitch class 1 in major is Db with 5 flats, not C# with 7 sharps. The ties are at six: F# over Gb
// in major, D# over Eb in minor.
TEST(Keys, OfAPitchClassTakeTheFewerAccidentalsAndSharpsOnATie) {
  const char* major[12] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
  const char* minor[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
  for (int tonic = 0; tonic < 12; ++tonic) {
    EXPECT_EQ(KeyName(PlainKey(tonic, KeyMode::Major)), std::string(major[tonic]) + " major");
    EXPECT_EQ(KeyName(PlainKey(tonic, KeyMode::Minor)), std::string(minor[tonic]) + " minor");
    // A minor key's tonic is its own, not that of the relative major sharing its signature.
    EXPECT_EQ(PlainKey(tonic, KeyMode::Minor).Tonic(), tonic);
  }
}

// The names count from the major scale whatever the key's mode, so a minor third is b3 even in a
// minor key.
TEST(Degrees, AreNamedAfterTheTonicsMajorScale) {
  const char* names[12] = {"1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "b7", "7"};
  for (int semitones = 0; semitones < 12; ++semitones)
    EXPECT_STREQ(DegreeName(semitones), names[semitones]);
  EXPECT_EQ(DegreeOf(KeyOf(2, KeyMode::Major), 6), 4);   // F# in D
  // 1 - 2 is below zero and wraps round the octave to 11.
  EXPECT_EQ(DegreeOf(KeyOf(2, KeyMode::Major), 1), 11);  // C# in D
}

// The set's twelve pitch classes in its order, as the degrees of a key and their notes.
struct SetCase {
  const char* Name;
  const char* Tonic;
  KeyMode Mode;
  // Degrees and Notes run in step with SetOrder: entry i of each belongs to SetOrder[i].
  std::vector<std::string> Degrees;
  std::vector<std::string> Notes;
};

// The pitch class a note's name names, by its letter and accidentals.
int PitchOf(const std::string& name) {
  // Indexed from 'A', so the name must start with a capital A to G.
  const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  int pitch = letters[name[0] - 'A'];
  // Any character but # counts as a flat.
  for (size_t i = 1; i < name.size(); ++i) pitch += name[i] == '#' ? 1 : -1;
  // The 24 keeps the remainder from going negative: Cb is 0 - 1, then 23 % 12 = 11. B# is 12 and
  // wraps to 0.
  return (pitch + 24) % 12;
}

class SetInAKey : public ::testing::TestWithParam<SetCase> {};

// Takes each pitch class of the set through degree, name and spelled note, checking on the way
// that the mapping can be undone and that the spelling sounds right.
TEST_P(SetInAKey, StandsForTheScaleThenTheChromaticDegrees) {
  const SetCase& c = GetParam();
  const MusicalKey key = KeyOf(*ParseNoteName(c.Tonic), c.Mode);
  std::vector<std::string> degrees, notes;
  for (const int setPitchClass : SetOrder) {
    const int semitones = SemitonesFor(setPitchClass, c.Mode);
    // The way back must give the same pitch class, so no two of the set can share a degree.
    EXPECT_EQ(SetPitchClassFor(semitones, c.Mode), setPitchClass);
    degrees.emplace_back(DegreeName(semitones));
    notes.push_back(SpelledNote(key, semitones));
    // Checks the sound alone; the comparison with c.Notes below settles which spelling is used.
    EXPECT_EQ(PitchOf(notes.back()), (key.Tonic() + semitones) % 12) << notes.back();
  }
  EXPECT_EQ(degrees, c.Degrees);
  EXPECT_EQ(notes, c.Notes);
}

// In major each pitch class stands for as many semitones as its own number: 4 is the 3, 6 the #4.
const std::vector<std::string> MajorDegrees = {"1", "2",  "3",  "4",  "5",  "6",
                                               "7", "#4", "b2", "b6", "b3", "b7"};
// In minor the set's first seven become the natural minor scale, so 4 stands for 3 semitones, the
// b3. The other five take the degrees left over, the raised 7 first: 6 stands for 11 semitones,
// which in A is G#.
const std::vector<std::string> MinorDegrees = {"1",  "2", "b3", "4",  "5",  "b6",
                                               "b7", "7", "6",  "#4", "b2", "3"};

// The keys run to seven sharps and six flats, where a chromatic degree would need a double
// accidental and takes a plain name instead. The Db minor case also goes through KeyOf's
// respelling, so its notes are those of C# minor.
INSTANTIATE_TEST_SUITE_P(
    Keys, SetInAKey,
    ::testing::Values(SetCase{"CMajor",
                              "C",
                              KeyMode::Major,
                              MajorDegrees,
                              {"C", "D", "E", "F", "G", "A", "B", "F#", "Db", "Ab", "Eb", "Bb"}},
                      SetCase{"DMajor",
                              "D",
                              KeyMode::Major,
                              MajorDegrees,
                              {"D", "E", "F#", "G", "A", "B", "C#", "G#", "Eb", "Bb", "F", "C"}},
                      SetCase{"FMajor",
                              "F",
                              KeyMode::Major,
                              MajorDegrees,
                              {"F", "G", "A", "Bb", "C", "D", "E", "B", "Gb", "Db", "Ab", "Eb"}},
                      // The #4 would be F##: G.
                      SetCase{"CSharpMajor",
                              "C#",
                              KeyMode::Major,
                              MajorDegrees,
                              {"C#", "D#", "E#", "F#", "G#", "A#", "B#", "G", "D", "A", "E", "B"}},
                      // The b2, b3 and b6 would be Abb, Bbb and Ebb: G, A and D.
                      SetCase{"GFlatMajor",
                              "Gb",
                              KeyMode::Major,
                              MajorDegrees,
                              {"Gb", "Ab", "Bb", "Cb", "Db", "Eb", "F", "C", "G", "D", "A", "Fb"}},
                      SetCase{"AMinor",
                              "A",
                              KeyMode::Minor,
                              MinorDegrees,
                              {"A", "B", "C", "D", "E", "F", "G", "G#", "F#", "D#", "Bb", "C#"}},
                      SetCase{"BFlatMinor",
                              "bb",
                              KeyMode::Minor,
                              MinorDegrees,
                              {"Bb", "C", "Db", "Eb", "F", "Gb", "Ab", "A", "G", "E", "Cb", "D"}},
                      SetCase{"CSharpMinorAsDFlat",
                              "Db",
                              KeyMode::Minor,
                              MinorDegrees,
                              {"C#", "D#", "E", "F#", "G#", "A", "B", "B#", "A#", "G", "D", "E#"}}),
    CaseName());

}  // namespace
}  // namespace host
