// tonaril --stats on a fixture history: the per-note table, the confusions and the daily chart as
// text (Unicode and ASCII) and as CSV, with the filters, and the ways there is nothing to show.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/records/history/history_database.h"
#include "host/records/history/history_reading.h"
#include "host/records/history/stats_progress.h"
#include "host/records/history/stats_report.h"
#include "host/records/history/stats_tables.h"
#include "printed_stats.h"
#include "sqlite_rows.h"
#include "support/scratch_directory.h"

namespace {

// One answer of the fixture history, with times in milliseconds and notes as MIDI numbers. Whether
// it was right is not a field: SetUp works it out from the two notes, so a new row here cannot
// disagree with itself.
struct FixtureAnswer {
  const char* At;
  int Asked;
  int Answered;
  uint32_t Ms;
  // The size of the drill's note set. The reports name the set from this count alone: 2 prints as
  // C D and 3 as C D E.
  int NoteCount;
};

// Three sessions: C and D on 1 March, C, D and E on 13 March, and one answer in January.
const std::vector<std::vector<FixtureAnswer>> Sessions = {
    {{"2024-03-01 10:00:05.000", 60, 60, 800, 2},
     {"2024-03-01 10:00:09.000", 62, 61, 1500, 2},
     {"2024-03-01 10:00:30.000", 48, 72, 600, 2},
     {"2024-03-01 10:00:41.000", 74, 60, 2000, 2}},
    {{"2024-03-13 21:30:00.000", 64, 64, 900, 3},
     {"2024-03-13 21:30:04.000", 76, 65, 1800, 3},
     {"2024-03-13 21:30:20.000", 60, 60, 500, 3},
     {"2024-03-13 21:30:24.000", 62, 62, 700, 3},
     {"2024-03-13 21:30:29.000", 52, 62, 2100, 3}},
    {{"2024-01-10 08:15:00.000", 60, 62, 1000, 2}},
};

// Gives each test a history file of its own, filled with the answers of Sessions. The expected
// texts below follow from those numbers, so a change to the fixture changes nearly every one of
// them.
class Stats : public ::testing::Test {
 protected:
  void SetUp() override {
    // One open of the file is one session, so the database is opened anew on each pass and closed
    // at its end. Session numbers follow this order and not the dates: the January answer becomes
    // session 3, yet tables sorted by date put it first.
    for (const auto& session : Sessions) {
      host::HistoryDatabase db;
      ASSERT_TRUE(db.Open(File, "2024-03-01 10:00:00", "1.0", [] { return false; }))
          << db.Fault().Detail;
      // Answer numbers start again at 1 in each session.
      uint32_t number = 0;
      for (const FixtureAnswer& a : session) {
        AnswerRecord row;
        row.Answer = ++number;
        row.QuestionNumber = static_cast<int16_t>(number);
        row.QuestionNote = a.Asked;
        row.AnswerNote = a.Answered;
        // Right means the same pitch class in whatever octave. 48 answered by 72 is right, as both
        // leave 0; 62 answered by 61 is wrong, 2 against 1.
        row.Correct = a.Asked % 12 == a.Answered % 12;
        row.ResponseMs = a.Ms;
        row.NoteCount = a.NoteCount;
        // Octaves count from MIDI note 0, so 3 starts at note 36, and four octaves end at 83. With
        // 60 as C4 that is the C2-B5 of the CSV rows.
        row.LowOctave = 3;
        row.OctaveCount = 4;
        // Wrong answers carry a count that right ones do not, and none of the expected tables
        // shows it.
        row.ComparisonPlays = row.Correct ? 0 : 7;
        row.LowOctave = 3;
        row.OctaveCount = 4;
        ASSERT_EQ(db.Insert(row, a.At), host::WriteResult::Written);
      }
    }
  }

  // Runs the report as --stats would; gives what it printed on stdout and stderr, and the exit
  // code.
  using Printed = tonaril::test::PrintedStats;
  // Takes the request by value, so a test can go on using its own after the call. An empty File
  // becomes the fixture's, which is why the test of the default place has to call PrintStats
  // itself. Today is fixed because the daily chart ends on it: 28 days back from 14 March 2024
  // begin on 16 February.
  Printed Print(host::StatsRequest request) const {
    if (request.File.empty()) request.File = File;
    request.Today = {2024, 3, 14};
    return tonaril::test::PrintStatsOf(request);
  }

