// The course in --stats: its section, its table as text and as CSV, from a small history with
// answers at levels 1 to 3 over two days beside answers outside the course; and when a pitch class
// counts as mastered, as a table of its last answers.
#include "host/records/history/course_stats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "host/records/history/course_section.h"
#include "host/records/history/history_database.h"
#include "host/records/history/history_schema.h"
#include "host/records/history/sqlite_library.h"
#include "host/records/history/stats_report.h"
#include "printed_stats.h"
#include "sqlite_rows.h"
#include "support/scratch_directory.h"

namespace {

struct Stretch {
  const char* At;          // the day's time of its answers
  int Level;               // 0: outside the course
  std::vector<int> Notes;  // asked in turn
  int Count;
  int Patch;
  // Of the stretch's answers (from 0), those wrong and those slow (over the course's 2 s).
  std::vector<int> Wrong = {}, Slow = {};
};

// 3 January: two answers outside the course; level 1, C E G# twenty times each, E wrong three
// times; level 2 on the vibraphone, D ten times and C three times wrong. 4 January: level 3, F#
// twelve times, six of them slow; back at level 1, C twenty times; three answers outside it.
const std::vector<Stretch> Stretches = {
    {"2027-01-03 10:00:00.000", 0, {60}, 2, 0},
    {"2027-01-03 10:01:00.000", 1, {60, 64, 68}, 60, 0, {16, 31, 46}},
    {"2027-01-03 10:05:00.000", 2, {62}, 10, 11},
    {"2027-01-03 10:06:00.000", 2, {60}, 3, 11, {0, 1, 2}},
    {"2027-01-04 20:00:00.000", 3, {66}, 12, 0, {}, {0, 2, 4, 6, 8, 10}},
    {"2027-01-04 20:05:00.000", 1, {72}, 20, 0},
    {"2027-01-04 20:09:00.000", 0, {64}, 3, 40},
};

bool In(const std::vector<int>& list, int i) {
  for (const int n : list)
    if (n == i) return true;
  return false;
}

class CourseStatsReport : public ::testing::Test {
 protected:
  void SetUp() override { Write(Stretches); }

  void Write(const std::vector<Stretch>& stretches) {
    host::HistoryDatabase db;
    ASSERT_TRUE(db.Open(File, "2027-01-03 10:00:00", "1.0", [] { return false; }))
        << db.Fault().Detail;
    for (const Stretch& s : stretches) {
      for (int i = 0; i < s.Count; ++i) {
        AnswerRecord row;
        row.Answer = ++Answers;
        row.QuestionNumber = static_cast<int16_t>(Answers);
        row.QuestionNote = static_cast<uint8_t>(s.Notes[i % s.Notes.size()]);
        row.Correct = !In(s.Wrong, i);
        row.AnswerNote = static_cast<uint8_t>(row.QuestionNote + (row.Correct ? 12 : 1));
        row.ResponseMs = In(s.Slow, i) ? 2500 : 900;
        row.NoteCount = 2;
        row.LowOctave = 3;
        row.OctaveCount = 4;
        row.Patch = static_cast<uint8_t>(s.Patch);
        row.ComparisonPlays = row.Correct ? 0 : 7;
        row.CourseLevel = static_cast<int16_t>(s.Level);
        ASSERT_EQ(db.Insert(row, s.At), host::WriteResult::Written);
      }
    }
  }

  // What --stats prints on stdout for the request, and its exit code and stderr.
  std::string Print(host::StatsRequest request, int* code = nullptr,
                    std::string* errors = nullptr) const {
    request.File = File;
    request.Today = {2027, 1, 5};
    const tonaril::test::PrintedStats printed = tonaril::test::PrintStatsOf(request);
    if (code) *code = printed.Code;
    if (errors) *errors += printed.Err;
    return printed.Out;
  }

