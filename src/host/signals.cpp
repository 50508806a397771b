#include "host/signals.h"

#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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
sem_t StopArrived;

// How long the program's own end may take after a stop signal before the process ends regardless:
// a library call that does not return (a JACK server that does not answer) never keeps it.
constexpr auto EndBound = std::chrono::milliseconds(900);

void Watch() {
  while (sem_wait(&StopArrived) != 0) {
  }
  std::this_thread::sleep_for(EndBound);
  EmergencyRestore();
  const int code = EndCode.load();
  _exit(code >= 0 ? code : 128 + FirstStopSignal.load());
}

std::atomic<int> Waking{0};  // handlers between taking the clock and waking it

void Wake() {
  Waking.fetch_add(1);
  if (host::RealClock* clock = Clock.load()) clock->Wake();
  Waking.fetch_sub(1);
}

void OnStop(int signal) {
  if (StopSignals.fetch_add(1) > 0) {
    EmergencyRestore();
    _exit(128 + signal);
  }
  FirstStopSignal.store(signal);
  sem_post(&StopArrived);
  if (pc::Machine* machine = Machine.load()) machine->RequestStop();
  Wake();
}

void OnResize(int) {
  Resized.store(true);
  Wake();
}

void OnSuspend(int) {
  Suspended.store(true);
  Wake();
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
  static bool watching = false;
  if (!watching) {
    watching = true;
    sem_init(&StopArrived, 0, 0);
    std::thread(&Watch).detach();
  }
  for (int s : {SIGTERM, SIGHUP, SIGINT}) Handle(s, OnStop);
  Handle(SIGWINCH, OnResize);
  Handle(SIGCONT, OnResize);
  Handle(SIGTSTP, OnSuspend);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
    Handle(s, OnCrash, SA_RESETHAND | SA_NODEFER);
  Handle(SIGPIPE, SIG_IGN);
  std::set_terminate(OnTerminate);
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
  raise(SIGTSTP);
  Handle(SIGTSTP, OnSuspend);
}

bool StopSignalled() { return StopSignals.load() > 0; }

void NoteEndCode(int code) { EndCode.store(code); }

bool TakeResizeSignal() { return Resized.exchange(false); }
bool TakeSuspendSignal() { return Suspended.exchange(false); }

}  // namespace host