  // Must stay above File: members are initialised in the order they are declared, and File is
  // built from this directory's path.
  tonaril::test::ScratchDirectory Dir;
  const std::string File = (Dir.Path() / "history.db").string();
};

// The whole report for the fixture. Five of ten answers are right, and the middle times 900 and
// 1000 ms give the median of 0.95 s. The median bars are scaled to the slowest note: C has 0.70 of
// 1.80 s, so 3.9 of 10 cells. The trend is a line fitted with each session weighing as its
// answers: 0, 50 and 60 percent with weights 1, 4 and 5 rise by 100 / 4.4 = 22.7 a session, where
// equal weights would give 30.
const char* const UnicodeText =
    R"(Tonaril history: 10 answers in 3 sessions, 2024-01-10 to 2024-03-13
50 percent right, median response time 0.95 s

Note  Answers  Right                Median
C           4    75% ███████▌       0.70 s ███▉
D           3    33% ███▎           1.50 s ████████▍
E           3    33% ███▎           1.80 s ██████████

Answers by the note asked (rows) and the note played (columns)
        C   C#    D    E    F
C       3    .    1    .    .
D       1    1    1    .    .
E       .    .    1    1    1

Per day, 2024-02-16 to 2024-03-14: percent right, answers (n), median time (s)
100% ┤
 75% ┤                                                    ▃
 50% ┤                            █                       █
 25% ┤                            █                       █
   n ┤                            ▆                       █    most 5
   s ┤                            █                       ▆    max 1.15 s
     └┬─────────────┬─────────────┬─────────────┬───────────┬─
      02-16         02-23         03-01         03-08       03-14

Last 3 sessions: date, answers, percent right, median time, notes
  2024-01-10      1     0%     1.00 s  C D
  2024-03-01      4    50%     1.15 s  C D
  2024-03-13      5    60%     0.90 s  C D E
Trend: rising, +22.7 points of percent right a session over the last 3
Advice: C is taken for D most (1 time): practise C D with --focus
)";

// Cells on a line, one per UTF-8 character.
size_t Cells(const std::string& line) {
  size_t cells = 0;
  // In UTF-8 the bytes after a character's first have 10 as their top two bits, so counting the
  // others counts characters. A block or a box line takes three bytes and adds one cell.
  for (unsigned char c : line) cells += (c & 0xC0) != 0x80;
  return cells;
}

void ExpectWithin80Columns(const std::string& text) {
  size_t start = 0;
  // A line is checked when its newline is found, so text after the last newline would go
  // unmeasured; the report ends with one.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(Cells(text.substr(start, end - start)), 80u) << text.substr(start, end - start);
  }
}

TEST_F(Stats, TheNotesTheConfusionsAndTheDays) {
  const Printed printed = Print({});
  EXPECT_EQ(printed.Code, 0);
  EXPECT_EQ(printed.Err, "");
  EXPECT_EQ(printed.Out, UnicodeText);
  ExpectWithin80Columns(printed.Out);
}

TEST_F(Stats, PlainAsciiOutsideAUtf8Locale) {
  host::StatsRequest request;
  request.Unicode = false;
  const Printed printed = Print(request);
  // Stops at the first byte outside ASCII, as each failure prints the whole report.
  for (unsigned char c : printed.Out) ASSERT_LT(c, 0x80) << printed.Out;
  // ASCII bars go by half cells: 75 percent is seven and a half, so seven # and a colon, and the
  // 3.9 cells of the median round to four.
  EXPECT_NE(printed.Out.find("C           4    75% #######:       0.70 s ####\n"),
            std::string::npos)
      << printed.Out;
  EXPECT_NE(printed.Out.find(" 50% |                            #                       #\n"),
            std::string::npos);
  EXPECT_NE(printed.Out.find("     ++-------------+-------------+-------------+-----------+-\n"),
            std::string::npos);
}

