// The journal of answers that waited for a locked history, as a file: every field of an answer
// read back as written; lines that are none of the format's counted and left out; appends that go
// on from a whole last line whatever an earlier run left (a line cut short by a full disk or a
// kill, a header cut short), and a failed one undone; a long run read in pieces; a file over the
// limit left as it is, neither read nor added to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/records/history/history_journal.h"
#include "journal_runs.h"
#include "shared/answer_record.h"
#include "support/file_faults.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::ScratchDirectory;
using tonaril::test::TakeRuns;

const std::string Header = "tonaril pending answers 1\n";

// An answer line of the format, its fields but the number and the second of the time fixed.
std::string AnswerLine(int answer, int second = 1) {
  return "answer\t" + std::to_string(answer) + "\t" + std::to_string(answer) +
         "\t2024-03-05 12:00:" + (second < 10 ? "0" : "") + std::to_string(second) +
         ".000\t60\t60\t1\t500\t2\t3\t4\t0\t0\t0\n";
}

AnswerRecord Row(uint32_t answer) {
  AnswerRecord row;
  row.Answer = answer;
  row.QuestionNumber = static_cast<int16_t>(answer);
  row.QuestionNote = 60;
  row.AnswerNote = 60;
  row.Correct = true;
  row.ResponseMs = 500;
  row.NoteCount = 2;
  row.LowOctave = 3;
  row.OctaveCount = 4;
  row.ComparisonPlays = 0;
  return row;
}

host::PendingRun RunOf(int64_t session, const std::vector<uint32_t>& answers) {
  host::PendingRun run{session, "2024-03-05 13:00:00", "1.0", {}};
  for (const uint32_t answer : answers)
    run.Changes.push_back({false, Row(answer), "2024-03-05 13:00:01.000"});
  return run;
}

const std::string RunLine = "run\t7\t2024-03-05 13:00:00\t1.0\n";
const std::string NewAnswer =
    "answer\t1\t1\t2024-03-05 13:00:01.000\t60\t60\t1\t500\t2\t3\t4\t0\t0\t0\n";

// The journal's text: the run's line, then each answer's fields as numbers (the answer's time as
// text) and each comparison's plays, read back into the same records.
TEST(HistoryJournal, KeepsEveryFieldOfAnAnswerAsItsNumberAndReadsItBack) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  AnswerRecord answer;  // each field a value of its own, the largest its range allows where it can
  answer.Answer = 4'000'000'000u;
  answer.QuestionNumber = 32767;
  answer.QuestionNote = 127;
  answer.AnswerNote = 61;
  answer.ResponseMs = 1234;
  answer.NoteCount = 12;
  answer.LowOctave = 2;
  answer.OctaveCount = 8;
  answer.Patch = 126;
  answer.Replays = 65535;
  answer.ComparisonPlays = -1;
  AnswerRecord compared = answer;
  compared.ComparisonPlays = 7;
  const host::PendingRun run{5,
                             "2024-03-05 12:00:00",
                             "1.0",
                             {{false, answer, "2024-03-05 12:00:01.250"}, {true, compared, ""}}};
  std::string why;
  ASSERT_TRUE(host::AppendPending(journal, run, why)) << why;
  EXPECT_EQ(dir.Read("history.db.pending"),
            "tonaril pending answers 1\n"
            "run\t5\t2024-03-05 12:00:00\t1.0\n"
            "answer\t4000000000\t32767\t2024-03-05 12:00:01.250\t127\t61\t0\t1234\t12\t2\t8"
            "\t126\t65535\t-1\n"
            "comparison\t4000000000\t7\n");

  std::vector<host::PendingRun> runs;
  const host::JournalTaking taken = TakeRuns(journal, runs);
  EXPECT_EQ(taken.DamagedLines, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Session, 5);
  ASSERT_EQ(runs[0].Changes.size(), 2u);
  // What the journal keeps of a record: all but the PC clock's time, which goes as text.
  const auto kept = [](const AnswerRecord& r) {
    return std::tuple(r.Answer, r.QuestionNumber, r.QuestionNote, r.AnswerNote, r.Correct,
                      r.ResponseMs, r.NoteCount, r.LowOctave, r.OctaveCount, r.Patch, r.Replays,
                      r.ComparisonPlays);
  };
  EXPECT_FALSE(runs[0].Changes[0].Comparison);
  EXPECT_EQ(kept(runs[0].Changes[0].Row), kept(answer));
  EXPECT_EQ(runs[0].Changes[0].AnsweredAt, "2024-03-05 12:00:01.250");
  EXPECT_TRUE(runs[0].Changes[1].Comparison);
  EXPECT_EQ(runs[0].Changes[1].Row.Answer, answer.Answer);
  EXPECT_EQ(runs[0].Changes[1].Row.ComparisonPlays, 7);
}

