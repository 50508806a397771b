// Files the history cannot be kept in: the drill runs all the same, the user is told once (a hint
// on the status line, one line for stderr at the end), and the file is left exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "drill_into.h"
#include "host/records/history/history_schema.h"
#include "sqlite_rows.h"
#include "support/case_name.h"
#include "support/file_faults.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using tonaril::test::CaseName;
using tonaril::test::DrillAnswer;
using tonaril::test::DrillOutcome;
using tonaril::test::ScratchDirectory;

const std::vector<DrillAnswer> TwoAnswers = {{.Shift = 0, .ResponseMs = 400},
                                             {.Shift = 1, .ResponseMs = 700}};

void WriteBytes(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string RandomBytes(size_t count) {
  std::mt19937 generator(20240305);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

// A history of a schema version this Tonaril does not know, the one after its own.
const std::string NewerVersion = std::to_string(host::SchemaVersion + 1);

void WriteNewerHistory(const std::string& file) {
  const std::string tables =
      "CREATE TABLE sessions (id INTEGER PRIMARY KEY, started TEXT, version TEXT);"
      "CREATE TABLE answers (id INTEGER PRIMARY KEY, session INTEGER, hue TEXT);";
  ASSERT_TRUE(tonaril::test::Execute(file, tables + "PRAGMA user_version = " + NewerVersion));
}

struct Trouble {
  const char* Name;
  void (*Make)(const std::string& file);
  const char* Hint;
  std::string Told;  // what the stderr line says after the file's name
};

void PrintTo(const Trouble& t, std::ostream* out) { *out << t.Name; }

const Trouble Troubles[] = {
    {"RandomBytes", [](const std::string& f) { WriteBytes(f, RandomBytes(8192)); },
     "history off: file damaged", " is damaged (file is not a database); it was left as it is"},
    {"ShortRandomBytes", [](const std::string& f) { WriteBytes(f, RandomBytes(37)); },
     "history off: file damaged", " is damaged (file is not a database); it was left as it is"},
    {"TruncatedHistory",
     [](const std::string& f) {
       // A real history cut short: its header is right, its pages are gone.
       ASSERT_TRUE(tonaril::test::Execute(
           f,
           "PRAGMA page_size = 1024; CREATE TABLE t (x); "
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
           "INSERT INTO t SELECT randomblob(900) FROM n;"));
       fs::resize_file(f, 4096);
     },
     "history off: file damaged", " is damaged ("},
    {"NewerSchema", WriteNewerHistory, "history off: newer version",
     " is from a later Tonaril (schema version " + NewerVersion + "); it was left as it is"},
    {"NegativeVersion",
     [](const std::string& f) {
       ASSERT_TRUE(tonaril::test::Execute(
           f, "CREATE TABLE sessions (id INTEGER PRIMARY KEY, started TEXT, version TEXT);"
              "CREATE TABLE answers (id INTEGER PRIMARY KEY, session INTEGER);"
              "PRAGMA user_version = -1;"));
     },
     "history off: not a history", " is not a Tonaril history; it was left as it is"},
    {"SomethingElse",
     [](const std::string& f) {
       ASSERT_TRUE(tonaril::test::Execute(f, "CREATE TABLE recipes (name TEXT);"));
     },
     "history off: not a history", " is not a Tonaril history; it was left as it is"},
};

class HistoryTrouble : public ::testing::TestWithParam<Trouble> {};

TEST_P(HistoryTrouble, TheDrillGoesOnTheUserIsToldOnceTheFileIsUntouched) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  GetParam().Make(file);
  const std::string before = dir.Read("history.db");
  ASSERT_FALSE(before.empty());

  const DrillOutcome outcome = tonaril::test::DrillInto(file, TwoAnswers);
  EXPECT_EQ(outcome.ExitCode, 0);
  EXPECT_EQ(outcome.Played.size(), 2u);
  EXPECT_NE(outcome.Summary.find("This session: 2 answers, 1 right"), std::string::npos)
      << outcome.Summary;
  EXPECT_EQ(outcome.Hint, GetParam().Hint);
  EXPECT_EQ(outcome.HintChanges, 1) << "the host is woken once, to show the hint";
  const std::string told = "history not kept: " + file + GetParam().Told;
  EXPECT_EQ(outcome.Told.substr(0, told.size()), told) << outcome.Told;
  EXPECT_EQ(std::count(outcome.Told.begin(), outcome.Told.end(), '\n'), 1) << outcome.Told;
  EXPECT_EQ(dir.Read("history.db"), before) << "the file changed";
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "history.db" || name == "Tonaril.ini") << "a file beside it: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HistoryTrouble, ::testing::ValuesIn(Troubles), CaseName());

TEST(HistoryTrouble, ADirectoryThatIsMissingIsNotMadeForAFileOfTheUsersChoice) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "no" / "such" / "history.db").string();
  const DrillOutcome outcome = tonaril::test::DrillInto(file, TwoAnswers);
  EXPECT_EQ(outcome.ExitCode, 0);
  EXPECT_EQ(outcome.Hint, "history off: cannot open");
  EXPECT_EQ(outcome.Told.rfind("history not kept: " + file + " cannot be opened", 0), 0u)
      << outcome.Told;
  EXPECT_FALSE(fs::exists(dir.Path() / "no"));
}

TEST(HistoryTrouble, ADirectoryInTheFilesPlace) {
  ScratchDirectory dir;
  fs::create_directory(dir.Path() / "history.db");
  const DrillOutcome outcome =
      tonaril::test::DrillInto((dir.Path() / "history.db").string(), TwoAnswers);
  EXPECT_EQ(outcome.ExitCode, 0);
  EXPECT_EQ(outcome.Hint, "history off: cannot open");
  EXPECT_TRUE(fs::is_directory(dir.Path() / "history.db"));
  EXPECT_TRUE(fs::is_empty(dir.Path() / "history.db"));
}

