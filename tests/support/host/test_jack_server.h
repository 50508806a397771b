#pragma once
// A JACK server of the test's own, on the dummy backend, started as a child process and stopped by
// its pid. JACK's registry of servers has eight slots for the whole machine, and a killed server
// keeps its slot until a server of the same name starts again; so the JACK tests take their
// server's name from one small pool (the same as the Python system tests', midi_system_test.py),
// each name held with a lock file while a test runs on it: every test has a server of its own and
// runs beside the others, the tests never hold more than the pool's slots, and a slot a killed
// server left is reclaimed by the next server of that name. A server left running by a test that
// was killed (its pid is in the lock file) is ended by the next test that takes the name.
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace tonaril::test {

// Of JACK's eight slots: these, the bench's server and a user's own leave one spare.
constexpr int JackServerPoolSize = 5;

class TestJackServer {
 public:
  // Waits (bounded) for a name of the pool free of other tests, then starts the server and waits
  // (bounded) until a client can join it. Running() tells whether it came up.
  explicit TestJackServer(int period = 256) {
    using namespace std::chrono;
    const auto lockDeadline = steady_clock::now() + seconds(100);
    while (LockFd < 0 && steady_clock::now() < lockDeadline) {
      if (!TakeName()) std::this_thread::sleep_for(milliseconds(100));
    }
    if (LockFd < 0) return;
    EndLeftServer();
    setenv("JACK_DEFAULT_SERVER", Name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    const std::string periodText = std::to_string(period);
    const char* argv[] = {"jackd", "--no-realtime", "-n", Name.c_str(),       "-d",   "dummy",
                          "-r",    "48000",         "-p", periodText.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&Pid, "jackd", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (Pid > 0) NotePid();
    const auto deadline = steady_clock::now() + seconds(15);
    while (Pid > 0 && !Up && steady_clock::now() < deadline) {
      // A server that ended (one of the same name runs, or JACK's slots are all taken) is waited
      // for no longer, and no client tries to join it.
      if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
        Pid = -1;
        break;
      }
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
  std::string Name;

 private:
  static std::string LockPath(const std::string& name) { return "/tmp/" + name + ".lock"; }

  bool TakeName() {
    for (int n = 1; n <= JackServerPoolSize; ++n) {
      const std::string name = "tonaril-jack-" + std::to_string(n);
      const int fd = open(LockPath(name).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        LockFd = fd;
        Name = name;
        return true;
      }
      close(fd);
    }
    return false;
  }

  // The server whose pid the lock file holds, when it still runs as this name's jackd.
  void EndLeftServer() const {
    char text[32] = {};
    const ssize_t n = pread(LockFd, text, sizeof text - 1, 0);
    const pid_t left = n > 0 ? static_cast<pid_t>(std::atol(text)) : 0;
    if (left <= 0) return;
    std::ifstream cmdline("/proc/" + std::to_string(left) + "/cmdline", std::ios::binary);
    std::stringstream words;
    words << cmdline.rdbuf();
    const std::string args = words.str();
    if (args.rfind("jackd", 0) == 0 &&
        args.find(std::string("\0") + Name + '\0') != std::string::npos) {
      kill(left, SIGCONT);
      kill(left, SIGKILL);
    }
  }

  void NotePid() const {
    const std::string text = std::to_string(Pid) + "\n";
    if (ftruncate(LockFd, 0) == 0) (void)!pwrite(LockFd, text.data(), text.size(), 0);
  }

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
