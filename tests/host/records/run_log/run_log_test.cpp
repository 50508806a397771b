// The lines after "Bye" wrapped at spaces within 80 columns, the log's name as the user types it,
// and the log replaced by each run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "host/records/run_log/run_log.h"
#include "support/file_faults.h"
#include "support/scratch_directory.h"

namespace host {
namespace {

TEST(WrapAtSpaces, BreaksOnlyAtSpacesWithinTheWidth) {
  struct Case {
    std::string Text;
    size_t Width;
    std::string Wrapped;
  };
  const Case cases[] = {
      {"short line", 80, "short line\n"},
      {"aaa bbb ccc", 7, "aaa bbb\n  ccc\n"},
      {"aaa bbb ccc", 6, "aaa\n  bbb\n  ccc\n"},
      {"a-very-long-word and more", 8, "a-very-long-word\n  and\n  more\n"},  // kept whole
      {"two  spaces", 80, "two spaces\n"},
      // columns, not bytes
      {"\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9", 7, "\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\n"},
      // as the terminal shows them: a wide character two, each malformed sequence one
      {"\u4e2d\u6587 \u4e2d\u6587", 8, "\u4e2d\u6587\n  \u4e2d\u6587\n"},
      {"\x80\x80\x80 abcd", 7, "\x80\x80\x80\n  abcd\n"},
      {"", 80, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapAtSpaces(c.Text, c.Width), c.Wrapped) << c.Text;
}

TEST(WrapAtSpaces, TheSoundLineFitsEightyColumns) {
  const std::string wrapped = WrapAtSpaces(
      "tonaril: no sound: no audio output opened (PipeWire, PulseAudio, ALSA, JACK tried); see "
      "~/.local/state/tonaril/tonaril.log");
  EXPECT_EQ(wrapped,
            "tonaril: no sound: no audio output opened (PipeWire, PulseAudio, ALSA, JACK\n"
            "  tried); see ~/.local/state/tonaril/tonaril.log\n");
}

class RunLog : public testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    SavedHome = home ? home : "";
    setenv("HOME", "/home/me", 1);
  }
  void TearDown() override { setenv("HOME", SavedHome.c_str(), 1); }
  std::string SavedHome;
  tonaril::test::ScratchDirectory Scratch;
};

TEST_F(RunLog, ShownPathAbbreviatesTheHomeOnly) {
  EXPECT_EQ(ShownPath("/home/me/.local/state/tonaril/tonaril.log"),
            "~/.local/state/tonaril/tonaril.log");
  EXPECT_EQ(ShownPath("/home/meet/x"), "/home/meet/x");
  EXPECT_EQ(ShownPath("/tmp/x"), "/tmp/x");
}

TEST_F(RunLog, EachRunReplacesTheLastOnesInAFolderOnlyTheUserReads) {
  const std::string file = (Scratch.Path() / "state" / "tonaril" / "tonaril.log").string();
  std::string why;
  ASSERT_TRUE(WriteRunLog(file, "first run", {"JACK: one", "ALSA: two"}, why)) << why;
  EXPECT_EQ(Scratch.Read("state/tonaril/tonaril.log"), "first run\nJACK: one\nALSA: two\n");
  ASSERT_TRUE(WriteRunLog(file, "second run", {}, why)) << why;
  EXPECT_EQ(Scratch.Read("state/tonaril/tonaril.log"), "second run\n");
  EXPECT_EQ(std::filesystem::status(Scratch.Path() / "state" / "tonaril").permissions(),
            std::filesystem::perms::owner_all);
}

// What was put in the log's place: a link is not followed (its file stays as it was, a missing one
// is not made), a FIFO is not waited on (the write runs in a child, which a hang would keep), and
// each is told.
TEST_F(RunLog, ALinkOrAFifoInItsPlaceIsLeftAsItIsAndTold) {
  struct Case {
    const char* Name;
    std::function<void(const std::string& log)> Plant;
    const char* Why;
  };
  const std::string theirs = (Scratch.Path() / "theirs").string();
  const std::string nowhere = (Scratch.Path() / "nowhere").string();
  const Case cases[] = {
      {"a link to a file", [&](const std::string& log) { ::symlink(theirs.c_str(), log.c_str()); },
       "a symbolic link, not followed"},
      {"a link to nothing",
       [&](const std::string& log) { ::symlink(nowhere.c_str(), log.c_str()); },
       "a symbolic link, not followed"},
      {"a FIFO", [](const std::string& log) { ::mkfifo(log.c_str(), 0600); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Scratch.Write("theirs", "someone else's\n");
    std::filesystem::create_directories(Scratch.Path() / "state");
    const std::string file = (Scratch.Path() / "state" / "tonaril.log").string();
    std::filesystem::remove(file);
    c.Plant(file);
    const tonaril::test::ChildResult child = tonaril::test::InChild([&](std::string& out) {
      const bool written = WriteRunLog(file, "a run", {"JACK: one"}, out);
      return written ? 1 : 0;
    });
    ASSERT_TRUE(child.Ended) << "the write waited";
    EXPECT_EQ(child.Code, 0) << "it was written";
    EXPECT_EQ(child.Text, c.Why);
    EXPECT_EQ(Scratch.Read("theirs"), "someone else's\n");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
  }
}

TEST(RunLogFile, InTheStateFolder) {
  setenv("XDG_STATE_HOME", "/x/state", 1);
  EXPECT_EQ(RunLogFile(), "/x/state/tonaril/tonaril.log");
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace host
