// The built program where a new user first tries it: an 80 x 24 terminal, no mouse, no MIDI
// hardware, a slow link. Every screen readable one and two rows short, with the status line on the
// last row where it fits, keys dropped while the screen is hidden, a whole drill played from the
// computer keyboard, the status line's hint, the wheel, NO_COLOR and a terminal that cannot move
// its cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/sample_settings.h"
#include "tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using tonaril::system_test::EndsWithByeAndExit;
using tonaril::system_test::ExpectTerminalAsFound;
using tonaril::system_test::Pane;
using tonaril::system_test::Patience;
using tonaril::system_test::X10;

const char* const NoteSetTitle = "Choose the Notes to Practice";
const char* const OctaveTitle = "Choose the octave the notes will be played in";
const char* const PlayPrompt = "Play the note, or press <Space> to replay the note,";

// Notes of 100 ms, the two notes C and D, the middle two octaves.
const std::string QuickSettings =
    tonaril::test::SampleSettings{.NoteLength = 100, .OctaveChoice = 4}.FileText();
// The defaults but for notes of 100 ms, the shortest, in place of two seconds.
const std::string ShortNotes = tonaril::test::SampleSettings{.NoteLength = 100}.FileText();

// No MIDI system: a JACK server name no one runs, and no server started for it. (This machine has
// no ALSA sequencer.)
class NoMidi : public testing::Test {
 protected:
  void SetUp() override {
    setenv("JACK_DEFAULT_SERVER", ("tonaril-none-" + std::to_string(getpid())).c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
  }
};

std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Polls until the pane's text satisfies the predicate; false after Patience.
bool Until(const Pane& pane, const std::function<bool(const std::string&)>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (holds(pane.Screen())) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

const char* const Hint = "F12: play notes on the keyboard";

// Whether a pane of a terminal short of rows shows what a pane of 26 rows does (the whole screen
// and the status line below it): the screen without some of its blank rows, and the status line on
// the last row when it is there. status: whether it is.
bool ShowsTheScreenOf(const std::string& whole, const std::string& shorter, int rows, bool status) {
  std::vector<std::string> reference = Lines(whole);
  std::vector<std::string> shown = Lines(shorter);
  reference.resize(26);
  shown.resize(static_cast<size_t>(rows));
  const std::string statusLine = reference[25];
  reference.pop_back();
  if ((shown.back() == statusLine) != status) return false;
  if (status) shown.pop_back();
  // The rows left out are blank ones; the others stay in order.
  const size_t leftOut = reference.size() - shown.size();
  std::vector<size_t> blank;
  for (size_t row = 0; row < reference.size(); ++row) {
    if (reference[row].empty()) blank.push_back(row);
  }
  const auto without = [&](const std::vector<size_t>& out) {
    std::vector<std::string> rest;
    for (size_t row = 0; row < reference.size(); ++row) {
      if (std::find(out.begin(), out.end(), row) == out.end()) rest.push_back(reference[row]);
    }
    return rest == shown;
  };
  if (leftOut == 0) return without({});
  for (size_t a = 0; a < blank.size(); ++a) {
    if (leftOut == 1 && without({blank[a]})) return true;
    for (size_t b = a + 1; leftOut == 2 && b < blank.size(); ++b) {
      if (without({blank[a], blank[b]})) return true;
    }
  }
  return false;
}

// The attributes of the first line that holds the text and not the longer text.
std::string LookOfLine(const Pane& pane, const std::string& text, const std::string& longer) {
  std::istringstream lines(pane.Screen(true));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) != std::string::npos && line.find(longer) == std::string::npos) return line;
  }
  return "";
}

bool Highlighted(const Pane& pane, const std::string& item, const std::string& longer) {
  return LookOfLine(pane, item, longer).find("47m") != std::string::npos;  // the menu's light bar
}

// Three terminals: 26 rows (the whole screen and the status line below it), 25 and 24.
struct Panes {
  Pane Whole{"tmux-256color", 80, 26, QuickSettings};
  Pane Rows25{"tmux-256color", 80, 25, QuickSettings};
  Pane Rows24{"tmux-256color", 80, 24, QuickSettings};

