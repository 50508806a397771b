#include "host/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <thread>

#include "host/console/console.h"

namespace host {
namespace {

std::atomic<pc::Machine*> Machine{nullptr};
std::atomic<host::RealClock*> Clock{nullptr};
std::atomic<int> StopSignals{0};
std::atomic<bool> Resized{false};
std::atomic<bool> Suspended{false};
std::atomic<int> FirstStopSignal{0};
std::atomic<int> EndCode{-1};
std::atomic<bool> Watching{false};
pthread_t Watcher;

// How long the program's own end may take after a stop signal before the process ends regardless:
// a library call that does not return (a JACK server that does not answer) never keeps it. Its
// last steps, once it has ended (the sound closing), have as long again.
constexpr auto EndBound = std::chrono::milliseconds(900);

constexpr int StopSignalList[] = {SIGTERM, SIGHUP, SIGINT};

// The signals the watcher takes: blocked in every other thread.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : StopSignalList) sigaddset(&set, s);
  for (int s : {SIGWINCH, SIGCONT, SIGTSTP}) sigaddset(&set, s);
  return set;
}

bool IsStopSignal(int signal) {
  for (int s : StopSignalList)
    if (s == signal) return true;
  return false;
}

std::atomic<int> Waking{0};  // takers between taking the clock and waking it

void Wake() {
  Waking.fetch_add(1);
  if (host::RealClock* clock = Clock.load()) clock->Wake();
  Waking.fetch_sub(1);
}

void TakeSignal(int signal) {
  if (IsStopSignal(signal)) {
    if (StopSignals.fetch_add(1) > 0) {
      EmergencyRestore();
      _exit(128 + signal);
    }
    FirstStopSignal.store(signal);
    if (pc::Machine* machine = Machine.load()) machine->RequestStop();
  } else if (signal == SIGTSTP) {
    Suspended.store(true);
  } else {
    Resized.store(true);  // SIGWINCH, or SIGCONT after a stop: the screen is drawn again
  }
  Wake();
}

// The one thread that takes the watched signals, each as it comes (sigwaitinfo: no handler runs in
// a thread a library holds in a wait of its own). After the first stop signal, its wait is
// bounded: the program must end in time, or the process ends without it.
void Watch() {
  const sigset_t watched = WatchedSignals();
  bool ended = false;  // the program's exit code is known: its last steps have their own bound
  std::chrono::steady_clock::time_point due{};
  for (;;) {
    int signal;
    if (StopSignals.load() == 0) {
      signal = sigwaitinfo(&watched, nullptr);
    } else {
      if (!ended && EndCode.load() >= 0) {
        ended = true;
        due = std::chrono::steady_clock::now() + EndBound;
      }
      const auto left = due - std::chrono::steady_clock::now();
      const long nanos = std::max<long>(0, std::chrono::nanoseconds(left).count());
      const timespec wait{nanos / 1'000'000'000, nanos % 1'000'000'000};
      signal = sigtimedwait(&watched, nullptr, &wait);
      if (signal < 0 && errno == EAGAIN) {
        if (!ended && EndCode.load() >= 0) continue;  // ended just now: the last steps' bound
        EmergencyRestore();
        const int code = EndCode.load();
        _exit(code >= 0 ? code : 128 + FirstStopSignal.load());
      }
    }
    if (signal < 0) continue;  // EINTR
    if (IsStopSignal(signal) && StopSignals.load() == 0)
      due = std::chrono::steady_clock::now() + EndBound;
    TakeSignal(signal);
  }
}

// A watched signal that reached another thread all the same (one that unblocked it for itself) is
// passed on to the watcher.
void OnWatched(int signal) {
  if (Watching.load() && !pthread_equal(pthread_self(), Watcher)) pthread_kill(Watcher, signal);
}

void OnCrash(int signal) {
  EmergencyRestore();
  // The handler was reset on entry: the signal, raised again, ends the process as it would have.
  raise(signal);
}

void OnTerminate() {
  EmergencyRestore();
  std::abort();
}

void Handle(int signal, void (*handler)(int), int flags = SA_RESTART) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers(host::RealClock& clock) {
  Clock.store(&clock);
  // Handlers of the host's own, so that ncurses leaves these signals alone; they never run but
  // in a thread that unblocked a signal for itself.
  for (int s : StopSignalList) Handle(s, OnWatched);
  for (int s : {SIGWINCH, SIGCONT, SIGTSTP}) Handle(s, OnWatched);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
    Handle(s, OnCrash, SA_RESETHAND | SA_NODEFER);
  Handle(SIGPIPE, SIG_IGN);
  std::set_terminate(OnTerminate);
  if (Watching.load()) return;
  // Blocked here before any other thread starts, so every thread after inherits the mask and the
  // watcher alone takes them.
  const sigset_t watched = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  std::thread watcher(&Watch);
  Watcher = watcher.native_handle();
  Watching.store(true);
  watcher.detach();
}

void ForgetSignalClock() {
  Clock.store(nullptr);
  // A handler that took the clock before finishes its one write first (bounded: it never waits).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (Waking.load() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
}

void SetSignalledMachine(pc::Machine* machine) {
  Machine.store(machine);
  if (machine && StopSignals.load() > 0) machine->RequestStop();
}

void StopProcess() {
  Handle(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // pending on this thread until it unblocks it, which stops the process
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  Handle(SIGTSTP, OnWatched);
}

bool StopSignalled() { return StopSignals.load() > 0; }

void NoteEndCode(int code) { EndCode.store(code); }

bool TakeResizeSignal() { return Resized.exchange(false); }
bool TakeSuspendSignal() { return Suspended.exchange(false); }

}  // namespace host
