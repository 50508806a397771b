#include "host/sound/midi_systems/os/alsa_midi_events.h"

#include "pc/midi_bytes.h"

namespace host {
namespace {

constexpr size_t SysExPiece = 256;  // the encoder's buffer: longer SysEx goes out in pieces
constexpr size_t DecodedMost = 32;  // a parameter number decodes to four control changes

}  // namespace

AlsaMidiEvents::AlsaMidiEvents() {
  if (snd_midi_event_new(0, &Decoder) < 0) Decoder = nullptr;
  if (snd_midi_event_new(SysExPiece, &Encoder) < 0) Encoder = nullptr;
  // Every message with its status: the card's MIDI IN sees each one whole, whatever came before.
  if (Decoder) snd_midi_event_no_status(Decoder, 1);
}

AlsaMidiEvents::~AlsaMidiEvents() {
  if (Decoder) snd_midi_event_free(Decoder);
  if (Encoder) snd_midi_event_free(Encoder);
}

void AlsaMidiEvents::Decode(const snd_seq_event_t& event, const MidiReceiver& deliver) {
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE &&
        event.data.ext.len > 0)
      deliver(static_cast<const uint8_t*>(event.data.ext.ptr), event.data.ext.len);
    return;
  }
  if (!Decoder) return;
  unsigned char bytes[DecodedMost];
  // The decoder takes the event as not const, though it only reads it.
  const long count =
      snd_midi_event_decode(Decoder, bytes, sizeof bytes, const_cast<snd_seq_event_t*>(&event));
  if (count <= 0) return;
  // One message from each status byte to the next.
  long start = 0;
  for (long i = 1; i <= count; ++i) {
    if (i == count || midi::IsStatus(bytes[i])) {
      deliver(bytes + start, static_cast<size_t>(i - start));
      start = i;
    }
  }
}

void AlsaMidiEvents::Encode(const uint8_t* data, size_t count,
                            const std::function<void(snd_seq_event_t&)>& send) {
  if (!Encoder) return;
  // A message that ended half-way (a lost data byte) must not run into this one.
  snd_midi_event_reset_encode(Encoder);
  for (size_t i = 0; i < count; ++i) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    if (snd_midi_event_encode_byte(Encoder, data[i], &event) == 1) send(event);
  }
}

}  // namespace host
