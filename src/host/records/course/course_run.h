#pragma once
// --course in one run: where it starts (the level the last course run reached, its answers there
// counting, or the level --course-level names), the note source the program asks each question's
// note of, what each question sounds on (the course's other instruments, and the pitch class a
// pass added, sounded before the next question), and each answer into the level's standing. The
// history is read at the first question, long after the title box. Program thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/records/course/course_progress.h"
#include "host/records/course/course_source.h"
#include "host/records/course/course_timbres.h"
#include "host/records/history/history_recent.h"
#include "shared/answer_record.h"

namespace host {

class CourseRun {
 public:
  struct Setup {
    int StartLevel = 0;  // 1..10; 0: where the history's course left off
    CourseCriterion Criterion;
    uint32_t Seed = 0;
    // In a key: the course on degrees in the mode (the kept course and the tally given being the
    // keyed answers'), and the move of the set's pitch class drawn into the key, as the key's
    // source moves it (KeySource::Note).
    std::optional<KeyMode> Degrees = std::nullopt;
    std::function<int(int setPitchClass, int lowOctave, int octaveCount, int drawnOctave)> Move =
        nullptr;
  };
  // kept: the course's last level and answers in the history; tally: the answers per pitch
  // class, for the draw's weights. Both asked once, at the first question.
  CourseRun(Setup setup, std::function<KeptCourse()> kept, std::function<FocusTally()> tally);
  CourseRun(const CourseRun&) = delete;  // its note source holds its progress
  CourseRun& operator=(const CourseRun&) = delete;

  // The program's note source (question_source.h), with this as its context.
  static int Source(void* context, int lowOctave, int octaveCount, int drawnOctave) {
    return static_cast<CourseRun*>(context)->Note(lowOctave, octaveCount, drawnOctave);
  }
  int Note(int lowOctave, int octaveCount, int drawnOctave);
  // The level the question being answered was asked at; 0 before the first question.
  int Level() const { return Progress ? Progress->Level() : 0; }
  // What a play of the question on this note sounds on: the patch (-1: the settings' own), drawn
  // at its first play and kept for its replays, and at the first play after a pass the pitch class
  // the pass added, in the question's octave (-1: none).
  struct Sound {
    int Patch = -1;
    int AddedNote = -1;
  };
  Sound SoundOf(int questionNote, int play, int settingsPatch);
  // The instrument the question last sounded on when it is one of the course's; "" on the
  // settings' patch.
  std::string InstrumentName() const { return CourseTimbreName(Patch); }
  // An answer to the question asked (its record as the program gave it).
  void Answered(const AnswerRecord& answer);
  // For the status line, wide with the level's notes ("" before the first question), and after
  // "Bye" ("" without a question).
  std::string StatusText(bool wide) const { return Progress ? Progress->StatusText(wide) : ""; }
  std::string SummaryText() const { return Progress ? Progress->SummaryText() : ""; }

 private:
  void Begin();
  // The set's pitch class an answer's question stands for: in a key, that of its degree.
  int Asked(const AnswerRecord& answer) const;

  Setup Given;
  std::function<KeptCourse()> Kept;
  std::function<FocusTally()> Tally;
  std::optional<CourseProgress> Progress;
  std::optional<CourseSource> Notes;
  CourseTimbreDraw Timbres;
  int Patch = -1;      // the question's, from its first play
  int PassAdded = -1;  // the pitch class the last pass added, until the next question sounds
  int Drawn = 0;       // the set's pitch class the question was drawn on, before its move
};

}  // namespace host
