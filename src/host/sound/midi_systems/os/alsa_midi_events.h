#pragma once
// Between raw MIDI messages and the ALSA sequencer's events, through alsa-lib's MIDI event coder:
// what arrives as events goes to the card as bytes, and what the card sends goes out as events.
#include <alsa/asoundlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/sound/midi_systems/midi_back_end.h"

namespace host {

class AlsaMidiEvents {
 public:
  AlsaMidiEvents();
  ~AlsaMidiEvents();
  AlsaMidiEvents(const AlsaMidiEvents&) = delete;
  AlsaMidiEvents& operator=(const AlsaMidiEvents&) = delete;

  bool Ready() const { return Decoder && Encoder; }

  // Gives deliver each whole message the event stands for, status first (a 14-bit controller or a
  // parameter number is several control changes), or a SysEx as it came: a long one arrives in
  // pieces, only the first of which starts with its start byte. Events that are no MIDI
  // (announcements, subscriptions) give nothing.
  void Decode(const snd_seq_event_t& event, const MidiReceiver& deliver);

  // Gives send the events for a whole message; a SysEx longer than the coder's buffer is sent in
  // pieces. The events carry only what the message says: source, destination and timing are the
  // sender's to set.
  void Encode(const uint8_t* data, size_t count, const std::function<void(snd_seq_event_t&)>& send);

 private:
  snd_midi_event_t* Decoder = nullptr;
  snd_midi_event_t* Encoder = nullptr;
};

}  // namespace host
