#pragma once
// What a question sounds like before its note, put together from each part of the host that adds
// to it, in this order: the course's (the question's instrument, and at the first question after a
// pass the pitch class the pass added), the key's cadence, then the reference note, each followed
// by a rest, then the question's note, which the program plays itself. The program takes at most
// CueSteps steps; when all three come at once the rest after the course's note goes, and the
// cadence's first chord follows it straight away.
//
// The cadence (with --key) comes at the first play of the first question, of a question in a key
// other than the last question's, and of the question after a wrong answer (its comparison heard
// in no key), unless the drill's own cadences are off; and at the play F11 asks for, always. The
// reference (--reference) comes before every play of the question: the key's tonic (C without a
// key) at or below the question's note within an octave, or the previous question's note as it
// sounded (the tonic before the first question), so the learner hears the interval to the note.
//
// Program thread; AskCadence may come from any thread.
#include <array>
#include <atomic>
#include <functional>
#include <optional>

#include "host/records/keys/key_source.h"
#include "host/records/keys/musical_key.h"

namespace host {

constexpr int CueStepNotes = 4;
constexpr int CueSteps = 8;

struct CueStep {
  std::array<int, CueStepNotes> Notes{};  // MIDI notes sounding together
  int Count = 0;                          // 0: a rest
  int LengthMs = 0;
  bool operator==(const CueStep&) const = default;
};

struct CueSound {
  int Patch = -1;  // -1: the settings' own
  std::array<CueStep, CueSteps> Steps{};
  int StepCount = 0;
};

enum class ReferenceKind { None, Tonic, Previous };

class QuestionCues {
 public:
  static constexpr int ChordMs = 500;
  static constexpr int RestAfterCadenceMs = 400;
  static constexpr int RestAfterReferenceMs = 400;
  static constexpr int RestAfterAddedMs = 600;

  struct Setup {
    const KeySource* Key = nullptr;  // --key's source; none: no cadence, the tonic is C
    bool Cadence = true;             // the drill's own cadences; --cadence=off: none
    ReferenceKind Reference = ReferenceKind::None;
  };
  // The course's part of a play: the question's patch (-1: the settings') and a note before the
  // question's (-1: none), sounded for the settings' note length.
  struct Contribution {
    int Patch = -1;
    int AddedNote = -1;
  };
  using Contributor = std::function<Contribution(int note, int play, int settingsPatch)>;

  QuestionCues(Setup setup, Contributor course);

  // The sound before a play of the question's note: play 1 is its first, 2 and on its replays.
  CueSound Compose(int note, int play, int settingsPatch, int noteLengthMs);
  // The answer to the question just asked: after a wrong one the next question has the cadence.
  void Answered(bool correct);

  // Whether the host takes F11 (and Ctrl-K) from the program for a cadence: with a key.
  bool TakesCadenceKey() const { return Given.Key != nullptr; }
  // F11 or Ctrl-K pressed.
  void AskCadence() { Asked.store(true, std::memory_order_relaxed); }
  // Asked while the program waits for an answer: whether F11 came, so that the program plays the
  // question again, now with the cadence.
  bool TakeCadenceAsked();
  // The reference the question being answered was given; -1 without --reference or before the
  // first question.
  int ReferenceNote() const { return Given.Reference == ReferenceKind::None ? -1 : Reference; }

 private:
  void AddCadence(CueSound& sound, const MusicalKey& key) const;

  Setup Given;
  Contributor Course;
  std::atomic<bool> Asked{false};
  bool CadenceDue = false;            // at the next play
  bool WrongAnswered = false;         // the last answer
  std::optional<MusicalKey> LastKey;  // the last question's, at its first play
  int Previous = -1;                  // the last question's note
  int Reference = -1;                 // this question's reference
};

}  // namespace host
