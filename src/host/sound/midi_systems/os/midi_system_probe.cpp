/*
 * Lists a server's MIDI ports by asking libjack for their names, then looking each one up for its
 * flags and aliases; no client or no match gives an empty list.
 */
#include "host/sound/midi_systems/os/midi_system_probe.h"

#include <jack/jack.h>

namespace host {

std::vector<MidiPort> JackMidiPorts(jack_client_t* client, unsigned long flags) {
  std::vector<MidiPort> ports;
  if (!client) return ports;
  // The colon ends the client name, so own "synth:" skips "synth:midi_in" but keeps
  // "synth2:midi_in".
  const std::string own = std::string(jack_get_client_name(client)) + ":";
  const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
  if (!names) return ports;
  const int aliasSize = jack_port_name_size();
  std::vector<char> first(aliasSize), second(aliasSize);
  for (const char** name = names; *name; ++name) {
    if (std::string(*name).rfind(own, 0) == 0) continue;
    jack_port_t* port = jack_port_by_name(client, *name);
    // A port can vanish after the names were listed.
    if (!port) continue;
    MidiPort found{*name, {}, (jack_port_flags(port) & JackPortIsPhysical) != 0};
    char* aliases[2] = {first.data(), second.data()};
    const int count = jack_port_get_aliases(port, aliases);
    for (int i = 0; i < count; ++i) found.Aliases.emplace_back(aliases[i]);
    ports.push_back(std::move(found));
  }
  jack_free(names);
  return ports;
}

}  // namespace host
