/*
 * Runs a private jackd on the dummy backend as a child process and judges it ready by joining it
 * as a client. Start puts the server name in the environment, takes the lock for that name, then
 * has Launch fork the server and poll it. Stop leaves the lock held until the object is destroyed,
 * so a stop and restart keeps the name.
 */
#include "jack_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace jackbench {
namespace {

using Clock = std::chrono::steady_clock;

void Quiet(const char*) {}

// True once a client can join the server (bounded by the caller).
bool Answers() {
  jack_status_t status;
  jack_client_t* client = jack_client_open("bench-probe", JackNoStartServer, &status);
  if (!client) return false;
  jack_client_close(client);
  return true;
}

}  // namespace

void UseServer(const std::string& name) {
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
}

JackServer::~JackServer() {
  Stop();
  if (LockFd >= 0) close(LockFd);
}

bool JackServer::Start(int period, std::string& error) {
  PeriodFrames = period;
  UseServer(Name);
  if (LockFd < 0) {
    const std::string lock = std::string("/tmp/") + Name + ".lock";
    // An flock belongs to the open file, which fork shares with the child. O_CLOEXEC drops the
    // child's copy at exec, so closing LockFd in the destructor is enough to release the lock.
    LockFd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (LockFd >= 0 && flock(LockFd, LOCK_EX | LOCK_NB) != 0) {
      if (Clock::now() > deadline) {
        error = "another run of the bench holds " + lock;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  // A failed Launch leaves no child behind, so the second try can reuse the same server name.
  for (bool realtime : {true, false}) {
    if (Launch(realtime)) {
      RealtimeOn = realtime;
      return true;
    }
  }
  error = "jackd on the dummy backend did not start";
  return false;
}

bool JackServer::Launch(bool realtime) {
  const std::string periodText = std::to_string(PeriodFrames);
  const std::string rateText = std::to_string(Rate);
  std::vector<std::string> args = {"jackd", "-n", Name};
  args.push_back(realtime ? "--realtime" : "--no-realtime");
  for (const char* a : {"-d", "dummy", "-r"}) args.push_back(a);
  args.push_back(rateText);
  args.push_back("-p");
  args.push_back(periodText);
  ServerPid = fork();
  if (ServerPid == 0) {
    // A session of its own keeps a Ctrl-C at the bench's terminal from reaching the server.
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("jackd", argv.data());
    _exit(127);
  }
  if (ServerPid < 0) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    int status;
    // Checked before the probe, so a server that exits early, or an exec that failed with 127,
    // ends the wait at once instead of after 15 seconds. The child is reaped here, so the pid is
    // cleared to keep Stop from signalling it.
    if (waitpid(ServerPid, &status, WNOHANG) == ServerPid) {
      ServerPid = -1;
      return false;
    }
    if (Answers()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Stop();
  return false;
}

void JackServer::Stop() {
  if (ServerPid > 0) {
    kill(ServerPid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status;
    while (waitpid(ServerPid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(ServerPid, SIGKILL);
        waitpid(ServerPid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ServerPid = -1;
  }
}

}  // namespace jackbench
