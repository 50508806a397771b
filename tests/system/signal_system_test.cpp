// SIGTERM, SIGHUP and SIGINT in every screen of the program: each ends it through its exit steps
// ("Bye" on the last screen), with exit code 0, and leaves the terminal as it was found.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

#include "support/sample_settings.h"
#include "tmux_pane.h"

namespace {

using tonaril::system_test::ClickMiddleC;
using tonaril::system_test::EndsWithByeAndExit;
using tonaril::system_test::ExpectTerminalAsFound;
using tonaril::system_test::Pane;
using tonaril::system_test::PassStartMenus;
using tonaril::system_test::Signal;

// A screen of the program, how to get there from the start, and what shows it is there.
struct Screen {
  const char* Name;
  int NoteLengthMs;
  std::function<void(const Pane&)> Reach;
  const char* Shows;
  bool WhileTheNoteSounds = false;  // the signal must end the note's wait, not wait for its end
};
void PrintTo(const Screen& screen, std::ostream* os) { *os << screen.Name; }

// Both start-up menus taken as they open, one key at a time (a menu drops keys typed ahead).

// Answers C to questions from the practice set C, D until one was a D.
void ReachWrongAnswer(const Pane& pane) {
  PassStartMenus(pane);
  for (int question = 1; question <= 20; ++question) {
    ASSERT_TRUE(pane.Shows("Note Number " + std::to_string(question))) << pane.Screen();
    ASSERT_TRUE(pane.Shows("Play the note")) << pane.Screen();
    ClickMiddleC(pane);
    ASSERT_TRUE(pane.ShowsAny({"Wrong answer.", "Note Number " + std::to_string(question + 1)}))
        << pane.Screen();
    if (pane.Screen().find("Wrong answer.") != std::string::npos) return;
  }
  FAIL() << "twenty questions and not one a D";
}

// Notes of 100 ms, the shortest, where the note only stands between the test and the screen; of
// 300 ms where the signal must come while the comparison's seven plays go on.
const Screen Screens[] = {
    {"OctaveRangeMenu", 100,
     [](const Pane& p) {
       ASSERT_TRUE(p.Shows("Choose the Notes to Practice")) << p.Screen();
       p.Keys({"Enter"});
     },
     "Choose the octave the notes will be played in"},
    // The question note sounds for 8 seconds: the signal comes while the program waits it out.
    {"QuestionWhileTheNoteSounds", 8000, PassStartMenus, "Note Number 1", true},
    {"QuestionWaitingForTheAnswer", 100, PassStartMenus, "Play the note"},
    {"OptionsForm", 100,
     [](const Pane& p) {
       PassStartMenus(p);
       ASSERT_TRUE(p.Shows("Play the note")) << p.Screen();
       p.Keys({"o"});
     },
     "<Enter> accept, <Esc> abort, <F1> help"},
    // The right note and the answer alternate seven times: the signal comes during the first ones.
    {"WrongAnswerDuringTheComparison", 300, ReachWrongAnswer, "Wrong answer."},
    // Esc cuts the comparison short, so the prompt comes after the first plays.
    {"WrongAnswerWaitingToContinue", 300,
     [](const Pane& p) {
       ReachWrongAnswer(p);
       p.Keys({"Escape"});
     },
     "Press <space> to continue"},
};

struct Ender {
  const char* Name;
  int Signal;
};
void PrintTo(const Ender& ender, std::ostream* os) { *os << ender.Name; }
const Ender Signals[] = {{"Sigterm", SIGTERM}, {"Sighup", SIGHUP}, {"Sigint", SIGINT}};

class SignalInScreen : public testing::TestWithParam<std::tuple<Screen, Ender>> {};

TEST_P(SignalInScreen, EndsWithByeExitCodeZeroAndTheTerminalAsFound) {
  const auto& [screen, ender] = GetParam();
  Pane pane("tmux-256color", 100, 30,
            tonaril::test::SampleSettings{.NoteLength = screen.NoteLengthMs}.FileText());
  screen.Reach(pane);
  ASSERT_TRUE(pane.Shows(screen.Shows)) << pane.Screen();
  const auto signalled = std::chrono::steady_clock::now();
  Signal(pane, ender.Signal);
  ASSERT_TRUE(pane.Shows("EXIT=")) << pane.Screen();
  if (screen.WhileTheNoteSounds) {
    // The note had most of its 8 seconds to go; an end that waited for it would come that late.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled,
              std::chrono::milliseconds(screen.NoteLengthMs / 2));
  }
  const std::string last = pane.Screen();
  EXPECT_TRUE(EndsWithByeAndExit(last)) << last;
  ExpectTerminalAsFound(pane);
}

INSTANTIATE_TEST_SUITE_P(Program, SignalInScreen,
                         testing::Combine(testing::ValuesIn(Screens), testing::ValuesIn(Signals)),
                         [](const testing::TestParamInfo<std::tuple<Screen, Ender>>& info) {
                           return std::string(std::get<0>(info.param).Name) +
                                  std::get<1>(info.param).Name;
                         });

}  // namespace
