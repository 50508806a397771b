/*
 * Opens the MIDI back end asked for; Auto takes JACK if it opens and ALSA otherwise.
 */
#include "host/midi_systems/system_midi.h"

#include "host/midi_systems/os/alsa_back_end.h"
#include "host/midi_systems/os/jack_back_end.h"
#include "host/library_messages/quiet_libraries.h"

namespace host {

std::unique_ptr<MidiBackEnd> OpenSystemMidi(MidiChoice choice,
                                            const std::function<bool()>& stopRequested) {
  switch (choice) {
    case MidiChoice::None: return nullptr;
    case MidiChoice::Alsa: return OpenAlsaMidi();
    case MidiChoice::Jack: return OpenJackMidi(stopRequested);
    case MidiChoice::Auto: break;
  }
  {
    // This scope ends before ALSA is opened, so it covers the JACK attempt alone; Drop is reached
    // only when that attempt gave no back end.
    HeldLibraryMessages held;
    if (auto jack = OpenJackMidi(stopRequested)) return jack;
    held.Drop();
  }
  return OpenAlsaMidi();
}

}  // namespace host
