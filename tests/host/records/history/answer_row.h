#pragma once
// An answer as the history tests write it: the run's answer number (its question's number too),
// the question's note, and whether it was right (a wrong answer played a semitone above), with a
// response time that tells the answers apart (500 ms and the number).
#include <cstdint>

#include "shared/answer_record.h"

namespace tonaril::test {

inline AnswerRecord AnswerRow(uint32_t answer, int note, bool correct) {
  AnswerRecord row;
  row.Answer = answer;
  row.QuestionNumber = static_cast<int16_t>(answer);
  row.QuestionNote = static_cast<uint8_t>(note);
  row.AnswerNote = static_cast<uint8_t>(correct ? note : note + 1);
  row.Correct = correct;
  row.ResponseMs = 500 + answer;
  return row;
}

}  // namespace tonaril::test