  std::vector<const Pane*> All() const { return {&Whole, &Rows25, &Rows24}; }
  void Key(const std::string& key) const {
    for (const Pane* pane : All()) pane->Keys({key});
  }
  // A click in each pane on the highlighted item, the one a menu opens on, chooses it.
  void Click(const std::string& item, const std::string& longer) const {
    for (const Pane* pane : All()) {
      ASSERT_TRUE(Highlighted(*pane, item, longer)) << pane->Screen(true);
      const int row = pane->RowOf(item, longer);
      ASSERT_GE(row, 0) << pane->Screen();
      pane->Bytes(X10(0, 30, row) + X10(3, 30, row));
    }
  }
  // Every pane shows the text, and the short ones the whole screen without some of its blank rows,
  // with the status line on their last row or not as said.
  void ExpectScreen(const std::string& text, bool statusAt25, bool statusAt24) const {
    for (const Pane* pane : All()) ASSERT_TRUE(pane->Shows(text)) << pane->Screen();
    for (const auto& [pane, rows, status] :
         {std::tuple{&Rows25, 25, statusAt25}, std::tuple{&Rows24, 24, statusAt24}}) {
      EXPECT_TRUE(Until(*pane, [&](const std::string& screen) {
        return ShowsTheScreenOf(Whole.Screen(), screen, rows, status);
      })) << "80 x 26:\n"
          << Whole.Screen() << "80 x " << rows << (status ? " with" : " without")
          << " the status line:\n"
          << pane->Screen();
    }
    EXPECT_NE(Whole.Screen().find(Hint), std::string::npos) << Whole.Screen();
  }
};

// The start-up menu of notes has one row blank across the screen (its title and the menu are boxes
// with blank rows of their own): enough for the status line at 25 rows, not at 24. Every other
// screen has two or more. Clicks land on the item under the pointer, past the rows left out.
TEST_F(NoMidi, ShortTerminalsShowEveryScreenWithoutBlankRowsAndTheStatusLineWhereItFits) {
  const Panes panes;
  panes.ExpectScreen(NoteSetTitle, true, false);
  EXPECT_TRUE(panes.Rows24.Shows("<Enter> accepts, <Esc> ends"));
  panes.Click("C D", "C D E");
  panes.ExpectScreen(OctaveTitle, true, true);
  panes.Click("4. Middle two octaves", "~");
  panes.ExpectScreen(PlayPrompt, true, true);
  EXPECT_TRUE(panes.Rows24.Shows(
      "C to choose different notes to practice, O for Options Menu, or Q to quit"));
  panes.Key("o");
  panes.ExpectScreen("<Enter> accept, <Esc> abort, <F1> help", true, true);
  EXPECT_TRUE(panes.Rows24.Shows("MIDI channel volume (0-127)"));
  panes.Key("F1");
  panes.ExpectScreen("Press any key or mouse button to continue . . .", true, true);
  panes.Key("x");
  for (const Pane* pane : panes.All()) {
    ASSERT_TRUE(pane->Shows("<Enter> accept, <Esc> abort, <F1> help")) << pane->Screen();
  }
  panes.Key("Escape");  // the form, then a new question
  panes.ExpectScreen("Note Number 2", true, true);
  ASSERT_TRUE(panes.Rows24.Shows(PlayPrompt));
  panes.Key("c");  // back to the menu of notes: at 24 rows the status line gives way again
  panes.ExpectScreen(NoteSetTitle, true, false);
  panes.Key("Escape");
  for (const Pane* pane : panes.All()) EXPECT_TRUE(pane->Shows("EXIT=0")) << pane->Screen();
  ExpectTerminalAsFound(panes.Rows24);
}

