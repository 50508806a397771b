#include "host/midi/midi_system_probe.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace host {
namespace {

template <typename Visit>
void ForEachAlsaPort(Visit visit) {
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return;
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(seq, client) >= 0) {
    const int clientId = snd_seq_client_info_get_client(client);
    snd_seq_port_info_set_client(port, clientId);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) visit(client, port);
  }
  snd_seq_close(seq);
}

std::string AlsaAddress(const snd_seq_port_info_t* port) {
  return std::to_string(snd_seq_port_info_get_client(port)) + ":" +
         std::to_string(snd_seq_port_info_get_port(port));
}

// A short-lived client that only looks; it never starts a server.
jack_client_t* OpenJackProbe() {
  jack_status_t status;
  return jack_client_open("Tonaril probe", JackNoStartServer, &status);
}

}  // namespace

std::vector<std::string> AlsaHardwareInputs() {
  std::vector<std::string> inputs;
  ForEachAlsaPort([&](const snd_seq_client_info_t* client, const snd_seq_port_info_t* port) {
    const int clientId = snd_seq_client_info_get_client(client);
    const unsigned caps = snd_seq_port_info_get_capability(port);
    const unsigned type = snd_seq_port_info_get_type(port);
    const unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    // The system client (timer, announcements) and the kernel's software ports (Midi Through)
    // are not instruments.
    if (clientId == SND_SEQ_CLIENT_SYSTEM) return;
    if (snd_seq_client_info_get_type(client) != SND_SEQ_KERNEL_CLIENT) return;
    if ((caps & readable) != readable || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) return;
    if (!(type & SND_SEQ_PORT_TYPE_HARDWARE)) return;
    inputs.push_back(AlsaAddress(port));
  });
  return inputs;
}

std::vector<std::string> AlsaPortsNamed(const std::string& portName) {
  std::vector<std::string> found;
  ForEachAlsaPort([&](const snd_seq_client_info_t*, const snd_seq_port_info_t* port) {
    if (portName == snd_seq_port_info_get_name(port)) found.push_back(AlsaAddress(port));
  });
  return found;
}

std::vector<std::string> JackHardwareInputs() {
  std::vector<std::string> inputs;
  jack_client_t* probe = OpenJackProbe();
  if (!probe) return inputs;
  if (const char** names = jack_get_ports(probe, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                          JackPortIsOutput | JackPortIsPhysical)) {
    for (const char** name = names; *name; ++name) inputs.emplace_back(*name);
    jack_free(names);
  }
  jack_client_close(probe);
  return inputs;
}

}  // namespace host
