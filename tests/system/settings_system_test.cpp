// Where the settings live: the user's settings folder, the same whichever folder Tonaril starts
// in; a folder's own Tonaril.ini; a file named with --settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/sample_settings.h"
#include "tmux_pane.h"

namespace {

using namespace tonaril::system_test;

const std::vector<std::string> Quiet = {"--midi=none", "--no-synth"};

// Picks the practice set `down` items below the one the first menu opens on (the stored
// NoteCount), accepts the octaves and quits from the practice screen, which saves the settings.
void PickSetAndQuit(const Pane& pane, int down) {
  ASSERT_TRUE(pane.Shows("Choose the Notes to Practice")) << pane.Screen();
  for (int i = 0; i < down; ++i) {
    const std::string look = pane.Screen(true);
    pane.Keys({"Down"});
    ASSERT_TRUE(pane.ChangesFrom(look)) << pane.Screen();
  }
  ASSERT_NO_FATAL_FAILURE(PassStartMenus(pane));
  ASSERT_NO_FATAL_FAILURE(QuitAtTheFirstQuestion(pane));
}

// A line of a settings file, 1 for the first: the third is the note's length, the eighth the
// practice set's NoteCount.
std::string LineOf(const fs::path& file, int number) {
  std::istringstream lines(ReadFile(file));
  std::string line;
  for (int i = 0; i < number && std::getline(lines, line); ++i) {
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string NoteCountIn(const fs::path& file) { return LineOf(file, 8); }

// Sets the note length in a settings file to the program's shortest, 100 ms, its other lines kept
// (as the options form would save it), so that a run's question comes after a tenth of the
// defaults' two seconds.
void ShortenNotes(const fs::path& file) {
  std::istringstream lines(ReadFile(file));
  std::string text;
  int number = 0;
  for (std::string line; std::getline(lines, line);)
    text += (++number == 3 ? "100\r" : line) + "\n";
  std::ofstream(file, std::ios::binary) << text;
}

const std::string ShortNotes = tonaril::test::SampleSettings{.NoteLength = 100}.FileText();

// One user's configuration folder for every pane of a test.
class SettingsPlace : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tonaril-system-config-XXXXXX";
    Config = mkdtemp(pattern);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Config, ignored);
  }
  std::function<void(const fs::path&)> UseConfig() const {
    return [this](const fs::path&) { setenv("XDG_CONFIG_HOME", Config.c_str(), 1); };
  }
  fs::path UserFile() const { return Config / "tonaril" / "Tonaril.ini"; }

  fs::path Config;
};

