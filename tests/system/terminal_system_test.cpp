// The built program in a real terminal (a tmux pane): what it shows, keys and clicks reaching it,
// and every way of ending it leaving the terminal as it found it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/case_name.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using tonaril::system_test::EndsWithByeAndExit;
using tonaril::system_test::ExpectTerminalAsFound;
using tonaril::system_test::Pane;
using tonaril::system_test::PassStartMenus;
using tonaril::system_test::QuitAtTheFirstQuestion;
using tonaril::system_test::Signal;
using tonaril::system_test::Unwrapped;
using tonaril::system_test::WithoutLibraryReport;
using tonaril::system_test::X10;

const char* const NoteSetTitle = "Choose the Notes to Practice";
const char* const OctaveTitle = "Choose the octave the notes will be played in";

TEST(Terminal, ShowsTheTitleBoxAndTheNoteSetMenuInTheirColors) {
  Pane pane("tmux-256color");
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_NE(screen.find("Tonaril"), std::string::npos) << screen;
  EXPECT_NE(screen.find("<Enter> accepts, <Esc> ends"), std::string::npos) << screen;
  EXPECT_NE(screen.find("     C D E F G A B F# C# G# D# A#"), std::string::npos) << screen;
  EXPECT_NE(screen.find("     Go to Options menu"), std::string::npos) << screen;
  // The menu's background is PC blue (1), which the terminal numbers 4.
  std::istringstream lines(pane.Screen(true));
  std::string line;
  while (std::getline(lines, line) && line.find(NoteSetTitle) == std::string::npos) {
  }
  EXPECT_NE(line.find("44m"), std::string::npos) << line;
}

TEST(Terminal, DownAndEnterReachTheOctaveRangeMenu) {
  Pane pane("tmux-256color");
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  // One key at a time: the menu drops keys typed ahead of the one it reads.
  const std::string before = pane.Screen(true);
  pane.Keys({"Down"});
  ASSERT_TRUE(pane.ChangesFrom(before)) << "the highlight did not move";
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.Shows(OctaveTitle)) << pane.Screen();
  EXPECT_TRUE(pane.Shows("Full piano keyboard (seven octaves)")) << pane.Screen();
}

TEST(Terminal, ALeftClickChoosesTheItemUnderThePointer) {
  Pane pane("tmux-256color");
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  const int row = pane.RowOf("C D", "C D E");  // the first item, where the menu opens
  ASSERT_GE(row, 0) << pane.Screen();
  pane.Bytes(X10(0, 30, row) + X10(3, 30, row));
  EXPECT_TRUE(pane.Shows(OctaveTitle)) << pane.Screen();
}

TEST(Terminal, AnEnlargedTerminalShowsTheProgram) {
  Pane pane("tmux-256color", 30, 20);
  ASSERT_TRUE(pane.Shows("enlarge the terminal")) << pane.Screen();
  // Wrapped at spaces only: the lines, joined by one space, give the request whole.
  std::string joined;
  std::istringstream lines(pane.Screen());
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined,
            "Please enlarge the terminal to 80 \u00D7 24 or more (it is 30 \u00D7 20). Ctrl-C ends "
            "Tonaril.");
  pane.Tmux({"resize-window", "-x", "100", "-y", "30"});
  EXPECT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
}

TEST(Terminal, RunsInMonochromeOnATerminalWithoutColors) {
  Pane pane("xterm-mono");
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  pane.Keys({"Escape"});
  EXPECT_TRUE(pane.Shows("EXIT=0")) << pane.Screen();
  ExpectTerminalAsFound(pane);
}

struct Ending {
  const char* Name;
  std::function<void(const Pane&)> End;
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.Name; }

class Endings : public testing::TestWithParam<Ending> {};

TEST_P(Endings, ByeStaysOnTheNormalScreenAndTheTerminalIsAsFound) {
  Pane pane("tmux-256color");
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  GetParam().End(pane);
  ASSERT_TRUE(pane.Shows("EXIT=0")) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_TRUE(EndsWithByeAndExit(screen)) << screen;
  ExpectTerminalAsFound(pane);
}

INSTANTIATE_TEST_SUITE_P(
    Program, Endings,
    testing::Values(Ending{"Esc", [](const Pane& p) { p.Keys({"Escape"}); }},
                    Ending{"EscInTheSecondMenu",
                           [](const Pane& p) {
                             p.Keys({"Enter"});
                             ASSERT_TRUE(p.Shows(OctaveTitle));
                             p.Keys({"Escape"});
                           }},
                    Ending{"CtrlC", [](const Pane& p) { p.Keys({"C-c"}); }},
                    Ending{"Sigterm", [](const Pane& p) { Signal(p, SIGTERM); }},
                    Ending{"Sigint", [](const Pane& p) { Signal(p, SIGINT); }},
                    Ending{"Sighup", [](const Pane& p) { Signal(p, SIGHUP); }}),
    tonaril::test::CaseName());

