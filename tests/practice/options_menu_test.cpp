// The options form as the user meets it: what acceptance takes into the settings, the settings file
// and the synthesizer, what Esc leaves alone, the help box, and a save that cannot complete.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "midi/midi_messages.h"
#include "midi/mpu401_driver.h"
#include "practice/program_midi.h"
#include "practice/options_menu.h"
#include "practice/settings.h"
#include "support/case_name.h"
#include "support/file_faults.h"
#include "support/sample_settings.h"
#include "support/scratch_directory.h"
#include "support/scripted_pc.h"
#include "toolkit/cursor.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"
#include "toolkit/screen_stack.h"

namespace {

using tonaril::test::SampleSettings;
using tonaril::test::ScanCodeOf;
using tonaril::test::ScriptedPc;

// These are the second bytes of extended keys, sent with Pc.Extended; ordinary characters go
// through Pc.Key together with the scan code from ScanCodeOf.
constexpr uint8_t ScanF1 = 59, ScanDown = 80, ScanCtrlEnd = 117;
// Columns count from 1 as the cursor functions do, so every substr on a Row string starts at
// ValueColumn - 1.
constexpr int ValueColumn = 64;  // the options form's value column
// Fields occupy consecutive rows from here: field 3, the note length, is on row 11, which the
// tests write as FirstFieldRow + 2.
constexpr int FirstFieldRow = 9;

// Field number and the text typed into it after clearing it.
using Edits = std::vector<std::pair<int, std::string>>;

// The settings the form tests compare as one value. The cases fill it by position, so the member
// order must stay in step with InForce and with every braced list below.
struct Stored {
  int Fore, Back, NoteLength, Octave, Channel, Patch, Volume, NoteCount;
  bool operator==(const Stored&) const = default;
};
// gtest uses this to print both sides of a failed comparison by value.
std::ostream& operator<<(std::ostream& os, const Stored& s) {
  return os << "{" << s.Fore << ", " << s.Back << ", " << s.NoteLength << ", " << s.Octave << ", "
            << s.Channel << ", " << s.Patch << ", " << s.Volume << ", " << s.NoteCount << "}";
}
// Returns a copy, so a snapshot taken before the form opens keeps its values whatever the form
// then does to Settings.
Stored InForce() {
  return {Settings.MenuForeColor, Settings.MenuBackColor, Settings.NoteLength,
          Settings.OctaveChoice,  Settings.MidiChannel,   Settings.Patch,
          Settings.Volume,        Settings.NoteCount};
}

class OptionsMenuTest : public testing::Test {
 protected:
  // The members are built before this body runs, so the resets happen with the scripted machine
  // already in place. Settings, mouse state and the screen stack are global and would otherwise
  // carry over from the previous test.
  OptionsMenuTest() {
    ModuleState::ResetAll();
    ResetMouse();
    InitScreenStack();
  }

  // Opening the interface may itself send bytes, so the logs are emptied afterwards and a test
  // then sees just what the form sent. The ASSERT leaves this helper alone; the calling test goes
  // on.
  void OpenInterface() {
    OpenMidiInterface();
    ASSERT_TRUE(Mpu.MpuIsOpen);
    Pc.MidiOutBytes.clear();
    Pc.MidiOutMessages.clear();
  }

  // The form opens on field 1; each edited field is cleared with Ctrl-End and typed into.
  void EditFields(const Edits& edits) {
    // Edits must be in ascending field order, because the script can only move down. For fields 1,
    // 3 and 6 it sends no Down, then two, then three; an earlier field would get its text typed
    // into the current one.
    int current = 1;
    for (const auto& [field, text] : edits) {
      for (; current < field; ++current) Pc.Extended(ScanDown);
      Pc.Extended(ScanCtrlEnd);
      for (char c : text) Pc.Key(static_cast<uint8_t>(c), ScanCodeOf(c));
    }
  }

