// The settings file: its format read from damaged and odd files (line ends of every kind), the
// range rules, the text a save writes, and the reason a failed save leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "practice/settings.h"
#include "support/case_name.h"
#include "support/file_faults.h"
#include "support/sample_settings.h"
#include "support/scratch_directory.h"
#include "support/scratch_file_test.h"
#include "shared/module_state.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::SampleSettings;

// The eight stored settings in the order the file holds them, so a row of the tables below reads
// like the file from top to bottom. The braces fill the fields by position, so moving one changes
// the meaning of every expected value.
struct Stored {
  int MenuForeColor, MenuBackColor, NoteLength, OctaveChoice, MidiChannel, Patch, Volume, NoteCount;
  bool operator==(const Stored&) const = default;
};

// Copies the fields out of the global Settings, so a value taken before a reset or a load can be
// compared with what comes after it.
Stored Current() {
  const SettingsRecord& s = Settings;
  return {s.MenuForeColor, s.MenuBackColor, s.NoteLength, s.OctaveChoice,
          s.MidiChannel,   s.Patch,         s.Volume,     s.NoteCount};
}

// GoogleTest prints both sides of a failed EXPECT_EQ with this, in the order and braces of the
// table rows, so the two can be laid side by side.
std::ostream& operator<<(std::ostream& out, const Stored& s) {
  return out << '{' << s.MenuForeColor << ", " << s.MenuBackColor << ", " << s.NoteLength << ", "
             << s.OctaveChoice << ", " << s.MidiChannel << ", " << s.Patch << ", " << s.Volume
             << ", " << s.NoteCount << '}';
}

class SettingsFile : public tonaril::test::ScratchFileTest {
 protected:
  void SetUp() override {
    // Tests set just the fields they are about and expect starting values in the others, such as
    // channel 2 and volume 127 in NoFileChangesNothing. Without the reset, a value left by an
    // earlier test would show up there.
    ModuleState::ResetAll();
    ScratchFileTest::SetUp();
  }

};

// Ends every line with CR LF, the last one too: Lines({"4", "2"}) gives "4\r\n2\r\n". Cases about
// other line ends or a missing final one spell out their text instead.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// One damaged or odd file and the settings it must give. Name becomes part of the test's name
// through CaseName, so it has to be unique in the table and made of characters GoogleTest accepts
// there.
struct LoadCase {
  const char* Name;
  std::string Contents;
  Stored Expected;
};

// GoogleTest finds this by argument type and shows the case's name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.Name; }

class LoadTable : public SettingsFile, public ::testing::WithParamInterface<LoadCase> {};

// Each case starts from the reset settings, and that matters to the result. A line that is there
// but fails to parse leaves its field at the starting value (2000 for NoteLength), while a field
// past the end of the file counts as 0 and then goes through the range rules (0 becomes 100).
TEST_P(LoadTable, GivesTheSettings) {
  Write(File, GetParam().Contents);
  LoadSettings(File);
  EXPECT_EQ(Current(), GetParam().Expected);
}

