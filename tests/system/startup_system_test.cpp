// What the program maps at start: the synthesizer's engine (FluidSynth and the libraries it brings)
// only once a synthesizer is made. --version, --help and --stats never map it, nor does a drill
// with the synthesizer switched off; a drill with it on maps it while the title box shows.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tmux_pane.h"

namespace {

using tonaril::system_test::Pane;
using tonaril::system_test::ReadFile;

bool MapsEngine(const std::string& libraries) {
  return libraries.find("libfluidsynth") != std::string::npos ||
         libraries.find("tonaril-fluidsynth") != std::string::npos;
}

// What the dynamic loader says it loaded for a run of the program with these arguments.
std::string LoadedLibraries(const std::vector<std::string>& arguments, const std::string& dir) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  const std::string stateHome = "XDG_STATE_HOME=" + dir;
  std::vector<char*> env{const_cast<char*>("LD_DEBUG=libs"), const_cast<char*>(stateHome.c_str()),
                         const_cast<char*>("LC_ALL=C.UTF-8"), nullptr};
  std::vector<char*> argv{const_cast<char*>(TONARIL_BINARY)};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid = -1;
  posix_spawn(&pid, TONARIL_BINARY, &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string said;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return said;
}

class Startup : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Startup, MapsNoSynthesizerEngine) {
  char pattern[] = "/tmp/tonaril-startup-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string loaded = LoadedLibraries(GetParam(), dir);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  ASSERT_NE(loaded.find("calling init"), std::string::npos) << "no word from the dynamic loader";
  EXPECT_FALSE(MapsEngine(loaded)) << loaded;
}

INSTANTIATE_TEST_SUITE_P(Options, Startup,
                         testing::Values(std::vector<std::string>{"--version"},
                                         std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"--stats"}),
                         [](const auto& info) { return info.param[0].substr(2); });

// The program's own maps while its title box shows, once the synthesizer had time to load.
std::string MapsAtTheTitleBox(const std::vector<std::string>& arguments, bool waitForSynth) {
  Pane pane("xterm-256color", 100, 30, "", {}, arguments);
  EXPECT_TRUE(pane.Shows("Choose the Notes to Practice")) << pane.Screen();
  if (waitForSynth) {
    // The status line tells the synthesizer loading until its loading thread is done.
    const auto deadline = std::chrono::steady_clock::now() + tonaril::system_test::Patience;
    bool loaded = false;
    while (!loaded && std::chrono::steady_clock::now() < deadline) {
      const std::string screen = pane.Screen();
      loaded = screen.find("synth: ") != std::string::npos &&
               screen.find("synth: loading") == std::string::npos;
      if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(loaded) << pane.Screen();
  }
  return ReadFile("/proc/" + std::to_string(pane.ProgramPid()) + "/maps");
}

TEST(StartupMaps, NoSynthNeverMapsTheEngine) {
  // An audio driver named beside --no-synth is not checked against the engine either.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--no-synth", "--midi=none"},
        std::vector<std::string>{"--no-synth", "--midi=none", "--audio=alsa"}}) {
    const std::string maps = MapsAtTheTitleBox(arguments, false);
    ASSERT_FALSE(maps.empty());
    EXPECT_FALSE(MapsEngine(maps)) << arguments.back() << "\n" << maps;
  }
}

TEST(StartupMaps, TheSynthesizerMapsTheEngineOnceMade) {
  const std::string maps = MapsAtTheTitleBox({"--midi=none"}, true);
  ASSERT_FALSE(maps.empty());
  EXPECT_TRUE(MapsEngine(maps)) << maps;
}

}  // namespace
