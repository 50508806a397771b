/*
 * Gets the chosen back end from the MIDI module, which must open first because both systems come
 * out of it. A system chosen by name is tried alone; auto falls back from JACK to ALSA.
 */
#include "host/sound/midi_systems/system_midi.h"

#include "host/sound/library_messages/quiet_libraries.h"
#include "host/sound/midi_systems/midi_module.h"

namespace host {

OpenedMidi OpenSystemMidi(MidiChoice choice, const std::function<bool()>& stopRequested) {
  if (choice == MidiChoice::None) return {};
  std::string why;
  const OsMidiModule* module = OpenMidiModule(&why);
  if (!module) {
    KeepLibraryMessage("MIDI", why.c_str());  // in the run's log, beside the line after "Bye"
    return {};
  }
  switch (choice) {
    case MidiChoice::Alsa:
      return {module->OpenAlsa()};
    case MidiChoice::Jack:
      return module->OpenJack(stopRequested);
    case MidiChoice::Auto:
    case MidiChoice::None:
      break;
  }
  {
    HeldLibraryMessages held;
    // Success returns here, before Drop; only a failed attempt loses its messages.
    if (OpenedMidi jack = module->OpenJack(stopRequested); jack.BackEnd) return jack;
    held.Drop();
  }
  return {module->OpenAlsa()};
}

}  // namespace host
