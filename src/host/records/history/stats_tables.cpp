#include "host/records/history/stats_tables.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "host/records/history/session_summary.h"
#include "host/records/history/history_reading.h"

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
  std::map<int64_t, std::pair<SessionTally, Collect>> perSession;
  for (const StoredAnswer& answer : answers) {
    if (!midiNote(answer.QuestionNote) || !midiNote(answer.AnswerNote)) {
      ++stats.DamagedRows;
      continue;
    }
    total.Add(answer);
    notes[answer.QuestionNote % 12].Add(answer);
    ++stats.Confusion[answer.QuestionNote % 12][answer.AnswerNote % 12];
    sessions.insert(answer.Session);
    auto [entry, added] = perSession.try_emplace(answer.Session);
    SessionTally& session = entry->second.first;
    if (added) {
      session.Session = answer.Session;
      ParseDate(answer.AnsweredAt, session.Date);
    }
    session.NoteCount = answer.NoteCount;
    entry->second.second.Add(answer);
    CivilDate date;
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
  for (auto& [id, entry] : perSession) {
    SessionTally line = entry.first;
    static_cast<Tally&>(line) = entry.second.Done();
    stats.PerSession.push_back(line);
  }
  // Oldest first by their first answer's day, then as they were started.
  std::stable_sort(stats.PerSession.begin(), stats.PerSession.end(),
                   [](const SessionTally& a, const SessionTally& b) {
                     return DaysBetween(b.Date, a.Date) < 0;
                   });
  if (!stats.Days.empty()) {
    stats.First = stats.Days.front().Date;
    stats.Last = stats.Days.back().Date;
  }
  return stats;
}

}  // namespace host
