// Choosing the practice set and the octave range at start-up: the title box, the two menus, Esc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "practice/practice_set.h"
#include "practice/settings.h"
#include "support/sample_settings.h"
#include "support/scratch_directory.h"
#include "support/scripted_pc.h"
#include "toolkit/console.h"
#include "toolkit/menu_record.h"
#include "shared/module_state.h"
#include "toolkit/screen_stack.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::Screen80x25;
using tonaril::test::ScreenDiff;
using tonaril::test::ScriptedPc;

// Drives ChoosePracticeSet on an emulated PC, checking its two menus by screen text, highlight
// colour and the Settings they leave. The script queues a wait for a menu title and then keys, and
// Run starts the menus and plays it. The note-set menu comes first and the octave menu second; its
// last item detours through the options form and back. Since Esc ends the program rather than
// returning, a flag set after the call tells the two apart. The settings file in the scratch
// directory must come through unchanged.
constexpr uint8_t ScanUp = 72, ScanDown = 80;
// The menus read a key every 25 ms and drop keys typed ahead: each key comes 40 ms after the step
// before.
constexpr uint32_t KeyGapMs = 40;
// The script waits for these texts to tell which menu is up, so they must match the titles in the
// screens below.
const char* const NoteSetTitle = "Choose the Notes to Practice";
const char* const OctaveTitle = "Choose the octave the notes will be played in";


// Item 1 is on row 11, and it stands for two notes, so a NoteCount of n is highlighted on row n +
// 9: 2 on row 11, 12 on row 21. Row 22 is the options item.
const std::string NoteSetScreen = Screen80x25(
    "                                    Tonaril\n"
    "                        Ear training for absolute pitch\n"
    "                              by the Tonaril team\n"
    "            Listen to each note, then play it on your MIDI keyboard\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "                          Choose the Notes to Practice\n"
    "\n"
    "                          C D\n"
    "                          C D E\n"
    "                          C D E F\n"
    "                          C D E F G\n"
    "                          C D E F G A\n"
    "                          C D E F G A B\n"
    "                          C D E F G A B F#\n"
    "                          C D E F G A B F# C#\n"
    "                          C D E F G A B F# C# G#\n"
    "                          C D E F G A B F# C# G# D#\n"
    "                          C D E F G A B F# C# G# D# A#\n"
    "                          Go to Options menu\n"
    "\n"
    "                          <Enter> accepts, <Esc> ends\n");

// The title box is gone here. Choice 1 is on row 8, so choice c is highlighted on row c + 7.
const std::string OctaveScreen = Screen80x25(
    "\n\n\n\n\n"
    "                 Choose the octave the notes will be played in\n"
    "\n"
    "                 1. Middle four octaves on the keyboard\n"
    "                 2. Middle six octaves on the keyboard\n"
    "                 3. Full piano keyboard (seven octaves)\n"
    "                 4. Middle two octaves on the keyboard\n"
    "                 5. Two octaves below middle c\n"
    "                 6. Two octaves above middle c\n"
    "                 7. Three octaves below middle c\n"
    "                 8. Three octaves above middle c\n"
    "\n"
    "                          <Enter> accepts, <Esc> ends\n");

// The row of the window whose cells all have the attribute, within columns left..Right; 0 when
// none.
int RowInAttribute(const ScriptedPc& pc, int left, int right, uint8_t attribute) {
  // Rows and columns count from 1, which leaves 0 free to mean none. A row counts only if every
  // cell in the range matches, and the topmost such row wins.
  for (int row = 1; row <= 25; ++row) {
    bool all = true;
    for (int column = left; column <= right; ++column)
      all = all && pc.AttrAt(column, row) == attribute;
    if (all) return row;
  }
  return 0;
}

// Both values differ from those after a reset, 1 and 2, so a menu that saved the settings in force
// would change the file.
const std::string FileText =
    tonaril::test::SampleSettings{.OctaveChoice = 4, .NoteCount = 5}.FileText();

// A directory of its own as the current directory, holding a settings file the menus must not
// touch.
class SettingsDirectory : public tonaril::test::ScratchDirectory {
 public:
  SettingsDirectory() { Write(SettingsFileName, FileText); }
  std::string FileContents() const { return Read(SettingsFileName); }
};

class PracticeSet : public ::testing::Test {
 protected:
  // Tests that loop over cases call this again by hand, so that the settings chosen in one case do
  // not carry over to the next.
  void SetUp() override {
    ModuleState::ResetAll();
    InitScreenStack();
    InitMenus();
  }
  std::string FileContents() const { return Directory.FileContents(); }
  void Press(uint8_t character, uint8_t scan) { Pc.After(KeyGapMs).Key(character, scan); }
  // Runs the menus; true when they returned rather than ending the program.
  bool RunMenus(int& exitCode) {
    // The exit code is 0 both when the menus return and when Esc ends the program, so only this
    // flag, set after the call, tells them apart.
    bool returned = false;
    exitCode = Pc.Run([&] {
      ChoosePracticeSet();
      returned = true;
    });
    return returned;
  }

