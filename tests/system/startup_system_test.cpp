// What the program maps at start: the synthesizer's engine (FluidSynth and the libraries it brings)
// only once a synthesizer is made, and the module of the MIDI systems (alsa-lib, libjack) only once
// a MIDI system is opened. --version, --help and --stats map neither, nor does --midi=none the MIDI
// module or --no-synth the engine; a drill maps each while the title box shows. SQLite is mapped
// only once a history is read or written: never by --version or --help. Without the MIDI module,
// or with one of another version, the program says why in one line and runs on without MIDI; with
// an SQLite it cannot use, it says why in one line and runs on without the history.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/sample_settings.h"
#include "tmux_pane.h"

namespace {

using tonaril::system_test::Pane;
using tonaril::system_test::PassStartMenus;
using tonaril::system_test::QuitAtTheFirstQuestion;
using tonaril::system_test::ReadFile;
using tonaril::system_test::Unwrapped;

namespace fs = std::filesystem;

// Notes of 100 ms, the shortest, so that the question comes at once.
const std::string ShortNotes = tonaril::test::SampleSettings{.NoteLength = 100}.FileText();

bool MapsEngine(const std::string& libraries) {
  return libraries.find("libfluidsynth") != std::string::npos ||
         libraries.find("tonaril-fluidsynth") != std::string::npos;
}

bool MapsMidiModule(const std::string& libraries) {
  return libraries.find("tonaril-midi") != std::string::npos;
}

// What the MIDI module brings (the synthesizer's engine brings them too).
bool MapsMidiLibraries(const std::string& libraries) {
  return libraries.find("libjack") != std::string::npos ||
         libraries.find("libasound") != std::string::npos;
}

bool MapsSqlite(const std::string& libraries) {
  return libraries.find("libsqlite3") != std::string::npos;
}

struct Ran {
  int Status = -1;   // as waitpid gives it
  std::string Said;  // on stderr
};

// A run of the binary with these arguments, its state (and its JACK server's name) its own.
Ran RunProgram(const std::string& binary, const std::vector<std::string>& arguments,
               const std::string& dir, bool loaderDebug,
               const std::vector<std::string>& moreEnv = {}) {
  Ran ran;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ran;
  const std::string stateHome = "XDG_STATE_HOME=" + dir;
  const std::string configHome = "XDG_CONFIG_HOME=" + dir;
  const std::string server = "JACK_DEFAULT_SERVER=tonaril-startup-" + std::to_string(getpid());
  std::vector<char*> env{const_cast<char*>(stateHome.c_str()),
                         const_cast<char*>(configHome.c_str()), const_cast<char*>(server.c_str()),
                         const_cast<char*>("LC_ALL=C.UTF-8")};
  if (loaderDebug) env.push_back(const_cast<char*>("LD_DEBUG=libs"));
  for (const auto& each : moreEnv) env.push_back(const_cast<char*>(each.c_str()));
  env.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid = -1;
  posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    ran.Said.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  if (pid > 0) waitpid(pid, &ran.Status, 0);
  return ran;
}

// A scratch folder, gone with it.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/tonaril-startup-XXXXXX";
    Dir = mkdtemp(pattern);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  fs::path Dir;
};

// What the dynamic loader says it loaded for a run of the program with these arguments.
std::string LoadedLibraries(const std::vector<std::string>& arguments) {
  Scratch scratch;
  return RunProgram(TONARIL_BINARY, arguments, scratch.Dir, true).Said;
}

class Startup : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Startup, MapsNeitherTheSynthesizerEngineNorTheMidiModuleNorSqlite) {
  // --stats finds no history in the scratch folder: nothing to read SQLite for.
  const std::string loaded = LoadedLibraries(GetParam());
  ASSERT_NE(loaded.find("calling init"), std::string::npos) << "no word from the dynamic loader";
  EXPECT_FALSE(MapsEngine(loaded)) << loaded;
  EXPECT_FALSE(MapsMidiModule(loaded)) << loaded;
  EXPECT_FALSE(MapsMidiLibraries(loaded)) << loaded;
  EXPECT_FALSE(MapsSqlite(loaded)) << loaded;
}

INSTANTIATE_TEST_SUITE_P(Options, Startup,
                         testing::Values(std::vector<std::string>{"--version"},
                                         std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"--stats"}),
                         [](const auto& info) { return info.param[0].substr(2); });