TEST_F(NoMidi, KeysAndClicksWhileTheScreenIsHiddenChangeNothing) {
  Pane pane("tmux-256color", 70, 20);
  ASSERT_TRUE(pane.Shows("enlarge the terminal")) << pane.Screen();
  std::this_thread::sleep_for(300ms);  // the program reaches its first menu, unseen
  for (const char* key : {"Down", "Down", "Enter", "5", "Escape", "q"}) {
    pane.Keys({key});
    std::this_thread::sleep_for(50ms);
  }
  pane.Bytes(X10(0, 30, 10) + X10(3, 30, 10));
  std::this_thread::sleep_for(300ms);  // longer than the Esc time-out
  pane.Tmux({"resize-window", "-x", "80", "-y", "25"});
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  EXPECT_TRUE(Highlighted(pane, "C D", "C D E")) << pane.Screen(true);
  EXPECT_EQ(pane.Screen().find("EXIT="), std::string::npos) << pane.Screen();
  // Shown again, the keys reach the program.
  pane.Keys({"Down"});
  EXPECT_TRUE(Until(pane, [&](const std::string&) {
    return Highlighted(pane, "C D E", "C D E F");
  })) << pane.Screen(true);
}

class KeyboardDrill : public NoMidi, public testing::WithParamInterface<int> {};

// Through both start-up menus to the first question, and F12 there: the keyboard piano on.
void ToTheKeyboardPiano(Pane& pane) {
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows(OctaveTitle)) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows(PlayPrompt)) << pane.Screen();
  pane.Keys({"F12"});
}

// Question number question answered with C4 on the keyboard piano, once it is asked; then its
// verdict on the screen, counted or wrong.
void AnswerC4(Pane& pane, int question) {
  const std::string number = "Note Number " + std::to_string(question);
  ASSERT_TRUE(Until(pane, [&](const std::string& s) {
    return s.find(number + "\n") != std::string::npos && s.find(PlayPrompt) != std::string::npos;
  })) << pane.Screen();
  pane.Keys({"a"});  // C4
  const std::string counted = " correct answers out of " + std::to_string(question) + " (";
  ASSERT_TRUE(pane.ShowsAny({"Wrong answer.", counted})) << pane.Screen();
}

// F12, then a key of the piano row for each question: C, right or wrong, until both have happened.
// A wrong answer brings the comparison, which ends on the right note (D); Space goes on and Esc
// ends, both in piano mode.
TEST_P(KeyboardDrill, AWholeDrillFromTheKeyboardAlone) {
  Pane pane("tmux-256color", 80, GetParam(), QuickSettings);
  ASSERT_NO_FATAL_FAILURE(ToTheKeyboardPiano(pane));
  bool right = false, wrong = false;
  int correct = 0;
  for (int question = 1; question <= 40 && !(right && wrong); ++question) {
    ASSERT_NO_FATAL_FAILURE(AnswerC4(pane, question));
    if (pane.Screen().find("Wrong answer.") != std::string::npos) {
      wrong = true;
      ASSERT_TRUE(pane.Shows("Press <space> to continue . . .")) << pane.Screen();
      EXPECT_TRUE(pane.Shows("D (correct note)")) << pane.Screen();
      pane.Keys({"Space"});
      continue;
    }
    const std::regex score("(\\d+) correct answers out of " + std::to_string(question) + " \\(");
    std::smatch match;
    const std::string screen = pane.Screen();
    ASSERT_TRUE(std::regex_search(screen, match, score)) << screen;
    if (std::stoi(match[1]) == correct + 1) right = true;
    correct = std::stoi(match[1]);
  }
  EXPECT_TRUE(right && wrong) << "a right and a wrong answer in 40 questions";
  ASSERT_TRUE(pane.Shows(PlayPrompt)) << pane.Screen();
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.Shows("EXIT=0")) << pane.Screen();
  EXPECT_TRUE(EndsWithByeAndExit(pane.Screen())) << pane.Screen();
  // Answered on the keyboard piano, with no MIDI system named: no MIDI is no failure.
  EXPECT_EQ(pane.Screen().find("no MIDI"), std::string::npos) << pane.Screen();
  ExpectTerminalAsFound(pane);
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyboardDrill, testing::Values(25, 24),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Rows" + std::to_string(info.param);
                         });

// The terminal's last row.
std::string LastRow(const Pane& pane, int rows) {
  const std::vector<std::string> lines = Lines(pane.Screen());
  return static_cast<int>(lines.size()) >= rows ? lines[rows - 1] : "";
}

bool LastRowHolds(const Pane& pane, int rows, const std::string& text) {
  return Until(pane, [&](const std::string&) {
    return LastRow(pane, rows).find(text) != std::string::npos;
  });
}