// What is not one of the journal's lines is counted and left out; a journal of a later version is
// left alone.
TEST(HistoryJournal, DamagedLinesAreSkippedALaterVersionIsLeftAlone) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  const std::string good =
      "answer\t1\t1\t2024-03-05 12:00:01.000\t60\t60\t1\t500\t2\t3\t4\t0\t0\t0\n";
  dir.Write("history.db.pending",
            "tonaril pending answers 1\nrun\t0\t2024-03-05 12:00:00\t1.0\n" + good +
                "answer\t2\t2\t2024-03-05 12:00:02.000\t-1\t60\t1\t500\t2\t3\t4\t0\t0\t0\n"
                "answer\t3\t3\t2024-03-05 12:00:03.000\t60\t60\t1\t-5\t2\t3\t4\t0\t0\t0\n"
                "answer\t4\t4\tnot a date\t60\t60\t1\t500\t2\t3\t4\t0\t0\t0\n"
                "comparison\t1\t99\n"
                // a question number and replays past what the record's fields hold
                "answer\t6\t32768\t2024-03-05 12:00:06.000\t60\t60\t1\t500\t2\t3\t4\t0\t0\t0\n"
                "answer\t7\t7\t2024-03-05 12:00:07.000\t60\t60\t1\t500\t2\t3\t4\t0\t65536\t0\n"
                "something else\n"
                "answer\t5\t5\t2024-03-05 12:00:05.000\t60\t60\t1\t500");  // cut short
  std::vector<host::PendingRun> runs;
  const host::JournalTaking taken = TakeRuns(journal, runs);
  EXPECT_EQ(taken.Answers, 1);
  EXPECT_EQ(taken.DamagedLines, 8);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].Changes.size(), 1u);
  EXPECT_EQ(runs[0].Changes[0].Row.QuestionNote, 60);
  EXPECT_FALSE(fs::exists(journal));

  const std::string later = "tonaril pending answers 2\nwhatever comes later\n";
  dir.Write("history.db.pending", later);
  const host::JournalTaking left = TakeRuns(journal, runs);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(left.Problem, "from a later Tonaril");
  EXPECT_EQ(dir.Read("history.db.pending"), later);
}

// A line an older Tonaril cut short and the next run went on from: the run line in it stands, so
// that run's answers are not filed under the run before. The answers after a run line that cannot
// be read belong to no run, and a line longer than a piece of the reading is one damaged line.
TEST(HistoryJournal, ARunLineFusedWithACutLineStandsAndNoAnswerIsFiledUnderAnotherRun) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  dir.Write("history.db.pending",
            Header + "run\t3\t2024-03-05 12:00:00\t1.0\n" + AnswerLine(1) +
                "answer\t2\t2\t2024-03-05 12:00:0run\t0\t2024-03-05 13:00:00\t1.0\n" +
                AnswerLine(1, 2) + "run\tthree\t2024-03-05 13:30:00\t1.0\n" + AnswerLine(1, 3) +
                std::string(100'000, 'x') + "\n" + "run\t5\t2024-03-05 14:00:00\t1.0\n" +
                AnswerLine(1, 4));
  std::vector<host::PendingRun> runs;
  const host::JournalTaking taken = TakeRuns(journal, runs);
  EXPECT_EQ(taken.Answers, 3);
  EXPECT_EQ(taken.DamagedLines, 4);
  std::vector<std::tuple<int64_t, std::string, std::string>> seen;
  for (const host::PendingRun& run : runs) {
    ASSERT_EQ(run.Changes.size(), 1u);
    seen.emplace_back(run.Session, run.StartedAt, run.Changes[0].AnsweredAt);
  }
  EXPECT_EQ(seen, (std::vector<std::tuple<int64_t, std::string, std::string>>{
                      {3, "2024-03-05 12:00:00", "2024-03-05 12:00:01.000"},
                      {0, "2024-03-05 13:00:00", "2024-03-05 12:00:02.000"},
                      {5, "2024-03-05 14:00:00", "2024-03-05 12:00:04.000"}}));
}

