#include "host/records/cues/question_cues.h"

#include <algorithm>
#include <utility>

#include "host/records/keys/cadence.h"

namespace host {
namespace {

// Every piece's steps, each piece ending in a rest, before they are fitted into CueSteps.
struct Pieces {
  static constexpr int Most = 2 + (CadenceLength + 1) + 2;
  std::array<CueStep, Most> Steps{};
  std::array<bool, Most> Rest{};  // a piece's closing rest, which may go
  int Count = 0;

  void Add(const CueStep& step, bool rest = false) {
    Steps[Count] = step;
    Rest[Count++] = rest;
  }
  void AddRest(int lengthMs) { Add({{}, 0, lengthMs}, true); }
  void AddNote(int note, int lengthMs) { Add({{note}, 1, lengthMs}); }

  // Into the sound: the earliest closing rests go first while there are too many steps (never
  // the last, before the question's note).
  void FitInto(CueSound& sound) {
    int drop = std::max(0, Count - CueSteps);
    for (int i = 0; i < Count; ++i) {
      if (drop > 0 && Rest[i] && i + 1 < Count) {
        --drop;
        continue;
      }
      sound.Steps[sound.StepCount++] = Steps[i];
    }
  }
};

// The tonic's pitch class at or below the note, within an octave.
int TonicBelow(int note, int tonic) { return note - (note - tonic % 12 + 120) % 12; }

}  // namespace

QuestionCues::QuestionCues(Setup setup, Contributor course)
    : Given(setup), Course(std::move(course)) {}

void QuestionCues::Answered(bool correct) { WrongAnswered = !correct; }

bool QuestionCues::TakeCadenceAsked() {
  if (!Asked.exchange(false, std::memory_order_relaxed)) return false;
  CadenceDue = true;
  return true;
}

CueSound QuestionCues::Compose(int note, int play, int settingsPatch, int noteLengthMs) {
  const std::optional<MusicalKey> key =
      Given.Key ? std::optional<MusicalKey>(Given.Key->Current()) : std::nullopt;
  const int tonic = key ? key->Tonic() : 0;
  if (play <= 1) {
    Asked.store(false, std::memory_order_relaxed);  // one pressed in a menu is let go
    if (key && Given.Cadence && (!LastKey || *LastKey != *key || WrongAnswered)) CadenceDue = true;
    LastKey = key;
    WrongAnswered = false;
    Reference = Given.Reference == ReferenceKind::Previous && Previous >= 0
                    ? Previous
                    : TonicBelow(note, tonic);
    Previous = note;
  }
  const int length = std::max(noteLengthMs, 0);
  CueSound sound;
  Pieces pieces;
  if (Course) {
    const Contribution course = Course(note, play, settingsPatch);
    sound.Patch = course.Patch;
    if (course.AddedNote >= 0) {
      pieces.AddNote(course.AddedNote, length);
      pieces.AddRest(RestAfterAddedMs);
    }
  }
  if (key && std::exchange(CadenceDue, false)) {
    for (const CadenceChord& chord : CadenceOf(*key)) {
      CueStep step{{}, CadenceVoices, ChordMs};
      std::copy(chord.begin(), chord.end(), step.Notes.begin());
      pieces.Add(step);
    }
    pieces.AddRest(RestAfterCadenceMs);
  }
  if (Given.Reference != ReferenceKind::None) {
    pieces.AddNote(Reference, length);
    pieces.AddRest(RestAfterReferenceMs);
  }
  pieces.FitInto(sound);
  return sound;
}

}  // namespace host
