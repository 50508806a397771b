// The practice history with the built program: two short drills in a terminal, then --stats in a
// pipe and sqlite3 count every answer; a damaged file is reported once and left alone; --no-history
// keeps nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "support/sample_settings.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using tonaril::system_test::ClickMiddleC;
using tonaril::system_test::Pane;
using tonaril::system_test::PassStartMenus;
using tonaril::system_test::ReadFile;
using tonaril::system_test::Unwrapped;

// The shortest note the program takes, 100 ms.
const std::string ShortNotes = tonaril::test::SampleSettings{.NoteLength = 100}.FileText();

// Answers C to the given number of questions (going on after a wrong one), then quits with Q.
// Counts the wrong answers in wrong: the questions are drawn at random.
void Drill(const Pane& pane, int answers, int& wrong) {
  PassStartMenus(pane);
  for (int question = 1; question <= answers; ++question) {
    ASSERT_TRUE(pane.Shows("Note Number " + std::to_string(question))) << pane.Screen();
    ASSERT_TRUE(pane.Shows("Play the note")) << pane.Screen();
    ClickMiddleC(pane);
    const std::string next = "Note Number " + std::to_string(question + 1);
    ASSERT_TRUE(pane.ShowsAny({"Press <space> to continue", next})) << pane.Screen();
    if (pane.Screen().find("Press <space> to continue") != std::string::npos) {
      ++wrong;
      pane.Keys({"Space"});
    }
  }
  ASSERT_TRUE(pane.Shows("Note Number " + std::to_string(answers + 1))) << pane.Screen();
  ASSERT_TRUE(pane.Shows("Play the note")) << pane.Screen();
  pane.Keys({"q"});
  ASSERT_TRUE(pane.Shows("EXIT=0")) << pane.Screen();
}

void Drill(const Pane& pane, int answers) {
  int wrong = 0;
  Drill(pane, answers, wrong);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(History, TwoShortDrillsThenStatsAndSqliteCountEveryAnswer) {
  std::string file;
  int wrong = 0;
  {
    Pane first("tmux-256color", 100, 30, ShortNotes);
    Drill(first, 2, wrong);
    EXPECT_TRUE(first.Shows("This session: 2 answers")) << first.Screen();
    // The default place, its directories only the user's.
    file = (first.Dir / "state" / "tonaril" / "history.db").string();
    ASSERT_TRUE(fs::exists(file));
    struct stat info {};
    ASSERT_EQ(::stat((first.Dir / "state" / "tonaril").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::string kept = "/tmp/tonaril-history-system-" + std::to_string(getpid()) + ".db";
    fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
    file = kept;
  }
  {
    Pane second("tmux-256color", 100, 30, ShortNotes, {}, {"--history=" + file});
    Drill(second, 1, wrong);
    EXPECT_TRUE(second.Shows("This session: 1 answer,")) << second.Screen();
  }
  const auto stats = tonaril::system_test::Run({TONARIL_BINARY, "--stats", "--history=" + file});
  EXPECT_EQ(stats.Status, 0);
  EXPECT_NE(stats.Output.find("Tonaril history: 3 answers in 2 sessions"), std::string::npos)
      << stats.Output;
  EXPECT_NE(stats.Output.find("Answers by the note asked (rows) and the note played (columns)"),
            std::string::npos);
  EXPECT_NE(stats.Output.find("Per day, "), std::string::npos);
  // Every answer was C: the confusions have a column for C, and one for D, the other note of the
  // set, when D was asked and taken for C.
  const std::string header = wrong > 0 ? "\n        C    D\n" : "\n        C\n";
  EXPECT_NE(stats.Output.find(header), std::string::npos) << wrong << " wrong\n" << stats.Output;

  setenv("LC_ALL", "C", 1);
  const auto ascii = tonaril::system_test::Run({TONARIL_BINARY, "--stats", "--history=" + file});
  unsetenv("LC_ALL");
  EXPECT_TRUE(std::all_of(ascii.Output.begin(), ascii.Output.end(), [](char c) {
    return (c & 0x80) == 0;
  })) << ascii.Output;

  const auto csv =
      tonaril::system_test::Run({TONARIL_BINARY, "--stats", "--format=csv", "--history=" + file});
  EXPECT_EQ(csv.Output.substr(0, csv.Output.find('\n')),
            "time,session,set,octave_range,asked,answered,right,response_ms");

  const auto count = tonaril::system_test::Run(
      {"/usr/bin/sqlite3", file, "select count(*), sum(answer_note = 60) from answers"});
  EXPECT_EQ(count.Output, "3|3\n");
  fs::remove(file);
}

TEST(History, ADamagedFileIsToldOnceAndLeftAsItIs) {
  const std::string file = "/tmp/tonaril-history-damaged-" + std::to_string(getpid()) + ".db";
  std::string bytes(8192, '\0');
  std::mt19937 random(15);
  for (char& c : bytes) c = static_cast<char>(random());
  std::ofstream(file, std::ios::binary) << bytes;
  {
    Pane pane("tmux-256color", 100, 30, ShortNotes, {}, {"--history=" + file});
    ASSERT_TRUE(pane.Shows("history off: file damaged")) << pane.Screen();
    Drill(pane, 1);
    EXPECT_TRUE(pane.Shows("This session: 1 answer,")) << pane.Screen();
    // One line on stderr after the end, wrapped at spaces to 80 columns (joined again here).
    const std::string screen = Unwrapped(pane.Tmux({"capture-pane", "-p", "-J"}).Output);
    EXPECT_EQ(Occurrences(screen, "history not kept"), 1u) << screen;
    EXPECT_NE(screen.find("history not kept: " + file + " is damaged (file is not a database)"),
              std::string::npos)
        << screen;
  }
  EXPECT_EQ(ReadFile(file), bytes);
  fs::remove(file);
}

TEST(History, NoHistoryKeepsNoneButSumsUpTheRun) {
  Pane pane("tmux-256color", 100, 30, ShortNotes, {}, {"--no-history"});
  Drill(pane, 1);
  EXPECT_TRUE(pane.Shows("This session: 1 answer,")) << pane.Screen();
  EXPECT_TRUE(fs::exists(pane.Dir / "state" / "tonaril" / "tonaril.log"));
  EXPECT_FALSE(fs::exists(pane.Dir / "state" / "tonaril" / "history.db"));
}

}  // namespace