// Answers asked in a key have tables of their own, per degree, of the degrees taken for each
// other and per key; the pitch classes' tables stay those of the plain drills.
TEST_F(Stats, AnswersInAKeyByDegreeAndByKey) {
  {
    // The inner block closes this session's database before the report is printed, so the report
    // reads a file that no drill has open.
    host::HistoryDatabase db;
    ASSERT_TRUE(db.Open(File, "2024-03-14 10:00:00", "1.0", [] { return false; }));
    struct Keyed {
      // Places the tonic on the circle of fifths, not the key signature: 2 is D major, and -2 with
      // Minor set is Bb minor, whose signature has five flats.
      int Fifths;
      bool Minor;
      int Asked, Answered;
      uint32_t Ms;
    };
    uint32_t number = 0;
    // Degrees are semitones above the tonic. In D, 66 is F#, four above, so the 3; 67 is five
    // above, so the 4. In Bb minor 61 is three above, so the b3. The 3 is asked three times, and
    // 78 for 66 counts as right an octave up: two of three right, 67 percent, with a median of 900
    // ms.
    for (const Keyed& a : {Keyed{2, false, 66, 78, 600}, Keyed{2, false, 66, 67, 1200},
                           Keyed{2, false, 62, 62, 400}, Keyed{-2, true, 61, 61, 800},
                           Keyed{2, false, 66, 66, 900}}) {
      AnswerRecord row;
      row.Answer = ++number;
      row.QuestionNumber = static_cast<int16_t>(number);
      row.QuestionNote = static_cast<uint8_t>(a.Asked);
      row.AnswerNote = static_cast<uint8_t>(a.Answered);
      row.Correct = a.Asked % 12 == a.Answered % 12;
      row.ResponseMs = a.Ms;
      row.NoteCount = 7;
      row.LowOctave = 4;
      row.OctaveCount = 2;
      row.KeyFifths = static_cast<int8_t>(a.Fifths);
      row.KeyMinor = a.Minor;
      ASSERT_EQ(db.Insert(row, "2024-03-14 10:00:01.000"), host::WriteResult::Written);
    }
  }
  const Printed printed = Print({});
  EXPECT_EQ(printed.Code, 0);
  EXPECT_EQ(printed.Err, "");
  // The notes and their confusions as without the keyed answers, the keyed tables after them.
  const std::string plain = UnicodeText;
  // Cuts the two pitch class tables out of the plain report. They must come back unchanged with
  // the keyed tables straight after them. The heading lines are left out of the comparison, since
  // their totals now take in five more answers.
  const size_t from = plain.find("Note  Answers"), to = plain.find("Per day");
  const std::string text = printed.Out;
  EXPECT_NE(text.find(plain.substr(from, to - from) + "In a key:"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(
In a key: the degrees of the answers asked in one
Degree Answers  Right                Median
1            1   100% ██████████     0.40 s ████▌
b3           1   100% ██████████     0.80 s ████████▉
3            3    67% ██████▊        0.90 s ██████████

Answers by the degree asked (rows) and the degree played (columns)
        1   b3    3    4
1       1    .    .    .
b3      .    1    .    .
3       .    .    2    1

Key        Answers  Right
D major          4    75% ███████▌
Bb minor         1   100% ██████████
)"),
            std::string::npos)
      << text;
  // F# was asked four times here counting its octave-free name, but in a key it goes by its
  // degree, so the name would show up if keyed answers leaked into the pitch class tables.
  EXPECT_EQ(text.find("F#"), std::string::npos) << "no pitch class of the keyed answers";
  ExpectWithin80Columns(text);
}

// Answers after a reference note, in a key or not, have a table of the intervals from it: by size,
// up before down, an octave and more named as that plus octaves.
TEST_F(Stats, AnswersAfterAReferenceNoteByInterval) {
  {
    host::HistoryDatabase db;
    ASSERT_TRUE(db.Open(File, "2024-03-14 10:00:00", "1.0", [] { return false; }));
    struct Referred {
      int Reference, Asked, Answered;
      bool Keyed;
    };
    uint32_t number = 0;
    // The interval is the note asked less the reference, whatever was played. 64 from 60 is +4, M3
    // up; 64 from 67 is -3, m3 down; 74 from 60 is 14, an octave and an M2. M3 up gathers three
    // answers, one of them in a key and wrong, hence 67 percent.
    for (const Referred& a : {Referred{60, 64, 64, false}, Referred{60, 64, 65, true},
                              Referred{67, 64, 64, false}, Referred{60, 74, 74, true},
                              Referred{64, 64, 64, false}, Referred{60, 64, 64, false}}) {
      AnswerRecord row;
      row.Answer = ++number;
      row.QuestionNumber = static_cast<int16_t>(number);
      row.QuestionNote = static_cast<uint8_t>(a.Asked);
      row.AnswerNote = static_cast<uint8_t>(a.Answered);
      row.Correct = a.Asked % 12 == a.Answered % 12;
      row.ResponseMs = 700;
      row.NoteCount = 7;
      row.LowOctave = 4;
      row.OctaveCount = 2;
      row.ReferenceNote = static_cast<int16_t>(a.Reference);
      // Zero is a key too, that of C, and not the lack of one; a plain answer leaves the field at
      // its default.
      if (a.Keyed) row.KeyFifths = 0;
      ASSERT_EQ(db.Insert(row, "2024-03-14 10:00:01.000"), host::WriteResult::Written);
    }
  }
  const Printed printed = Print({});
  EXPECT_EQ(printed.Code, 0);
  const std::string text = printed.Out;
  // Rows go by the number of semitones, 0, 3, 4 and 14, so m3 down comes before M3 up although
  // fewer answers fell on it.
  EXPECT_NE(text.find(R"(
After a reference note: the intervals from it to the note asked
Interval                Answers  Right
P1                            1   100% ██████████
m3 down                       1   100% ██████████
M3 up                         3    67% ██████▊
M2 up + 1 octave              1   100% ██████████
)"),
            std::string::npos)
      << text;
  ExpectWithin80Columns(text);
}

// One table each: a row per answer by default, or the table named.
TEST_F(Stats, CsvForSpreadsheets) {
  struct Case {
    std::string Table;
    std::string Csv;
  };
  // The table of answers keeps the order of the sessions, so January comes last there, while the
  // sessions and the days are sorted by date. Percentages are whole numbers, 1 of 3 as 33. An even
  // count takes the mean of the middle times: session 1 has 600, 800, 1500 and 2000 ms, so 1150.
  const Case cases[] = {
      {"",
       "time,session,set,octave_range,asked,answered,right,response_ms\n"
       "2024-03-01 10:00:05.000,1,C D,C2-B5,C4,C4,1,800\n"
       "2024-03-01 10:00:09.000,1,C D,C2-B5,D4,C#4,0,1500\n"
       "2024-03-01 10:00:30.000,1,C D,C2-B5,C3,C5,1,600\n"
       "2024-03-01 10:00:41.000,1,C D,C2-B5,D5,C4,0,2000\n"
       "2024-03-13 21:30:00.000,2,C D E,C2-B5,E4,E4,1,900\n"
       "2024-03-13 21:30:04.000,2,C D E,C2-B5,E5,F4,0,1800\n"
       "2024-03-13 21:30:20.000,2,C D E,C2-B5,C4,C4,1,500\n"
       "2024-03-13 21:30:24.000,2,C D E,C2-B5,D4,D4,1,700\n"
       "2024-03-13 21:30:29.000,2,C D E,C2-B5,E3,D4,0,2100\n"
       "2024-01-10 08:15:00.000,3,C D,C2-B5,C4,D4,0,1000\n"},
      {"notes",
       "note,answers,right,percent_right,median_ms\n"
       "C,4,3,75,700\n"
       "D,3,1,33,1500\n"
       "E,3,1,33,1800\n"},
      {"confusion",
       "asked,answered,answers\n"
       "C,C,3\nC,D,1\nD,C,1\nD,C#,1\nD,D,1\nE,D,1\nE,E,1\nE,F,1\n"},
      {"sessions",
       "session,date,set,answers,right,percent_right,median_ms\n"
       "3,2024-01-10,C D,1,0,0,1000\n"
       "1,2024-03-01,C D,4,2,50,1150\n"
       "2,2024-03-13,C D E,5,3,60,900\n"},
      {"days",
       "day,answers,right,percent_right,median_ms\n"
       "2024-01-10,1,0,0,1000\n"
       "2024-03-01,4,2,50,1150\n"
       "2024-03-13,5,3,60,900\n"},
  };
  for (const Case& c : cases) {
    host::StatsRequest request;
    request.Csv = true;
    request.Table = c.Table;
    EXPECT_EQ(Print(request).Out, c.Csv) << "--table=" << c.Table;
  }
}

// --stats leaves nothing beside a history no drill has open; while one has it open, its -wal and
// -shm files stay for it, and it goes on writing.
TEST_F(Stats, LeavesNothingBesideAHistoryNoDrillHasOpen) {
  namespace fs = std::filesystem;
  ASSERT_EQ(Print({}).Code, 0);
  EXPECT_FALSE(fs::exists(File + "-wal"));
  EXPECT_FALSE(fs::exists(File + "-shm"));
  // Stays open to the end of the test, so the reports from here on read beside a live writer.
  host::HistoryDatabase drill;
  ASSERT_TRUE(drill.Open(File, "2024-03-14 10:00:00", "1.0", [] { return false; }));
  ASSERT_EQ(Print({}).Code, 0);
  EXPECT_TRUE(fs::exists(File + "-wal"));
  EXPECT_TRUE(fs::exists(File + "-shm"));
  AnswerRecord row;
  row.Answer = 1;
  row.QuestionNote = row.AnswerNote = 60;
  row.Correct = true;
  row.NoteCount = 2;
  row.LowOctave = 3;
  row.OctaveCount = 4;
  row.ResponseMs = 700;
  // Written after a report has read the file, which shows that reading left the open drill able to
  // write.
  EXPECT_EQ(drill.Insert(row, "2024-03-14 10:00:01.000"), host::WriteResult::Written);
  // The drill's open started session 4, and its one answer makes the eleventh.
  const std::string after = Print({}).Out;
  EXPECT_NE(after.find("11 answers in 4 sessions"), std::string::npos) << after;
}

// --table without CSV: that table alone as text, the sessions and the days every one of them.
TEST_F(Stats, OneTableAsText) {
  struct Case {
    std::string Table;
    std::string Text;
  };
  // The days here are not held to the chart's 28 days: 10 January is listed although the chart
  // starts on 16 February.
  const Case cases[] = {
      {"sessions",
       "Session  Date        Answers  Right    Median  Notes\n"
       "      3  2024-01-10        1     0%    1.00 s  C D\n"
       "      1  2024-03-01        4    50%    1.15 s  C D\n"
       "      2  2024-03-13        5    60%    0.90 s  C D E\n"},
      {"days",
       "Day         Answers  Right    Median\n"
       "2024-01-10        1     0%    1.00 s\n"
       "2024-03-01        4    50%    1.15 s\n"
       "2024-03-13        5    60%    0.90 s\n"},
      {"confusion",
       "Answers by the note asked (rows) and the note played (columns)\n"
       "        C   C#    D    E    F\n"
       "C       3    .    1    .    .\n"
       "D       1    1    1    .    .\n"
       "E       .    .    1    1    1\n"},
  };
  for (const Case& c : cases) {
    host::StatsRequest request;
    request.Table = c.Table;
    EXPECT_EQ(Print(request).Out, c.Text) << "--table=" << c.Table;
  }
  host::StatsRequest notes;
  notes.Table = "notes";
  notes.Unicode = false;
  const std::string text = Print(notes).Out;
  // The column headings have to be the first line, with no title above them.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Note  Answers  Right                Median\n");
  EXPECT_NE(text.find("\nC           4    75% "), std::string::npos) << text;
  EXPECT_EQ(text.find("Tonaril history"), std::string::npos) << "the table alone";
}

TEST_F(Stats, SinceADateAndForOneNoteSet) {
  host::StatsRequest since;
  // The date itself is included: the answers of 1 March stay and January's goes.
  since.Since = "2024-03-01";
  since.Csv = true;
  const std::string sinceCsv = Print(since).Out;
  EXPECT_NE(sinceCsv.find("2024-03-01 10:00:05.000,1,C D,C2-B5,C4,C4,1,800\n"), std::string::npos)
      << sinceCsv;
  EXPECT_EQ(sinceCsv.find("2024-01-10"), std::string::npos);

  host::StatsRequest set;
  // Chooses by the size of the drill's set, which leaves the session of 13 March: three of five
  // right, and 900 ms as the middle of its times.
  set.Set = 3;
  const std::string text = Print(set).Out;
  EXPECT_EQ(text.substr(0, text.find("\n\n")),
            "Tonaril history: 5 answers in 1 session, 2024-03-13 to 2024-03-13\n"
            "Only answers in drills of 3 notes.\n"
            "60 percent right, median response time 0.90 s");

  host::StatsRequest both;
  // Both filters must hold at once. Each alone matches some answers, but those after 2 March come
  // from drills of three notes, so none is left.
  both.Since = "2024-03-02";
  both.Set = 2;
  EXPECT_EQ(Print(both).Out, "No answers in " + File + " match these filters.\n");
}

TEST_F(Stats, NothingToShow) {
  tonaril::test::ScratchDirectory other;
  // A file named that is not there is a mistake (a typo, say), not an empty history.
  host::StatsRequest missing;
  missing.File = (other.Path() / "none.db").string();
  const Printed none = Print(missing);
  EXPECT_EQ(none.Code, 1);
  EXPECT_EQ(none.Out, "");
  EXPECT_EQ(none.Err, "tonaril: " + missing.File + ": no such file\n");
  EXPECT_FALSE(std::filesystem::exists(missing.File)) << "--stats made a file";

  // The default place before the first drill has no answers yet.
  const char* const state = std::getenv("XDG_STATE_HOME");
  // Copied before the variable is set, since setenv may make the pointer from getenv invalid.
  // After that the pointer serves just to tell an unset variable from an empty one.
  const std::string saved = state ? state : "";
  setenv("XDG_STATE_HOME", other.Path().c_str(), 1);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // Called directly with no file named, so that the default place is looked up.
  const int code = host::PrintStats({}, "tonaril", out, err);
  // The environment belongs to the whole process, so it is put back before the checks, and unset
  // again if it was not set before.
  if (state) setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(code, 0);
  const std::string place = (other.Path() / "tonaril" / "history.db").string();
  EXPECT_EQ(tonaril::test::Slurp(out), "No answers in " + place + " yet.\n");
  EXPECT_EQ(tonaril::test::Slurp(err), "");
  EXPECT_FALSE(std::filesystem::exists(place)) << "--stats made a file";

  // A full page of one repeated byte has no SQLite header, so the file is refused as no database.
  // The last check on it makes sure the report left its bytes as they were.
  other.Write("damaged.db", std::string(4096, '\x5A'));
  host::StatsRequest damaged;
  damaged.File = (other.Path() / "damaged.db").string();
  const Printed bad = Print(damaged);
  EXPECT_EQ(bad.Code, 1);
  EXPECT_EQ(bad.Out, "");
  EXPECT_EQ(bad.Err, "tonaril: " + damaged.File + " is damaged (file is not a database)\n");
  EXPECT_EQ(other.Read("damaged.db"), std::string(4096, '\x5A'));

  host::StatsRequest noDate;
  // The right shape but no real day, even in a leap year. A mistake in the request gives exit code
  // 2, where a file that cannot be used gives 1.
  noDate.Since = "2024-02-30";
  const Printed date = Print(noDate);
  EXPECT_EQ(date.Code, 2);
  EXPECT_EQ(date.Err, "tonaril: --since takes a date as YYYY-MM-DD, not '2024-02-30'\n");
}

// Every pitch class asked and taken for every other, thousands of times: still 80 columns.
// Rows another program wrote with values no drill gives: each is counted and left out, and the
// tables are those of the good rows alone.
TEST_F(Stats, DamagedRowsAreCountedAndSkipped) {
  host::StatsRequest csv;
  csv.Csv = true;
  // Both reports are taken before the damage, to compare with those made after it.
  const Printed clean = Print({});
  const Printed cleanCsv = Print(csv);
  // Plain SQL puts the rows straight into the table, past HistoryDatabase.
  const char* const insert =
      "INSERT INTO answers (session, answer, question, answered_at, question_note, answer_note, "
      "correct, response_ms, note_count, low_octave, octave_count, patch, replays) VALUES ";
  struct Damage {
    const char* What;
    const char* Values;
  };
  // Each row has one bad value and is otherwise good, so a wrong count points to a single check.
  // Answer numbers start at 90, clear of the four already in session 1. 5000000000 ms does not fit
  // in 32 bits, and three octaves from octave 8 end at note 11 * 12 - 1 = 131, past 127. A new
  // case also changes the count of 15 expected below.
  const Damage damages[] = {
      {"a question below the MIDI notes",
       "(1, 90, 1, '2024-03-13 22:00:00.000', -1, 60, 0, 800, 2, 3, 4, 0, 0)"},
      {"an answer below the MIDI notes",
       "(1, 91, 1, '2024-03-13 22:00:00.000', 60, -7, 0, 800, 2, 3, 4, 0, 0)"},
      {"a question above them",
       "(1, 92, 1, '2024-03-13 22:00:00.000', 128, 60, 0, 800, 2, 3, 4, 0, 0)"},
      {"a time below zero", "(1, 93, 1, '2024-03-13 22:00:00.000', 60, 60, 1, -1, 2, 3, 4, 0, 0)"},
      {"a time too long to be one",
       "(1, 94, 1, '2024-03-13 22:00:00.000', 60, 60, 1, 5000000000, 2, 3, 4, 0, 0)"},
      {"a set of one note", "(1, 95, 1, '2024-03-13 22:00:00.000', 60, 60, 1, 800, 1, 3, 4, 0, 0)"},
      {"a set of 13 notes",
       "(1, 96, 1, '2024-03-13 22:00:00.000', 60, 60, 1, 800, 13, 3, 4, 0, 0)"},
      {"an octave below the keyboard",
       "(1, 97, 1, '2024-03-13 22:00:00.000', 60, 60, 1, 800, 2, -1, 4, 0, 0)"},
      {"no octaves", "(1, 98, 1, '2024-03-13 22:00:00.000', 60, 60, 1, 800, 2, 3, 0, 0, 0)"},
      {"octaves past the keyboard",
       "(1, 99, 1, '2024-03-13 22:00:00.000', 60, 60, 1, 800, 2, 9, 4, 0, 0)"},
      {"a note as text", "(1, 100, 1, '2024-03-13 22:00:00.000', 'C', 60, 1, 800, 2, 3, 4, 0, 0)"},
      {"a correct of 2", "(1, 101, 1, '2024-03-13 22:00:00.000', 60, 60, 2, 800, 2, 3, 4, 0, 0)"},
      {"a time that is no date", "(1, 102, 1, 'yesterday', 60, 60, 1, 800, 2, 3, 4, 0, 0)"},
      {"a time with more after it",
       "(1, 103, 1, '2024-03-13 22:00:00.000,x\"y', 60, 60, 1, 800, 2, 3, 4, 0, 0)"},
      {"octaves up to note 131",
       "(1, 104, 1, '2024-03-13 22:00:00.000', 60, 60, 1, 800, 2, 8, 3, 0, 0)"},
  };
  for (const Damage& damage : damages)
    ASSERT_TRUE(tonaril::test::Execute(File, std::string(insert) + damage.Values)) << damage.What;
  const Printed printed = Print({});
  EXPECT_EQ(printed.Code, 0);
  EXPECT_EQ(printed.Out, clean.Out);
  // The warning goes to stderr and the exit code stays 0, so CSV sent to a file holds nothing but
  // the table.
  EXPECT_EQ(printed.Err, "tonaril: 15 damaged rows skipped in " + File + "\n");
  const Printed table = Print(csv);
  EXPECT_EQ(table.Out, cleanCsv.Out);
  EXPECT_EQ(table.Err, printed.Err);
}

// The collector keeps notes that are no MIDI notes out of its tables, whoever handed them over.
TEST(StatsTables, NotesOutsideTheMidiRangeAreLeftOut) {
  // These go straight to Tabulate, without the checks made when a file is read. In C++ -1 % 12 is
  // -1, which is no index for a table by pitch class, and 200 lies above the highest MIDI note,
  // 127.
  const std::vector<host::StoredAnswer> answers = {
      {"2024-03-01 10:00:00.000", -1, 60, false, 800, 1},
      {"2024-03-01 10:00:01.000", 60, -7, false, 800, 1},
      {"2024-03-01 10:00:02.000", 60, 200, false, 800, 1},
      {"2024-03-01 10:00:03.000", 62, 62, true, 900, 1},
  };
  const host::HistoryStats stats = host::Tabulate(answers);
  EXPECT_EQ(stats.DamagedRows, 3);
  EXPECT_EQ(stats.Total.Answers, 1);
  ASSERT_EQ(stats.Notes.size(), 1u);
  EXPECT_EQ(stats.Notes[0].PitchClass, 2);
  int counted = 0;
  // Adding up the whole table finds a stray count in any cell, not just in those of the good
  // answer.
  for (const auto& row : stats.Confusion)
    for (int count : row) counted += count;
  EXPECT_EQ(counted, 1);
}

// Only a regular file is read: a FIFO, a directory or a device is refused at once.
TEST(StatsFile, OnlyARegularFileIsRead) {
  tonaril::test::ScratchDirectory dir;
  const std::string fifo = (dir.Path() / "fifo.db").string();
  // Nothing writes to this FIFO, and a plain open for reading would wait for a writer, so a report
  // that opened it before checking its kind would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {fifo, dir.Path().string(), std::string("/dev/null")}) {
    host::StatsRequest request;
    request.File = file;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(host::PrintStats(request, "tonaril", out, err), 1) << file;
    // The report left the stream at its end, so it has to go back before the line can be read.
    std::rewind(err);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr) << file;
    EXPECT_EQ(std::string(line), "tonaril: " + file + " cannot be read (not a regular file)\n");
    std::fclose(out);
    std::fclose(err);
  }
}

