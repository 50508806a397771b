// Quiet unless something failed: on a machine with no sound server what the libraries say goes to
// the run's log, and the terminal gets one line for the sound that did not work, within 80
// columns; nothing at all when every part worked or was switched off.
#include <gtest/gtest.h>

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

}  // namespace
