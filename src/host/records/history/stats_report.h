#pragma once
// tonaril --stats: the history as text for a terminal, a pipe or ssh (80 columns, Unicode block
// characters when the locale is UTF-8, plain ASCII otherwise), or as CSV for spreadsheets:
//   per pitch class asked: answers, percent right and median response time, each with a bar;
//   the confusions: answers by the pitch class asked and the one played;
//   per day: percent right and answers over the last four weeks as a chart (CSV: every day);
//   the last sessions, the trend of their percentage and a piece of advice (stats_progress);
//   with answers at the course, its section (course_section): the highest level by day, the pitch
//   classes mastered, the accuracy per instrument, and what trained adults reach.
// CSV is one table (stats_csv): a row per answer, or the table named; --table without CSV is that
// table alone as text (the sessions and the days all of them).
#include <cstdio>
#include <string>

#include "host/records/places/civil_date.h"
#include "host/records/history/stats_tables.h"

namespace host {

struct StatsRequest {
  std::string File;   // "" for the default place
  std::string Since;  // "YYYY-MM-DD" or ""
  int Set = 0;        // 2..12, or 0 for every practice set
  bool Csv = false;
  std::string Table;  // "" for the whole report (with Csv: the answers), or one of StatsTableNames
  bool Unicode = true;
  CivilDate Today;
  MasteryRule Mastery = {};  // when the course's section counts a pitch class as mastered
};

constexpr int StatsDays = 28;  // the chart's days, today the last

std::string StatsText(const HistoryStats& stats, const StatsRequest& request);
// One of StatsTableNames as text: the notes and the confusions as in the report, every session
// and every day with answers, oldest first, and the course's section with every day of it.
std::string StatsTableText(const HistoryStats& stats, const std::string& table, bool unicode);

// Reads the history and prints the report on out, or why not on err (the program's name first).
// Gives the exit code: 0, 1 when the history cannot be read (a file named that does not exist
// included; the default place with none yet has no answers), 2 for a date that is no date.
int PrintStats(const StatsRequest& request, const std::string& programName, std::FILE* out,
               std::FILE* err);

}  // namespace host
