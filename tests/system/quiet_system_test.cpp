// Quiet unless something failed: on a machine with no sound server what the libraries say goes to
// the run's log, and the terminal gets one line for the sound that did not work, within 80
// columns; nothing at all when every part worked or was switched off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tmux_pane.h"

namespace {

using namespace tonaril::system_test;

// No sound server for this pane: a runtime folder of its own with nothing in it, PulseAudio and
// JACK pointed at servers that do not exist, and ALSA's default device a card that is not there.
void NoSoundServer(const fs::path& dir) {
  fs::create_directory(dir / "run");
  setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  setenv("PIPEWIRE_RUNTIME_DIR", (dir / "run").c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + (dir / "run" / "pulse-none").string()).c_str(), 1);
  setenv("JACK_DEFAULT_SERVER", "tonaril-desktop-none", 1);
  std::ofstream(dir / "alsa.conf") << "pcm.!default { type hw card 99 }\n";
  setenv("ALSA_CONFIG_PATH", (dir / "alsa.conf").c_str(), 1);
}

void LeaveNoSoundServer() {
  for (const char* name : {"XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR", "PULSE_SERVER",
                           "JACK_DEFAULT_SERVER", "ALSA_CONFIG_PATH"})
    unsetenv(name);
}

// The lines between "Bye" and the pane shell's EXIT= line.
std::vector<std::string> AfterBye(const std::string& screen) {
  std::vector<std::string> lines;
  const size_t bye = screen.rfind("Bye\n");
  if (bye == std::string::npos) return lines;
  std::istringstream text(screen.substr(bye + 4));
  for (std::string line; std::getline(text, line) && line.rfind("EXIT=", 0) != 0;)
    lines.push_back(line);
  return lines;
}

TEST(Quiet, NoSoundServerGivesOneLineAndTheLibrariesGoToTheLog) {
  Pane pane("tmux-256color", 100, 30, "", NoSoundServer, {"--midi=none"});
  LeaveNoSoundServer();
  ASSERT_TRUE(pane.Shows("synth: no audio output")) << pane.Screen();
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.Shows("EXIT=0")) << pane.Screen();
  const std::string screen = pane.Screen();
  for (const char* library :
       {"JACK:", "ALSA:", "ALSA lib", "FluidSynth:", "Cannot connect", "pa_simple", "BDB"})
    EXPECT_EQ(screen.find(library), std::string::npos) << library << " on the terminal:\n"
                                                       << screen;
  const std::vector<std::string> told = AfterBye(screen);
  ASSERT_FALSE(told.empty()) << screen;
  EXPECT_NE(told[0].find("tonaril: no sound: no audio output opened"), std::string::npos) << screen;
  for (size_t i = 0; i < told.size(); ++i) {
    EXPECT_LE(told[i].size(), 80u) << screen;
    if (i > 0) {
      EXPECT_EQ(told[i].rfind("  ", 0), 0u) << "not one reason:\n" << screen;
    }
  }
  const std::string log = ReadFile(pane.Dir / "state" / "tonaril" / "tonaril.log");
  EXPECT_NE(screen.find("tonaril.log"), std::string::npos) << screen;
  EXPECT_NE(log.find("FluidSynth: "), std::string::npos) << log;
}

TEST(Quiet, NothingAfterByeWhenEveryPartIsSwitchedOff) {
  Pane pane("tmux-256color", 100, 30, "", NoSoundServer, {"--midi=none", "--no-synth"});
  LeaveNoSoundServer();
  ASSERT_TRUE(pane.Shows("Choose the Notes to Practice")) << pane.Screen();
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.Shows("EXIT=0")) << pane.Screen();
  EXPECT_EQ(AfterBye(pane.Screen()), std::vector<std::string>{}) << pane.Screen();
}

// What is put in the log's place is left as it is: a FIFO holds up neither the end of a drill nor
// --list-ports, a link is not followed; the lines after the run say the log was not written.
TEST(Quiet, ALinkOrAFifoInTheLogsPlaceHoldsNothingUpAndIsTold) {
  struct Case {
    const char* Name;
    std::vector<std::string> Arguments;
    bool Fifo;  // else a link to a file of someone else's
    const char* Why;
  };
  const Case cases[] = {
      {"a drill, a FIFO", {"--midi=none", "--no-synth"}, true, "not a regular file"},
      {"--list-ports, a FIFO", {"--list-ports"}, true, "not a regular file"},
      {"a drill, a link", {"--midi=none", "--no-synth"}, false, "a symbolic link, not followed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto plant = [&c](const fs::path& dir) {
      NoSoundServer(dir);
      fs::create_directories(dir / "state" / "tonaril");
      const fs::path log = dir / "state" / "tonaril" / "tonaril.log";
      std::ofstream(dir / "theirs") << "someone else's\n";
      if (c.Fifo) {
        ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
      } else {
        fs::create_symlink(dir / "theirs", log);
      }
    };
    Pane pane("tmux-256color", 100, 30, "", plant, c.Arguments);
    LeaveNoSoundServer();
    if (c.Arguments[0] != "--list-ports") {
      ASSERT_TRUE(pane.Shows("Choose the Notes to Practice")) << pane.Screen();
      pane.Keys({"Escape"});
    }
    ASSERT_TRUE(pane.Shows("EXIT=")) << pane.Screen();
    const std::string screen = Unwrapped(pane.Tmux({"capture-pane", "-p", "-J"}).Output);
    const fs::path log = pane.Dir / "state" / "tonaril" / "tonaril.log";
    EXPECT_NE(
        screen.find("tonaril: the log " + log.string() + " could not be written (" + c.Why + ")"),
        std::string::npos)
        << screen;
    EXPECT_EQ(ReadFile(pane.Dir / "theirs"), "someone else's\n");
    EXPECT_EQ(fs::symlink_status(log).type(),
              c.Fifo ? fs::file_type::fifo : fs::file_type::symlink);
  }
}

}  // namespace
