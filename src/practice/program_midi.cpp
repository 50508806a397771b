/*
 * Drives the MIDI card for the program: one call brings the interface up at start-up, later calls
 * sound single notes through it. A failed start-up ends in a halt, so code after OpenMidiInterface
 * can count on an open interface.
 */
#include "practice/program_midi.h"

#include "midi/midi_messages.h"
#include "midi/mpu401_driver.h"
#include "pc/services/dos_time.h"
#include "pc/services/exit_chain.h"
#include "shared/settings_record.h"
#include "toolkit/console.h"

namespace {

constexpr uint8_t PlayVelocity = 80;

// firstLine must break off where "with your MIDI card" can continue its sentence.
[[noreturn]] void FailAndHalt(const char* firstLine) {
  WriteLine("");
  WriteLine(firstLine);
  WriteLine("with your MIDI card, or perhaps there's something wrong with the MIDI");
  WriteLine("setup or another program is hogging the MIDI port. Try disabling");
  WriteLine("all MIDI related TSRs and don't try to run this program under");
  WriteLine("Windows enhanced mode (Windows standard mode is OK).");
  WriteLine("");
  WriteLine("The program is halting; press <return> to continue.");
  ReadLine();
  pc::Halt(0);
}

}  // namespace

void PlayNote(uint8_t note) {
  const auto channel = static_cast<uint8_t>(Settings.MidiChannel & 0xFF);
  NoteOn(channel, note, PlayVelocity);
  // The caller is held here for the whole note; NoteOff follows only after the wait.
  pc::DelayMs(static_cast<uint16_t>(Settings.NoteLength));
  NoteOff(channel, note);
}

void OpenMidiInterface() {
  const uint16_t line = MpuDetectIrq(MpuBasePort);
  if (line == 0)
    FailAndHalt("Unable to determine IRQ level. The program will not operate properly");
  if (!MpuOpen(MpuBasePort, line)) {
    FailAndHalt("Unable to open the MIDI interface. The program will not operate properly");
  }
  MidiReset();
  MpuReset();
  MpuDiscardInput();
  // UART mode comes last because a reset takes an MPU-401 back out of it.
  MpuCommand(MpuEnterUartMode);
}
