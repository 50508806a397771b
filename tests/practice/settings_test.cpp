// The settings file: reading damaged and odd files, the range rules, replacing the file on save,
// and what a save must never write to, open or wait for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "practice/settings.h"
#include "support/case_name.h"
#include "support/file_faults.h"
#include "support/sample_settings.h"
#include "support/scratch_directory.h"
#include "shared/module_state.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::ChildResult;
using tonaril::test::InChild;
using tonaril::test::SampleSettings;

struct Stored {
  int MenuForeColor, MenuBackColor, NoteLength, OctaveChoice, MidiChannel, Patch, Volume, NoteCount;
  bool operator==(const Stored&) const = default;
};

Stored Current() {
  const SettingsRecord& s = Settings;
  return {s.MenuForeColor, s.MenuBackColor, s.NoteLength, s.OctaveChoice,
          s.MidiChannel,   s.Patch,         s.Volume,     s.NoteCount};
}

std::ostream& operator<<(std::ostream& out, const Stored& s) {
  return out << '{' << s.MenuForeColor << ", " << s.MenuBackColor << ", " << s.NoteLength << ", "
             << s.OctaveChoice << ", " << s.MidiChannel << ", " << s.Patch << ", " << s.Volume << ", "
             << s.NoteCount << '}';
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ModuleState::ResetAll();
    Dir = Scratch.Path();
    File = (Dir / "Tonaril.ini").string();
  }

  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t EntriesInDir() { return static_cast<size_t>(std::distance(fs::directory_iterator(Dir), {})); }
  static std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static struct stat Lstat(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) info.st_mode = 0;
    return info;
  }

  tonaril::test::ScratchDirectory Scratch;
  fs::path Dir;
  std::string File;
};

std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

struct LoadCase {
  const char* Name;
  std::string Contents;
  Stored Expected;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.Name; }

