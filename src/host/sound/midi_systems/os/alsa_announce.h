#pragma once
// What the sequencer's announcements (the system client's port 0:1, to which the ALSA back end
// subscribes) mean for the host's inputs: a hardware input that starts should be connected, and an
// input that was connected and ends (its port, or its whole client when a card goes) should be
// dropped. The kernel removes a subscription itself when either end goes away, so nothing is left
// to disconnect; what is left is the host's list of what it connected.
#include <alsa/asoundlib.h>

#include <functional>
#include <optional>
#include <set>

#include "host/sound/midi_systems/os/alsa_ports.h"

namespace host {

class AlsaAnnouncements {
 public:
  // The sequencer's facts about a port now; nothing when it is gone already.
  using PortLookup = std::function<std::optional<AlsaPortFacts>(AlsaAddress)>;

  explicit AlsaAnnouncements(PortLookup lookup) : Lookup(std::move(lookup)) {}

  // True when the event changes which hardware inputs there are or which connected ones are left,
  // so that the host should list them again. Any other event (subscriptions, clients starting,
  // a program's ports) is no news.
  bool Handle(const snd_seq_event_t& event);

  // Kept so that an input's end can be told from any other port's.
  void Connected(AlsaAddress input) { Inputs.insert(input); }
  bool IsConnected(AlsaAddress input) const { return Inputs.count(input) != 0; }

 private:
  PortLookup Lookup;
  std::set<AlsaAddress> Inputs;
};

}  // namespace host
