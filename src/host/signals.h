#pragma once
// The host's signals. One thread of their own takes them (they are blocked in every other): it
// only sets flags, asks the machine to stop and wakes the program's thread; the rest happens
// there, at its next wait.
//
// SIGTERM, SIGHUP and SIGINT end the program through its exit chain (a second one, when the program
// has not ended, restores the terminal and exits at once). Whatever holds the program up meanwhile
// (a library call that does not return), the process ends within a second of the first one, or,
// when the program has ended by then and only its sound and history are closing, of that.
// SIGWINCH redraws at the new size; SIGTSTP hands the terminal back while stopped; SIGCONT redraws.
// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT) and an escaping exception restore the
// terminal, then end as they would have.
#include "host/real_clock.h"
#include "pc/machine.h"

namespace host {

// Before the terminal is taken over, so that ncurses leaves these signals to the host, and before
// any other thread starts, so that it inherits their blocking.
void InstallSignalHandlers(host::RealClock& clock);
// Before the clock given to InstallSignalHandlers goes: no signal wakes it from now on.
void ForgetSignalClock();
// The machine a stop signal stops (nullptr: none). A signal that came before it existed stops it
// now.
void SetSignalledMachine(pc::Machine* machine);
// Whether a stop signal came: for a bounded wait outside the program to give up early.
bool StopSignalled();
// The program's exit code, once it has ended: what the process ends with should its last steps
// outlast the bound after a stop signal.
void NoteEndCode(int code);
// Each true once per signal that came since the last call.
bool TakeResizeSignal();
bool TakeSuspendSignal();
// Stops the process as SIGTSTP does by default (the shell takes the terminal) until it is
// continued; returns at once where the system does not stop it (no shell to continue it).
void StopProcess();

}  // namespace host