class LoadTable : public SettingsFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, GivesTheSettings) {
  Write(File, GetParam().Contents);
  LoadSettings(File);
  EXPECT_EQ(Current(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTable,
    ::testing::Values(
        LoadCase{"Empty", "", {15, 1, 100, 1, 0, 0, 80, 2}},
        LoadCase{"Complete", Lines({"4", "2", "3000", "5", "9", "20", "100", "7"}), {4, 2, 3000, 5, 9, 20, 100, 7}},
        LoadCase{"FourLines", Lines({"15", "1", "2000", "3"}), {15, 1, 2000, 3, 0, 0, 80, 2}},
        LoadCase{"EqualColors", Lines({"7", "7", "2000", "1", "2", "0", "127", "2"}), {15, 1, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"ForeClampedOntoBack", Lines({"20", "15", "2000", "1", "2", "0", "127", "2"}),
                 {15, 1, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"ColorsBelowZero", Lines({"-4", "3", "2000", "1", "2", "0", "127", "2"}), {0, 3, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"NoteLengthShort", Lines({"15", "1", "50", "1", "2", "0", "127", "2"}), {15, 1, 100, 1, 2, 0, 127, 2}},
        LoadCase{"NoteLengthLong", Lines({"15", "1", "9000", "1", "2", "0", "127", "2"}), {15, 1, 8000, 1, 2, 0, 127, 2}},
        LoadCase{"NoteLengthLow16Bits", Lines({"15", "1", "65736", "1", "2", "0", "127", "2"}),
                 {15, 1, 200, 1, 2, 0, 127, 2}},
        LoadCase{"NoteLengthNegativeIn16Bits", Lines({"15", "1", "40000", "1", "2", "0", "127", "2"}),
                 {15, 1, 100, 1, 2, 0, 127, 2}},
        LoadCase{"OctaveChoiceOutOfRange", Lines({"15", "1", "2000", "9", "2", "0", "127", "2"}),
                 {15, 1, 2000, 8, 2, 0, 127, 2}},
        LoadCase{"Patch300", Lines({"15", "1", "2000", "1", "2", "300", "127", "2"}), {15, 1, 2000, 1, 2, 44, 127, 2}},
        LoadCase{"Patch200", Lines({"15", "1", "2000", "1", "2", "200", "127", "2"}), {15, 1, 2000, 1, 2, 127, 127, 2}},
        LoadCase{"Volume0", Lines({"15", "1", "2000", "1", "2", "0", "0", "2"}), {15, 1, 2000, 1, 2, 0, 80, 2}},
        LoadCase{"VolumeMinus1", Lines({"15", "1", "2000", "1", "2", "0", "-1", "2"}), {15, 1, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"Volume256IsZero", Lines({"15", "1", "2000", "1", "2", "0", "256", "2"}), {15, 1, 2000, 1, 2, 0, 80, 2}},
        LoadCase{"ChannelMinus3", Lines({"15", "1", "2000", "1", "-3", "0", "127", "2"}), {15, 1, 2000, 1, 2, 0, 127, 2}},
        LoadCase{"Channel40", Lines({"15", "1", "2000", "1", "40", "0", "127", "2"}), {15, 1, 2000, 1, 31, 0, 127, 2}},
        LoadCase{"Channel0", Lines({"15", "1", "2000", "1", "0", "0", "127", "2"}), {15, 1, 2000, 1, 0, 0, 127, 2}},
        LoadCase{"NoteCountOutOfRange", Lines({"15", "1", "2000", "1", "2", "0", "127", "13"}),
                 {15, 1, 2000, 1, 2, 0, 127, 12}},
        LoadCase{"LineOfLetters", Lines({"15", "1", "abc", "4", "5", "6", "7", "8"}), {15, 1, 2000, 4, 5, 6, 7, 8}},
        // The second word fails OctaveChoice too; from then on each field reads the line before its own.
        LoadCase{"TwoWordsCostTheNextField", Lines({"15", "1", "abc def", "4", "5", "6", "7", "8"}),
                 {15, 1, 2000, 1, 4, 5, 6, 7}},
        LoadCase{"BlankNumberAndWords", Lines({"15", "1", "2000", "4", "5", "6", "7", " 12 xyz"}),
                 {15, 1, 2000, 4, 5, 6, 7, 12}},
        LoadCase{"EmptyLineSkipped", Lines({"15", "", "3", "2000", "4", "5", "6", "7", "8"}), {15, 3, 2000, 4, 5, 6, 7, 8}},
        // A line ends at CR LF, at CR or at LF, whatever wrote the file.
        LoadCase{"LineFeedOnly", "14\n4\n750\n6\n10\n73\n90\n12\n", {14, 4, 750, 6, 10, 73, 90, 12}},
        LoadCase{"CarriageReturnOnly", "14\r4\r750\r6\r10\r73\r90\r12\r", {14, 4, 750, 6, 10, 73, 90, 12}},
        LoadCase{"MixedLineEnds", "14\n4\r\n750\r6\n10\r\n73\r90\n12", {14, 4, 750, 6, 10, 73, 90, 12}},
        // The rest of a line behind its number is skipped up to an LF too.
        LoadCase{"WordsThenLineFeed", "14 junk\n4\n750 junk\r\n6\r10\n73\n90\n12\n", {14, 4, 750, 6, 10, 73, 90, 12}},
        LoadCase{"Hexadecimal", Lines({"15", "1", "2000", "1", "$1F", "$2a", "127", "2"}), {15, 1, 2000, 1, 31, 42, 127, 2}},
        LoadCase{"Signs", Lines({"+3", "-$2", "2000", "1", "2", "0", "127", "2"}), {3, 0, 2000, 1, 2, 0, 127, 2}},
        // A bare sign or "$" fails and the next field reads from the next line.
        LoadCase{"BareDollar", Lines({"15", "1", "$", "4", "5", "6", "7", "8"}), {15, 1, 2000, 4, 5, 6, 7, 8}},
        LoadCase{"BareSign", Lines({"15", "1", "-", "4", "5", "6", "7", "8"}), {15, 1, 2000, 4, 5, 6, 7, 8}},
        LoadCase{"DigitThenLetter", Lines({"15", "1", "12a", "4", "5", "6", "7", "8"}), {15, 1, 2000, 4, 5, 6, 7, 8}},
        // Beyond the signed 32-bit range is a failure, not a wrap to 200.
        LoadCase{"Beyond32Bits", Lines({"15", "1", "4294967496", "4", "5", "6", "7", "8"}), {15, 1, 2000, 4, 5, 6, 7, 8}},
        LoadCase{"Lowest32Bit", Lines({"15", "1", "-2147483648", "4", "5", "6", "7", "8"}), {15, 1, 100, 4, 5, 6, 7, 8}},
        LoadCase{"BelowLowest32Bit", Lines({"15", "1", "-2147483649", "4", "5", "6", "7", "8"}),
                 {15, 1, 2000, 4, 5, 6, 7, 8}},
        // A run stops after 32 characters; the rest of that line is skipped behind it.
        LoadCase{"RunOf32Characters", Lines({"15", "1", "000000000000000000000000000000003000", "4", "5", "6", "7", "8"}),
                 {15, 1, 100, 4, 5, 6, 7, 8}},
        LoadCase{"CtrlZEndsTheFile", Lines({"15", "3", "\x1A" "2500", "4", "5", "6", "7", "8"}), {15, 3, 100, 1, 0, 0, 80, 2}},
        LoadCase{"CtrlZBehindANumber", "15\r\n3\r\n2500\x1A\r\n4\r\n", {15, 3, 2500, 1, 0, 0, 80, 2}},
        LoadCase{"CtrlZInsideSkippedLine", "15 junk\x1A\r\n3\r\n", {15, 0, 100, 1, 0, 0, 80, 2}},
        LoadCase{"NoFinalLineEnd", "4\r\n2\r\n3000\r\n5\r\n9\r\n20\r\n100\r\n7", {4, 2, 3000, 5, 9, 20, 100, 7}},
        LoadCase{"TabsAndControlCharacters", "\t4\r\n\x01 2\r\n3000\r\n5\r\n9\r\n20\r\n100\r\n7\r\n",
                 {4, 2, 3000, 5, 9, 20, 100, 7}}),
    tonaril::test::CaseName());

TEST_F(SettingsFile, NoFileChangesNothing) {
  Settings.NoteLength = 50;  // out of range: the rules would change it if they ran
  Settings.MenuForeColor = 4;
  Settings.MenuBackColor = 4;
  LoadSettings(File);
  EXPECT_EQ(Current(), (Stored{4, 4, 50, 1, 2, 0, 127, 2}));
  fs::create_directory(File);  // a directory by that name cannot be opened either
  LoadSettings(File);
  EXPECT_EQ(Current(), (Stored{4, 4, 50, 1, 2, 0, 127, 2}));
}

TEST_F(SettingsFile, RangesAloneApplyTheRulesInOrder) {
  Settings = {};
  Settings.MenuForeColor = 16;
  Settings.MenuBackColor = 15;
  Settings.NoteLength = -5;
  Settings.OctaveChoice = 0;
  Settings.MidiChannel = -1;
  Settings.Patch = 128;
  Settings.Volume = 0;
  Settings.NoteCount = 1;
  Settings.LowOctave = 6;
  Settings.OctaveCount = 2;
  ApplySettingsRanges();
  EXPECT_EQ(Current(), (Stored{15, 1, 100, 1, 2, 127, 80, 2}));
  EXPECT_EQ(Settings.LowOctave, 6);
  EXPECT_EQ(Settings.OctaveCount, 2);
}

TEST_F(SettingsFile, SaveWritesEightDecimalLines) {
  Settings.MenuForeColor = -1;
  Settings.MenuBackColor = 3;
  Settings.NoteLength = 2000;
  Settings.OctaveChoice = 8;
  Settings.MidiChannel = 0;
  Settings.Patch = 200;
  Settings.Volume = 255;
  Settings.NoteCount = -32768;
  Settings.LowOctave = 5;  // not stored
  Write(File, std::string(200, 'x'));
  EXPECT_TRUE(SaveSettings(File));
  EXPECT_EQ(Read(File), "-1\r\n3\r\n2000\r\n8\r\n0\r\n200\r\n255\r\n-32768\r\n");
  EXPECT_EQ(EntriesInDir(), 1u);  // no temporary file left behind
}

TEST_F(SettingsFile, SavedSettingsReadBackUnchanged) {
  Settings.MenuForeColor = 0;
  Settings.MenuBackColor = 14;
  Settings.NoteLength = 7999;
  Settings.OctaveChoice = 6;
  Settings.MidiChannel = 31;
  Settings.Patch = 5;
  Settings.Volume = 127;
  Settings.NoteCount = 12;
  const Stored saved = Current();
  ASSERT_TRUE(SaveSettings(File));
  ModuleState::ResetAll();
  LoadSettings(File);
  EXPECT_EQ(Current(), saved);
}

// A file a Unix editor wrote keeps its values through a run: read, then saved with CR LF.
TEST_F(SettingsFile, LineFeedFileIsSavedBackWithItsValues) {
  Write(File, "14\n4\n750\n6\n10\n73\n90\n12\n");
  LoadSettings(File);
  ASSERT_TRUE(SaveSettings(File));
  EXPECT_EQ(Read(File), Lines({"14", "4", "750", "6", "10", "73", "90", "12"}));
}

TEST_F(SettingsFile, SaveCreatesTheFile) {
  EXPECT_TRUE(SaveSettings(File));
  EXPECT_EQ(Read(File), SampleSettings{}.FileText());
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFile) {
  const std::string old = "7\r\n3\r\nold contents\r\n";
  Write(File, old);
  Settings.NoteLength = 4000;
  {
    const tonaril::test::WritesFail full;  // as on a full disk: the temporary file gets no bytes
    EXPECT_FALSE(SaveSettings(File));
  }
  EXPECT_EQ(Read(File), old);
  EXPECT_EQ(EntriesInDir(), 1u);  // the temporary file is gone again

  const std::string missing = (Dir / "no such directory" / "Tonaril.ini").string();
  EXPECT_FALSE(SaveSettings(missing));
  EXPECT_FALSE(fs::exists(Dir / "no such directory"));
  EXPECT_EQ(Read(File), old);
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(SettingsFile, FailedRenameRemovesTheTemporaryFile) {
  fs::create_directories(fs::path(File) / "inside");  // a directory that cannot be replaced by a file
  EXPECT_FALSE(SaveSettings(File));
  EXPECT_TRUE(fs::is_directory(fs::path(File) / "inside"));
  EXPECT_FALSE(fs::exists(File + ".tmp"));
  EXPECT_EQ(EntriesInDir(), 1u);
}

// The text the saves below write: the defaults with a note length of 4000.
const std::string NewText = SampleSettings{.NoteLength = 4000}.FileText();
// An old file longer than the new one, so that a save in place must cut it.
const std::string OldText =
    "7\r\n3\r\nold contents, longer than what replaces them\r\n4\r\n5\r\n6\r\n7\r\n8\r\n";

// A save of NewText in a child process: one that blocks fails the test instead of hanging it. Code
// 0 when the save reports success; Text is the failure it leaves to report.
ChildResult SaveInChild(const std::string& file, bool unprivileged = false) {
  return InChild([&](std::string& out) {
    if (unprivileged && !tonaril::test::BecomeUnprivileged()) return 99;
    Settings.NoteLength = 4000;
    const bool saved = SaveSettings(file);
    out = LastSettingsSaveFailure();
    return saved ? 0 : 1;
  });
}

// A load in a child process, bounded as above. Code 0 when the settings stayed as they were.
ChildResult LoadInChild(const std::string& file) {
  return InChild([&](std::string&) {
    const Stored before = Current();
    LoadSettings(file);
    return Current() == before ? 0 : 1;
  });
}

// Whatever is at the name the temporary file used to have is neither followed nor reused nor
// removed, and the save goes ahead beside it.
TEST_F(SettingsFile, SaveLeavesWhateverIsAtTheOldTemporaryNameAlone) {
  const fs::path planted = File + ".tmp";
  const fs::path victim = Dir / "victim";
  const fs::path nowhere = Dir / "nowhere";
  struct Case {
    const char* Name;
    std::function<void()> Plant;
    std::function<bool()> Unchanged;
  };
  const Case cases[] = {
      {"a link to another file",
       [&] { Write(victim, "victim\n"), fs::create_symlink(victim, planted); },
       [&] { return fs::read_symlink(planted) == victim && Read(victim) == "victim\n"; }},
      {"a link to nothing", [&] { fs::create_symlink(nowhere, planted); },
       [&] {
         return fs::read_symlink(planted) == nowhere && !fs::exists(fs::symlink_status(nowhere));
       }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); },
       [&] { return S_ISFIFO(Lstat(planted).st_mode); }},
      {"a directory", [&] { fs::create_directory(planted); },
       [&] { return fs::is_directory(planted); }},
      {"a file", [&] { Write(planted, "left over\n"); },
       [&] { return Read(planted) == "left over\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const fs::path& p : {fs::path(File), planted, victim, nowhere}) fs::remove_all(p);
    Write(File, OldText);
    c.Plant();
    const std::vector<std::string> before = Entries(Dir);
    const ChildResult save = SaveInChild(File);
    ASSERT_TRUE(save.Ended) << "the save did not end";
    EXPECT_EQ(save.Code, 0) << save.Text;
    EXPECT_TRUE(S_ISREG(Lstat(File).st_mode));
    EXPECT_EQ(Read(File), NewText);
    EXPECT_TRUE(c.Unchanged());
    EXPECT_EQ(Entries(Dir), before);  // no temporary file left behind
  }
}

// A linked settings file stays linked: the save goes to the file at the end of the links, beside
// it.
TEST_F(SettingsFile, SaveThroughLinksWritesTheLinkedFile) {
  struct Case {
    const char* Name;
    const char* File;  // the Name saved to, inside Dir
    std::vector<std::pair<const char*, const char*>>
        Links;           // link, what it holds ("": the absolute path)
    const char* Target;  // the File that gets the text
  };
  const Case cases[] = {
      {"relative", "Tonaril.ini", {{"Tonaril.ini", "linked/real.ini"}}, "linked/real.ini"},
      {"absolute", "Tonaril.ini", {{"Tonaril.ini", ""}}, "linked/real.ini"},
      {"two links",
       "Tonaril.ini",
       {{"Tonaril.ini", "hop"}, {"hop", "linked/real.ini"}},
       "linked/real.ini"},
      // A relative link is read from the link's own directory, not from the current one.
      {"from another directory",
       "sub/Tonaril.ini",
       {{"sub/Tonaril.ini", "../linked/real.ini"}},
       "linked/real.ini"},
      {"to a file still to be made",
       "Tonaril.ini",
       {{"Tonaril.ini", "linked/new.ini"}},
       "linked/new.ini"},
  };
  const fs::path absolute = Dir / "linked/real.ini";
  Settings.NoteLength = 4000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char* p : {"Tonaril.ini", "hop", "sub", "linked"}) fs::remove_all(Dir / p);
    fs::create_directory(Dir / "sub");
    fs::create_directory(Dir / "linked");
    Write(absolute, OldText);
    for (const auto& [link, holds] : c.Links)
      fs::create_symlink(*holds ? fs::path(holds) : absolute, Dir / link);
    const std::vector<std::string> before = Entries(Dir);
    const fs::path target = Dir / c.Target;

    ASSERT_TRUE(SaveSettings((Dir / c.File).string())) << LastSettingsSaveFailure();
    for (const auto& [link, holds] : c.Links) {
      ASSERT_TRUE(fs::is_symlink(Dir / link)) << link;
      EXPECT_EQ(fs::read_symlink(Dir / link), *holds ? fs::path(holds) : absolute) << link;
    }
    EXPECT_TRUE(S_ISREG(Lstat(target).st_mode));
    EXPECT_EQ(Read(target), NewText);
    EXPECT_EQ(Entries(Dir), before);
    // Beside the target, nothing but the target (and the old file where it was another).
    std::vector<std::string> linked = {target.filename().string()};
    if (target != absolute) linked.push_back("real.ini");
    std::sort(linked.begin(), linked.end());
    EXPECT_EQ(Entries(Dir / "linked"), linked);
  }
}

TEST_F(SettingsFile, LinksThatNeverEndAreNotSavedThrough) {
  fs::create_symlink("Tonaril.ini", File);
  EXPECT_FALSE(SaveSettings(File));
  EXPECT_TRUE(fs::is_symlink(File));
  EXPECT_NE(LastSettingsSaveFailure(), "");
  fs::remove(File);
  fs::create_symlink("other", File);
  fs::create_symlink("Tonaril.ini", Dir / "other");
  EXPECT_FALSE(SaveSettings(File));
  EXPECT_EQ(fs::read_symlink(File), "other");
  EXPECT_EQ(fs::read_symlink(Dir / "other"), "Tonaril.ini");
  EXPECT_EQ(EntriesInDir(), 2u);
}

// The new file gets the old one's permissions; a new one gets what the umask leaves of rw-rw-rw-.
TEST_F(SettingsFile, SaveKeepsTheModeOfTheOldFile) {
  for (const mode_t mode : {0600, 0640, 0604, 0660, 0400}) {
    SCOPED_TRACE(mode);
    Write(File, OldText);
    ASSERT_EQ(::chmod(File.c_str(), mode), 0);
    ASSERT_TRUE(SaveSettings(File)) << LastSettingsSaveFailure();
    EXPECT_EQ(Lstat(File).st_mode & 07777, mode);
  }
  for (const mode_t mask : {022, 027, 077}) {
    SCOPED_TRACE(mask);
    fs::remove(File);
    const mode_t saved = ::umask(mask);
    const bool ok = SaveSettings(File);
    ::umask(saved);
    ASSERT_TRUE(ok) << LastSettingsSaveFailure();
    EXPECT_EQ(Lstat(File).st_mode & 07777, 0666 & ~mask);
  }
}

TEST_F(SettingsFile, SaveKeepsTheOwnerOfTheOldFileWherePermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  Write(File, OldText);
  ASSERT_EQ(::chown(File.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(File.c_str(), 0640), 0);
  ASSERT_TRUE(SaveSettings(File)) << LastSettingsSaveFailure();
  const struct stat info = Lstat(File);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Where no file can be made beside it, the old file is written in place, as long as it may be
// written at all; a file the user may not write is not replaced either.
TEST_F(SettingsFile, WithoutRoomBesideItTheFileIsSavedInPlace) {
  const bool root = ::geteuid() == 0;
  // Root's child becomes a user who may not write the directory; others take their own right away.
  ASSERT_EQ(::chmod(Dir.c_str(), root ? 0755 : 0555), 0);
  struct Restore {
    fs::path Dir;
    ~Restore() { ::chmod(Dir.c_str(), 0700); }
  } restore{Dir};
  Write(File, OldText);
  ASSERT_EQ(
      ::chown(File.c_str(), tonaril::test::UnprivilegedUid(), tonaril::test::UnprivilegedGid()), 0);
  ASSERT_EQ(::chmod(File.c_str(), 0640), 0);
  const ino_t inode = Lstat(File).st_ino;

  ChildResult save = SaveInChild(File, true);
  ASSERT_TRUE(save.Ended);
  EXPECT_EQ(save.Code, 0) << save.Text;
  EXPECT_EQ(Read(File), NewText);
  EXPECT_EQ(Lstat(File).st_ino, inode);
  EXPECT_EQ(Lstat(File).st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesInDir(), 1u);

  Write(File, OldText);
  ASSERT_EQ(::chmod(File.c_str(), 0440), 0);
  save = SaveInChild(File, true);
  EXPECT_EQ(save.Code, 1);
  EXPECT_NE(save.Text.find(std::strerror(EACCES)), std::string::npos) << save.Text;
  EXPECT_EQ(Read(File), OldText);

  fs::remove(File);
  save = SaveInChild(File, true);
  EXPECT_EQ(save.Code, 1);
  EXPECT_EQ(EntriesInDir(), 0u);
}

// A file the user may not write is left as it is, though the directory would let it be replaced.
TEST_F(SettingsFile, AFileThatMayNotBeWrittenIsNotReplaced) {
  ASSERT_EQ(::chmod(Dir.c_str(), 0777), 0);
  Write(File, OldText);
  ASSERT_EQ(
      ::chown(File.c_str(), tonaril::test::UnprivilegedUid(), tonaril::test::UnprivilegedGid()), 0);
  ASSERT_EQ(::chmod(File.c_str(), 0444), 0);
  const ChildResult save = SaveInChild(File, true);
  ASSERT_EQ(::chmod(Dir.c_str(), 0700), 0);
  ASSERT_TRUE(save.Ended);
  EXPECT_EQ(save.Code, 1);
  EXPECT_NE(save.Text.find(std::strerror(EACCES)), std::string::npos) << save.Text;
  EXPECT_EQ(Read(File), OldText);
  EXPECT_EQ(EntriesInDir(), 1u);
}

// A FIFO, a device or a directory by the settings file's name is never read, written or waited for:
// it counts as a file that cannot be opened.
TEST_F(SettingsFile, OnlyARegularFileIsReadOrWritten) {
  struct Case {
    const char* Name;
    std::function<void()> Make;
    std::function<bool()> Unchanged;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(File.c_str(), 0600), 0); },
       [&] { return S_ISFIFO(Lstat(File).st_mode); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", File); },
       [&] { return fs::read_symlink(File) == "/dev/zero"; }},
      {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", File); },
       [&] { return fs::read_symlink(File) == "/dev/null"; }},
      {"a link to a FIFO",
       [&] {
         ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
         fs::create_symlink("fifo", File);
       },
       [&] { return fs::read_symlink(File) == "fifo" && S_ISFIFO(Lstat(Dir / "fifo").st_mode); }},
      {"a directory", [&] { fs::create_directory(File); },
       [&] { return fs::is_directory(fs::symlink_status(File)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(File);
    fs::remove_all(Dir / "fifo");
    c.Make();
    const std::vector<std::string> before = Entries(Dir);
    const ChildResult load = LoadInChild(File);
    ASSERT_TRUE(load.Ended) << "the load did not end";
    EXPECT_EQ(load.Code, 0) << "the settings changed";
    const ChildResult save = SaveInChild(File);
    ASSERT_TRUE(save.Ended) << "the save did not end";
    EXPECT_EQ(save.Code, 1);
    EXPECT_NE(save.Text.find("not a regular file"), std::string::npos) << save.Text;
    EXPECT_TRUE(c.Unchanged());
    EXPECT_EQ(Entries(Dir), before);
  }
}

// The save keeps quiet about a failure, but keeps its reason until a save succeeds, for the host to
// tell the user at the end.
TEST_F(SettingsFile, TheLastFailureIsKeptUntilASaveSucceeds) {
  EXPECT_EQ(LastSettingsSaveFailure(), "");
  fs::create_directory(File);
  EXPECT_FALSE(SaveSettings(File));
  EXPECT_EQ(LastSettingsSaveFailure(), File + " is not a regular file");
  fs::remove(File);
  {
    const tonaril::test::WritesFail full;
    EXPECT_FALSE(SaveSettings(File));
  }
  EXPECT_NE(LastSettingsSaveFailure().find(std::strerror(EFBIG)), std::string::npos)
      << LastSettingsSaveFailure();
  EXPECT_NE(LastSettingsSaveFailure().find(File), std::string::npos) << LastSettingsSaveFailure();
  EXPECT_TRUE(SaveSettings(File));
  EXPECT_EQ(LastSettingsSaveFailure(), "");
  fs::remove(File);
  fs::create_directory(File);
  EXPECT_FALSE(SaveSettings(File));
  ModuleState::ResetAll();
  EXPECT_EQ(LastSettingsSaveFailure(), "");
}

// Temporary files that a killed save left behind go at the next save; those of a save still under
// way in another process, and anything else, stay.
TEST_F(SettingsFile, SaveRemovesTheTemporaryFilesOfSavesThatDied) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string deadName = "Tonaril.ini.tmp." + std::to_string(dead) + ".";
  const std::string liveName = "Tonaril.ini.tmp." + std::to_string(::getppid()) + ".";
  Write(Dir / (deadName + "a1B2c3"), "half a fi");
  Write(Dir / (deadName + "Zz09xy"), "");
  Write(Dir / (liveName + "a1B2c3"), "under way");
  Write(Dir / "victim", "victim");
  fs::create_symlink("victim", Dir / (deadName + "link00"));
  Write(Dir / ("Other.ini.tmp." + std::to_string(dead) + ".a1B2c3"), "");
  Write(Dir / (deadName + "toolong7"), "");
  Write(Dir / ("Tonaril.ini.tmp." + std::to_string(dead)), "");
  std::vector<std::string> kept = Entries(Dir);
  kept.erase(std::find(kept.begin(), kept.end(), deadName + "a1B2c3"));
  kept.erase(std::find(kept.begin(), kept.end(), deadName + "Zz09xy"));
  kept.push_back("Tonaril.ini");
  std::sort(kept.begin(), kept.end());

  ASSERT_TRUE(SaveSettings(File)) << LastSettingsSaveFailure();
  EXPECT_EQ(Entries(Dir), kept);
  EXPECT_EQ(Read(Dir / "victim"), "victim");
}

}  // namespace
