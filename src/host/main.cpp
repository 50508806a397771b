// Tonaril on this computer: the program on an emulated PC shown in this terminal.
#include "host/real_host.h"
#include "practice/program.h"

int main() {
  host::RealHost machine;
  if (!machine.Start()) return 1;
  return machine.Run(RunTonaril);
}
