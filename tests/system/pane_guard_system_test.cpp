// A system test whose process is killed (as a time-out kills it) leaves no tmux server and no
// program behind: the guard of each tmux driver, the C++ one (tmux_pane.h) and the Python one
// (tmux_pane.py), ends the server once the test's process is gone.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "support/case_name.h"
#include "tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using tonaril::system_test::Pane;
using tonaril::system_test::ReadFile;

// A test's process, started by Start: it shows the program in a pane, writes "SOCKET DIRECTORY"
// on the pipe once the title box shows, and waits to be killed.
struct Victim {
  pid_t Pid = -1;
  // The read end of the pipe. The test closes it once the line is in.
  int Out = -1;
};

// Runs in the forked child and never returns, so the destructor of pane never runs. _exit ends the
// child at once, without going back into the test run it was copied from.
[[noreturn]] void ShowTitleAndWait(int out) {
  Pane pane("xterm-256color");
  if (!pane.Shows("Choose the Notes to Practice")) _exit(1);
  const std::string line = pane.SocketName() + " " + pane.Dir.string() + "\n";
  if (write(out, line.data(), line.size()) < 0) _exit(1);
  for (;;) pause();
}

// If pipe2 or fork fails, Pid is -1, which the test rejects before it uses the rest.
Victim StartCpp() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) ShowTitleAndWait(fds[1]);
  // With the parent's copy of the write end closed, a child that exits early gives end of file,
  // and ReadLine need not wait out its bound.
  close(fds[1]);
  return {pid, fds[0]};
}

// The same contract as StartCpp, in a fresh interpreter. The script flushes its line because
// Python buffers output to a pipe, then blocks reading stdin.
Victim StartPython() {
  const std::string script = std::string(R"(
import os, sys, tempfile
sys.path.insert(0, ")") + SYSTEM_TESTS + R"(")
from tmux_pane import Tmux, has, wait_for
work = tempfile.mkdtemp(prefix="tonaril-guard-")
pane = Tmux("tonaril-guard-py-%d" % os.getpid(), ")" + TONARIL_BINARY + R"(", work)
wait_for("the title box", has(pane, "Choose the Notes to Practice"))
print(pane.socket, work, flush=True)
sys.stdin.read()
)";
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates on stdin and stdout stay open across the exec, while the O_CLOEXEC originals
  // close.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  const char* argv[] = {SYSTEM_PYTHON, "-c", script.c_str(), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, SYSTEM_PYTHON, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);  // the write end stays open (leaked on purpose): the child's stdin never ends
  return {pid, out[0]};
}

// Returns what has come by the first newline, end of file, read error or the deadline, so the
// result may be empty or partial. Polling in slices of 100 ms keeps the deadline checked while
// nothing arrives.
std::string ReadLine(int fd, std::chrono::seconds bound) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  return line;
}

// Asks done once more after the deadline, so a change during the last sleep still counts.
template <typename Done>
bool Within(std::chrono::seconds bound, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

struct Driver {
  const char* Name;
  Victim (*Start)();
};
// GoogleTest calls this to print the parameter in its messages.
void PrintTo(const Driver& driver, std::ostream* os) { *os << driver.Name; }

class PaneGuard : public testing::TestWithParam<Driver> {};

// The program's pid is looked up while the server still runs, since a dead server could not be
// asked.
TEST_P(PaneGuard, AKilledTestLeavesNoTmuxServerAndNoProgram) {
  const Victim victim = GetParam().Start();
  ASSERT_GT(victim.Pid, 0);
  std::istringstream line(ReadLine(victim.Out, 30s));
  close(victim.Out);
  std::string socket, dir;
  line >> socket >> dir;
  // The assertion below leaves the test, so a process still waiting must be killed first.
  if (socket.empty()) kill(victim.Pid, SIGKILL);
  ASSERT_FALSE(socket.empty()) << "the test's process showed no title box";
  const auto tmux = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {TMUX_PROGRAM, "-L", socket, "-f", "/dev/null"});
    return tonaril::system_test::Run(args);
  };
  std::string shell = tmux({"display-message", "-p", "#{pane_pid}"}).Output;
  while (!shell.empty() && shell.back() == '\n') shell.pop_back();
  // The kernel lists child pids separated by spaces, and stol takes the first: "4321 4330 " gives
  // 4321.
  const std::string children = ReadFile("/proc/" + shell + "/task/" + shell + "/children");
  const pid_t program = children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
  ASSERT_GT(program, 0) << "no program in the pane";

  ASSERT_EQ(kill(victim.Pid, SIGKILL), 0);
  // Until it is reaped, the killed process stays a zombie whose pid still exists.
  waitpid(victim.Pid, nullptr, 0);
  EXPECT_TRUE(Within(10s, [&] { return tmux({"has-session"}).Status != 0; }))
      << "the tmux server lives on";
  // Signal 0 sends nothing and only checks the pid; ESRCH means that no such process is left.
  EXPECT_TRUE(Within(10s, [&] { return kill(program, 0) != 0 && errno == ESRCH; }))
      << "the program lives on";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Drivers, PaneGuard,
                         testing::Values(Driver{"Cpp", StartCpp}, Driver{"Python", StartPython}),
                         tonaril::test::CaseName());

}  // namespace