// What an earlier append left at the end of the journal, and what the next run's append makes of
// it: its lines always start on a line of their own, so that no run fuses with the one before.
struct LeftTail {
  const char* Name;
  std::string Before;
  std::string After;  // the file once RunOf(7, {1}) is appended
};

void PrintTo(const LeftTail& c, std::ostream* out) { *out << c.Name; }

class JournalTail : public ::testing::TestWithParam<LeftTail> {};

TEST_P(JournalTail, AnAppendStartsOnALineOfItsOwn) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  dir.Write("history.db.pending", GetParam().Before);
  std::string why;
  ASSERT_TRUE(host::AppendPending(journal, RunOf(7, {1}), why)) << why;
  EXPECT_EQ(dir.Read("history.db.pending"), GetParam().After);
}

const std::string EarlierRun = Header + "run\t0\t2024-03-05 12:00:00\t1.0\n" + AnswerLine(1);

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalTail,
    ::testing::Values(LeftTail{"Whole", EarlierRun, EarlierRun + RunLine + NewAnswer},
                      // A full disk or a kill in the middle of a line: the part of it goes.
                      LeftTail{"CutAnswer", EarlierRun + "answer\t2\t2\t2024-03-05 12:00:0",
                               EarlierRun + RunLine + NewAnswer},
                      LeftTail{"CutRunLine", EarlierRun + "run\t0\t2024-03",
                               EarlierRun + RunLine + NewAnswer},
                      // The first append cut short in its header: the file begun again.
                      LeftTail{"CutHeader", "tonaril pending ans", Header + RunLine + NewAnswer},
                      LeftTail{"Empty", "", Header + RunLine + NewAnswer},
                      // No line's start within reach: the new lines after a newline that ends it.
                      LeftTail{"LongLastLine", EarlierRun + std::string(5000, 'x'),
                               EarlierRun + std::string(5000, 'x') + "\n" + RunLine + NewAnswer}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file that is not a journal, or one of a later version, is not appended to.
TEST(HistoryJournal, AnAppendLeavesAFileOfAnotherKindAsItIs) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  for (const auto& [text, told] :
       {std::pair<std::string, std::string>{"my notes\n", "not a file of pending answers"},
        {"tonaril pending answers 2\nwhatever comes later", "from a later Tonaril"}}) {
    dir.Write("history.db.pending", text);
    std::string why;
    EXPECT_FALSE(host::AppendPending(journal, RunOf(7, {1}), why));
    EXPECT_EQ(why, told);
    EXPECT_EQ(dir.Read("history.db.pending"), text);
  }
}

// An append the disk can take only part of is undone, and the next one goes on from the file as
// it was.
TEST(HistoryJournal, AnAppendCutShortByAFullDiskIsUndone) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  dir.Write("history.db.pending", EarlierRun);
  const tonaril::test::ChildResult child = tonaril::test::InChild([&](std::string& out) {
    // Room for 20 bytes more: the run line fits, its answer does not.
    const rlimit room{EarlierRun.size() + 20, RLIM_INFINITY};
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &room);
    std::string why;
    out = host::AppendPending(journal, RunOf(7, {1, 2}), why) ? "kept" : why;
    return 0;
  });
  ASSERT_TRUE(child.Ended);
  EXPECT_EQ(child.Text, "File too large");
  EXPECT_EQ(dir.Read("history.db.pending"), EarlierRun);
}