  // Declared before Pc, so the directory and its settings file exist before the PC is built and
  // are removed after it is gone.
  SettingsDirectory Directory;
  ScriptedPc Pc;
};

TEST_F(PracticeSet, StartUpScreensAndAHotKeyInTheOctaveMenu) {
  std::string noteSet, octave;
  int noteSetHighlight = 0, octaveHighlight = 0;
  bool titleBoxInMenuColors = true;
  Pc.When(NoteSetTitle).Do(
      [&](ScriptedPc& pc) {
        noteSet = pc.Screen();
        // Attribute 0x71 is blue on light grey, the highlighted item; 0x1F below is white on blue.
        noteSetHighlight = RowInAttribute(pc, 21, 60, 0x71);
        for (int row = 1; row <= 7; ++row) {
          for (int column = 5; column <= 76; ++column) {
            titleBoxInMenuColors = titleBoxInMenuColors && pc.AttrAt(column, row) == 0x1F;
          }
        }
      },
      "capture the note-set menu");
  Press(13, 0x1C);
  Pc.When(OctaveTitle).Do(
      [&](ScriptedPc& pc) {
        octave = pc.Screen();
        octaveHighlight = RowInAttribute(pc, 17, 63, 0x71);
      },
      "capture the octave-range menu");
  // The digit alone picks the range; no Enter follows.
  Press('3', 0x04);

  int exitCode = -1;
  EXPECT_TRUE(RunMenus(exitCode));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(noteSet, NoteSetScreen) << ScreenDiff(NoteSetScreen, noteSet);
  EXPECT_EQ(octave, OctaveScreen) << ScreenDiff(OctaveScreen, octave);
  EXPECT_EQ(noteSetHighlight, 11);  // NoteCount 2: item 1
  EXPECT_EQ(octaveHighlight, 8);    // OctaveChoice 1: item 1
  EXPECT_TRUE(titleBoxInMenuColors);
  EXPECT_EQ(Settings.NoteCount, 2);
  EXPECT_EQ(Settings.OctaveChoice, 3);
  // Range 3 is the full piano: seven octaves from octave 2, that is 2 to 8.
  EXPECT_EQ(Settings.LowOctave, 2);
  EXPECT_EQ(Settings.OctaveCount, 7);
  EXPECT_EQ(FileContents(), FileText);
}

TEST_F(PracticeSet, TheMenusOpenOnTheChoicesInForce) {
  struct Case {
    int16_t NoteCount, OctaveChoice;
    // The expected rows follow the screens above: NoteCount 7 gives row 16 and OctaveChoice 4
    // gives row 11.
    int NoteSetRow, OctaveRow;
  } cases[] = {{12, 1, 21, 8}, {2, 8, 11, 15}, {7, 4, 16, 11}};
  for (const Case& c : cases) {
    SettingsDirectory directory;
    ScriptedPc pc;
    // Has to come before the two assignments, since its reset would wipe them.
    SetUp();
    Settings.NoteCount = c.NoteCount;
    Settings.OctaveChoice = c.OctaveChoice;
    int noteSetRow = 0, octaveRow = 0;
    pc.When(NoteSetTitle)
        .Do([&](ScriptedPc& p) { noteSetRow = RowInAttribute(p, 21, 60, 0x71); }, "highlight");
    pc.After(KeyGapMs).Enter();
    pc.When(OctaveTitle)
        .Do([&](ScriptedPc& p) { octaveRow = RowInAttribute(p, 17, 63, 0x71); }, "highlight");
    pc.After(KeyGapMs).Enter();
    EXPECT_EQ(pc.Run(ChoosePracticeSet), 0);
    EXPECT_EQ(noteSetRow, c.NoteSetRow) << c.NoteCount;
    EXPECT_EQ(octaveRow, c.OctaveRow) << c.OctaveChoice;
    // Enter on the item a menu opens with must leave the choice as it was.
    EXPECT_EQ(Settings.NoteCount, c.NoteCount);
    EXPECT_EQ(Settings.OctaveChoice, c.OctaveChoice);
  }
}

