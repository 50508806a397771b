#include "host/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>

#include "host/terminal/terminal_restore.h"

namespace host {
namespace {

std::atomic<pc::Machine*> Machine{nullptr};
std::atomic<host::RealClock*> Clock{nullptr};
std::atomic<int> StopSignals{0};
std::atomic<bool> Resized{false};
std::atomic<bool> Suspended{false};

void Wake() {
  if (host::RealClock* clock = Clock.load()) clock->Wake();
}

void OnStop(int signal) {
  if (StopSignals.fetch_add(1) > 0) {
    EmergencyRestore();
    _exit(128 + signal);
  }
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
  for (int s : {SIGTERM, SIGHUP, SIGINT}) Handle(s, OnStop);
  Handle(SIGWINCH, OnResize);
  Handle(SIGCONT, OnResize);
  Handle(SIGTSTP, OnSuspend);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) Handle(s, OnCrash, SA_RESETHAND | SA_NODEFER);
  Handle(SIGPIPE, SIG_IGN);
  std::set_terminate(OnTerminate);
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

bool TakeResizeSignal() { return Resized.exchange(false); }
bool TakeSuspendSignal() { return Suspended.exchange(false); }

}  // namespace host