// A run's appends go on under its run line until another run's come between.
TEST(HistoryJournal, ARunsAppendsGoOnUnderItsRunLineUntilAnotherRunsComeBetween) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  host::JournalTail tail;
  std::string why;
  ASSERT_TRUE(host::AppendPending(journal, RunOf(7, {1}), why, &tail)) << why;
  EXPECT_TRUE(tail.RunLine);
  ASSERT_TRUE(host::AppendPending(journal, RunOf(7, {2}), why, &tail)) << why;
  EXPECT_FALSE(tail.RunLine);
  host::PendingRun other = RunOf(8, {1});
  ASSERT_TRUE(host::AppendPending(journal, other, why)) << why;
  ASSERT_TRUE(host::AppendPending(journal, RunOf(7, {3}), why, &tail)) << why;
  EXPECT_TRUE(tail.RunLine);
  std::vector<host::PendingRun> runs;
  ASSERT_EQ(TakeRuns(journal, runs).Problem, "");
  std::vector<std::pair<int64_t, size_t>> seen;
  for (const host::PendingRun& run : runs) seen.emplace_back(run.Session, run.Changes.size());
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, size_t>>{{7, 2}, {8, 1}, {7, 1}}));
}

// A run longer than a piece comes in pieces, each after the first marked as going on with it.
TEST(HistoryJournal, ALongRunComesInPiecesOfOneRun) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  std::string text = Header + "run\t0\t2024-03-05 12:00:00\t1.0\n";
  for (int answer = 1; answer <= 1500; ++answer) text += AnswerLine(answer, answer % 60);
  text += "run\t0\t2024-03-05 12:30:00\t1.0\n" + AnswerLine(1);
  dir.Write("history.db.pending", text);
  std::vector<host::PendingRun> runs;
  int pieces = 0;
  const host::JournalTaking taken = TakeRuns(journal, runs, true, &pieces);
  EXPECT_EQ(taken.Answers, 1501);
  EXPECT_EQ(taken.DamagedLines, 0);
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_EQ(runs[0].Changes.size(), 1500u);
  EXPECT_EQ(runs[0].Changes[1499].Row.Answer, 1500u);
  EXPECT_EQ(runs[1].StartedAt, "2024-03-05 12:30:00");
  EXPECT_GT(pieces, 2);
  EXPECT_FALSE(fs::exists(journal));
}

// A journal larger than the limit (a sparse file costs nothing) is neither read nor added to.
TEST(HistoryJournal, OneOverTheLimitIsLeftAsItIs) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  dir.Write("history.db.pending", EarlierRun);
  fs::resize_file(journal, host::JournalLimitBytes + 1);
  std::vector<host::PendingRun> runs;
  const host::JournalTaking taken = TakeRuns(journal, runs);
  EXPECT_EQ(taken.Problem, host::JournalLimitText);
  EXPECT_TRUE(runs.empty());
  std::string why;
  EXPECT_FALSE(host::AppendPending(journal, RunOf(7, {1}), why));
  EXPECT_EQ(why, host::JournalLimitText);
  EXPECT_EQ(fs::file_size(journal), static_cast<uintmax_t>(host::JournalLimitBytes + 1));
  std::string head(EarlierRun.size(), '\0');
  std::ifstream(journal, std::ios::binary).read(head.data(), static_cast<long>(head.size()));
  EXPECT_EQ(head, EarlierRun);
}

// What holds no answer (an empty file, a header cut short) is removed; what the history could not
// take stays.
TEST(HistoryJournal, NothingToAddIsRemovedWhatCouldNotGoInStays) {
  ScratchDirectory dir;
  const std::string journal = (dir.Path() / "history.db.pending").string();
  std::vector<host::PendingRun> runs;
  for (const std::string& empty : {std::string(), std::string("tonaril pend")}) {
    dir.Write("history.db.pending", empty);
    EXPECT_EQ(TakeRuns(journal, runs).Problem, "");
    EXPECT_FALSE(fs::exists(journal));
  }
  dir.Write("history.db.pending", EarlierRun);
  const host::JournalTaking refused = TakeRuns(journal, runs, false);
  EXPECT_EQ(refused.Problem, "the history could not take them");
  EXPECT_EQ(refused.Answers, 0);
  EXPECT_EQ(dir.Read("history.db.pending"), EarlierRun);
}

}  // namespace
