#pragma once
// A JACK server of the test's own, on the dummy backend, started as a child process and stopped by
// its pid (killed with the test, should the test be killed). The test process has a /dev/shm of its
// own (private_shm.h), where the server and its clients meet no other test's.
//
// Where it cannot have one, the machine's JACK servers share one registry of eight slots, and a
// killed server keeps its slot until a server of the same name starts again; so there the JACK
// tests take their server's name from one small pool (the same as the Python system tests',
// midi_system_test.py), each name held with a lock file while a test runs on it: the tests never
// hold more than the pool's slots, and a slot a killed server left is reclaimed by the next server
// of that name.
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/host/private_shm.h"

namespace tonaril::test {

// Of JACK's eight slots: these, the bench's server and a user's own leave one spare.
constexpr int JackServerPoolSize = 5;

class TestJackServer {
 public:
  // Starts the server and waits (bounded) until a client can join it; on the machine's /dev/shm,
  // waits (bounded) for a name of the pool free of other tests first. Running() tells whether it
  // came up.
  explicit TestJackServer(int period = 256) {
    using namespace std::chrono;
    if (EnterPrivateShm()) {
      Name = "tonaril-test";
    } else {
      const auto lockDeadline = steady_clock::now() + seconds(100);
      while (LockFd < 0 && steady_clock::now() < lockDeadline) {
        if (!TakeName()) std::this_thread::sleep_for(milliseconds(100));
      }
      if (LockFd < 0) return;
    }
    setenv("JACK_DEFAULT_SERVER", Name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    Spawn(std::to_string(period));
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
        std::this_thread::sleep_for(milliseconds(20));
      }
    }
  }

  // A server that stops while a client is still leaving it (one a test stopped and let go on just
  // now, whose clients ended meanwhile; a back end's supervisor still closing) waits for that
  // client for ten times its time-out, five seconds: the clients leave first (bounded).
  ~TestJackServer() {
    if (Pid > 0) {
      kill(Pid, SIGCONT);  // in case a test left it stopped
      WaitForClientsToLeave(std::chrono::seconds(3));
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

  // jackd as a child that the kernel kills when the test's thread ends without stopping it.
  void Spawn(const std::string& period) {
    const std::string path = FindJackd();
    if (path.empty()) return;
    const char* argv[] = {"jackd", "--no-realtime", "-n", Name.c_str(), "-d",           "dummy",
                          "-r",    "48000",         "-p", period.c_str(), nullptr};
    const pid_t parent = getpid();
    Pid = fork();
    if (Pid == 0) {
      // Only async-signal-safe calls between fork and exec: the test may run threads.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execv(path.c_str(), const_cast<char**>(argv));
      _exit(127);
    }
    if (Pid > 0) NotePid();
  }

  static std::string FindJackd() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate = dirs.substr(start, end - start) + "/jackd";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  bool TakeName() {
    for (int n = 1; n <= JackServerPoolSize; ++n) {
      const std::string name = "tonaril-jack-" + std::to_string(n);
      const int fd = open(LockPath(name).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        LockFd = fd;
        Name = name;
        EndLeftServer();
        return true;
      }
      close(fd);
    }
    return false;
  }

  // A server left running on the name by a test that was killed before its child could be killed
  // with it (its pid in the lock file), when it still runs as this name's jackd.
  void EndLeftServer() const {
    char text[32] = {};
    const ssize_t n = pread(LockFd, text, sizeof text - 1, 0);
    const pid_t left = n > 0 ? static_cast<pid_t>(std::atol(text)) : 0;
    if (left <= 0) return;
    char cmdline[512] = {};
    const int fd = open(("/proc/" + std::to_string(left) + "/cmdline").c_str(), O_RDONLY);
    if (fd < 0) return;
    const ssize_t size = read(fd, cmdline, sizeof cmdline - 1);
    close(fd);
    const std::string args(cmdline, size > 0 ? static_cast<size_t>(size) : 0);
    if (args.rfind("jackd", 0) == 0 &&
        args.find(std::string(1, '\0') + Name + '\0') != std::string::npos) {
      kill(left, SIGCONT);
      kill(left, SIGKILL);
    }
  }

  void NotePid() const {
    if (LockFd < 0) return;
    const std::string text = std::to_string(Pid) + "\n";
    if (ftruncate(LockFd, 0) == 0) (void)!pwrite(LockFd, text.data(), text.size(), 0);
  }

  // Until the server lists no port but its own (system:...).
  void WaitForClientsToLeave(std::chrono::seconds bound) const {
    if (!Up) return;
    jack_client_t* client = jack_client_open("stopper", JackNoStartServer, nullptr);
    if (!client) return;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      bool others = false;
      if (const char** ports = jack_get_ports(client, nullptr, nullptr, 0)) {
        for (const char** port = ports; *port && !others; ++port)
          others = std::string(*port).rfind("system:", 0) != 0;
        jack_free(ports);
      }
      if (!others) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    jack_client_close(client);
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