class StatusLine : public NoMidi, public testing::WithParamInterface<int> {};

// With no MIDI input and no piano to click, the status line on the last row tells how to answer,
// and says which mode F12 has put the keyboard in; its synthesizer switch takes a click there.
TEST_P(StatusLine, OnTheLastRowWithTheKeyboardPianosHint) {
  const int rows = GetParam();
  Pane pane("tmux-256color", 80, rows, ShortNotes);
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows(OctaveTitle)) << pane.Screen();
  EXPECT_TRUE(LastRowHolds(pane, rows, Hint)) << pane.Screen();
  EXPECT_EQ(LastRow(pane, rows).rfind("[x] synth: ", 0), 0u) << pane.Screen();
  pane.Keys({"F12"});
  EXPECT_TRUE(LastRowHolds(pane, rows, "keyboard piano C4-C5 (C O Q work), F12: PC keys"))
      << pane.Screen();
  pane.Keys({"x"});
  EXPECT_TRUE(LastRowHolds(pane, rows, "keyboard piano C5-C6 (C O Q work), F12: PC keys"))
      << pane.Screen();
  pane.Keys({"F12"});
  EXPECT_TRUE(LastRowHolds(pane, rows, Hint)) << pane.Screen();
  pane.Bytes(X10(0, 1, rows - 1) + X10(3, 1, rows - 1));
  EXPECT_TRUE(LastRowHolds(pane, rows, "[ ] synth: off")) << pane.Screen();
  EXPECT_TRUE(pane.Shows(OctaveTitle)) << pane.Screen();  // the click was not the menu's
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows(PlayPrompt)) << pane.Screen();
  EXPECT_TRUE(LastRowHolds(pane, rows, Hint)) << pane.Screen();
  EXPECT_TRUE(LastRowHolds(pane, rows, "[ ] synth: off")) << pane.Screen();
}

INSTANTIATE_TEST_SUITE_P(Rows, StatusLine, testing::Values(24, 25, 26),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Rows" + std::to_string(info.param);
                         });

// At 80 x 24 with the keyboard piano on and a goal, a wrong answer's verdict shows whole on the
// last row, what was played and the goal's count with it, the keyboard piano's way back beside.
TEST_F(NoMidi, AtEightyColumnsAWrongAnswersVerdictAndTheGoalShowWhole) {
  constexpr int Rows = 24;
  Pane pane("tmux-256color", 80, Rows, QuickSettings, {}, {"--goal=20"});
  ASSERT_NO_FATAL_FAILURE(ToTheKeyboardPiano(pane));
  bool wrong = false;
  for (int question = 1; question <= 40 && !wrong; ++question) {
    ASSERT_NO_FATAL_FAILURE(AnswerC4(pane, question));
    wrong = pane.Screen().find("Wrong answer.") != std::string::npos;
    if (!wrong) continue;
    const std::string count = std::to_string(question) + "/20";
    EXPECT_TRUE(LastRowHolds(pane, Rows, "wrong: D, you played C  " + count)) << pane.Screen();
    EXPECT_TRUE(LastRowHolds(pane, Rows, "F12: PC keys")) << pane.Screen();
    EXPECT_EQ(LastRow(pane, Rows).find('>'), std::string::npos) << LastRow(pane, Rows);
  }
  ASSERT_TRUE(wrong) << "a wrong answer in 40 questions";
  ASSERT_TRUE(pane.Shows("Press <space> to continue . . .")) << pane.Screen();
  pane.Keys({"Space"});
  ASSERT_TRUE(pane.Shows(PlayPrompt)) << pane.Screen();
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.Shows("EXIT=0")) << pane.Screen();
}

// A new user's course at 120 columns: the octave menu alone, then level 1 with its notes in the
// status line from the first question.
TEST_F(NoMidi, AtAHundredAndTwentyColumnsTheCourseShowsItsLevelsNotes) {
  Pane pane("tmux-256color", 120, 30, QuickSettings, {}, {"--course"});
  ASSERT_TRUE(pane.Shows(OctaveTitle)) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows(PlayPrompt)) << pane.Screen();
  EXPECT_TRUE(pane.Shows("level 1: C E G# \u00B7 0/20 right")) << pane.Screen();
  pane.Keys({"q"});
  ASSERT_TRUE(pane.Shows("EXIT=0")) << pane.Screen();
  EXPECT_TRUE(pane.Shows("Course: level 1 (C E G#), no answers at it yet")) << pane.Screen();
}

