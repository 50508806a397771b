#pragma once
// tonaril --stats --format=csv: one table a spreadsheet opens, with a header row. By default one
// row per answer; or one of the report's tables by name.
#include <string>
#include <vector>

#include "host/records/history/history_database.h"
#include "host/records/history/history_reading.h"
#include "host/records/history/stats_tables.h"

namespace host {

// The names --table takes.
constexpr const char* StatsTableNames[] = {"notes", "confusion", "sessions", "days", "course"};

// table: "" for the answers, else one of StatsTableNames.
std::string StatsCsv(const std::vector<StoredAnswer>& answers, const HistoryStats& stats,
                     const std::string& table);
// The answers' table a row at a time: its header, and an answer's row (each with its newline).
extern const char* const AnswerCsvHeader;
std::string AnswerCsvRow(const StoredAnswer& answer);

// "C D E": the practice set of that many notes, in the order the drill adds them.
std::string PracticeSetText(int noteCount);
// Where the pitch class comes in the drill's order of adding notes to the set: 0 for C .. 11.
int SetPosition(int pitchClass);
// "C2-B5": the octaves from low, count of them (C4 is middle C, note 60).
std::string OctaveRangeText(int lowOctave, int octaveCount);
// "D4".
std::string NoteText(int note);

}  // namespace host
