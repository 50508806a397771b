#pragma once
// The few lines on this run that follow "Bye" on the normal screen: answers, percent right, the
// longest streak, the median response time, and the notes most often missed with what they were
// taken for.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/answer_record.h"

namespace host {

// Pitch class names, 0 = C, as the drill writes them.
const char* PitchClassName(int pitchClass);
// The middle of the values (the mean of the two middle ones for an even count); 0 for none.
uint32_t MedianOf(std::vector<uint32_t> values);
// The same of the values in [begin, end), reordered in place.
uint32_t MedianIn(uint32_t* begin, uint32_t* end);

class SessionSummary {
 public:
  static constexpr int MissedNotesShown = 3;

  SessionSummary() { Answers.reserve(1024); }
  void Add(const AnswerRecord& row);
  // The lines, each ending in a newline; "" when there was no answer.
  std::string Text() const;

 private:
  struct Answer {
    uint8_t Asked;  // pitch classes
    uint8_t Answered;
    bool Correct;
    uint32_t ResponseMs;
  };
  std::vector<Answer> Answers;
};

}  // namespace host
