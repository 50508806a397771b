#include "host/records/history/stats_tables.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "host/records/history/history_reading.h"
#include "host/records/history/session_summary.h"

namespace host {
namespace {

// Each group's median over the kept answers: their times gathered group by group into scratch (a
// counting sort by group), then the middle of each. groupOf gives a group below groups, or groups
// or more for none. Gives where each group's times begin in scratch, and the end, at [groups].
template <class Answers, class GroupOf>
std::vector<uint32_t> GatherByGroup(const Answers& answers, size_t groups, GroupOf groupOf,
                                    std::vector<uint32_t>& scratch) {
  std::vector<uint32_t> start(groups + 1, 0);
  for (const auto& answer : answers)
    if (const size_t group = groupOf(answer); group < groups) ++start[group + 1];
  for (size_t group = 0; group < groups; ++group) start[group + 1] += start[group];
  std::vector<uint32_t> at(start.begin(), start.end() - 1);
  for (const auto& answer : answers)
    if (const size_t group = groupOf(answer); group < groups) scratch[at[group]++] = answer.Ms;
  return start;
}

}  // namespace

uint32_t StatsCollector::DayOf(const std::string& answeredAt) {
  // The answers of a day come one after another: its date is read once.
  if (answeredAt.compare(0, 10, LastDayText) == 0 && LastDayText.size() == 10) return LastDay;
  CivilDate date;
  uint32_t day = NoDay;
  if (ParseDate(answeredAt, date) && Days.size() < NoDay) {
    const auto [entry, added] =
        DayIndex.try_emplace({date.Year, date.Month, date.Day}, static_cast<uint32_t>(Days.size()));
    if (added) Days.emplace_back();
    day = entry->second;
  }
  LastDayText = answeredAt.substr(0, 10);
  LastDay = day;
  return day;
}

uint32_t StatsCollector::SessionOf(const StoredAnswer& answer) {
  if (LastSessionRow != UINT32_MAX && answer.Session == LastSession) return LastSessionRow;
  const auto [entry, added] =
      SessionIndex.try_emplace(answer.Session, static_cast<uint32_t>(Sessions.size()));
  if (added) {
    Sessions.emplace_back();
    Sessions.back().Session = answer.Session;
    ParseDate(answer.AnsweredAt, Sessions.back().Date);  // of its first answer
  }
  LastSession = answer.Session;
  LastSessionRow = entry->second;
  return LastSessionRow;
}

void StatsCollector::Add(const StoredAnswer& answer) {
  const auto midiNote = [](int note) { return note >= 0 && note <= 127; };
  if (!midiNote(answer.QuestionNote) || !midiNote(answer.AnswerNote)) {
    ++Stats.DamagedRows;
    return;
  }
  uint32_t pitchClass = static_cast<uint32_t>(answer.QuestionNote % 12);
  Total.Add(answer.Correct);
  if (answer.Key) {
    // In a key the answers are the degrees'; the pitch classes' tables stay those of plain drills.
    const MusicalKey& key = *answer.Key;
    pitchClass = static_cast<uint32_t>(DegreeOf(key, static_cast<int>(pitchClass)));
    Degrees[pitchClass].Add(answer.Correct);
    ++Stats.DegreeConfusion[pitchClass][DegreeOf(key, answer.AnswerNote % 12)];
    auto& [spelled, count] =
        Keys.try_emplace({key.Tonic(), static_cast<int>(key.Mode)}, key, Count{}).first->second;
    count.Add(answer.Correct);
    pitchClass |= InKey;
  } else {
    Notes[pitchClass].Add(answer.Correct);
    ++Stats.Confusion[pitchClass][answer.AnswerNote % 12];
  }
  const uint32_t session = SessionOf(answer);
  SessionTally& tally = Sessions[session];
  tally.NoteCount = answer.NoteCount;  // of its last answer, at the end
  tally.Keyed = answer.Key.has_value();
  ++tally.Answers;
  tally.Right += answer.Correct;
  const uint32_t day = DayOf(answer.AnsweredAt);
  if (day != NoDay) Days[day].Add(answer.Correct);
  Answers.push_back({answer.ResponseMs, session, day << 5 | pitchClass});
}

HistoryStats StatsCollector::Done() {
  HistoryStats stats = std::move(Stats);
  std::vector<uint32_t> scratch(Answers.size());
  // Per pitch class, then per degree; every answer has one, so that scratch then holds every time,
  // for the total.
  const std::vector<uint32_t> notes = GatherByGroup(
      Answers, 24,
      [](const Kept& kept) {
        return (kept.DayAndPitchClass & 15) + (kept.DayAndPitchClass & InKey ? 12 : 0);
      },
      scratch);
  for (int group = 0; group < 24; ++group) {
    const Count& count = group < 12 ? Notes[group] : Degrees[group - 12];
    if (count.Answers == 0) continue;
    NoteTally line;
    static_cast<Tally&>(line) = {
        count.Answers, count.Right,
        MedianIn(scratch.data() + notes[group], scratch.data() + notes[group + 1])};
    line.PitchClass = group % 12;
    (group < 12 ? stats.Notes : stats.Degrees).push_back(line);
  }
  for (const auto& [tonicAndMode, kept] : Keys) {
    KeyTally line;
    static_cast<Tally&>(line) = {kept.second.Answers, kept.second.Right, 0};
    line.Key = kept.first;
    stats.Keys.push_back(line);
  }
  stats.Total = {Total.Answers, Total.Right,
                 MedianIn(scratch.data(), scratch.data() + scratch.size())};
  const std::vector<uint32_t> days = GatherByGroup(
      Answers, Days.size(), [](const Kept& kept) { return kept.DayAndPitchClass >> 5; }, scratch);
  for (const auto& [key, row] : DayIndex) {
    DayTally line;
    static_cast<Tally&>(line) = {
        Days[row].Answers, Days[row].Right,
        MedianIn(scratch.data() + days[row], scratch.data() + days[row + 1])};
    line.Date = {std::get<0>(key), std::get<1>(key), std::get<2>(key)};
    stats.Days.push_back(line);
  }
  const std::vector<uint32_t> sessions = GatherByGroup(
      Answers, Sessions.size(), [](const Kept& kept) { return kept.Session; }, scratch);
  for (const auto& [id, row] : SessionIndex) {
    SessionTally line = Sessions[row];
    line.MedianMs = MedianIn(scratch.data() + sessions[row], scratch.data() + sessions[row + 1]);
    stats.PerSession.push_back(line);
  }
  stats.Sessions = static_cast<int>(SessionIndex.size());
  // Oldest first by their first answer's day, then as they were started.
  std::stable_sort(
      stats.PerSession.begin(), stats.PerSession.end(),
      [](const SessionTally& a, const SessionTally& b) { return DaysBetween(b.Date, a.Date) < 0; });
  if (!stats.Days.empty()) {
    stats.First = stats.Days.front().Date;
    stats.Last = stats.Days.back().Date;
  }
  Answers.clear();
  return stats;
}

HistoryStats Tabulate(const std::vector<StoredAnswer>& answers) {
  StatsCollector collector;
  for (const StoredAnswer& answer : answers) collector.Add(answer);
  return collector.Done();
}

}  // namespace host