TEST_F(PracticeSet, EachOctaveRangeGivesItsOctaves) {
  struct Case {
    char Key;
    // Octave n starts at MIDI note 12 * n, so middle C, note 60, opens octave 5. Choice 5 has
    // octaves 3 and 4, notes 36 to 59, ending just below it; choice 6 starts on it with 60 to 83.
    int16_t LowOctave, OctaveCount;
  } cases[] = {{'1', 3, 4}, {'2', 2, 6}, {'3', 2, 7}, {'4', 4, 2},
               {'5', 3, 2}, {'6', 5, 2}, {'7', 2, 3}, {'8', 5, 3}};
  for (const Case& c : cases) {
    SettingsDirectory directory;
    ScriptedPc pc;
    SetUp();
    pc.When(NoteSetTitle).After(KeyGapMs).Enter();
    pc.When(OctaveTitle)
        .After(KeyGapMs)
        .Key(static_cast<uint8_t>(c.Key), tonaril::test::ScanCodeOf(c.Key));
    EXPECT_EQ(pc.Run(ChoosePracticeSet), 0);
    EXPECT_EQ(Settings.OctaveChoice, c.Key - '0');
    EXPECT_EQ(Settings.LowOctave, c.LowOctave) << c.Key;
    EXPECT_EQ(Settings.OctaveCount, c.OctaveCount) << c.Key;
  }
}

TEST_F(PracticeSet, AnItemOfTheNoteSetMenuGivesOneMoreNote) {
  Pc.When(NoteSetTitle);
  // Four steps down from item 1 reach item 5, which is C D E F G A, hence the NoteCount of 6. Each
  // press brings its own gap, as the menu would drop keys that come too fast.
  for (int i = 0; i < 4; ++i) Press(0, ScanDown);
  Press(13, 0x1C);
  Pc.When(OctaveTitle).After(KeyGapMs).Enter();
  int exitCode = -1;
  EXPECT_TRUE(RunMenus(exitCode));
  EXPECT_EQ(Settings.NoteCount, 6);
  EXPECT_EQ(Settings.LowOctave, 3);
  EXPECT_EQ(Settings.OctaveCount, 4);
}

TEST_F(PracticeSet, EscInEitherMenuEndsTheProgramAndLeavesTheFile) {
  for (bool inOctaveMenu : {false, true}) {
    SCOPED_TRACE(inOctaveMenu ? "octave-range menu" : "note-set menu");
    SettingsDirectory directory;
    ScriptedPc pc;
    SetUp();
    Settings.NoteCount = 5;
    bool octaveShown = false;
    pc.When(NoteSetTitle);
    if (inOctaveMenu) {
      // Picks another note set before Esc, so the octave menu is left with a choice already made;
      // the range and the file must still not change.
      pc.After(KeyGapMs).Key(0, ScanDown);
      pc.After(KeyGapMs).Enter();
      pc.When(OctaveTitle).Do([&](ScriptedPc&) { octaveShown = true; }, "octave menu shown");
    }
    pc.After(KeyGapMs).Esc();
    bool returned = false;
    const int exitCode = pc.Run([&] {
      ChoosePracticeSet();
      returned = true;
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(returned);
    // Esc in the first menu must end the program without showing the second.
    EXPECT_EQ(octaveShown, inOctaveMenu);
    EXPECT_TRUE(pc.ScriptDone());
    EXPECT_EQ(directory.FileContents(), FileText);
    EXPECT_EQ(Settings.LowOctave, 3);  // the range in force is untouched
    EXPECT_EQ(Settings.OctaveCount, 4);
  }
}

TEST_F(PracticeSet, TheLastItemShowsTheOptionsAndThenTheMenusAgain) {
  std::string again;
  bool optionsShown = false;
  Pc.When(NoteSetTitle);
  Press(0, ScanUp);  // from item 1 to item 12
  Press(13, 0x1C);
  // The options count as shown only if the note-set title has left the screen, so a form drawn
  // beside the menu would fail.
  Pc.When("Options Menu")
      .Do([&](ScriptedPc& pc) { optionsShown = !pc.ScreenHas(NoteSetTitle); }, "options");
  Pc.After(KeyGapMs).Esc();
  Pc.When(NoteSetTitle).Do([&](ScriptedPc& pc) { again = pc.Screen(); }, "capture the menus again");
  // One step down gives NoteCount 3 only if the menu opened on item 1 again. The options item must
  // therefore not have been taken as a note count.
  Press(0, ScanDown);
  Press(13, 0x1C);
  Pc.When(OctaveTitle).After(KeyGapMs).Enter();
  int exitCode = -1;
  EXPECT_TRUE(RunMenus(exitCode));
  EXPECT_TRUE(optionsShown);
  EXPECT_EQ(again, NoteSetScreen) << ScreenDiff(NoteSetScreen, again);
  EXPECT_EQ(Settings.NoteCount, 3);
  EXPECT_EQ(FileContents(), FileText);
}

}  // namespace
