#pragma once
// The built program in a pane of its own tmux server, for the system tests: starting it, reading
// and typing into the pane, signalling the program, and checking that it left the terminal as
// found. TONARIL_BINARY, TMUX_PROGRAM and PANE_SHELL name the program, tmux and the shell script
// that runs the program in the pane (the Python system tests' tmux_pane.py runs it the same way);
// PANE_GUARD the script that ends the pane's tmux server once the test's process has ended, however
// it ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tonaril::system_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto Patience = 10s;  // how long the program may take to show what a step expects

struct Result {
  int Status = -1;
  std::string Output;
};

// Runs a program with its arguments (no shell) and gives its exit status and standard output.
inline Result Run(const std::vector<std::string>& argv) {
  int pipeFds[2];
  // Close-on-exec, so that a daemon the program leaves behind (the tmux server) cannot hold the
  // pipe open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  Result result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    result.Output.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  if (spawned != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The pane's text without the lines the program prints on stderr after its last screen for the
// parts of the sound that did not work on this machine ("tonaril: no sound: ...", "tonaril: no
// MIDI: ...", each with the lines it wraps onto, indented).
inline std::string WithoutLibraryReport(const std::string& screen) {
  static const std::regex told("^\\S*tonaril: (no sound|no MIDI|soundfont):");
  std::istringstream lines(screen);
  std::string kept;
  bool inReport = false;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, told)) inReport = true;
    else if (!(inReport && line.rfind("  ", 0) == 0 &&
               line.find_first_not_of(' ') != std::string::npos))
      inReport = false;
    if (!inReport) kept += line + "\n";
  }
  return kept;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program in a pane of its own tmux server, run from a fresh directory by pane_shell.sh, which
// notes the terminal's modes before and after it and its exit code, then stays so the pane can be
// read.
class Pane {
 public:
  // settings: the settings file the program finds in its directory (none when empty); prepare, when
  // given, sees the directory last before the program starts; arguments: the program's command line
  // (without single quotes); binary: the program run (a copy of it elsewhere). The practice
  // history, the user's settings folder and the log go into the directory, not the user's.
  explicit Pane(const std::string& term, int width = 100, int height = 30,
                const std::string& settings = "",
                const std::function<void(const fs::path&)>& prepare = {},
                const std::vector<std::string>& arguments = {},
                const std::string& binary = TONARIL_BINARY) {
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("TMUX");
    char pattern[] = "/tmp/tonaril-system-XXXXXX";
    Dir = mkdtemp(pattern);
    setenv("XDG_STATE_HOME", (Dir / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
    if (!settings.empty()) std::ofstream(Dir / "Tonaril.ini", std::ios::binary) << settings;
    if (prepare) prepare(Dir);
    Socket = "tonaril-terminal-" + std::to_string(getpid()) + "-" + std::to_string(++Count);
    Guard();
    std::string command = "'" PANE_SHELL "' '" + binary + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    Tmux({"start-server", ";", "set", "-g", "default-terminal", term, ";", "new-session", "-d",
          "-c", Dir.string(), "-x", std::to_string(width), "-y", std::to_string(height), command});
  }

  ~Pane() {
    Tmux({"kill-server"});
    if (GuardFd >= 0) close(GuardFd);
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }

  Result Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {TMUX_PROGRAM, "-L", Socket, "-f", "/dev/null"});
    return Run(args);
  }

  std::string Screen(bool withAttributes = false) const {
    return Tmux(withAttributes ? std::vector<std::string>{"capture-pane", "-p", "-e"}
                               : std::vector<std::string>{"capture-pane", "-p"})
        .Output;
  }

