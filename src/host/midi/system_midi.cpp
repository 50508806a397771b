/*
 * Tries ALSA first; JACK is asked only when ALSA gives null.
 */
#include "host/midi/system_midi.h"

#include "host/midi/alsa_back_end.h"
#include "host/midi/jack_back_end.h"

namespace host {

std::unique_ptr<MidiBackEnd> OpenSystemMidi() {
  if (auto alsa = OpenAlsaMidi()) return alsa;
  return OpenJackMidi();
}

}  // namespace host
