/*
 * Asks a running JACK server for its physical MIDI outputs through a temporary client, and gives
 * an empty list when no server can be joined.
 */
#include "host/midi/midi_system_probe.h"

#include <jack/jack.h>

namespace host {
namespace {

// A short-lived client that only looks; it never starts a server.
jack_client_t* OpenJackProbe() {
  jack_status_t status;
  return jack_client_open("Tonaril probe", JackNoStartServer, &status);
}

}  // namespace

std::vector<std::string> JackHardwareInputs() {
  std::vector<std::string> inputs;
  jack_client_t* probe = OpenJackProbe();
  if (!probe) return inputs;
  if (const char** names = jack_get_ports(probe, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                          JackPortIsOutput | JackPortIsPhysical)) {
    // Names are copied before jack_free releases the array, which ends in a null pointer.
    for (const char** name = names; *name; ++name) inputs.emplace_back(*name);
    jack_free(names);
  }
  jack_client_close(probe);
  return inputs;
}

}  // namespace host
