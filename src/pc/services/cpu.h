#pragma once
// CPU interrupt flag: the cli / sti / pushf-popf of a driver.

namespace pc {

void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();
// Puts back a state read with InterruptsEnabled (the popf of a driver).
void SetInterruptsEnabled(bool enabled);

}  // namespace pc