  tonaril::test::ScratchDirectory Dir;
  const std::string File = (Dir.Path() / "history.db").string();
  uint32_t Answers = 0;
};

const char* const Section =
    "The course: 105 answers on 2 days, up to level 3\n"
    "Day         Level  Answers  Right\n"
    "2027-01-03      2       73    92%  ##\n"
    "2027-01-04      3       32   100%  ###\n"
    "Pitch classes mastered, 90 % of their last 20 right within 2.0 s: 2 of 5 asked\n"
    "  mastered  C G#\n"
    "  not yet   D E F#\n"
    "Instrument                Answers  Right\n"
    "Acoustic Grand Piano           92    97%\n"
    "Vibraphone                     13    77%\n"
    "For comparison, adults trained this way for 8 weeks (21.4 h) named 7.08 pitch\n"
    "classes on average (3 to 12) at 90 % or better, within about 1.3-2.0 s.\n";

TEST_F(CourseStatsReport, TheReportEndsWithTheCourseSection) {
  host::StatsRequest request;
  request.Unicode = false;
  int code = -1;
  const std::string text = Print(request, &code);
  EXPECT_EQ(code, 0);
  // Every answer in the report's own figures, the course's among them.
  EXPECT_EQ(text.rfind("Tonaril history: 110 answers in 1 session", 0), 0u) << text;
  const size_t at = text.find("The course:");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at), Section);
  EXPECT_EQ(text.substr(at - 2, 2), "\n\n") << "a blank line before it";
}

TEST_F(CourseStatsReport, TheCourseTableAloneAsTextAndAsCsv) {
  host::StatsRequest request;
  request.Table = "course";
  request.Unicode = true;
  std::string unicode = Section;
  unicode.replace(unicode.find("  ##\n"), 5, "  \u2588\u2588\n");
  unicode.replace(unicode.find("  ###\n"), 6, "  \u2588\u2588\u2588\n");
  EXPECT_EQ(Print(request), unicode);
  request.Csv = true;
  EXPECT_EQ(Print(request),
            "part,day,level,pitch_class,instrument,patch,answers,right,percent_right,mastered\n"
            "day,2027-01-03,2,,,,73,67,92,\n"
            "day,2027-01-04,3,,,,32,32,100,\n"
            "pitch_class,,,C,,,20,20,100,1\n"
            "pitch_class,,,D,,,10,10,100,0\n"
            "pitch_class,,,E,,,20,17,85,0\n"
            "pitch_class,,,F#,,,12,6,50,0\n"
            "pitch_class,,,G#,,,20,20,100,1\n"
            "instrument,,,,Acoustic Grand Piano,0,92,89,97,\n"
            "instrument,,,,Vibraphone,11,13,10,77,\n");
  // From a day on, the course's answers of that day on alone.
  request.Since = "2027-01-04";
  EXPECT_EQ(Print(request),
            "part,day,level,pitch_class,instrument,patch,answers,right,percent_right,mastered\n"
            "day,2027-01-04,3,,,,32,32,100,\n"
            "pitch_class,,,C,,,20,20,100,1\n"
            "pitch_class,,,F#,,,12,6,50,0\n"
            "instrument,,,,Acoustic Grand Piano,0,32,32,100,\n");
}