TEST_F(NoMidi, WithThePianoToClickTheStatusLineOffersTheKeyboardPiano) {
  Pane pane("tmux-256color", 80, 29);
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  EXPECT_TRUE(pane.Shows("F12: keyboard piano")) << pane.Screen();
  EXPECT_TRUE(pane.Shows("C4")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("F12: play notes"), std::string::npos);
}

TEST_F(NoMidi, AWheelNotchMovesTheHighlightOneItem) {
  Pane pane("tmux-256color", 80, 25);
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  ASSERT_TRUE(Highlighted(pane, "C D", "C D E")) << pane.Screen(true);
  const int row = pane.RowOf("C D E", "C D E F");
  pane.Bytes("\x1b[<65;30;" + std::to_string(row + 1) + "M");
  EXPECT_TRUE(Until(pane, [&](const std::string&) {
    return Highlighted(pane, "C D E", "C D E F");
  })) << pane.Screen(true);
  std::this_thread::sleep_for(200ms);  // no further than one item
  EXPECT_TRUE(Highlighted(pane, "C D E", "C D E F")) << pane.Screen(true);
  pane.Bytes("\x1b[<64;30;" + std::to_string(row + 1) + "M");
  EXPECT_TRUE(Until(pane, [&](const std::string&) { return Highlighted(pane, "C D", "C D E"); }))
      << pane.Screen(true);
}

// Esc, a pause a slow link makes, then the rest of the Down arrow: one Down, not Esc.
TEST_F(NoMidi, AnArrowSplitByASlowLinkIsStillAnArrow) {
  Pane pane("tmux-256color", 80, 25);
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  pane.Bytes("\x1b");
  std::this_thread::sleep_for(60ms);
  pane.Bytes("[B");
  EXPECT_TRUE(Until(pane, [&](const std::string&) {
    return Highlighted(pane, "C D E", "C D E F");
  })) << pane.Screen(true);
  EXPECT_EQ(pane.Screen().find("EXIT="), std::string::npos) << pane.Screen();
}

TEST_F(NoMidi, AltBackspaceLeavesTheOptionsFormAlone) {
  Pane pane("tmux-256color", 80, 25, QuickSettings);
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows(OctaveTitle)) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows(PlayPrompt)) << pane.Screen();
  pane.Keys({"o"});
  ASSERT_TRUE(pane.Shows("<Enter> accept, <Esc> abort, <F1> help")) << pane.Screen();
  pane.Bytes("\x1b\x7f");
  pane.Bytes("\x1b\r");
  std::this_thread::sleep_for(400ms);  // longer than the Esc time-out
  EXPECT_NE(pane.Screen().find("<Enter> accept, <Esc> abort, <F1> help"), std::string::npos)
      << pane.Screen();
  pane.Keys({"Escape"});
  EXPECT_TRUE(pane.Shows("Note Number 2")) << pane.Screen();
}

TEST_F(NoMidi, NoColorGivesTheMonochromeScreen) {
  for (const auto& [value, colours] : {std::pair{"1", false}, std::pair{"", true}}) {
    setenv("NO_COLOR", value, 1);
    Pane pane("tmux-256color");
    unsetenv("NO_COLOR");
    ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
    const std::string title = LookOfLine(pane, NoteSetTitle, "~");
    EXPECT_EQ(title.find("44m") != std::string::npos, colours)
        << "NO_COLOR=\"" << value << "\": " << title;
  }
}

TEST_F(NoMidi, ATerminalThatCannotMoveItsCursorIsRefused) {
  Pane pane("dumb");
  ASSERT_TRUE(pane.Shows("EXIT=1")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("tonaril: the terminal type \"dumb\" cannot move the cursor"),
            std::string::npos)
      << pane.Screen();
  ExpectTerminalAsFound(pane);
}

}  // namespace
