/*
 * Builds the history's text report and runs the whole command from request to exit code.
 * PrintStats checks the date and the file, then has ReadHistory hand over each answer, which is
 * either written at once as a CSV row or added to a StatsCollector. Once the reading is known to
 * be without a fault, the collected figures go to StatsCsv, StatsTableText or StatsText. The text
 * tables are built from shared pieces: Cell draws one block, Bar joins blocks into a row, and
 * DayChart stacks them into columns.
 */
#include "host/records/history/stats_report.h"

#include <algorithm>

#include "host/records/places/user_folders.h"
#include "host/records/history/session_summary.h"
#include "host/records/history/stats_csv.h"
#include "host/records/history/stats_progress.h"
#include "host/records/history/history_reading.h"

namespace host {
namespace {

// With eight steps to a cell, a bar has 80 steps.
constexpr int BarCells = 10;
constexpr int ChartRows = 4;  // 25 percent each
// The percent labels, the n and s labels and the start of the axis are each written this wide;
// changing one alone shifts the days against their dates.
constexpr int ChartLeft = 6;  // columns before the first day

// A cell filled to level eighths (0..8), growing from the left (bars) or from the bottom (chart).
std::string Cell(int level, bool vertical, bool unicode) {
  // Callers pass what is left of the whole bar or column, which may be below 0 or above 8. The
  // clamp turns that into an empty or a full cell and keeps the index within the nine entries of
  // each table.
  level = std::clamp(level, 0, 8);
  // Plain ASCII has four marks for eight levels, so levels 1 and 2 both give a dot, 7 and 8 both a
  // hash.
  if (!unicode) return std::string(1, " ..::==##"[level]);
  static const char* const up[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  static const char* const right[] = {" ", "▏", "▎", "▍", "▌", "▋", "▊", "▉", "█"};
  return vertical ? up[level] : right[level];
}

// A bar of BarCells cells for fraction (0..1), then padding to its full width.
std::string Bar(double fraction, bool unicode) {
  // Rounded to the nearest eighth: 0.55 gives 44, which is five full cells, a sixth filled by four
  // eighths, and four blanks.
  const int eighths = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * BarCells * 8 + 0.5);
  std::string bar;
  for (int cell = 0; cell < BarCells; ++cell) bar += Cell(eighths - cell * 8, false, unicode);
  return bar;
}

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string Seconds(uint32_t ms) { return Format("%.2f s", ms / 1000.0); }

// The rows' names: pitch classes outside a key, degrees in one.
const char* RowName(int row, bool degrees) {
  return degrees ? DegreeName(row) : PitchClassName(row);
}

// The pitch classes' table, or the degrees'.
std::string NoteTable(const std::vector<NoteTally>& notes, bool degrees, bool unicode) {
  // The heading "Degree" needs six columns where a note name takes four; the answers column gives
  // back one of the two.
  const int label = degrees ? 6 : 4, count = degrees ? 8 : 9;
  // Starting at 1 keeps the division for the time bars from being by zero when every median is 0.
  uint32_t slowest = 1;
  for (const NoteTally& note : notes) slowest = std::max(slowest, note.MedianMs);
  std::string text = Format("%-*s%*s%7s%-11s%11s\n", label, degrees ? "Degree" : "Note",
                            count, "Answers", "Right", "", "Median");
  for (const NoteTally& note : notes) {
    text += Format("%-*s%*d%6d%% ", label, RowName(note.PitchClass, degrees), count, note.Answers,
                   note.PercentRight());
    text += Bar(note.PercentRight() / 100.0, unicode);
    text += Format("%11s ", Seconds(note.MedianMs).c_str());
    // The time bar is relative to the slowest row, which fills all ten cells; a median half as
    // long fills five. Its padding blanks are taken off below, as nothing follows them on the
    // line.
    text += Bar(static_cast<double>(note.MedianMs) / slowest, unicode);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += "\n";
  }
  return text;
}

std::string NoteTable(const HistoryStats& stats, bool unicode) {
  return NoteTable(stats.Notes, false, unicode);
}

std::string ConfusionTable(const std::vector<NoteTally>& notes,
                           const std::array<std::array<int, 12>, 12>& confusion, bool degrees) {
  // A column is shown for each note that was asked and for each that was played in answer to one
  // of them, so a note played but never asked still has its place.
  std::array<bool, 12> column{};
  int most = 0;
  for (const NoteTally& note : notes) {
    column[note.PitchClass] = true;
    for (int answered = 0; answered < 12; ++answered) {
      const int count = confusion[note.PitchClass][answered];
      if (count > 0) column[answered] = true;
      most = std::max(most, count);
    }
  }
  // One more than the digits of the largest count keeps neighbouring columns apart: 12345 needs 6,
  // while anything up to 9999 stays at 5.
  const int width = std::max(5, static_cast<int>(std::to_string(most).size()) + 1);
  const char* what = degrees ? "degree" : "note";
  std::string text = Format("Answers by the %s asked (rows) and the %s played (columns)\n    ",
                            what, what);
  for (int pc = 0; pc < 12; ++pc)
    if (column[pc]) text += Format("%*s", width, RowName(pc, degrees));
  text += "\n";
  for (const NoteTally& note : notes) {
    text += Format("%-4s", RowName(note.PitchClass, degrees));
    for (int pc = 0; pc < 12; ++pc) {
      if (!column[pc]) continue;
      const int count = confusion[note.PitchClass][pc];
      // A dot marks a pair that never occurred, so that the counts stand out.
      text += count ? Format("%*d", width, count) : Format("%*s", width, ".");
    }
    text += "\n";
  }
  return text;
}

std::string ConfusionTable(const HistoryStats& stats) {
  return ConfusionTable(stats.Notes, stats.Confusion, false);
}

// The answers in a key: per degree, the degrees taken for each other, and per key.
std::string KeyedTables(const HistoryStats& stats, bool unicode) {
  std::string text = "In a key: the degrees of the answers asked in one\n";
  text += NoteTable(stats.Degrees, true, unicode) + "\n";
  text += ConfusionTable(stats.Degrees, stats.DegreeConfusion, true) + "\n";
  text += Format("%-9s%9s%7s\n", "Key", "Answers", "Right");
  for (const KeyTally& key : stats.Keys) {
    // The line is built by itself so that the bar's trailing blanks can be cut before it joins the
    // text.
    std::string line = Format("%-9s%9d%6d%% ", KeyName(key.Key).c_str(), key.Answers,
                              key.PercentRight()) +
                       Bar(key.PercentRight() / 100.0, unicode);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

std::string ShortDate(const CivilDate& date) { return Format("%02d-%02d", date.Month, date.Day); }

std::string DayChart(const HistoryStats& stats, const CivilDate& today, bool unicode) {
  // Today is the last of the 28 days, so the first lies 27 days back.
  const CivilDate first = AddDays(today, 1 - StatsDays);
  // A null entry is a day without answers. The others point into stats.Days, which outlives this
  // call.
  std::array<const DayTally*, StatsDays> days{};
  int most = 0;
  for (const DayTally& day : stats.Days) {
    // Days before the window, or after today, are left out of the chart and of the largest count.
    const int index = DaysBetween(first, day.Date);
    if (index < 0 || index >= StatsDays) continue;
    days[index] = &day;
    most = std::max(most, day.Answers);
  }
  std::string text = "Per day, " + DateText(first) + " to " + DateText(today) +
                     ": percent right, answers (n), median time (s)\n";
  // Leaving here also means that the scaling of the answers below never divides by 0.
  if (most == 0) return text + "No answers on these days.\n";
  auto trimmed = [](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
  };
  const std::string tick = unicode ? "┤" : "|";
  // The rows go from the top down, labelled 100, 75, 50 and 25: each label is the upper edge of
  // its row.
  for (int row = ChartRows - 1; row >= 0; --row) {
    std::string line = Format("%3d%% ", (row + 1) * 100 / ChartRows) + tick;
    // A day of 60 percent is (60 * 32 + 50) / 100 = 19 eighths of the whole column. Row 0 and row
    // 1 get 19 and 11, both drawn full, row 2 gets 3, and row 3 gets -5, drawn empty. A blank
    // after each cell makes a day two columns wide.
    for (const DayTally* day : days) {
      // Eighths of this row's 25 percent that the day's percentage fills.
      const int level = day ? (day->PercentRight() * ChartRows * 8 + 50) / 100 - row * 8 : 0;
      line += Cell(level, true, unicode) + " ";
    }
    text += trimmed(line);
  }
  // Below the percentages, a row each for the answers and the median response time, each day's
  // cell scaled to the largest (every day with answers shows at least the lowest block).
  uint32_t slowest = 1;
  for (const DayTally* day : days)
    if (day) slowest = std::max(slowest, day->MedianMs);
  // Rounds to the nearest eighth of the largest, but never below 1: of 40 answers at most, 20 give
  // 4 and a single one gives 0, raised to 1. The 64-bit values leave room for a response time
  // multiplied by 8.
  auto scaled = [](uint64_t value, uint64_t largest) {
    return std::max(1, static_cast<int>((value * 8 + largest / 2) / largest));
  };
  std::string counts = "   n " + tick;
  std::string times = "   s " + tick;
  // The same array in the same order as above, two columns a day, keeps these cells under their
  // percentages.
  for (const DayTally* day : days) {
    counts += day ? Cell(scaled(day->Answers, most), true, unicode) + " " : "  ";
    times += day ? Cell(scaled(day->MedianMs, slowest), true, unicode) + " " : "  ";
  }
  text += trimmed(counts + " most " + std::to_string(most));
  text += trimmed(times + " max " + Seconds(slowest));
  std::string axis = unicode ? "     └" : "     +";
  std::string labels(ChartLeft, ' ');
  for (int index = 0; index < StatsDays; ++index) {
    // Labels fall on days 0, 7, 14, 21 and 27. The closest two are 12 columns apart and a label
    // takes 5, so they do not run together.
    const bool labelled = index % 7 == 0 || index == StatsDays - 1;
    axis += labelled ? (unicode ? "┬" : "+") : (unicode ? "─" : "-");
    axis += unicode ? "─" : "-";
    if (labelled) {
      // The text so far is always shorter than this, so the resize pads and never cuts. It holds
      // only ASCII, so bytes and columns agree.
      labels.resize(ChartLeft + 2 * index, ' ');
      labels += ShortDate(AddDays(first, index));
    }
  }
  text += axis + "\n" + labels + "\n";
  return text;
}

// Every session, oldest first, as the last sessions are shown.
std::string SessionTable(const HistoryStats& stats) {
  std::string text = "Session  Date        Answers  Right    Median  Notes\n";
  for (const SessionTally& s : stats.PerSession) {
    // The cast gives the argument the exact type %lld takes, whatever integer type the session
    // number has.
    text += Format("%7lld  %s %8d %5d%% %9s  %s\n", static_cast<long long>(s.Session),
                   DateText(s.Date).c_str(), s.Answers, s.PercentRight(),
                   Seconds(s.MedianMs).c_str(), PracticeSetText(s.NoteCount).c_str());
  }
  return text;
}

// Every day with answers, oldest first.
std::string DayTable(const HistoryStats& stats) {
  std::string text = "Day         Answers  Right    Median\n";
  for (const DayTally& day : stats.Days) {
    text += Format("%s %8d %5d%% %9s\n", DateText(day.Date).c_str(), day.Answers,
                   day.PercentRight(), Seconds(day.MedianMs).c_str());
  }
  return text;
}

}  // namespace

std::string StatsTableText(const HistoryStats& stats, const std::string& table, bool unicode) {
  if (table == "notes") return NoteTable(stats, unicode);
  if (table == "confusion") return ConfusionTable(stats);
  if (table == "sessions") return SessionTable(stats);
  if (table == "days") return DayTable(stats);
  return "";
}

std::string StatsText(const HistoryStats& stats, const StatsRequest& request) {
  std::string text = Format("Tonaril history: %d %s in %d %s, %s to %s\n", stats.Total.Answers,
                            stats.Total.Answers == 1 ? "answer" : "answers", stats.Sessions,
                            stats.Sessions == 1 ? "session" : "sessions",
                            DateText(stats.First).c_str(), DateText(stats.Last).c_str());
  // Names the filters in force, since the figures above and below cover just the answers they let
  // through. With a set of 5 and no date it reads "Only answers in drills of 5 notes."
  if (!request.Since.empty() || request.Set != 0) {
    std::string only = "Only answers";
    if (!request.Since.empty()) only += " since " + request.Since;
    if (request.Set != 0)
      only += (request.Since.empty() ? " in drills of " : ", in drills of ") +
              std::to_string(request.Set) + " notes";
    text += only + ".\n";
  }
  text += Format("%d percent right, median response time %s\n\n", stats.Total.PercentRight(),
                 Seconds(stats.Total.MedianMs).c_str());
  // The pitch classes' tables are of the answers outside a key; with none but keyed answers they
  // are left out, and the keyed answers have tables of their own.
  if (!stats.Notes.empty() || stats.Degrees.empty()) {
    text += NoteTable(stats, request.Unicode) + "\n";
    text += ConfusionTable(stats) + "\n";
  }
  if (!stats.Degrees.empty()) text += KeyedTables(stats, request.Unicode) + "\n";
  text += DayChart(stats, request.Today, request.Unicode) + "\n";
  text += SessionLines(stats) + Advice(stats);
  return text;
}

int PrintStats(const StatsRequest& request, const std::string& programName, std::FILE* out,
               std::FILE* err) {
  // Parsed only to reject a bad date before the file is touched; ReadHistory is given the text
  // itself.
  CivilDate since;
  if (!request.Since.empty() && !ParseDate(request.Since, since)) {
    std::fprintf(err, "%s: --since takes a date as YYYY-MM-DD, not '%s'\n", programName.c_str(),
                 request.Since.c_str());
    return 2;
  }
  const std::string file = request.File.empty() ? DefaultHistoryFile() : request.File;
  if (file.empty()) {
    std::fprintf(err,
                 "%s: there is no home directory to find the history in (try --history=FILE)\n",
                 programName.c_str());
    return 1;
  }
  // The answers' table goes out a row at a time as they are read; the report's figures are
  // collected as they are read. Neither keeps the answers.
  const bool answerRows = request.Csv && request.Table.empty();
  // The header waits for the first answer, so a history that fails before giving one leaves out
  // empty and the message goes to err alone. Rows already written stay when a fault comes later.
  bool headed = false;
  StatsCollector collector;
  const HistoryReading reading =
      ReadHistory(file, request.Since, request.Set, [&](const StoredAnswer& answer) {
        if (!answerRows) {
          collector.Add(answer);
          return;
        }
        if (!headed) std::fputs(AnswerCsvHeader, out);
        headed = true;
        std::fputs(AnswerCsvRow(answer).c_str(), out);
      });
  // Only a file the user named has to exist. Without a name, a missing history goes on as one with
  // no answers.
  if (reading.Missing && !request.File.empty()) {
    std::fprintf(err, "%s: %s: no such file\n", programName.c_str(), file.c_str());
    return 1;
  }
  // Here the detail is the reason itself, so it follows a colon; for the other faults it is an
  // addition in brackets, left out when empty.
  if (reading.Fault.Problem == HistoryProblem::NoSqlite) {
    std::fprintf(err, "%s: %s cannot be read: %s\n", programName.c_str(), file.c_str(),
                 reading.Fault.Detail.c_str());
    return 1;
  }
  if (reading.Fault.Problem != HistoryProblem::None) {
    const std::string detail =
        reading.Fault.Detail.empty() ? "" : " (" + reading.Fault.Detail + ")";
    const char* what = "cannot be read";
    switch (reading.Fault.Problem) {
      case HistoryProblem::Damaged:
        what = "is damaged";
        break;
      case HistoryProblem::NotHistory:
        what = "is not a Tonaril history";
        break;
      case HistoryProblem::Newer:
        what = "is from a later Tonaril";
        break;
      case HistoryProblem::Locked:
        what = "is locked by another program";
        break;
      // Problems without wording of their own keep "cannot be read".
      default:
        break;
    }
    std::fprintf(err, "%s: %s %s%s\n", programName.c_str(), file.c_str(), what, detail.c_str());
    return 1;
  }
  const HistoryStats stats = collector.Done();
  // Adds the rows dropped while reading to those dropped while collecting. The notice goes to err,
  // so it does not mix with a table on out, and the exit code stays 0.
  if (const int damaged = reading.DamagedRows + stats.DamagedRows; damaged > 0) {
    std::fprintf(err, "%s: %d damaged %s skipped in %s\n", programName.c_str(), damaged,
                 damaged == 1 ? "row" : "rows", file.c_str());
  }
  if (answerRows) {
    // With no answers the table is still a valid one: its header alone.
    if (!headed) std::fputs(AnswerCsvHeader, out);
    return 0;
  }
  if (reading.Missing || stats.Total.Answers == 0) {
    // A named table is written even without answers, so that a program reading it still finds a
    // table rather than a sentence.
    if (request.Csv) {
      std::fputs(StatsCsv({}, stats, request.Table).c_str(), out);
    } else {
      // The filters are blamed only when the file is there and at least one was given; otherwise
      // there is simply nothing yet.
      std::fprintf(out,
                   reading.Missing || (request.Since.empty() && request.Set == 0)
                       ? "No answers in %s yet.\n"
                       : "No answers in %s match these filters.\n",
                   file.c_str());
    }
    return 0;
  }
  // The answers passed are empty because a CSV request that gets this far has a table name; the
  // table of answers was finished above.
  const std::string text = request.Csv             ? StatsCsv({}, stats, request.Table)
                           : !request.Table.empty() ? StatsTableText(stats, request.Table,
                                                                     request.Unicode)
                                                    : StatsText(stats, request);
  std::fputs(text.c_str(), out);
  return 0;
}

}  // namespace host
