/*
 * Writes the history as comma-separated text, and holds the formatters for notes, octave ranges
 * and practice sets that the terminal report uses too. StatsCsv picks a table by name; the note,
 * session and day rows all end in the four columns CsvTally gives. AnswerCsvHeader and
 * AnswerCsvRow stand apart so that a caller can write answers one by one without gathering them.
 */
#include "host/records/history/stats_csv.h"

#include <cstdio>

#include "host/records/history/course_section.h"
#include "host/records/history/session_summary.h"
#include "host/records/history/history_reading.h"

namespace host {
namespace {

// The order the drill's note-set menu adds the pitch classes in.
constexpr int SetOrder[12] = {0, 2, 4, 5, 7, 9, 11, 6, 1, 8, 3, 10};

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The order must stay that of the last four columns in the headers StatsCsv writes.
std::string CsvTally(const Tally& tally) {
  return Format("%d,%d,%d,%u", tally.Answers, tally.Right, tally.PercentRight(), tally.MedianMs);
}

std::string AnswerRows(const std::vector<StoredAnswer>& answers) {
  std::string text = AnswerCsvHeader;
  for (const StoredAnswer& a : answers) text += AnswerCsvRow(a);
  return text;
}

}  // namespace

const char* const AnswerCsvHeader =
    "time,session,set,octave_range,asked,answered,right,response_ms\n";

std::string AnswerCsvRow(const StoredAnswer& a) {
  return a.AnsweredAt + "," + std::to_string(a.Session) + "," + PracticeSetText(a.NoteCount) + "," +
         OctaveRangeText(a.LowOctave, a.OctaveCount) + "," + NoteText(a.QuestionNote) + "," +
         NoteText(a.AnswerNote) + "," + (a.Correct ? "1" : "0") + "," +
         std::to_string(a.ResponseMs) + "\n";
}

// A count above 12 gives all twelve names, and one of 0 or less gives an empty text.
std::string PracticeSetText(int noteCount) {
  std::string text;
  for (int i = 0; i < noteCount && i < 12; ++i)
    text += (i ? " " : "") + std::string(PitchClassName(SetOrder[i]));
  return text;
}

// The remainder is brought into 0..11 even for a negative pitch class: -1 becomes 11, found at
// index 6. SetOrder holds each of the twelve once, so the last return is not reached.
int SetPosition(int pitchClass) {
  for (int i = 0; i < 12; ++i)
    if (SetOrder[i] == (pitchClass % 12 + 12) % 12) return i;
  return 11;
}

// Octaves count from note 0 here, one above the printed number: low 3 with count 4 runs from note
// 36 to note 83, "C2-B5".
std::string OctaveRangeText(int lowOctave, int octaveCount) {
  if (octaveCount < 1) return "";
  return NoteText(12 * lowOctave) + "-" + NoteText(12 * (lowOctave + octaveCount) - 1);
}

std::string NoteText(int note) { return PitchClassName(note) + std::to_string(note / 12 - 1); }

std::string StatsCsv(const std::vector<StoredAnswer>& answers, const HistoryStats& stats,
                     const std::string& table) {
  if (table == "notes") {
    std::string text = "note,answers,right,percent_right,median_ms\n";
    for (const NoteTally& note : stats.Notes)
      text += std::string(PitchClassName(note.PitchClass)) + "," + CsvTally(note) + "\n";
    return text;
  }
  if (table == "confusion") {
    std::string text = "asked,answered,answers\n";
    for (const NoteTally& note : stats.Notes) {
      for (int pc = 0; pc < 12; ++pc) {
        // A pair that never occurred gets no row.
        if (const int count = stats.Confusion[note.PitchClass][pc]; count > 0)
          text += Format("%s,%s,%d\n", PitchClassName(note.PitchClass), PitchClassName(pc), count);
      }
    }
    return text;
  }
  if (table == "sessions") {
    std::string text = "session,date,set,answers,right,percent_right,median_ms\n";
    for (const SessionTally& s : stats.PerSession)
      text += std::to_string(s.Session) + "," + DateText(s.Date) + "," +
              PracticeSetText(s.NoteCount) + "," + CsvTally(s) + "\n";
    return text;
  }
  if (table == "days") {
    std::string text = "day,answers,right,percent_right,median_ms\n";
    for (const DayTally& day : stats.Days) text += DateText(day.Date) + "," + CsvTally(day) + "\n";
    return text;
  }
  if (table == "course") return CourseCsv(stats.Course);
  // The empty name ends here, and so does a name matched by none of the tests above.
  return AnswerRows(answers);
}

}  // namespace host