TEST(StatsWidth, AllTwelveNotesWithLargeCountsFitIn80Columns) {
  std::vector<host::StoredAnswer> answers;
  // Fills every cell of the confusion table: 12000 right answers for each note and 3 for each of
  // the 132 ways to be wrong. That makes 144396 answers, handed to Tabulate from memory rather
  // than written to a database.
  for (int asked = 0; asked < 12; ++asked) {
    for (int answered = 0; answered < 12; ++answered) {
      for (int i = 0; i < (asked == answered ? 12000 : 3); ++i) {
        answers.push_back({"2024-03-14 12:00:00.000", 60 + asked, 60 + answered, asked == answered,
                           static_cast<uint32_t>(400 + 97 * answered), 1});
      }
    }
  }
  host::StatsRequest request;
  request.Today = {2024, 3, 14};
  const std::string text = host::StatsText(host::Tabulate(answers), request);
  // The count has to appear in full, so the table does not gain its room by shortening numbers.
  EXPECT_NE(text.find("12000"), std::string::npos);
  ExpectWithin80Columns(text);
}

}  // namespace

namespace {

// Sets a number to the right in a column, as the session lines print it. The number must have no
// more characters than the width.
std::string Width(int width, int number) {
  const std::string text = std::to_string(number);
  return std::string(width - text.size(), ' ') + text;
}
std::string Width5(int percent) { return Width(5, percent); }

// Answers asked as one pitch class and played as another, in one session each day given.
std::vector<host::StoredAnswer> Taken(int asked, int played, int times, int64_t session = 1,
                                      const char* at = "2024-03-14 12:00:00.000") {
  std::vector<host::StoredAnswer> answers;
  for (int i = 0; i < times; ++i) {
    host::StoredAnswer a;
    a.AnsweredAt = at;
    // Both pitch classes, 0 to 11, are put in the octave from 60, so comparing them directly is
    // enough to tell right from wrong.
    a.QuestionNote = 60 + asked;
    a.AnswerNote = 60 + played;
    a.Correct = asked == played;
    // One time for every answer makes each median 1.00 s, which the session lines checked below
    // rely on.
    a.ResponseMs = 1000;
    a.Session = session;
    a.NoteCount = 3;
    answers.push_back(a);
  }
  return answers;
}

TEST(StatsAdvice, NamesTheConfusionMostOftenAndTheSmallestSetHoldingBoth) {
  struct Case {
    std::vector<std::vector<host::StoredAnswer>> Parts;
    std::string Advice;
  };
  // Right answers do not count as confusions: E played nine times for E loses to D taken for C
  // five times. Sets grow in the order C D E F G A B F# C# G# D# A#, so F# needs eight notes and
  // A# all twelve. On one line that last advice would take 92 columns, so it is broken after the
  // colon.
  const Case cases[] = {
      {{Taken(2, 0, 5), Taken(0, 2, 2), Taken(4, 4, 9)},
       "Advice: D is taken for C most (5 times): practise C D with --focus\n"},
      {{Taken(6, 7, 3), Taken(0, 0, 4)},
       "Advice: F# is taken for G most (3 times): practise C D E F G A B F# with --focus\n"},
      {{Taken(10, 3, 1)},
       "Advice: A# is taken for D# most (1 time):\n"
       "        practise C D E F G A B F# C# G# D# A# with --focus\n"},
      {{Taken(0, 0, 3)}, "Advice: no note taken for another yet: try a larger set of notes\n"},
  };
  for (const Case& c : cases) {
    std::vector<host::StoredAnswer> answers;
    for (const auto& part : c.Parts) answers.insert(answers.end(), part.begin(), part.end());
    EXPECT_EQ(host::Advice(host::Tabulate(answers)), c.Advice);
  }
}

TEST(StatsTrend, RisingSteadyAndFallingFromSessionToSession) {
  struct Case {
    std::vector<int> Right;  // session by session
    std::string Trend;
    // Ten answers a session unless a case says otherwise; entries past the sessions in Right go
    // unused.
    std::vector<int> Answers = {10, 10, 10, 10};
  };
  // Steps are in points of percent: 20, 40, 60, 80 rises by 20. For 50, 50 and 100 percent with
  // 20, 20 and 1 answers, the weighted line rises by 6.0, where equal weights would give 25.
  const Case cases[] = {
      {{2, 4, 6, 8}, "Trend: rising, +20.0 points of percent right a session over the last 4\n"},
      {{5, 5, 5}, "Trend: steady, +0.0 points of percent right a session over the last 3\n"},
      {{9, 6}, "Trend: falling, -30.0 points of percent right a session over the last 2\n"},
      {{7}, "Trend: one session so far\n"},
      // A session of one answer weighs as one answer: 50 %, 50 %, then 1 of 1 is no rise of 25.
      {{10, 10, 1},
       "Trend: rising, +6.0 points of percent right a session over the last 3\n",
       {20, 20, 1}},
      {{10, 10, 0},
       "Trend: falling, -6.0 points of percent right a session over the last 3\n",
       {20, 20, 1}},
  };
  for (const Case& c : cases) {
    std::vector<host::StoredAnswer> answers;
    for (size_t s = 0; s < c.Right.size(); ++s) {
      // One digit is added to the day, so the sessions fall on 10 March and after, in order; this
      // holds for up to ten sessions.
      const std::string day = "2024-03-1" + std::to_string(s) + " 12:00:00.000";
      const auto right = Taken(0, 0, c.Right[s], static_cast<int64_t>(s + 1), day.c_str());
      const int wrongs = c.Answers[s] - c.Right[s];
      // With no wrong answers this is an empty list and adds nothing.
      const auto wrong = Taken(0, 2, wrongs, static_cast<int64_t>(s + 1), day.c_str());
      answers.insert(answers.end(), right.begin(), right.end());
      answers.insert(answers.end(), wrong.begin(), wrong.end());
    }
    const std::string lines = host::SessionLines(host::Tabulate(answers));
    // The trend is the last line of the text, so everything from its label to the end is compared.
    EXPECT_EQ(lines.substr(lines.find("Trend: ")), c.Trend);
    // The first session's own line, its percentage a whole number: 2 of 10 prints as 20%. The
    // notes C D E come from the set of three that Taken gives each answer.
    EXPECT_NE(
        lines.find("  2024-03-10 " + Width(6, c.Answers[0]) + " " +
                   Width5(100 * c.Right[0] / c.Answers[0]) + "%     1.00 s  C D E\n"),
        std::string::npos)
        << lines;
  }
}

}  // namespace
