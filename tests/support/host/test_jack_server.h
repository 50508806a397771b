#pragma once
// A JACK server of the test's own, on the dummy backend, started as a child process and stopped by
// its pid. JACK keeps a killed server's slot in its machine-wide registry (eight slots) until a
// server of the same name starts again, so each test program uses one fixed name, held with a lock
// file while it runs: a run killed halfway costs no slot for good, and two runs never share a server.
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace tonaril::test {

class TestJackServer {
 public:
  // Waits (bounded) for the name to be free of other runs, then starts the server and waits
  // (bounded) until a client can join it. Running() tells whether it came up.
  explicit TestJackServer(std::string name, int period = 256) : Name(std::move(name)) {
    using namespace std::chrono;
    LockFd = open(("/tmp/" + Name + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    const auto lockDeadline = steady_clock::now() + seconds(120);
    while (LockFd >= 0 && flock(LockFd, LOCK_EX | LOCK_NB) != 0 && steady_clock::now() < lockDeadline)
      std::this_thread::sleep_for(milliseconds(100));
    setenv("JACK_DEFAULT_SERVER", Name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    const std::string periodText = std::to_string(period);
    const char* argv[] = {"jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", periodText.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&Pid, "jackd", &actions, nullptr, const_cast<char**>(argv), environ) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = steady_clock::now() + seconds(15);
    while (Pid > 0 && !Up && steady_clock::now() < deadline) {
      jack_status_t status;
      if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status)) {
        jack_client_close(probe);
        Up = true;
      } else {
        std::this_thread::sleep_for(milliseconds(50));
      }
    }
  }

  ~TestJackServer() {
    if (Pid > 0) {
      kill(Pid, SIGCONT);  // in case a test left it stopped
      kill(Pid, SIGTERM);
      if (!Reaped(std::chrono::seconds(10))) {
        kill(Pid, SIGKILL);
        Reaped(std::chrono::seconds(10));
      }
    }
    if (LockFd >= 0) close(LockFd);
  }

  TestJackServer(const TestJackServer&) = delete;
  TestJackServer& operator=(const TestJackServer&) = delete;

  bool Running() const { return Up; }
  pid_t Pid = -1;
  const std::string Name;

 private:
  bool Reaped(std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(Pid, nullptr, WNOHANG) == Pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  int LockFd = -1;
  bool Up = false;
};

}  // namespace tonaril::test