// A save that cannot be done leaves the program quiet, as it always was; once it has ended, the
// user is told why, once, below "Bye". Here the settings file is a FIFO, which start-up must not
// wait for; beside it, a save that works tells nothing. Each case is a test of its own, so that the
// two runs (each with the defaults' two-second note) go side by side.
class SettingsSave : public testing::TestWithParam<bool> {};

TEST_P(SettingsSave, ThatFailsIsToldOnceAfterBye) {
  const bool fifo = GetParam();
  // Named as the program was started, wrapped at spaces to 80 columns (joined again here).
  const std::string told =
      TONARIL_BINARY ": the settings could not be saved: Tonaril.ini is not a regular file\n";
  Pane pane("tmux-256color", 250, 30, "", [fifo](const fs::path& dir) {
    if (fifo) {
      ASSERT_EQ(mkfifo((dir / "Tonaril.ini").c_str(), 0600), 0);
    }
  });
  ASSERT_NO_FATAL_FAILURE(PassStartMenus(pane));
  ASSERT_NO_FATAL_FAILURE(QuitAtTheFirstQuestion(pane));
  const std::string shown = WithoutLibraryReport(pane.Screen());
  std::istringstream afterBye(shown.substr(shown.find("Bye\n")));
  for (std::string line; std::getline(afterBye, line);) EXPECT_LE(line.size(), 80u) << shown;
  const std::string screen = Unwrapped(shown);
  EXPECT_NE(screen.find(fifo ? "Bye\n" + told + "EXIT=0" : "Bye\nEXIT=0"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("could not be saved"), screen.rfind("could not be saved")) << screen;
  if (!fifo) {
    EXPECT_FALSE(
        tonaril::system_test::ReadFile(pane.Dir / "config" / "tonaril" / "Tonaril.ini").empty());
  }
  ExpectTerminalAsFound(pane);
}

INSTANTIATE_TEST_SUITE_P(Terminal, SettingsSave, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AFifo" : "AFile");
                         });

// The state letter of a process in /proc (R, S, T for stopped ...); '?' when it is gone.
char ProcessState(pid_t pid) {
  const std::string stat = tonaril::system_test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

bool Eventually(const std::function<bool()>& holds) {
  for (int tries = 0; tries < 250; ++tries) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Ctrl-Z stops Tonaril as job control stops any terminal program: the shell gets the terminal as
// it was before, and fg brings Tonaril back with its screen drawn again.
TEST(Terminal, CtrlZSuspendsAndFgDrawsTheScreenAgain) {
  Pane pane("tmux-256color");
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  // An interactive shell with job control in place of the pane's script, in the same directory.
  pane.Tmux({"respawn-pane", "-k", "-c", pane.Dir.string(),
             "env PS1='shell> ' bash --norc --noprofile -i"});
  ASSERT_TRUE(pane.Shows("shell>")) << pane.Screen();
  const auto type = [&pane](const std::string& line) {
    pane.Tmux({"send-keys", "-l", line});
    pane.Keys({"Enter"});
  };
  type("stty -g > before; clear");
  type("'" TONARIL_BINARY "'");
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  const pid_t pid = pane.ProgramPid();
  ASSERT_GT(pid, 0);

  pane.Keys({"C-z"});
  ASSERT_TRUE(pane.Shows("Stopped")) << pane.Screen();
  EXPECT_EQ(ProcessState(pid), 'T');
  EXPECT_EQ(pane.Flag("#{alternate_on}"), "0") << "still on the alternate screen";
  EXPECT_EQ(pane.Flag("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"), "000");
  EXPECT_EQ(pane.Flag("#{cursor_flag}"), "1") << "cursor left hidden";
  type("stty -g > suspended");
  ASSERT_TRUE(Eventually([&] { return fs::exists(pane.Dir / "suspended"); }));
  ASSERT_TRUE(Eventually([&] {
    return !tonaril::system_test::ReadFile(pane.Dir / "suspended").empty();
  }));
  EXPECT_EQ(tonaril::system_test::ReadFile(pane.Dir / "suspended"),
            tonaril::system_test::ReadFile(pane.Dir / "before"))
      << "terminal modes differ while suspended";

  type("clear; fg");
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  EXPECT_NE(ProcessState(pid), 'T');
  EXPECT_EQ(pane.Flag("#{alternate_on}"), "1");
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.Shows(OctaveTitle)) << "the keys reach the program again:\n" << pane.Screen();
  pane.Keys({"Escape"});
  EXPECT_TRUE(pane.Shows("Bye")) << pane.Screen();
}

// A crash still puts the terminal back before the process dies of it.
TEST(Terminal, ACrashRestoresTheTerminal) {
  for (const auto& [signal, code] :
       {std::pair{SIGSEGV, "EXIT=139"}, std::pair{SIGABRT, "EXIT=134"}}) {
    Pane pane("tmux-256color");
    ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
    Signal(pane, signal);
    EXPECT_TRUE(pane.Shows(code)) << pane.Screen();
    ExpectTerminalAsFound(pane);
  }
}

}  // namespace