TEST(StartupMaps, StatsOfAHistoryMapsSqliteAlone) {
  Scratch scratch;
  const fs::path file = scratch.Dir / "history.sqlite";
  std::ofstream{file};  // an empty file is a history with no answers yet
  const Ran ran =
      RunProgram(TONARIL_BINARY, {"--stats", "--history=" + file.string()}, scratch.Dir, true);
  ASSERT_TRUE(WIFEXITED(ran.Status)) << ran.Status;
  EXPECT_EQ(WEXITSTATUS(ran.Status), 0) << ran.Said;
  EXPECT_TRUE(MapsSqlite(ran.Said)) << ran.Said;
  EXPECT_FALSE(MapsEngine(ran.Said)) << ran.Said;
  EXPECT_FALSE(MapsMidiModule(ran.Said)) << ran.Said;
}

TEST(StartupMaps, ListingThePortsMapsTheMidiModuleAlone) {
  // No server of that name runs and no sequencer may be there: the module is opened all the same.
  const std::string loaded = LoadedLibraries({"--list-ports"});
  ASSERT_NE(loaded.find("calling init"), std::string::npos) << "no word from the dynamic loader";
  EXPECT_NE(loaded.find("tonaril-midi.so"), std::string::npos) << loaded;
  EXPECT_FALSE(MapsEngine(loaded)) << loaded;
}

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

TEST(StartupMaps, NoMidiNeverMapsTheMidiModule) {
  Pane pane("xterm-256color", 100, 30, "", {}, {"--no-synth", "--midi=none"});
  ASSERT_TRUE(pane.Shows("Choose the Notes to Practice")) << pane.Screen();
  // The opening of no MIDI system is done with.
  ASSERT_TRUE(pane.Shows("in piano only")) << pane.Screen();
  const std::string maps = ReadFile("/proc/" + std::to_string(pane.ProgramPid()) + "/maps");
  ASSERT_FALSE(maps.empty());
  EXPECT_FALSE(MapsMidiModule(maps)) << maps;
  EXPECT_FALSE(MapsMidiLibraries(maps)) << maps;
}

TEST(StartupMaps, TheSynthesizerMapsTheEngineOnceMadeAndNoMidiNeverTheMidiModule) {
  // The synthesizer is made on the thread that opens the MIDI system, once that is done with.
  const std::string maps = MapsAtTheTitleBox({"--midi=none"}, true);
  ASSERT_FALSE(maps.empty());
  EXPECT_TRUE(MapsEngine(maps)) << maps;
  EXPECT_FALSE(MapsMidiModule(maps)) << maps;
}

TEST(StartupMaps, OpeningAMidiSystemMapsTheMidiModule) {
  Pane pane("xterm-256color", 100, 30, "", {}, {"--no-synth", "--midi=alsa"});
  ASSERT_TRUE(pane.Shows("Choose the Notes to Practice")) << pane.Screen();
  // Opened once the first screen is up: the status line tells the sequencer, or its absence.
  EXPECT_TRUE(pane.ShowsAny({"in ALSA", "ALSA: no sequencer"})) << pane.Screen();
  const std::string maps = ReadFile("/proc/" + std::to_string(pane.ProgramPid()) + "/maps");
  ASSERT_FALSE(maps.empty());
  EXPECT_NE(maps.find("/lib/tonaril/tonaril-midi.so"), std::string::npos) << maps;
  EXPECT_FALSE(MapsEngine(maps)) << maps;
}

// A copy of the binary in bin/ of a folder of its own, with the given file as its MIDI module
// (lib/tonaril/tonaril-midi.so) or none.
fs::path InstallCopy(const fs::path& dir, const std::string& module) {
  fs::create_directories(dir / "bin");
  fs::copy_file(TONARIL_BINARY, dir / "bin" / "tonaril");
  if (!module.empty()) {
    fs::create_directories(dir / "lib" / "tonaril");
    fs::copy_file(module, dir / "lib" / "tonaril" / "tonaril-midi.so");
  }
  return dir / "bin" / "tonaril";
}

struct ModuleCase {
  const char* Name;
  std::string Module;  // the file installed as the MIDI module; none when empty
  std::string Why;     // what the reason says after the module's path
};

std::vector<ModuleCase> ModuleCases() {
  return {{"Missing", "", ": cannot open shared object file"},
          {"OfAnotherVersion", WRONG_MIDI_MODULE, " is not this version's MIDI module"}};
}

void PrintTo(const ModuleCase& what, std::ostream* out) { *out << what.Name; }

class MidiModule : public testing::TestWithParam<ModuleCase> {};

