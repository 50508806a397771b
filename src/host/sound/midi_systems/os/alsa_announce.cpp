#include "host/sound/midi_systems/os/alsa_announce.h"

#include <algorithm>

namespace host {

bool AlsaAnnouncements::Handle(const snd_seq_event_t& event) {
  // Only the system client announces; anything else on the port is not an announcement.
  if (event.source.client != SND_SEQ_CLIENT_SYSTEM ||
      event.source.port != SND_SEQ_PORT_SYSTEM_ANNOUNCE)
    return false;
  const AlsaAddress address{event.data.addr.client, event.data.addr.port};
  switch (event.type) {
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_CHANGE: {
      if (IsConnected(address)) return false;
      const auto facts = Lookup(address);
      return facts && IsHardwareInput(*facts);
    }
    case SND_SEQ_EVENT_PORT_EXIT:
      return Inputs.erase(address) != 0;
    case SND_SEQ_EVENT_CLIENT_EXIT:
      // A client that ends takes its ports without announcing each of them.
      return std::erase_if(Inputs,
                           [&](AlsaAddress input) { return input.Client == address.Client; }) != 0;
    default:
      return false;
  }
}

}  // namespace host
