/*
 * Sums stored answers into the statistics tables in one pass. Each valid answer goes into several
 * Collect accumulators, for the total, its pitch class and its day, and Done turns each into a
 * Tally once all answers are in, since a median needs the full list of times.
 */
#include "host/history/stats_tables.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "host/history/session_summary.h"

namespace host {
namespace {

struct Collect {
  int Answers = 0;
  int Right = 0;
  std::vector<uint32_t> Times;
  void Add(const StoredAnswer& answer) {
    ++Answers;
    if (answer.Correct) ++Right;
    Times.push_back(answer.ResponseMs);
  }
  Tally Done() const { return {Answers, Right, MedianOf(Times)}; }
};

}  // namespace

HistoryStats Tabulate(const std::vector<StoredAnswer>& answers) {
  HistoryStats stats;
  Collect total;
  std::array<Collect, 12> notes;
  std::map<std::tuple<int, int, int>, Collect> days;
  std::set<int64_t> sessions;
  const auto midiNote = [](int note) { return note >= 0 && note <= 127; };
  for (const StoredAnswer& answer : answers) {
    // A damaged row counts nowhere else, not even for its session; the check also keeps the array
    // indexes below within 0..11.
    if (!midiNote(answer.QuestionNote) || !midiNote(answer.AnswerNote)) {
      ++stats.DamagedRows;
      continue;
    }
    total.Add(answer);
    notes[answer.QuestionNote % 12].Add(answer);
    // Question 61 answered with 64 counts in Confusion[1][4].
    ++stats.Confusion[answer.QuestionNote % 12][answer.AnswerNote % 12];
    sessions.insert(answer.Session);
    CivilDate date;
    // An answer whose date cannot be parsed is missing from the days only.
    if (ParseDate(answer.AnsweredAt, date)) days[{date.Year, date.Month, date.Day}].Add(answer);
  }
  stats.Total = total.Done();
  stats.Sessions = static_cast<int>(sessions.size());
  for (int pc = 0; pc < 12; ++pc) {
    if (notes[pc].Answers == 0) continue;
    NoteTally line;
    static_cast<Tally&>(line) = notes[pc].Done();
    line.PitchClass = pc;
    stats.Notes.push_back(line);
  }
  for (const auto& [key, collected] : days) {
    DayTally line;
    static_cast<Tally&>(line) = collected.Done();
    line.Date = {std::get<0>(key), std::get<1>(key), std::get<2>(key)};
    stats.Days.push_back(line);
  }
  // The map's keys sort by year, month and day, so the ends of Days are the earliest and latest
  // dates.
  if (!stats.Days.empty()) {
    stats.First = stats.Days.front().Date;
    stats.Last = stats.Days.back().Date;
  }
  return stats;
}

}  // namespace host
