#include "pc/services/exit_chain.h"

#include "pc/machine.h"

namespace pc {
namespace {

// Unwinds from Halt to RunProgram. Only RunProgram catches it.
struct ProgramEnd {
  int Code;
};

void RunChain(Machine& machine) {
  while (ExitProc handler = machine.ExitHandler) {
    machine.ExitHandler = nullptr;
    try {
      handler();
    } catch (const ProgramEnd&) {
      // A handler that halts again only cuts itself short; the rest of the chain still runs.
    }
  }
}

}  // namespace

ExitProc GetExitProc() { return Current().ExitHandler; }
void SetExitProc(ExitProc handler) { Current().ExitHandler = handler; }

void Halt(int code) {
  Machine& machine = Current();
  if (!machine.Halting) {
    machine.Halting = true;
    machine.ExitCode = code;
    RunChain(machine);
  }
  throw ProgramEnd{machine.ExitCode};
}

int RunProgram(const std::function<void()>& entry) {
  try {
    entry();
    Halt(0);
  } catch (const ProgramEnd& end) {
    return end.Code;
  } catch (...) {
    Machine& machine = Current();
    if (!machine.Halting) {
      machine.Halting = true;
      RunChain(machine);
    }
    throw;
  }
}

}  // namespace pc