TEST_F(SettingsPlace, FollowTheUserFromFolderToFolder) {
  {
    Pane first("tmux-256color", 100, 30, "", UseConfig(), Quiet);
    PickSetAndQuit(first, 1);  // C D E
    EXPECT_FALSE(fs::exists(first.Dir / "Tonaril.ini"));
  }
  ASSERT_TRUE(fs::exists(UserFile()));
  EXPECT_EQ(NoteCountIn(UserFile()), "3");
  struct stat folder {};
  ASSERT_EQ(stat((Config / "tonaril").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  ShortenNotes(UserFile());
  {
    // Accepting the menu as it opens keeps the set the first run chose: it is in force here.
    Pane second("tmux-256color", 100, 30, "", UseConfig(), Quiet);
    PickSetAndQuit(second, 0);
    EXPECT_FALSE(fs::exists(second.Dir / "Tonaril.ini"));
  }
  EXPECT_EQ(NoteCountIn(UserFile()), "3");
  EXPECT_EQ(LineOf(UserFile(), 3), "100");
}

TEST_F(SettingsPlace, AFolderWithItsOwnFileKeepsUsingIt) {
  Pane pane("tmux-256color", 100, 30, ShortNotes, UseConfig(), Quiet);
  PickSetAndQuit(pane, 2);  // C D E F
  EXPECT_EQ(NoteCountIn(pane.Dir / "Tonaril.ini"), "4");
  EXPECT_FALSE(fs::exists(Config / "tonaril"));
}

TEST_F(SettingsPlace, ANamedFileIsReadAndSavedAndTheLinkGoes) {
  const auto prepare = [this](const fs::path& dir) {
    setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    fs::create_directory(dir / "run");
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  };
  std::vector<std::string> arguments = Quiet;
  arguments.push_back("--settings=mine.ini");  // relative to the folder it starts in
  Pane pane("tmux-256color", 100, 30, "", prepare, arguments);
  PickSetAndQuit(pane, 1);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(NoteCountIn(pane.Dir / "mine.ini"), "3");
  EXPECT_FALSE(fs::exists(pane.Dir / "Tonaril.ini"));
  EXPECT_FALSE(fs::exists(Config / "tonaril"));
  EXPECT_TRUE(fs::is_empty(pane.Dir / "run")) << "the run's link folder is left behind";
}

// A run killed with SIGKILL leaves its link folder; the next run removes it, and its own goes at
// its end.
TEST_F(SettingsPlace, AKilledRunsLinkFolderGoesAtTheNextStart) {
  const fs::path run = Config / "run";
  fs::create_directory(run);
  const auto prepare = [this, &run](const fs::path&) {
    setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  };
  std::vector<std::string> arguments = Quiet;
  arguments.push_back("--settings=mine.ini");
  {
    Pane killed("tmux-256color", 100, 30, "", prepare, arguments);
    ASSERT_TRUE(killed.Shows("Choose the Notes to Practice")) << killed.Screen();
    Signal(killed, SIGKILL);
    ASSERT_TRUE(killed.Shows("EXIT=")) << killed.Screen();
  }
  ASSERT_FALSE(fs::is_empty(run)) << "the killed run left no folder";
  {
    Pane next("tmux-256color", 100, 30, "", prepare, arguments);
    ASSERT_TRUE(next.Shows("Choose the Notes to Practice")) << next.Screen();
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(run)) folders += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(folders, 1u) << "the killed run's folder is still there beside this run's";
    next.Keys({"Escape"});
    ASSERT_TRUE(next.Shows("EXIT=0")) << next.Screen();
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(fs::is_empty(run));
}

// A history named by --settings by mistake is refused before the terminal is taken, and left as it
// is, as a settings save would have replaced it.
TEST_F(SettingsPlace, AHistoryNamedAsTheSettingsIsRefusedAndLeftAsItIs) {
  const auto prepare = [this](const fs::path& dir) {
    setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    fs::create_directory(dir / "run");
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    tonaril::system_test::Run({"/usr/bin/sqlite3", (dir / "history.db").string(),
                               "CREATE TABLE answers (note INTEGER); "
                               "INSERT INTO answers VALUES (60);"});
  };
  std::vector<std::string> arguments = Quiet;
  arguments.push_back("--settings=history.db");
  Pane pane("tmux-256color", 100, 30, "", prepare, arguments);
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(pane.Shows("EXIT=2")) << pane.Screen();
  EXPECT_NE(Unwrapped(pane.Tmux({"capture-pane", "-p", "-J"}).Output)
                .find("tonaril: --settings: " + (pane.Dir / "history.db").string() +
                      " is an SQLite database, not a settings file; it was left as it is\n"),
            std::string::npos)
      << pane.Screen();
  EXPECT_EQ(tonaril::system_test::Run({"/usr/bin/sqlite3", (pane.Dir / "history.db").string(),
                                       "SELECT note FROM answers"})
                .Output,
            "60\n");
  EXPECT_TRUE(fs::is_empty(pane.Dir / "run")) << "a link folder was made";
  ExpectTerminalAsFound(pane);
}

TEST_F(SettingsPlace, HelpAndListPortsNameTheFileInUse) {
  setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
  const std::string line = "Settings: " + UserFile().string();
  EXPECT_NE(tonaril::system_test::Run({TONARIL_BINARY, "--help"}).Output.find(line),
            std::string::npos);
  EXPECT_NE(tonaril::system_test::Run({TONARIL_BINARY, "--list-ports"}).Output.find(line),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Config / "tonaril")) << "only a run makes the folder";
}

}  // namespace
