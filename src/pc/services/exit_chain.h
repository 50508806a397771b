#pragma once
// Program end. Handlers form a chain: each installs itself at the head with SetExitProc,
// remembering the handler it replaced, and when it runs it puts that one back so the rest of the
// chain still runs.
#include <cstdint>
#include <functional>

namespace pc {

using ExitProc = void (*)();

ExitProc GetExitProc();
void SetExitProc(ExitProc handler);

// Runs the chain newest first and ends the program with the code.
[[noreturn]] void Halt(int code);

// Runs the program's entry until it halts (returning from the entry halts with 0) and gives its
// exit code. Any other exception is a run-time error: the chain runs, then the exception goes on to
// the caller.
int RunProgram(const std::function<void()>& entry);

}  // namespace pc