TEST_P(MidiModule, ListingThePortsSaysWhyInOneLine) {
  Scratch scratch;
  const fs::path binary = InstallCopy(scratch.Dir / "install", GetParam().Module);
  const fs::path module = scratch.Dir / "install" / "lib" / "tonaril" / "tonaril-midi.so";
  const std::string lead = GetParam().Module.empty() ? "the MIDI module cannot be opened: " : "";
  for (const char* midi : {"--midi=auto", "--midi=alsa", "--midi=jack"}) {
    const Ran ran = RunProgram(binary, {"--list-ports", midi}, scratch.Dir, false);
    ASSERT_TRUE(WIFEXITED(ran.Status)) << ran.Status;
    EXPECT_EQ(WEXITSTATUS(ran.Status), 1) << midi;
    const std::string said = "tonaril: no MIDI system: " + lead + module.string() + GetParam().Why;
    EXPECT_EQ(ran.Said.substr(0, said.size()), said) << midi;
    EXPECT_EQ(ran.Said.find('\n'), ran.Said.size() - 1) << midi << ": " << ran.Said;
  }
}

TEST_P(MidiModule, TheDrillRunsOnWithoutMidi) {
  Scratch scratch;
  const fs::path binary = InstallCopy(scratch.Dir / "install", GetParam().Module);
  Pane pane("xterm-256color", 100, 30, ShortNotes, {}, {"--no-synth", "--midi=alsa"}, binary);
  ASSERT_TRUE(pane.Shows("Choose the Notes to Practice")) << pane.Screen();
  EXPECT_TRUE(pane.Shows("in MIDI: no module")) << pane.Screen();
  ASSERT_NO_FATAL_FAILURE(PassStartMenus(pane));
  ASSERT_NO_FATAL_FAILURE(QuitAtTheFirstQuestion(pane));
  const std::string screen = Unwrapped(pane.Screen());
  EXPECT_NE(screen.find("no MIDI: "), std::string::npos) << screen;
  EXPECT_NE(screen.find("tonaril-midi.so" + GetParam().Why), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiModule, testing::ValuesIn(ModuleCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

struct SqliteCase {
  const char* Name;
  std::string Why;  // the reason, after "history not kept: " and "FILE cannot be read: "
};

std::vector<SqliteCase> SqliteCases() {
  return {{"incomplete", "SQLite cannot be used: libsqlite3.so.0 has no sqlite3_open_v2"},
          {"old", "SQLite cannot be used: libsqlite3.so.0 is version 3.36, older than 3.37"}};
}

void PrintTo(const SqliteCase& what, std::ostream* out) { *out << what.Name; }

class UnusableSqlite : public testing::TestWithParam<SqliteCase> {
 protected:
  std::string LibraryPath() const {
    return "LD_LIBRARY_PATH=" + std::string(FAKE_SQLITE_DIR) + GetParam().Name;
  }
};

TEST_P(UnusableSqlite, StatsSaysWhyInOneLineAndFails) {
  Scratch scratch;
  const fs::path file = scratch.Dir / "history.sqlite";
  std::ofstream{file};
  const Ran ran = RunProgram(TONARIL_BINARY, {"--stats", "--history=" + file.string()}, scratch.Dir,
                             false, {LibraryPath()});
  ASSERT_TRUE(WIFEXITED(ran.Status)) << ran.Status;
  EXPECT_EQ(WEXITSTATUS(ran.Status), 1) << ran.Said;
  EXPECT_EQ(ran.Said, std::string(TONARIL_BINARY) + ": " + file.string() +
                          " cannot be read: " + GetParam().Why + "\n");
}

TEST_P(UnusableSqlite, TheDrillRunsOnWithoutTheHistory) {
  Scratch scratch;
  // The program run with the stand-in where the dynamic loader looks first.
  const fs::path binary = scratch.Dir / "tonaril-with-fake-sqlite";
  std::ofstream(binary) << "#!/bin/sh\nexport " << LibraryPath() << "\nexec '" << TONARIL_BINARY
                        << "' \"$@\"\n";
  fs::permissions(binary, fs::perms::owner_all);
  Pane pane("xterm-256color", 100, 30, ShortNotes, {}, {"--no-synth", "--midi=none"}, binary);
  ASSERT_TRUE(pane.Shows("Choose the Notes to Practice")) << pane.Screen();
  EXPECT_TRUE(pane.Shows("history off: no SQLite")) << pane.Screen();
  ASSERT_NO_FATAL_FAILURE(PassStartMenus(pane));
  ASSERT_NO_FATAL_FAILURE(QuitAtTheFirstQuestion(pane));
  const std::string screen = Unwrapped(pane.Screen());
  EXPECT_NE(screen.find("history not kept: " + GetParam().Why + "\n"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableSqlite, testing::ValuesIn(SqliteCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