// A row with a value out of range is left out and counted once: one of the course's own values
// by the course's reading, one that every answer has by the answers' reading alone.
TEST_F(CourseStatsReport, DamagedRowsAreLeftOutAndCountedOnce) {
  // The vibraphone's first answer, D, to patch 300; C's last at level 1 to level 11; G#'s last
  // to a note that is none.
  ASSERT_TRUE(tonaril::test::Execute(File,
                                     "UPDATE answers SET patch = 300 WHERE id = 63;"
                                     "UPDATE answers SET course_level = 11 WHERE id = 107;"
                                     "UPDATE answers SET question_note = 200 WHERE id = 62;"));
  host::StatsRequest request;
  request.Table = "course";
  request.Csv = true;
  std::string errors;
  const std::string csv = Print(request, nullptr, &errors);
  EXPECT_NE(errors.find("tonaril: 3 damaged rows skipped in"), std::string::npos) << errors;
  EXPECT_NE(csv.find("day,2027-01-03,2,,,,71,65,92,\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("day,2027-01-04,3,,,,31,31,100,\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("pitch_class,,,D,,,9,9,100,0\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("pitch_class,,,G#,,,19,19,100,0\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("instrument,,,,Vibraphone,11,12,9,75,\n"), std::string::npos) << csv;
}

// The report's section lists the last days; the table alone every one.
TEST_F(CourseStatsReport, TheSectionListsTheLastDaysTheTableEveryOne) {
  std::vector<Stretch> days;
  std::vector<std::string> times;  // the stretches point into it
  for (int day = 5; day <= 20; ++day)
    times.push_back("2027-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                    " 09:00:00.000");
  for (const std::string& at : times) days.push_back({at.c_str(), 4, {60}, 1, 0});
  Write(days);
  host::StatsRequest request;
  request.Unicode = false;
  const std::string report = Print(request);
  EXPECT_NE(report.find("The course: 121 answers on 18 days, up to level 4\n"
                        "Day         Level  Answers  Right\n"
                        "(4 earlier days: --table=course)\n"
                        "2027-01-07      4        1   100%  ####\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("2027-01-06"), std::string::npos);
  request.Table = "course";
  const std::string table = Print(request);
  EXPECT_NE(table.find("2027-01-03      2"), std::string::npos) << table;
  EXPECT_NE(table.find("2027-01-20      4"), std::string::npos) << table;
  EXPECT_EQ(table.find("earlier"), std::string::npos) << table;
}

TEST(CourseStatsNone, AHistoryWithoutCourseAnswersHasNoSectionAndAnEmptyTable) {
  tonaril::test::ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  {
    host::HistoryDatabase db;
    ASSERT_TRUE(db.Open(file, "2027-01-03 10:00:00", "1.0", [] { return false; }));
    AnswerRecord row;
    row.Answer = 1;
    row.QuestionNote = 60;
    row.AnswerNote = 60;
    row.Correct = true;
    row.ResponseMs = 700;
    row.NoteCount = 2;
    row.LowOctave = 3;
    row.OctaveCount = 4;
    ASSERT_EQ(db.Insert(row, "2027-01-03 10:00:01.000"), host::WriteResult::Written);
  }
  const auto print = [&file](const std::string& table, bool csv) {
    host::StatsRequest request;
    request.File = file;
    request.Table = table;
    request.Csv = csv;
    request.Today = {2027, 1, 5};
    const tonaril::test::PrintedStats printed = tonaril::test::PrintStatsOf(request);
    EXPECT_EQ(printed.Code, 0);
    return printed.Out;
  };
  const std::string report = print("", false);
  EXPECT_NE(report.find("Tonaril history: 1 answer"), std::string::npos) << report;
  EXPECT_EQ(report.find("course"), std::string::npos) << report;
  EXPECT_EQ(print("course", true), host::CourseCsvHeader);
  EXPECT_EQ(print("course", false), "No answers at the course (tonaril --course) yet.\n");
}

// A file of the version before the course's (which --stats reads without taking a step) has no
// course: the report without its section, the table its header alone.
TEST(CourseStatsNone, AHistoryOfTheVersionBeforeTheCourseHasNone) {
  tonaril::test::ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  std::string why;
  ASSERT_TRUE(host::LoadSqlite(why)) << why;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  int failure = SQLITE_OK;
  int64_t version = 0;
  ASSERT_TRUE(host::PrepareSchema(db, std::span(host::SchemaSteps, 1), failure, version));
  ASSERT_EQ(version, host::CourseSchemaVersion - 1);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO sessions VALUES (1, '2027-01-03 10:00:00', '1.0');"
                         "INSERT INTO answers (session, answer, question, answered_at, "
                         "question_note, answer_note, correct, response_ms, note_count, "
                         "low_octave, octave_count, patch, replays, comparison_plays) VALUES "
                         "(1, 1, 1, '2027-01-03 10:00:01.000', 60, 60, 1, 700, 2, 3, 4, 0, 0, 0)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  for (const bool csv : {false, true}) {
    host::StatsRequest request;
    request.File = file;
    request.Csv = csv;
    request.Table = csv ? "course" : "";
    const tonaril::test::PrintedStats printed = tonaril::test::PrintStatsOf(request);
    EXPECT_EQ(printed.Code, 0);
    EXPECT_EQ(printed.Err, "") << "no complaint";
    const std::string& text = printed.Out;
    if (csv) {
      EXPECT_EQ(text, host::CourseCsvHeader);
    } else {
      EXPECT_NE(text.find("Tonaril history: 1 answer"), std::string::npos) << text;
      EXPECT_EQ(text.find("course"), std::string::npos) << text;
    }
  }
}

// A pitch class's last answers at the course, oldest first, as (right, milliseconds, replays).
struct Given {
  bool Right;
  uint32_t Ms;
  int Replays = 0;
};

std::vector<Given> Times(int count, Given given) { return std::vector<Given>(count, given); }

std::vector<Given> Then(std::vector<Given> first, const std::vector<Given>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(CourseMastery, NinetyPercentOfTheLastTwentyRightWithinTheTime) {
  const Given quick{true, 1900}, wrong{false, 900}, slow{true, 2001}, replayed{true, 900, 1};
  const struct {
    const char* What;
    std::vector<Given> Answers;
    int Quick;
    bool Mastered;
  } cases[] = {
      {"19 answers, all right and quick", Times(19, quick), 19, false},
      {"20 right and quick", Times(20, quick), 20, true},
      {"18 of 20: 90 %", Then(Times(2, wrong), Times(18, quick)), 18, true},
      {"17 of 20", Then(Times(3, wrong), Times(17, quick)), 17, false},
      {"3 of 20 right but slow", Then(Times(3, slow), Times(17, quick)), 17, false},
      {"2 of 20 right but slow", Then(Times(2, slow), Times(18, quick)), 18, true},
      {"3 of 20 after a replay", Then(Times(3, replayed), Times(17, quick)), 17, false},
      {"exactly the time is quick", Times(20, {true, 2000}), 20, true},
      {"wrong answers before the last 20", Then(Times(10, wrong), Times(20, quick)), 20, true},
      {"the last 20 with 3 wrong", Then(Times(20, quick), Times(3, wrong)), 17, false},
  };
  for (const auto& c : cases) {
    // The answers reach the collector by level and not by time: the ids tell their order. Here
    // the newest come first.
    host::CourseStatsCollector collector;
    const int count = static_cast<int>(c.Answers.size());
    for (int i = count; i-- > 0;) {
      host::StoredCourseAnswer answer;
      answer.Id = 100 + i;
      answer.AnsweredAt = "2027-01-03 10:00:00.000";
      answer.QuestionNote = 66;
      answer.Correct = c.Answers[i].Right;
      answer.ResponseMs = c.Answers[i].Ms;
      answer.Replays = c.Answers[i].Replays;
      answer.Level = 3;
      collector.Add(answer);
    }
    const host::CourseStats stats = collector.Done();
    ASSERT_EQ(stats.PitchClasses.size(), 1u) << c.What;
    EXPECT_EQ(stats.PitchClasses[0].PitchClass, 6) << c.What;
    EXPECT_EQ(stats.PitchClasses[0].Counted, std::min(count, 20)) << c.What;
    EXPECT_EQ(stats.PitchClasses[0].Quick, c.Quick) << c.What;
    EXPECT_EQ(stats.PitchClasses[0].Mastered, c.Mastered) << c.What;
    EXPECT_EQ(stats.Mastered(), c.Mastered ? 1 : 0) << c.What;
  }
}

// The course's own time, when it is another, is what quick means.
TEST(CourseMastery, TheRulesTimeIsTheLimit) {
  host::CourseStatsCollector collector({20, 90, 1500});
  for (int i = 0; i < 20; ++i) {
    host::StoredCourseAnswer answer;
    answer.Id = i;
    answer.AnsweredAt = "2027-01-03 10:00:00.000";
    answer.QuestionNote = 60;
    answer.Correct = true;
    answer.ResponseMs = i < 2 ? 1600 : 1500;
    answer.Level = 1;
    collector.Add(answer);
  }
  const host::CourseStats stats = collector.Done();
  EXPECT_EQ(stats.PitchClasses.at(0).Quick, 18);
  EXPECT_TRUE(stats.PitchClasses.at(0).Mastered);
}

}  // namespace
