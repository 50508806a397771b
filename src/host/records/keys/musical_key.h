#pragma once
// Keys as --key and --mode name them, and the practice set's notes as the degrees of one: pure
// functions. A key is its tonic, spelled (a place on the line of fifths: C 0, G 1, F -1, F# 6,
// Gb -6), and its mode. The tonic is spelled as the user wrote it, unless that key's signature
// would pass seven sharps or flats (D# major, Db minor): then as its other name (Eb major,
// C# minor).
#include <optional>
#include <string>

namespace host {

enum class KeyMode { Major, Minor };

struct MusicalKey {
  int Fifths = 0;  // the tonic's place on the line of fifths
  KeyMode Mode = KeyMode::Major;

  // The tonic's pitch class, 0 for C.
  int Tonic() const;
  // Sharps (above 0) or flats (below) in its signature.
  int Signature() const { return Fifths - (Mode == KeyMode::Minor ? 3 : 0); }
  bool operator==(const MusicalKey&) const = default;
};

// A note's letter in either case, then '#' or a lowercase 'b': C, C#, Db, D, D#, Eb, E, F, F#,
// Gb, G, G#, Ab, A, A#, Bb, B (the other spellings, Cb, Fb, E# and B#, are not taken). Its place
// on the line of fifths; none for anything else.
std::optional<int> ParseNoteName(const std::string& text);
// "major" or "minor".
std::optional<KeyMode> ParseMode(const std::string& text);
// The key of the tonic spelled so (a place on the line of fifths) in the mode, respelled when its
// signature would pass seven.
MusicalKey KeyOf(int fifths, KeyMode mode);
// The key of a pitch class in the mode, spelled with the fewer sharps or flats, sharps on a tie
// (F# major, D# minor).
MusicalKey PlainKey(int tonic, KeyMode mode);

// The name of a note by its place on the line of fifths: "C", "F#", "Bb", "F##"...
std::string NoteNameAt(int fifths);
// "D major", "F# minor".
std::string KeyName(const MusicalKey& key);
const char* ModeName(KeyMode mode);

// The semitones above the tonic the practice set's pitch class stands for in the mode: the set's
// order C D E F G A B F# C# G# D# A# is the scale, then the chromatic degrees.
int SemitonesFor(int setPitchClass, KeyMode mode);
// The practice set's pitch class that stands for so many semitones above the tonic in the mode.
int SetPitchClassFor(int semitones, KeyMode mode);
// The degree of so many semitones above the tonic (0..11), named after the tonic's major scale:
// 1 b2 2 b3 3 4 #4 5 b6 6 b7 7, in either mode.
const char* DegreeName(int semitones);
// The semitones above the key's tonic of a pitch class, 0..11.
int DegreeOf(const MusicalKey& key, int pitchClass);
// The name of the note so many semitones above the key's tonic, spelled for the key: the letter
// of its degree counted from the tonic's letter (the 4 in F is Bb, the #4 in D is G#), with the
// sharps or flats that make its pitch. A chromatic degree that would take a double sharp or flat
// (the #4 of C#) is named plainly instead: a natural where the pitch has one, else with the
// key's own kind of accidental.
std::string SpelledNote(const MusicalKey& key, int semitones);

}  // namespace host