// Several rows narrow the number before its range is checked. NoteLength keeps 16 signed bits:
// 65736 - 65536 = 200 is accepted, and 40000 - 65536 = -25536 is raised to 100. Patch and Volume
// keep 8 bits: 300 - 256 = 44 stays, 200 is cut to 127, volume -1 becomes 255 and then 127, and
// 256 becomes 0, which gives 80. A channel below 0 gives 2 but one above 31 gives 31. Equal colors
// become 15 and 1, also when clamping made them equal, as with 20 and 15.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTable,
    ::testing::Values(
        LoadCase{"Empty", "", {15, 1, 100, 1, 0, 0, 80, 2}},
        LoadCase{"Complete",
                 Lines({"4", "2", "3000", "5", "9", "20", "100", "7"}),
                 {4, 2, 3000, 5, 9, 20, 100, 7}},
        LoadCase{"FourLines", Lines({"15", "1", "2000", "3"}), {15, 1, 2000, 3, 0, 0, 80, 2}},
        LoadCase{"EqualColors",
                 Lines({"7", "7", "2000", "1", "2", "0", "127", "2"}),
                 {15, 1, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"ForeClampedOntoBack",
                 Lines({"20", "15", "2000", "1", "2", "0", "127", "2"}),
                 {15, 1, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"ColorsBelowZero",
                 Lines({"-4", "3", "2000", "1", "2", "0", "127", "2"}),
                 {0, 3, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"NoteLengthShort",
                 Lines({"15", "1", "50", "1", "2", "0", "127", "2"}),
                 {15, 1, 100, 1, 2, 0, 127, 2}},
        LoadCase{"NoteLengthLong",
                 Lines({"15", "1", "9000", "1", "2", "0", "127", "2"}),
                 {15, 1, 8000, 1, 2, 0, 127, 2}},
        LoadCase{"NoteLengthLow16Bits",
                 Lines({"15", "1", "65736", "1", "2", "0", "127", "2"}),
                 {15, 1, 200, 1, 2, 0, 127, 2}},
        LoadCase{"NoteLengthNegativeIn16Bits",
                 Lines({"15", "1", "40000", "1", "2", "0", "127", "2"}),
                 {15, 1, 100, 1, 2, 0, 127, 2}},
        LoadCase{"OctaveChoiceOutOfRange",
                 Lines({"15", "1", "2000", "9", "2", "0", "127", "2"}),
                 {15, 1, 2000, 8, 2, 0, 127, 2}},
        LoadCase{"Patch300",
                 Lines({"15", "1", "2000", "1", "2", "300", "127", "2"}),
                 {15, 1, 2000, 1, 2, 44, 127, 2}},
        LoadCase{"Patch200",
                 Lines({"15", "1", "2000", "1", "2", "200", "127", "2"}),
                 {15, 1, 2000, 1, 2, 127, 127, 2}},
        LoadCase{"Volume0",
                 Lines({"15", "1", "2000", "1", "2", "0", "0", "2"}),
                 {15, 1, 2000, 1, 2, 0, 80, 2}},
        LoadCase{"VolumeMinus1",
                 Lines({"15", "1", "2000", "1", "2", "0", "-1", "2"}),
                 {15, 1, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"Volume256IsZero",
                 Lines({"15", "1", "2000", "1", "2", "0", "256", "2"}),
                 {15, 1, 2000, 1, 2, 0, 80, 2}},
        LoadCase{"ChannelMinus3",
                 Lines({"15", "1", "2000", "1", "-3", "0", "127", "2"}),
                 {15, 1, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"Channel40",
                 Lines({"15", "1", "2000", "1", "40", "0", "127", "2"}),
                 {15, 1, 2000, 1, 31, 0, 127, 2}},
        LoadCase{"Channel0",
                 Lines({"15", "1", "2000", "1", "0", "0", "127", "2"}),
                 {15, 1, 2000, 1, 0, 0, 127, 2}},
        LoadCase{"NoteCountOutOfRange",
                 Lines({"15", "1", "2000", "1", "2", "0", "127", "13"}),
                 {15, 1, 2000, 1, 2, 0, 127, 12}},
        LoadCase{"LineOfLetters",
                 Lines({"15", "1", "abc", "4", "5", "6", "7", "8"}),
                 {15, 1, 2000, 4, 5, 6, 7, 8}},
        // The second word fails OctaveChoice too; from then on each field reads the line before its
        // own.
        LoadCase{"TwoWordsCostTheNextField",
                 Lines({"15", "1", "abc def", "4", "5", "6", "7", "8"}),
                 {15, 1, 2000, 1, 4, 5, 6, 7}},
        LoadCase{"BlankNumberAndWords",
                 Lines({"15", "1", "2000", "4", "5", "6", "7", " 12 xyz"}),
                 {15, 1, 2000, 4, 5, 6, 7, 12}},
        LoadCase{"EmptyLineSkipped",
                 Lines({"15", "", "3", "2000", "4", "5", "6", "7", "8"}),
                 {15, 3, 2000, 4, 5, 6, 7, 8}},
        // A line ends at CR LF, at CR or at LF, whatever wrote the file.
        LoadCase{
            "LineFeedOnly", "14\n4\n750\n6\n10\n73\n90\n12\n", {14, 4, 750, 6, 10, 73, 90, 12}},
        LoadCase{"CarriageReturnOnly",
                 "14\r4\r750\r6\r10\r73\r90\r12\r",
                 {14, 4, 750, 6, 10, 73, 90, 12}},
        LoadCase{
            "MixedLineEnds", "14\n4\r\n750\r6\n10\r\n73\r90\n12", {14, 4, 750, 6, 10, 73, 90, 12}},
        // The rest of a line behind its number is skipped up to an LF too.
        LoadCase{"WordsThenLineFeed",
                 "14 junk\n4\n750 junk\r\n6\r10\n73\n90\n12\n",
                 {14, 4, 750, 6, 10, 73, 90, 12}},
        LoadCase{"Hexadecimal",
                 Lines({"15", "1", "2000", "1", "$1F", "$2a", "127", "2"}),
                 {15, 1, 2000, 1, 31, 42, 127, 2}},
        LoadCase{"Signs",
                 Lines({"+3", "-$2", "2000", "1", "2", "0", "127", "2"}),
                 {3, 0, 2000, 1, 2, 0, 127, 2}},
        // A bare sign or "$" fails and the next field reads from the next line.
        LoadCase{"BareDollar",
                 Lines({"15", "1", "$", "4", "5", "6", "7", "8"}),
                 {15, 1, 2000, 4, 5, 6, 7, 8}},
        LoadCase{"BareSign",
                 Lines({"15", "1", "-", "4", "5", "6", "7", "8"}),
                 {15, 1, 2000, 4, 5, 6, 7, 8}},
        LoadCase{"DigitThenLetter",
                 Lines({"15", "1", "12a", "4", "5", "6", "7", "8"}),
                 {15, 1, 2000, 4, 5, 6, 7, 8}},
        // Beyond the signed 32-bit range is a failure, not a wrap to 200.
        LoadCase{"Beyond32Bits",
                 Lines({"15", "1", "4294967496", "4", "5", "6", "7", "8"}),
                 {15, 1, 2000, 4, 5, 6, 7, 8}},
        LoadCase{"Lowest32Bit",
                 Lines({"15", "1", "-2147483648", "4", "5", "6", "7", "8"}),
                 {15, 1, 100, 4, 5, 6, 7, 8}},
        LoadCase{"BelowLowest32Bit",
                 Lines({"15", "1", "-2147483649", "4", "5", "6", "7", "8"}),
                 {15, 1, 2000, 4, 5, 6, 7, 8}},
        // A run stops after 32 characters; the rest of that line is skipped behind it.
        LoadCase{
            "RunOf32Characters",
            Lines({"15", "1", "000000000000000000000000000000003000", "4", "5", "6", "7", "8"}),
            {15, 1, 100, 4, 5, 6, 7, 8}},
        LoadCase{"CtrlZEndsTheFile",
                 Lines({"15", "3",
                        "\x1A"
                        "2500",
                        "4", "5", "6", "7", "8"}),
                 {15, 3, 100, 1, 0, 0, 80, 2}},
        LoadCase{
            "CtrlZBehindANumber", "15\r\n3\r\n2500\x1A\r\n4\r\n", {15, 3, 2500, 1, 0, 0, 80, 2}},
        LoadCase{"CtrlZInsideSkippedLine", "15 junk\x1A\r\n3\r\n", {15, 0, 100, 1, 0, 0, 80, 2}},
        LoadCase{"NoFinalLineEnd",
                 "4\r\n2\r\n3000\r\n5\r\n9\r\n20\r\n100\r\n7",
                 {4, 2, 3000, 5, 9, 20, 100, 7}},
        LoadCase{"TabsAndControlCharacters",
                 "\t4\r\n\x01 2\r\n3000\r\n5\r\n9\r\n20\r\n100\r\n7\r\n",
                 {4, 2, 3000, 5, 9, 20, 100, 7}}),
    tonaril::test::CaseName());

TEST_F(SettingsFile, NoFileChangesNothing) {
  Settings.NoteLength = 50;  // out of range: the rules would change it if they ran
  // Equal colors are a second thing the rules would change, to 15 and 1, so a load that skips the
  // file but still applies the ranges is caught twice.
  Settings.MenuForeColor = 4;
  Settings.MenuBackColor = 4;
  LoadSettings(File);
  // The last five values are the ones the reset in SetUp left.
  EXPECT_EQ(Current(), (Stored{4, 4, 50, 1, 2, 0, 127, 2}));
  // Here the path exists, so a load that merely asked whether it does would go on and try to read
  // it.
  fs::create_directory(File);  // a directory by that name cannot be opened either
  LoadSettings(File);
  EXPECT_EQ(Current(), (Stored{4, 4, 50, 1, 2, 0, 127, 2}));
}

TEST_F(SettingsFile, RangesAloneApplyTheRulesInOrder) {
  // Clears the reset state too, so the results below come from the rules and the values set here.
  Settings = {};
  // Shows the order of the rules: 16 is first clamped to 15, which then equals the background, and
  // the pair becomes 15 and 1. Comparing the colors before clamping would leave 15 on 15.
  Settings.MenuForeColor = 16;
  Settings.MenuBackColor = 15;
  Settings.NoteLength = -5;
  Settings.OctaveChoice = 0;
  // Below the range gives the channel 2, not the nearest valid value 0.
  Settings.MidiChannel = -1;
  Settings.Patch = 128;
  // Zero gives 80 and not the lowest volume, unlike the note count below, where 1 is raised to the
  // nearest valid value 2.
  Settings.Volume = 0;
  Settings.NoteCount = 1;
  // These two are not among the stored settings, and the rules must leave them as they are.
  Settings.LowOctave = 6;
  Settings.OctaveCount = 2;
  ApplySettingsRanges();
  EXPECT_EQ(Current(), (Stored{15, 1, 100, 1, 2, 127, 80, 2}));
  EXPECT_EQ(Settings.LowOctave, 6);
  EXPECT_EQ(Settings.OctaveCount, 2);
}

TEST_F(SettingsFile, SaveWritesEightDecimalLines) {
  // Values outside the ranges, such as this one, Patch 200 and NoteCount -32768, must reach the
  // file as they stand: saving applies no range rules, loading does.
  Settings.MenuForeColor = -1;
  Settings.MenuBackColor = 3;
  Settings.NoteLength = 2000;
  Settings.OctaveChoice = 8;
  Settings.MidiChannel = 0;
  Settings.Patch = 200;
  Settings.Volume = 255;
  Settings.NoteCount = -32768;
  Settings.LowOctave = 5;  // not stored
  // Longer than the 37 bytes the save writes, so a save that wrote over the old text without
  // cutting it off would leave a tail of x behind.
  Write(File, std::string(200, 'x'));
  EXPECT_TRUE(SaveSettings(File));
  EXPECT_EQ(Read(File), "-1\r\n3\r\n2000\r\n8\r\n0\r\n200\r\n255\r\n-32768\r\n");
  EXPECT_EQ(EntriesInDir(), 1u);  // no temporary file left behind
}

TEST_F(SettingsFile, SavedSettingsReadBackUnchanged) {
  // Every value here lies within its range. One outside would be changed by the load, and the
  // comparison at the end would fail.
  Settings.MenuForeColor = 0;
  Settings.MenuBackColor = 14;
  Settings.NoteLength = 7999;
  Settings.OctaveChoice = 6;
  Settings.MidiChannel = 31;
  Settings.Patch = 5;
  Settings.Volume = 127;
  Settings.NoteCount = 12;
  const Stored saved = Current();
  // An assertion that stops the test, because without a file the load below changes nothing and
  // the comparison would say little about reading.
  ASSERT_TRUE(SaveSettings(File));
  // Removes the values from memory. Without this, a load that did nothing at all would pass.
  ModuleState::ResetAll();
  LoadSettings(File);
  EXPECT_EQ(Current(), saved);
}

// A file a Unix editor wrote keeps its values through a run: read, then saved with CR LF.
TEST_F(SettingsFile, LineFeedFileIsSavedBackWithItsValues) {
  // Written out by hand because Lines would put CR LF at the ends. The values are within their
  // ranges, so the load changes none of them.
  Write(File, "14\n4\n750\n6\n10\n73\n90\n12\n");
  LoadSettings(File);
  ASSERT_TRUE(SaveSettings(File));
  EXPECT_EQ(Read(File), Lines({"14", "4", "750", "6", "10", "73", "90", "12"}));
}

TEST_F(SettingsFile, SaveCreatesTheFile) {
  EXPECT_TRUE(SaveSettings(File));
  // Nothing was set, so this is the reset state as text. The defaults of SampleSettings therefore
  // have to match what ResetAll gives.
  EXPECT_EQ(Read(File), SampleSettings{}.FileText());
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFile) {
  // The third line is no number, so the file is compared byte for byte and not by the settings it
  // would load as.
  const std::string old = "7\r\n3\r\nold contents\r\n";
  Write(File, old);
  // Differs from what the old file holds, so a save that went through after all would show.
  Settings.NoteLength = 4000;
  {
    // The block ends the limit before the next save, whose failure must come from the missing
    // directory alone.
    const tonaril::test::WritesFail full;  // as on a full disk: the temporary file gets no bytes
    EXPECT_FALSE(SaveSettings(File));
  }
  EXPECT_EQ(Read(File), old);
  EXPECT_EQ(EntriesInDir(), 1u);  // the temporary file is gone again

  const std::string missing = (Dir / "no such directory" / "Tonaril.ini").string();
  EXPECT_FALSE(SaveSettings(missing));
  // A save does not create the directories on its path.
  EXPECT_FALSE(fs::exists(Dir / "no such directory"));
  EXPECT_EQ(Read(File), old);
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(SettingsFile, FailedRenameRemovesTheTemporaryFile) {
  // a directory that cannot be replaced by a file
  fs::create_directories(fs::path(File) / "inside");
  EXPECT_FALSE(SaveSettings(File));
  // The directory has something in it, and a save that cleared the way for its file would lose
  // that.
  EXPECT_TRUE(fs::is_directory(fs::path(File) / "inside"));
  EXPECT_FALSE(fs::exists(File + ".tmp"));
  // The line above looks for one name; this count also catches a leftover under another. The one
  // entry is the directory itself.
  EXPECT_EQ(EntriesInDir(), 1u);
}

// The save keeps quiet about a failure, but keeps its reason until a save succeeds, for the host to
// tell the user at the end.
TEST_F(SettingsFile, TheLastFailureIsKeptUntilASaveSucceeds) {
  // An empty text stands for no failure since the reset.
  EXPECT_EQ(LastSettingsSaveFailure(), "");
  fs::create_directory(File);
  EXPECT_FALSE(SaveSettings(File));
  EXPECT_EQ(LastSettingsSaveFailure(), File + " is not a regular file");
  // Clears the first cause, so the next save fails for another reason and must replace the text
  // kept so far.
  fs::remove(File);
  {
    const tonaril::test::WritesFail full;
    EXPECT_FALSE(SaveSettings(File));
  }
  // The system's wording for the error is asked for at run time, since it differs between
  // platforms, and only its presence in the reason is checked.
  EXPECT_NE(LastSettingsSaveFailure().find(std::strerror(EFBIG)), std::string::npos)
      << LastSettingsSaveFailure();
  EXPECT_NE(LastSettingsSaveFailure().find(File), std::string::npos) << LastSettingsSaveFailure();
  // The limit ended with the block above, so this save succeeds and must clear the reason.
  EXPECT_TRUE(SaveSettings(File));
  EXPECT_EQ(LastSettingsSaveFailure(), "");
  // The save just made a regular file here, which has to go before a directory can take its name.
  fs::remove(File);
  fs::create_directory(File);
  EXPECT_FALSE(SaveSettings(File));
  // The reason belongs to the module state, so a failure in one test does not reach the next.
  ModuleState::ResetAll();
  EXPECT_EQ(LastSettingsSaveFailure(), "");
}

}  // namespace
