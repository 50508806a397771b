// The built program where a new user first tries it: an 80 x 24 terminal, no mouse, no MIDI
// hardware, a slow link. Every screen readable one row short, keys dropped while the screen is
// hidden, a whole drill played from the computer keyboard, the status line's hint, the wheel,
// NO_COLOR and a terminal that cannot move its cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
const std::string QuickSettings = "15\r\n1\r\n100\r\n4\r\n2\r\n0\r\n127\r\n2\r\n";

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

// The short pane shows the full pane's 25 rows without one of its blank rows.
bool OneBlankRowLess(const std::string& full, const std::string& shorter) {
  std::vector<std::string> rows = Lines(full);
  std::vector<std::string> shown = Lines(shorter);
  rows.resize(25);
  shown.resize(24);
  for (size_t blank = 0; blank < rows.size(); ++blank) {
    if (!rows[blank].empty()) continue;
    std::vector<std::string> without = rows;
    without.erase(without.begin() + static_cast<long>(blank));
    if (without == shown) return true;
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

// Both panes show the text, and the short one shows the full one's screen without a blank row.
void ExpectSameScreen(const Pane& full, const Pane& shorter, const std::string& text) {
  ASSERT_TRUE(full.Shows(text)) << full.Screen();
  ASSERT_TRUE(shorter.Shows(text)) << shorter.Screen();
  EXPECT_TRUE(Until(
      shorter, [&](const std::string& screen) { return OneBlankRowLess(full.Screen(), screen); }))
      << "80 x 25:\n"
      << full.Screen() << "80 x 24:\n"
      << shorter.Screen();
}

void Key(const Pane& a, const Pane& b, const std::string& key) {
  a.Keys({key});
  b.Keys({key});
}

TEST_F(NoMidi, EveryScreenOneRowShortIsTheWholeScreenWithoutABlankRow) {
  Pane full("tmux-256color", 80, 25, QuickSettings);
  Pane shorter("tmux-256color", 80, 24, QuickSettings);
  ExpectSameScreen(full, shorter, NoteSetTitle);
  EXPECT_TRUE(shorter.Shows("<Enter> accepts, <Esc> ends"));
  // A click on the item under the pointer, where the menu opens, chooses it in both.
  for (const Pane* pane : {&full, &shorter}) {
    const int row = pane->RowOf("C D", "C D E");
    ASSERT_GE(row, 0) << pane->Screen();
    pane->Bytes(X10(0, 30, row) + X10(3, 30, row));
  }
  ExpectSameScreen(full, shorter, OctaveTitle);
  for (const Pane* pane : {&full, &shorter}) {
    const int row = pane->RowOf("1. Middle four octaves", "~");
    ASSERT_GE(row, 0) << pane->Screen();
    pane->Bytes(X10(0, 30, row) + X10(3, 30, row));
  }
  ExpectSameScreen(full, shorter, PlayPrompt);
  EXPECT_TRUE(
      shorter.Shows("C to choose different notes to practice, O for Options Menu, or Q to quit"));
  Key(full, shorter, "o");
  ExpectSameScreen(full, shorter, "<Enter> accept, <Esc> abort, <F1> help");
  EXPECT_TRUE(shorter.Shows("MIDI channel volume (0-127)"));
  Key(full, shorter, "F1");
  ExpectSameScreen(full, shorter, "Press any key or mouse button to continue . . .");
  Key(full, shorter, "x");
  ASSERT_TRUE(shorter.Shows("<Enter> accept, <Esc> abort, <F1> help"));
  ASSERT_TRUE(full.Shows("<Enter> accept, <Esc> abort, <F1> help"));
  Key(full, shorter, "Escape");  // the form, then a new question
  ExpectSameScreen(full, shorter, "Note Number 2");
  ASSERT_TRUE(shorter.Shows(PlayPrompt));
  shorter.Keys({"Escape"});
  EXPECT_TRUE(shorter.Shows("EXIT=0")) << shorter.Screen();
  ExpectTerminalAsFound(shorter);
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

// F12, then a key of the piano row for each question: C, right or wrong, until both have happened.
// A wrong answer brings the comparison, which ends on the right note (D); Space goes on and Esc
// ends, both in piano mode.
TEST_P(KeyboardDrill, AWholeDrillFromTheKeyboardAlone) {
  Pane pane("tmux-256color", 80, GetParam(), QuickSettings);
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows(OctaveTitle)) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows(PlayPrompt)) << pane.Screen();
  pane.Keys({"F12"});
  bool right = false, wrong = false;
  int correct = 0;
  for (int question = 1; question <= 40 && !(right && wrong); ++question) {
    const std::string number = "Note Number " + std::to_string(question);
    ASSERT_TRUE(Until(pane, [&](const std::string& s) {
      return s.find(number + "\n") != std::string::npos && s.find(PlayPrompt) != std::string::npos;
    })) << pane.Screen();
    pane.Keys({"a"});  // C4
    const std::string counted = " correct answers out of " + std::to_string(question) + " (";
    ASSERT_TRUE(pane.ShowsAny({"Wrong answer.", counted})) << pane.Screen();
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
  ExpectTerminalAsFound(pane);
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyboardDrill, testing::Values(25, 24),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Rows" + std::to_string(info.param);
                         });

std::string LastLine(const std::string& screen) {
  const std::vector<std::string> lines = Lines(screen);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (!line->empty()) return *line;
  }
  return "";
}

TEST_F(NoMidi, OneSpareRowShowsTheStatusLineWithTheKeyboardPianosHint) {
  Pane pane("tmux-256color", 80, 26);
  ASSERT_TRUE(pane.Shows(NoteSetTitle)) << pane.Screen();
  ASSERT_TRUE(pane.Shows("F12: play notes on the keyboard")) << pane.Screen();
  EXPECT_EQ(LastLine(pane.Screen()).rfind("[x] synth: ", 0), 0u) << pane.Screen();
  pane.Keys({"F12"});
  EXPECT_TRUE(pane.Shows("keyboard piano C4-C5, F12: PC keys")) << pane.Screen();
  pane.Keys({"x"});
  EXPECT_TRUE(pane.Shows("keyboard piano C5-C6, F12: PC keys")) << pane.Screen();
  pane.Keys({"F12"});
  EXPECT_TRUE(pane.Shows("F12: play notes on the keyboard")) << pane.Screen();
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
