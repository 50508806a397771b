#pragma once
// The few lines on this run that follow "Bye" on the normal screen: answers, percent right, the
// longest streak, the median response time, and the notes most often missed with what they were
// taken for (in a key, the degrees).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/answer_record.h"

namespace host {

// Pitch class names, 0 = C, as the drill writes them.
const char* PitchClassName(int pitchClass);
// The middle of the values (the mean of the two middle ones for an even count); 0 for none.
uint32_t MedianOf(std::vector<uint32_t> values);
// The same of the values in [begin, end), reordered in place.
uint32_t MedianIn(uint32_t* begin, uint32_t* end);

// Kept as counts, whatever the number of answers: memory grows only with the number of distinct
// response times (in milliseconds), which a person's answers soon run out of.
class SessionSummary {
 public:
  static constexpr int MissedNotesShown = 3;

  void Add(const AnswerRecord& row);
  // The lines, each ending in a newline; "" when there was no answer.
  std::string Text() const;

 private:
  // The middle of the response times, as MedianOf gives it.
  uint32_t MedianTime() const;

  int Count = 0;
  int Right = 0;
  int Streak = 0;
  int Longest = 0;
  // In a key, the misses are of degrees (semitones above the tonic), named so.
  bool InKey = false;
  std::array<std::array<int, 12>, 12> Taken{};  // [asked][answered] pitch classes, wrong answers
  std::array<int, 12> Missed{};
  // Each response time given, in ascending order, with how many answers took it.
  std::vector<std::pair<uint32_t, int>> Times;
};

}  // namespace host
