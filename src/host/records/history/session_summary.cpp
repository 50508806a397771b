#include "host/records/history/session_summary.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace host {

const char* PitchClassName(int pitchClass) {
  static const char* const names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};
  return names[((pitchClass % 12) + 12) % 12];
}

uint32_t MedianOf(std::vector<uint32_t> values) {
  return MedianIn(values.data(), values.data() + values.size());
}

uint32_t MedianIn(uint32_t* begin, uint32_t* end) {
  if (begin == end) return 0;
  const size_t count = static_cast<size_t>(end - begin);
  uint32_t* middle = begin + count / 2;
  std::nth_element(begin, middle, end);
  const uint32_t upper = *middle;
  if (count % 2 == 1) return upper;
  const uint32_t lower = *std::max_element(begin, middle);
  return static_cast<uint32_t>((uint64_t{lower} + upper) / 2);
}

void SessionSummary::Add(const AnswerRecord& row) {
  Answers.push_back({static_cast<uint8_t>(row.QuestionNote % 12),
                     static_cast<uint8_t>(row.AnswerNote % 12), row.Correct, row.ResponseMs});
}

std::string SessionSummary::Text() const {
  if (Answers.empty()) return "";
  int right = 0, streak = 0, longest = 0;
  std::vector<uint32_t> times;
  std::array<std::array<int, 12>, 12> taken{};  // [asked][answered], wrong answers only
  std::array<int, 12> missed{};
  for (const Answer& a : Answers) {
    times.push_back(a.ResponseMs);
    if (a.Correct) {
      ++right;
      longest = std::max(longest, ++streak);
    } else {
      streak = 0;
      ++missed[a.Asked];
      ++taken[a.Asked][a.Answered];
    }
  }
  const int count = static_cast<int>(Answers.size());
  char line[160];
  std::string text = "\n";
  std::snprintf(line, sizeof line,
                "This session: %d %s, %d right (%d percent), longest streak %d\n", count,
                count == 1 ? "answer" : "answers", right, 100 * right / count, longest);
  text += line;
  std::snprintf(line, sizeof line, "Median response time: %.2f s\n", MedianOf(times) / 1000.0);
  text += line;

  std::vector<int> notes;
  for (int pc = 0; pc < 12; ++pc)
    if (missed[pc] > 0) notes.push_back(pc);
  if (notes.empty()) return text + "Missed: none\n";
  std::stable_sort(notes.begin(), notes.end(), [&](int a, int b) { return missed[a] > missed[b]; });
  if (notes.size() > MissedNotesShown) notes.resize(MissedNotesShown);
  const std::string label = "Missed most: ";
  for (size_t i = 0; i < notes.size(); ++i) {
    const int asked = notes[i];
    std::vector<int> answers;
    for (int pc = 0; pc < 12; ++pc)
      if (taken[asked][pc] > 0) answers.push_back(pc);
    std::stable_sort(answers.begin(), answers.end(),
                     [&](int a, int b) { return taken[asked][a] > taken[asked][b]; });
    // "F# 3 times (taken for G 2, F 1)", wrapped at 80 columns under its first line.
    std::string row = (i == 0 ? label : std::string(label.size(), ' ')) + PitchClassName(asked) +
                      " " + std::to_string(missed[asked]) +
                      (missed[asked] == 1 ? " time" : " times") + " (taken for";
    for (size_t k = 0; k < answers.size(); ++k) {
      const std::string piece = std::string(" ") + PitchClassName(answers[k]) + " " +
                                std::to_string(taken[asked][answers[k]]) +
                                (k + 1 < answers.size() ? "," : ")");
      if (row.size() + piece.size() > 80) {
        text += row + "\n";
        row = std::string(label.size() + 1, ' ');
      }
      row += piece;
    }
    text += row + "\n";
  }
  return text;
}

}  // namespace host
