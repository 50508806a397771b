/*
 * Tallies a run's answers and turns them into the text shown at its end. Add updates the counts,
 * the miss tables and a list of distinct response times, from which MedianTime finds the middle
 * without a stored copy of each answer. Text only reads these tallies.
 */
#include "host/records/history/session_summary.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/records/keys/musical_key.h"

namespace host {

const char* PitchClassName(int pitchClass) {
  static const char* const names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};
  // In C++ the remainder of a negative number is negative, so 12 is added before the second
  // remainder: -1 gives 11, "B".
  return names[((pitchClass % 12) + 12) % 12];
}

uint32_t MedianOf(std::vector<uint32_t> values) {
  return MedianIn(values.data(), values.data() + values.size());
}

// Reorders the caller's range; MedianOf avoids that by taking its vector by value.
uint32_t MedianIn(uint32_t* begin, uint32_t* end) {
  if (begin == end) return 0;
  const size_t count = static_cast<size_t>(end - begin);
  uint32_t* middle = begin + count / 2;
  std::nth_element(begin, middle, end);
  const uint32_t upper = *middle;
  if (count % 2 == 1) return upper;
  // nth_element left nothing greater than the upper middle value before it, so the largest there
  // is the lower middle value.
  const uint32_t lower = *std::max_element(begin, middle);
  return static_cast<uint32_t>((uint64_t{lower} + upper) / 2);
}

void SessionSummary::Add(const AnswerRecord& row) {
  ++Count;
  if (row.Correct) {
    ++Right;
    Longest = std::max(Longest, ++Streak);
  } else {
    Streak = 0;
    int asked = row.QuestionNote % 12, answered = row.AnswerNote % 12;
    // In a key the miss tables are indexed by scale degree, else by pitch class. InKey picks the
    // names for the whole table, so the two kinds must not mix within a run.
    if (row.KeyFifths != AnswerRecord::NoKey) {
      // A run is in a key from its first question or never.
      const MusicalKey key{row.KeyFifths, row.KeyMinor ? KeyMode::Minor : KeyMode::Major};
      asked = DegreeOf(key, asked);
      answered = DegreeOf(key, answered);
      InKey = true;
    }
    ++Missed[asked];
    ++Taken[asked][answered];
  }
  // Keeps Times ascending with one entry per millisecond value, which MedianTime relies on.
  const auto at = std::lower_bound(Times.begin(), Times.end(), row.ResponseMs,
                                   [](const auto& time, uint32_t ms) { return time.first < ms; });
  if (at != Times.end() && at->first == row.ResponseMs) {
    ++at->second;
  } else {
    Times.insert(at, {row.ResponseMs, 1});
  }
}

uint32_t SessionSummary::MedianTime() const {
  // The time of the answer at index among them all, in ascending order.
  const auto timeAt = [this](int index) {
    // With times 500 twice and 700 once, index 2 passes the first entry, becomes 0 and gives 700.
    for (const auto& [ms, count] : Times) {
      if (index < count) return ms;
      index -= count;
    }
    return uint32_t{0};
  };
  const uint32_t upper = timeAt(Count / 2);
  if (Count % 2 == 1) return upper;
  return static_cast<uint32_t>((uint64_t{timeAt(Count / 2 - 1)} + upper) / 2);
}

std::string SessionSummary::Text() const {
  // Also keeps the percentage below from dividing by zero.
  if (Count == 0) return "";
  const int count = Count;
  char line[160];
  std::string text = "\n";
  std::snprintf(line, sizeof line,
                "This session: %d %s, %d right (%d percent), longest streak %d\n", count,
                count == 1 ? "answer" : "answers", Right, 100 * Right / count, Longest);
  text += line;
  std::snprintf(line, sizeof line, "Median response time: %.2f s\n", MedianTime() / 1000.0);
  text += line;

  std::vector<int> notes;
  for (int pc = 0; pc < 12; ++pc)
    if (Missed[pc] > 0) notes.push_back(pc);
  if (notes.empty()) return text + "Missed: none\n";
  // Stable, so notes missed equally often stay in ascending order.
  std::stable_sort(notes.begin(), notes.end(), [&](int a, int b) { return Missed[a] > Missed[b]; });
  if (notes.size() > MissedNotesShown) notes.resize(MissedNotesShown);
  const std::string label = "Missed most: ";
  const auto name = [this](int row) { return InKey ? DegreeName(row) : PitchClassName(row); };
  for (size_t i = 0; i < notes.size(); ++i) {
    const int asked = notes[i];
    std::vector<int> answers;
    for (int pc = 0; pc < 12; ++pc)
      if (Taken[asked][pc] > 0) answers.push_back(pc);
    std::stable_sort(answers.begin(), answers.end(),
                     [&](int a, int b) { return Taken[asked][a] > Taken[asked][b]; });
    // "F# 3 times (taken for G 2, F 1)" (in a key "3 3 times (taken for 4 2, b3 1)"), wrapped at
    // 80 columns under its first line.
    std::string row = (i == 0 ? label : std::string(label.size(), ' ')) + name(asked) + " " +
                      std::to_string(Missed[asked]) + (Missed[asked] == 1 ? " time" : " times") +
                      " (taken for";
    for (size_t k = 0; k < answers.size(); ++k) {
      const std::string piece = std::string(" ") + name(answers[k]) + " " +
                                std::to_string(Taken[asked][answers[k]]) +
                                (k + 1 < answers.size() ? "," : ")");
      // The piece's comma or bracket is already counted, so a row may fill exactly 80 columns.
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
