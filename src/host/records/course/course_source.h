#pragma once
// --course: the note source the host hands the program. Each question's pitch class is one of the
// course's level, drawn with the shares --focus gives (the one missed comes more often), from the
// history's answers and this run's; the octave is the program's own draw within the user's range.
// Everything runs on the program's thread.
#include <cstdint>
#include <random>

#include "host/records/course/course_progress.h"
#include "host/records/history/focus_weights.h"

namespace host {

class CourseSource {
 public:
  // tally: the answers kept so far, per pitch class. progress outlives this.
  CourseSource(const CourseProgress& progress, FocusTally tally, uint32_t seed);

  // The question's note: a pitch class of the level, in the octave drawn.
  int Note(int lowOctave, int octaveCount, int drawnOctave);
  // An answer to a question on this note.
  void Answered(int questionNote, bool correct) { Tally.Add(questionNote, correct); }

  static int Source(void* context, int lowOctave, int octaveCount, int drawnOctave) {
    return static_cast<CourseSource*>(context)->Note(lowOctave, octaveCount, drawnOctave);
  }

 private:
  const CourseProgress& Progress;
  FocusTally Tally;
  std::mt19937 Generator;
};

}  // namespace host