  // Polls the pane until the text appears (the program's report of the sound libraries' messages
  // at its end left out); false after Patience.
  bool Shows(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (WithoutLibraryReport(Screen()).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Polls the pane until one of the texts appears; false after Patience.
  bool ShowsAny(const std::vector<std::string>& texts) const {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string screen = WithoutLibraryReport(Screen());
      for (const std::string& text : texts) {
        if (screen.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Polls the pane until its look (text or attributes) is no longer the one given.
  // Only the PC's 25 rows count: the status line below them changes on its own (the MIDI system
  // and the synthesizer come up while the first menu shows).
  bool ChangesFrom(const std::string& look) const {
    const auto pcRows = [](const std::string& screen) {
      size_t end = 0;
      for (int row = 0; row < 25 && end != std::string::npos; ++row) {
        end = screen.find('\n', end);
        if (end != std::string::npos) ++end;
      }
      return screen.substr(0, end);
    };
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pcRows(Screen(true)) != pcRows(look)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  void Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args{"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }

  // Raw bytes into the pane, as a terminal would send them.
  void Bytes(const std::string& bytes) const {
    std::vector<std::string> args{"send-keys", "-H"};
    for (unsigned char c : bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", c);
      args.push_back(hex);
    }
    Tmux(args);
  }

  std::string Flag(const std::string& format) const {
    std::string value = Tmux({"display-message", "-p", format}).Output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  // The program's process: the child of the pane's shell.
  pid_t ProgramPid() const {
    const std::string shell = Flag("#{pane_pid}");
    const std::string children = ReadFile("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
  }

  // The row (0-based) of the first line that holds the text and not the longer text, or -1.
  int RowOf(const std::string& text, const std::string& longer) const {
    std::istringstream lines(Screen());
    std::string line;
    for (int row = 0; std::getline(lines, line); ++row) {
      if (line.find(text) != std::string::npos && line.find(longer) == std::string::npos)
        return row;
    }
    return -1;
  }

  const std::string& SocketName() const { return Socket; }

  fs::path Dir;

 private:
  // The guard holds the read end of a pipe whose write end only this process holds (close-on-exec:
  // the tmux server must not inherit it), so the pipe closes when this process ends, a SIGKILL
  // included, and the guard then ends the server.
  void Guard() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    const char* argv[] = {PANE_GUARD, TMUX_PROGRAM, Socket.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, PANE_GUARD, &actions, nullptr, const_cast<char**>(argv), environ) == 0)
      waitpid(pid, nullptr, 0);  // the script returns once the guard runs in the background
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    GuardFd = fds[1];
  }

  std::string Socket;
  int GuardFd = -1;
  static inline int Count = 0;
};

// The cell (0-based column) where the text starts in a line of the pane, one cell per UTF-8
// character; npos when the line does not hold it.
inline size_t CellOf(const std::string& line, const std::string& text) {
  const size_t at = line.find(text);
  if (at == std::string::npos) return at;
  size_t cells = 0;
  for (size_t i = 0; i < at; ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++cells;
  }
  return cells;
}

inline std::string X10(int code, int column, int row) {
  return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + column + 1) +
         static_cast<char>(32 + row + 1);
}

// Accepts the two start-up menus as they open.
inline void PassStartMenus(const Pane& pane) {
  ASSERT_TRUE(pane.Shows("Choose the Notes to Practice")) << pane.Screen();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.Shows("Choose the octave the notes will be played in")) << pane.Screen();
  pane.Keys({"Enter"});
}

// Quits with Q at the first question and waits for the program's end.
inline void QuitAtTheFirstQuestion(const Pane& pane) {
  ASSERT_TRUE(pane.Shows("Play the note")) << pane.Screen();
  pane.Keys({"q"});
  ASSERT_TRUE(pane.Shows("EXIT=0")) << pane.Screen();
}

// The lines after "Bye", which the program wraps at spaces to 80 columns, joined again.
inline std::string Unwrapped(const std::string& screen) {
  return std::regex_replace(screen, std::regex("\n  "), " ");
}

// Clicks the key labelled C4 on the on-screen piano below the PC's screen.
inline void ClickMiddleC(const Pane& pane) {
  std::istringstream lines(pane.Screen());
  std::string line;
  for (int row = 0; std::getline(lines, line); ++row) {
    const size_t column = CellOf(line, "C4");
    if (column == std::string::npos) continue;
    pane.Bytes(X10(0, static_cast<int>(column), row) + X10(3, static_cast<int>(column), row));
    return;
  }
  FAIL() << "no piano on the screen:\n" << pane.Screen();
}

// The pane's last screen ends as a program's end leaves it: "Bye", the session's summary when there
// were answers, and the shell's line with the exit code (the report of the sound libraries'
// messages left out).
inline bool EndsWithByeAndExit(const std::string& screen, int code = 0) {
  const std::regex end("(^|\n)Bye\n(\nThis session: [^\n]*\n([^\n]*\n)*)?EXIT=" +
                       std::to_string(code) + "\n");
  return std::regex_search(WithoutLibraryReport(screen), end);
}

inline void ExpectTerminalAsFound(const Pane& pane) {
  EXPECT_EQ(pane.Flag("#{alternate_on}"), "0") << "still on the alternate screen";
  EXPECT_EQ(
      pane.Flag("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}#{mouse_sgr_flag}"),
      "0000")
      << "mouse tracking left on";
  EXPECT_EQ(pane.Flag("#{cursor_flag}"), "1") << "cursor left hidden";
  EXPECT_EQ(pane.Flag("#{keypad_cursor_flag}#{keypad_flag}"), "00");
  const std::string before = ReadFile(pane.Dir / "before");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(ReadFile(pane.Dir / "after"), before) << "terminal modes differ";
}

inline void Signal(const Pane& pane, int signal) {
  const pid_t pid = pane.ProgramPid();
  ASSERT_GT(pid, 0);
  kill(pid, signal);
}

}  // namespace tonaril::system_test
