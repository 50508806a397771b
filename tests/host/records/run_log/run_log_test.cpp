// The lines after "Bye" wrapped at spaces within 80 columns, the log's name as the user types it,
// and the log replaced by each run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/records/run_log/run_log.h"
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
  ASSERT_TRUE(WriteRunLog(file, "first run", {"JACK: one", "ALSA: two"}));
  EXPECT_EQ(Scratch.Read("state/tonaril/tonaril.log"), "first run\nJACK: one\nALSA: two\n");
  ASSERT_TRUE(WriteRunLog(file, "second run", {}));
  EXPECT_EQ(Scratch.Read("state/tonaril/tonaril.log"), "second run\n");
  EXPECT_EQ(std::filesystem::status(Scratch.Path() / "state" / "tonaril").permissions(),
            std::filesystem::perms::owner_all);
}

TEST(RunLogFile, InTheStateFolder) {
  setenv("XDG_STATE_HOME", "/x/state", 1);
  EXPECT_EQ(RunLogFile(), "/x/state/tonaril/tonaril.log");
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace host
