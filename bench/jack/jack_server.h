#pragma once
// A JACK server of the bench's own on the dummy backend, under a name no one else uses, stopped by
// its pid. A killed JACK server keeps its slot in JACK's registry of servers (eight for the whole
// machine) until a server of the same name starts again, so the bench uses one name (tonaril-bench,
// or the one --server gives) and holds a lock file while its server runs: runs of the bench on one
// name take turns, and a run killed halfway costs no slot for good.
#include <sys/types.h>

#include <string>

namespace jackbench {

class JackServer {
 public:
  static inline std::string Name = "tonaril-bench";  // set before the first Start
  static constexpr int Rate = 48000;

  JackServer() = default;
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // Starts the server with the period given and waits (bounded) until a client can join. Real-time
  // scheduling when the machine allows it, else without. False, with the reason, on failure.
  bool Start(int period, std::string& error);
  // SIGTERM to the server's pid, then SIGKILL after a bound; waits for it to end.
  void Stop();
  bool Realtime() const { return RealtimeOn; }
  int Period() const { return PeriodFrames; }
  pid_t Pid() const { return ServerPid; }

 private:
  bool Launch(bool realtime);
  pid_t ServerPid = -1;
  int LockFd = -1;
  int PeriodFrames = 0;
  bool RealtimeOn = false;
};

// Sets JACK_DEFAULT_SERVER and JACK_NO_START_SERVER for this process and its children.
void UseServer(const std::string& name);

}  // namespace jackbench
