// Tonaril on this computer: the program on an emulated PC shown in this terminal.
#include "host/real_host.h"
#include "host/sound_wiring.h"
#include "practice/program.h"

int main() {
  host::RealHost machine;
  if (!machine.Start()) return 1;
  // MIDI ports, the built-in synthesizer and the on-screen piano on the PC's MIDI card.
  host::SoundWiring sound(machine.Machine(), [&machine] { machine.Wake(); });
  machine.SetPanel(&sound.PianoPanel());
  return machine.Run(RunTonaril);
}