  // A missing file reads as an empty string, so a comparison with expected text fails instead of
  // throwing. Binary mode keeps the comparison exact to the byte.
  static std::string FileText() {
    std::ifstream file(SettingsFileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // LoadSettings on the next line reads it.
  static void WriteFile(const std::string& text) {
    std::ofstream(SettingsFileName, std::ios::binary) << text;
  }

  ScriptedPc Pc;
  // The settings file lives in the current directory: each test gets a fresh one.
  tonaril::test::ScratchDirectory Directory;
};

// One acceptance case. After and File differ where the form takes a value that the read-back then
// corrects: colour 40 is written as 40 but ends up in force as 15.
struct AcceptCase {
  const char* Name;
  Edits edits;
  Stored After;             // Settings After the read-back
  SampleSettings File;      // the File as written, before the read-back's range rules
  std::vector<uint8_t> Midi;  // what goes to the synthesizer
};
// Without this gtest would describe a failing case by its raw bytes.
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.Name; }

class OptionsAccepted : public OptionsMenuTest, public testing::WithParamInterface<AcceptCase> {};

// The form opens on foreground 14 so that a refused colour shows as unchanged.
TEST_P(OptionsAccepted, TakesTheValuesSavesReadsBackAndSends) {
  const AcceptCase& c = GetParam();
  OpenInterface();
  // The value has to differ from 15, which the read-back puts in place of an unusable foreground;
  // with 15 here a refused entry and a corrected one would look the same.
  Settings.MenuForeColor = 14;
  // The whole script is queued before OptionsMenu is called, since that call returns only when the
  // form is closed.
  EditFields(c.edits);
  Pc.Enter();
  OptionsMenu();
  EXPECT_EQ(InForce(), c.After);
  // The file is checked against the values before correction, so it shows what was saved and not
  // what the read-back made of it.
  EXPECT_EQ(FileText(), c.File.FileText());
  EXPECT_EQ(Pc.MidiOutBytes, c.Midi);
  // A leftover step would mean the form closed before it had taken all the keys.
  EXPECT_TRUE(Pc.ScriptDone());
}

// A settings file whose every value differs from the defaults.
const SampleSettings OtherSettings{7, 3, 1500, 2, 5, 10, 90, 4};

// Program change to patch 0, then controller 7 (volume) at 127. The low half of a status byte is
// the channel less one, so channel 2 gives C1 and B1.
const std::vector<uint8_t> DefaultPatchAndVolume = {0xC1, 0x00, 0xB1, 0x07, 0x7F};

// Three stages can change a typed value. The form refuses some colours outright (64, 70, -1).
// Storing keeps only the low bits: note length 65636 becomes 65636 - 65536 = 100, patch -1 becomes
// 255, volume 256 becomes 0. The read-back then corrects the range: patch 255 to 127, volume 0 to
// 80, channel 40 to 31. Channels 20 and 31 stay in the settings but have no MIDI status byte, so
// nothing is sent for them.
INSTANTIATE_TEST_SUITE_P(
    Fields, OptionsAccepted,
    testing::Values(
        AcceptCase{"Unchanged", {}, {14, 1, 2000, 1, 2, 0, 127, 2},
                   {.MenuForeColor = 14}, DefaultPatchAndVolume},
        AcceptCase{"ForegroundSeventyRefused", {{1, "70"}}, {14, 1, 2000, 1, 2, 0, 127, 2},
                   {.MenuForeColor = 14}, DefaultPatchAndVolume},
        AcceptCase{"ForegroundMinusOneRefused", {{1, "-1"}}, {14, 1, 2000, 1, 2, 0, 127, 2},
                   {.MenuForeColor = 14}, DefaultPatchAndVolume},
        AcceptCase{"ForegroundFortyTakenThenFifteen", {{1, "40"}}, {15, 1, 2000, 1, 2, 0, 127, 2},
                   {.MenuForeColor = 40}, DefaultPatchAndVolume},
        AcceptCase{"BackgroundSixtyFourRefused", {{2, "64"}}, {14, 1, 2000, 1, 2, 0, 127, 2},
                   {.MenuForeColor = 14}, DefaultPatchAndVolume},
        AcceptCase{"BothColorsFour", {{1, "4"}, {2, "4"}}, {15, 1, 2000, 1, 2, 0, 127, 2},
                   {.MenuForeColor = 4, .MenuBackColor = 4}, DefaultPatchAndVolume},
        AcceptCase{"NoteLength2500", {{3, "2500"}}, {14, 1, 2500, 1, 2, 0, 127, 2},
                   {.MenuForeColor = 14, .NoteLength = 2500}, DefaultPatchAndVolume},
        AcceptCase{"NoteLengthLow16Bits", {{3, "65636"}}, {14, 1, 100, 1, 2, 0, 127, 2},
                   {.MenuForeColor = 14, .NoteLength = 100}, DefaultPatchAndVolume},
        AcceptCase{"NoteLengthFiftyBecomesHundred", {{3, "50"}}, {14, 1, 100, 1, 2, 0, 127, 2},
                   {.MenuForeColor = 14, .NoteLength = 50}, DefaultPatchAndVolume},
        AcceptCase{"ChannelTwentyKeptNothingSent", {{4, "20"}}, {14, 1, 2000, 1, 20, 0, 127, 2},
                   {.MenuForeColor = 14, .MidiChannel = 20}, {}},
        AcceptCase{"ChannelFortyBecomesThirtyOne", {{4, "40"}}, {14, 1, 2000, 1, 31, 0, 127, 2},
                   {.MenuForeColor = 14, .MidiChannel = 40}, {}},
        AcceptCase{"ChannelTenPatchAndVolumeSent", {{4, "10"}, {5, "5"}, {6, "100"}},
                   {14, 1, 2000, 1, 10, 5, 100, 2},
                   {.MenuForeColor = 14, .MidiChannel = 10, .Patch = 5, .Volume = 100},
                   {0xC9, 0x05, 0xB9, 0x07, 0x64}},
        AcceptCase{"Patch128Becomes127", {{5, "128"}}, {14, 1, 2000, 1, 2, 127, 127, 2},
                   {.MenuForeColor = 14, .Patch = 128}, {0xC1, 0x7F, 0xB1, 0x07, 0x7F}},
        AcceptCase{"PatchMinusOneBecomes127", {{5, "-1"}}, {14, 1, 2000, 1, 2, 127, 127, 2},
                   {.MenuForeColor = 14, .Patch = 255}, {0xC1, 0x7F, 0xB1, 0x07, 0x7F}},
        AcceptCase{"Volume256BecomesEighty", {{6, "256"}}, {14, 1, 2000, 1, 2, 0, 80, 2},
                   {.MenuForeColor = 14, .Volume = 0}, {0xC1, 0x00, 0xB1, 0x07, 0x50}}),
    tonaril::test::CaseName());

TEST_F(OptionsMenuTest, OpensWithTheSettingsInTheirColorsAndLeavesAClearedScreen) {
  OpenInterface();
  Settings.NoteLength = 1234;
  // Beyond the 127 that the read-back allows, which proves the form shows the stored byte as it
  // is.
  Settings.Patch = 200;  // shown as 0..255
  // The background fills the high half of a screen attribute: 4 with foreground 15 gives 4F, and
  // the highlighted value puts that 4 on grey 7, giving 74.
  Settings.MenuBackColor = 4;
  // The checks stand before Enter in the script, so they run while the form is still on the
  // screen.
  Pc.Do(
      [](ScriptedPc& pc) {
        // Twelve characters from offset 34 leave 34 on either side of an 80-column row, so the
        // title is centred.
        EXPECT_EQ(pc.Row(7).substr(34, 12), "Options Menu");
        EXPECT_EQ(pc.Row(FirstFieldRow).substr(0, 33), " Text Foreground Color For Menus ");
        // The space after the number is part of the check; without it a longer number with the
        // same first digits would pass.
        EXPECT_EQ(pc.Row(FirstFieldRow).substr(ValueColumn - 1, 3), "15 ");
        EXPECT_EQ(pc.Row(FirstFieldRow + 2).substr(ValueColumn - 1, 5), "1234 ");
        EXPECT_EQ(pc.Row(FirstFieldRow + 3).substr(ValueColumn - 1, 2), "2 ");
        EXPECT_EQ(pc.Row(FirstFieldRow + 4).substr(ValueColumn - 1, 4), "200 ");
        EXPECT_EQ(pc.Row(FirstFieldRow + 5).substr(ValueColumn - 1, 4), "127 ");
        EXPECT_EQ(pc.AttrAt(2, FirstFieldRow), 0x4F);  // white on red
        EXPECT_EQ(pc.AttrAt(ValueColumn, FirstFieldRow), 0x74);  // the highlight: red on grey
        EXPECT_EQ(CursorColumn(), ValueColumn);
        EXPECT_EQ(CursorRow(), FirstFieldRow);
      },
      "check the form");
  Pc.Enter();
  OptionsMenu();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Pc.Row(row), std::string(80, ' ')) << row;
  // The form must give back every screen it saved, or the stack would grow each time it is opened.
  EXPECT_EQ(ScreenStack.ScreenTop, 0);
}

TEST_F(OptionsMenuTest, EscChangesNothing) {
  OpenInterface();
  WriteFile(OtherSettings.FileText());
  // Loading values that differ from the defaults makes a reset to defaults visible as well as an
  // accepted edit.
  LoadSettings(SettingsFileName);
  const Stored before = InForce();
  EditFields({{1, "9"}, {3, "3000"}, {6, "20"}});
  Pc.Esc();
  OptionsMenu();
  EXPECT_EQ(InForce(), before);
  EXPECT_EQ(FileText(), OtherSettings.FileText());
  // Esc also skips the patch and volume messages that acceptance sends even when no field was
  // changed.
  EXPECT_TRUE(Pc.MidiOutBytes.empty());
}

TEST_F(OptionsMenuTest, RightClickAbandonsLikeEsc) {
  OpenInterface();
  EditFields({{3, "3000"}});
  // The right button is bit 1 of the mask; it is pressed, held for a while and released.
  Pc.Buttons(2).After(30).Buttons(0);
  OptionsMenu();
  EXPECT_EQ(Settings.NoteLength, 2000);
  // The directory starts empty, so a file here could only have come from the form.
  EXPECT_FALSE(std::filesystem::exists(SettingsFileName));
  EXPECT_TRUE(Pc.MidiOutBytes.empty());
}

// Reached from the note-set menu at start-up: the file is written, nothing goes to the interface.
TEST_F(OptionsMenuTest, AcceptedBeforeTheInterfaceIsOpenSendsNothing) {
  // A guard on the setup: with the driver open the test would prove nothing about the closed one.
  ASSERT_FALSE(Mpu.MpuIsOpen);
  Pc.Machine().TracePorts = true;
  EditFields({{6, "100"}});
  Pc.Enter();
  OptionsMenu();
  EXPECT_EQ(Settings.Volume, 100);
  EXPECT_EQ(FileText(), SampleSettings{.Volume = 100}.FileText());
  // Looking at port accesses is stricter than looking at MIDI bytes, since a closed driver could
  // touch the card without a byte leaving it.
  EXPECT_TRUE(Pc.Machine().PortTrace.empty()) << "the closed driver was asked to send";
  EXPECT_TRUE(Pc.MidiOutBytes.empty());
}

TEST_F(OptionsMenuTest, F1ShowsTheHelpBoxAndTheFieldKeepsItsTextAndCursor) {
  OpenInterface();
  EditFields({{3, "25"}});
  Pc.Extended(ScanF1);
  // Holds the script until the box is drawn; the check that follows would otherwise depend on
  // timing.
  Pc.When("Edit Menu Help");
  Pc.Do(
      [](ScriptedPc& pc) {
        EXPECT_TRUE(pc.ScreenHas("<F2>        back to original value"));
        EXPECT_TRUE(pc.ScreenHas("Press any key or mouse button to continue . . ."));
      },
      "check the help box");
  // This key only closes the box. If it also reached the field, the row checked below would read
  // "25x".
  Pc.Key('x', ScanCodeOf('x'));
  Pc.Do(
      [](ScriptedPc& pc) {
        EXPECT_FALSE(pc.ScreenHas("Edit Menu Help"));
        EXPECT_EQ(pc.Row(FirstFieldRow + 2).substr(ValueColumn - 1, 5), "25   ");
        // Two characters are typed, so the cursor stands at column 66, where the next digit must
        // go.
        EXPECT_EQ(CursorColumn(), ValueColumn + 2);
        EXPECT_EQ(CursorRow(), FirstFieldRow + 2);
      },
      "check the field after the help");
  Pc.Key('0', ScanCodeOf('0')).Key('0', ScanCodeOf('0'));
  Pc.Enter();
  OptionsMenu();
  // 25 from before the help and 00 from after it join into one number, so the edit continued
  // instead of starting over.
  EXPECT_EQ(Settings.NoteLength, 2500);
  EXPECT_TRUE(Pc.ScriptDone());
}

// The old file stays when the new one cannot be put in place (here no write reaches the disk, as
// when it is full). The values accepted in the form stay in force, brought into range, instead of
// being replaced by the old file's.
TEST_F(OptionsMenuTest, ASaveThatFailsKeepsTheAcceptedValuesInRange) {
  OpenInterface();
  const std::string oldFile = OtherSettings.FileText();
  WriteFile(oldFile);
  LoadSettings(SettingsFileName);
  EditFields({{1, "40"}, {3, "50"}, {4, "9"}, {6, "0"}});
  Pc.Enter();
  {
    // The fault lasts only for this block: the old file is written before it, and the file is read
    // back after it ends.
    const tonaril::test::WritesFail full;
    OptionsMenu();
  }
  // If the save had gone through, the checks below would pass or fail for the wrong reason, so the
  // test stops here.
  ASSERT_EQ(FileText(), oldFile) << "the save was meant to fail";
  // Background 3, octave 2, patch 10 and note count 4 were loaded from the old file and not
  // edited. Colour 40, length 50 and volume 0 are corrected to 15, 100 and 80 without a read-back.
  EXPECT_EQ(InForce(), (Stored{15, 3, 100, 2, 9, 10, 80, 4}));
  // The synthesizer gets the corrected volume 80 (0x50), not the 0 that was typed; channel 9 gives
  // C8 and B8.
  EXPECT_EQ(Pc.MidiOutBytes, (std::vector<uint8_t>{0xC8, 0x0A, 0xB8, 0x07, 0x50}));
}

}  // namespace
