#include "host/records/keys/musical_key.h"

#include <array>
#include <cstdlib>

namespace host {
namespace {

constexpr const char* Letters = "FCGDAEB";  // the naturals in fifths, F at -1
// The line of fifths' offset of each degree above the tonic, 0..11 semitones, named as in the
// tonic's major scale: b2 five fifths down, #4 six up...
constexpr std::array<int, 12> DegreeFifths = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
constexpr std::array<const char*, 12> DegreeNames = {"1",  "b2", "2",  "b3", "3",  "4",
                                                     "#4", "5",  "b6", "6",  "b7", "7"};
// By the set's pitch class (C D E F G A B and the sharps between), the semitones above the tonic.
constexpr std::array<int, 12> MajorSemitones = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr std::array<int, 12> MinorSemitones = {0, 9, 2, 1, 3, 5, 11, 7, 6, 8, 4, 10};
// Whether each pitch class has a natural name.
constexpr std::array<bool, 12> Natural = {true,  false, true,  false, true,  true,
                                          false, true,  false, true,  false, true};

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int Modulo(int a, int m) { return ((a % m) + m) % m; }

// Sharps (above 0) or flats (below) on a note's letter, by its place on the line of fifths.
int Accidentals(int fifths) { return FloorDiv(fifths + 1, 7); }

}  // namespace

int MusicalKey::Tonic() const { return Modulo(7 * Fifths, 12); }

std::optional<int> ParseNoteName(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  const char letter = static_cast<char>(text[0] >= 'a' && text[0] <= 'g' ? text[0] - 32 : text[0]);
  int fifths = -2;
  for (int i = 0; Letters[i]; ++i)
    if (Letters[i] == letter) fifths = i - 1;
  if (fifths == -2) return std::nullopt;
  if (text.size() == 2) {
    if (text[1] == '#')
      fifths += 7;
    else if (text[1] == 'b')
      fifths -= 7;
    else
      return std::nullopt;
  }
  // Cb, Fb, E# and B# are left out: no key is asked for by them.
  if (fifths < -6 || fifths > 10) return std::nullopt;
  return fifths;
}

std::optional<KeyMode> ParseMode(const std::string& text) {
  if (text == "major") return KeyMode::Major;
  if (text == "minor") return KeyMode::Minor;
  return std::nullopt;
}

MusicalKey KeyOf(int fifths, KeyMode mode) {
  MusicalKey key{fifths, mode};
  if (key.Signature() > 7) key.Fifths -= 12;
  if (key.Signature() < -7) key.Fifths += 12;
  return key;
}

MusicalKey PlainKey(int tonic, KeyMode mode) {
  // Of a pitch class's spellings, twelve fifths apart, the one whose signature is nearest none.
  MusicalKey best{Modulo(7 * tonic, 12), mode};  // 0..11 fifths up: the sharp spelling
  const MusicalKey flat{best.Fifths - 12, mode};
  if (std::abs(flat.Signature()) < std::abs(best.Signature())) best = flat;
  return best;
}

std::string NoteNameAt(int fifths) {
  std::string name(1, Letters[Modulo(fifths + 1, 7)]);
  const int accidentals = Accidentals(fifths);
  name.append(static_cast<size_t>(std::abs(accidentals)), accidentals > 0 ? '#' : 'b');
  return name;
}

const char* ModeName(KeyMode mode) { return mode == KeyMode::Major ? "major" : "minor"; }

std::string KeyName(const MusicalKey& key) {
  return NoteNameAt(key.Fifths) + " " + ModeName(key.Mode);
}

int SemitonesFor(int setPitchClass, KeyMode mode) {
  const auto& table = mode == KeyMode::Major ? MajorSemitones : MinorSemitones;
  return table[Modulo(setPitchClass, 12)];
}

int SetPitchClassFor(int semitones, KeyMode mode) {
  for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    if (SemitonesFor(pitchClass, mode) == Modulo(semitones, 12)) return pitchClass;
  return 0;  // every table holds each of 0..11
}

const char* DegreeName(int semitones) { return DegreeNames[Modulo(semitones, 12)]; }

int DegreeOf(const MusicalKey& key, int pitchClass) { return Modulo(pitchClass - key.Tonic(), 12); }

std::string SpelledNote(const MusicalKey& key, int semitones) {
  const int degree = Modulo(semitones, 12);
  const int fifths = key.Fifths + DegreeFifths[degree];
  if (std::abs(Accidentals(fifths)) < 2) return NoteNameAt(fifths);
  const int pitchClass = Modulo(key.Tonic() + degree, 12);
  // F is the one natural below C on the line of fifths; the others' sharp spellings are 6..10.
  const int sharpSide = Modulo(7 * pitchClass, 12);
  if (Natural[pitchClass]) return NoteNameAt(pitchClass == 5 ? -1 : sharpSide);
  return NoteNameAt(sharpSide - (key.Signature() < 0 ? 12 : 0));
}

}  // namespace host