// What is put in the history's place rather than a history: a link (to a history, to nothing) is
// not followed, a FIFO is not opened, a device is not a regular file, and not a file of a folder
// the user may not write (as a user, not root, in a child that a hang would keep); what they point
// at stays as it was.
struct Planted {
  const char* Name;
  // Puts it in place in the directory; gives the file the drill is told to keep its history in.
  std::string (*Plant)(const fs::path& dir);
  const char* Why;
  bool AsUser = false;  // the drill runs as a user root is not, where root would pass
};

void PrintTo(const Planted& p, std::ostream* out) { *out << p.Name; }

const Planted PlantedFiles[] = {
    {"LinkToAHistory",
     [](const fs::path& dir) {
       const std::string theirs = (dir / "theirs.db").string();
       EXPECT_EQ(tonaril::test::DrillInto(theirs, TwoAnswers).Told, "");
       fs::create_symlink(theirs, dir / "history.db");
       return (dir / "history.db").string();
     },
     "a symbolic link, not followed"},
    {"LinkToNothing",
     [](const fs::path& dir) {
       fs::create_symlink(dir / "theirs.db", dir / "history.db");
       return (dir / "history.db").string();
     },
     "a symbolic link, not followed"},
    {"Fifo",
     [](const fs::path& dir) {
       ::mkfifo((dir / "history.db").c_str(), 0600);
       return (dir / "history.db").string();
     },
     "not a regular file"},
    {"DevZero", [](const fs::path&) { return std::string("/dev/zero"); }, "not a regular file",
     true},
};

class PlantedHistory : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedHistory, IsNotOpenedAndToldWhatItIs) {
  ScratchDirectory dir;
  const std::string file = GetParam().Plant(dir.Path());
  const std::string theirs = dir.Read("theirs.db");
  const tonaril::test::ChildResult child = tonaril::test::InChild(
      [&](std::string& out) {
        if (GetParam().AsUser && !tonaril::test::BecomeUnprivileged()) return 3;
        const DrillOutcome outcome = tonaril::test::DrillInto(file, TwoAnswers);
        out = outcome.Hint + "|" + outcome.Told + "|" + std::to_string(outcome.Played.size());
        return 0;
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(child.Ended) << "the drill was held up";
  ASSERT_EQ(child.Code, 0);
  EXPECT_EQ(child.Text, "history off: cannot open|history not kept: " + file +
                            " cannot be opened (" + GetParam().Why + ")\n|2");
  EXPECT_EQ(dir.Read("theirs.db"), theirs) << "the file linked to changed";
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "history.db" || name == "theirs.db" || name == "Tonaril.ini")
        << "a file beside it: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PlantedHistory, ::testing::ValuesIn(PlantedFiles), CaseName());

// The folders on the way may be links (a home on another disk): only the file's own name counts.
TEST(PlantedHistory, AFolderThatIsALinkKeepsTheHistory) {
  ScratchDirectory dir;
  fs::create_directory(dir.Path() / "disk");
  fs::create_directory_symlink(dir.Path() / "disk", dir.Path() / "state");
  const std::string file = (dir.Path() / "state" / "history.db").string();
  EXPECT_EQ(tonaril::test::DrillInto(file, TwoAnswers).Told, "");
  EXPECT_EQ(tonaril::test::Query((dir.Path() / "disk" / "history.db").string(),
                                 "SELECT count(*) FROM answers"),
            (tonaril::test::Rows{{"2"}}));
}

// A file the user may not write, in a directory the user may or may not write, and a file the user
// may write in a directory the user may not (where SQLite's files beside it cannot go). Root may
// write any file, so as root the drill runs in a child process that has given up root for nobody's
// user id.
struct Permissions {
  const char* Name;
  mode_t Directory;
  mode_t File;
  const char* Hint;
  const char* Told;  // after the file's name
};

void PrintTo(const Permissions& p, std::ostream* out) { *out << p.Name; }

class ReadOnlyHistory : public ::testing::TestWithParam<Permissions> {};

TEST_P(ReadOnlyHistory, IsReadOnlyAndUnchanged) {
  ScratchDirectory dir;
  const std::string file = (dir.Path() / "history.db").string();
  {
    const DrillOutcome first = tonaril::test::DrillInto(file, TwoAnswers);
    ASSERT_EQ(first.Told, "");
  }
  const std::string before = dir.Read("history.db");
  ::chmod(file.c_str(), GetParam().File);
  ::chmod(dir.Path().c_str(), GetParam().Directory);
  auto drill = [&] {
    const DrillOutcome outcome = tonaril::test::DrillInto(file, TwoAnswers);
    return outcome.Hint + "|" + outcome.Told + "|" + std::to_string(outcome.Played.size());
  };
  std::string result;
  if (::geteuid() != 0) {
    result = drill();
  } else {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      const std::string text = drill();
      const bool written =
          ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
      result.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  ::chmod(dir.Path().c_str(), 0700);
  EXPECT_EQ(result, std::string(GetParam().Hint) + "|history not kept: " + file +
                        GetParam().Told + "\n|2");
  EXPECT_EQ(dir.Read("history.db"), before);
}

const Permissions PermissionCases[] = {
    {"ReadOnly", 0555, 0444, "history off: read-only", " is read-only"},
    {"Writable", 0777, 0444, "history off: read-only", " is read-only"},
    {"FolderReadOnly", 0555, 0666, "history off: folder read-only",
     " cannot be written: its folder is not writable"},
};

INSTANTIATE_TEST_SUITE_P(Directories, ReadOnlyHistory, ::testing::ValuesIn(PermissionCases),
                         CaseName());

}  // namespace
