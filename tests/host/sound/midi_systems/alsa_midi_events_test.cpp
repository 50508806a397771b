// Sequencer events and raw MIDI messages, through alsa-lib's coder as the ALSA back end uses it:
// what a keyboard's events become on the card's MIDI IN, and what the card's MIDI OUT becomes as
// events. alsa-lib alone; no sequencer needed.
#include <gtest/gtest.h>

#include <vector>

#include "host/sound/midi_systems/os/alsa_midi_events.h"

namespace {

using Bytes = std::vector<uint8_t>;

snd_seq_event_t Event(void (*set)(snd_seq_event_t&)) {
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  set(event);
  return event;
}

std::vector<Bytes> Decoded(host::AlsaMidiEvents& events, const snd_seq_event_t& event) {
  std::vector<Bytes> messages;
  events.Decode(
      event, [&](const uint8_t* data, size_t count) { messages.emplace_back(data, data + count); });
  return messages;
}

// The events a message becomes, each with the bytes it decodes to again. A SysEx event points into
// the coder's buffer, which holds it only while it is being sent.
struct Sent {
  snd_seq_event_t Event;
  std::vector<Bytes> Messages;
};

std::vector<Sent> Encoded(host::AlsaMidiEvents& events, const Bytes& message) {
  std::vector<Sent> out;
  host::AlsaMidiEvents decoder;
  events.Encode(message.data(), message.size(), [&](snd_seq_event_t& event) {
    out.push_back({event, Decoded(decoder, event)});
  });
  return out;
}

TEST(AlsaMidiEvents, EventsBecomeWholeMessagesWithTheirStatus) {
  host::AlsaMidiEvents events;
  ASSERT_TRUE(events.Ready());
  struct Case {
    const char* What;
    snd_seq_event_t Event;
    std::vector<Bytes> Messages;
  };
  const Case cases[] = {
      {"note-on, channel 1",
       Event([](auto& e) { snd_seq_ev_set_noteon(&e, 0, 60, 80); }),
       {{0x90, 60, 80}}},
      {"note-on, channel 2",
       Event([](auto& e) { snd_seq_ev_set_noteon(&e, 1, 62, 80); }),
       {{0x91, 62, 80}}},
      {"note-on, velocity 0",
       Event([](auto& e) { snd_seq_ev_set_noteon(&e, 0, 60, 0); }),
       {{0x90, 60, 0}}},
      {"note-off", Event([](auto& e) { snd_seq_ev_set_noteoff(&e, 0, 60, 64); }), {{0x80, 60, 64}}},
      {"aftertouch",
       Event([](auto& e) { snd_seq_ev_set_keypress(&e, 0, 60, 10); }),
       {{0xA0, 60, 10}}},
      {"controller",
       Event([](auto& e) { snd_seq_ev_set_controller(&e, 3, 7, 100); }),
       {{0xB3, 7, 100}}},
      {"program change", Event([](auto& e) { snd_seq_ev_set_pgmchange(&e, 1, 5); }), {{0xC1, 5}}},
      {"channel pressure",
       Event([](auto& e) { snd_seq_ev_set_chanpress(&e, 2, 30); }),
       {{0xD2, 30}}},
      {"pitch bend, centre",
       Event([](auto& e) { snd_seq_ev_set_pitchbend(&e, 0, 0); }),
       {{0xE0, 0x00, 0x40}}},
      {"clock", Event([](auto& e) { e.type = SND_SEQ_EVENT_CLOCK; }), {{0xF8}}},
      {"active sensing", Event([](auto& e) { e.type = SND_SEQ_EVENT_SENSING; }), {{0xFE}}},
      {"start", Event([](auto& e) { e.type = SND_SEQ_EVENT_START; }), {{0xFA}}},
      // A 14-bit controller is two control changes, each with its status.
      {"14-bit controller",
       Event([](auto& e) {
         e.type = SND_SEQ_EVENT_CONTROL14;
         snd_seq_ev_set_fixed(&e);
         e.data.control = {0, {}, 7, 1000};
       }),
       {{0xB0, 7, 1000 >> 7}, {0xB0, 7 + 32, 1000 & 0x7F}}},
      // No MIDI in these.
      {"port start", Event([](auto& e) { e.type = SND_SEQ_EVENT_PORT_START; }), {}},
      {"subscription", Event([](auto& e) { e.type = SND_SEQ_EVENT_PORT_SUBSCRIBED; }), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(events, c.Event), c.Messages) << c.What;

  // A SysEx as it came, a piece of a long one included (it has no status of its own).
  for (Bytes sysEx : {Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, Bytes{0x12, 0x34, 0xF7}}) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_sysex(&event, static_cast<unsigned>(sysEx.size()), sysEx.data());
    EXPECT_EQ(Decoded(events, event), std::vector<Bytes>{sysEx});
  }
}

TEST(AlsaMidiEvents, TheCardsMessagesGoOutAsOneEventEach) {
  host::AlsaMidiEvents events;
  // What the program sends: patch and volume, a question note and its end, the bytes 0x7B 0x00
  // under running status (the card's parser gives them the status before: a note-on of note 123 at
  // velocity 0), and a clock.
  const std::vector<Bytes> messages = {{0xC1, 0x00},       {0xB1, 0x07, 0x7F}, {0x91, 0x3C, 0x50},
                                       {0x91, 0x3C, 0x00}, {0x91, 0x7B, 0x00}, {0xF8}};
  const unsigned char types[] = {SND_SEQ_EVENT_PGMCHANGE, SND_SEQ_EVENT_CONTROLLER,
                                 SND_SEQ_EVENT_NOTEON,    SND_SEQ_EVENT_NOTEON,
                                 SND_SEQ_EVENT_NOTEON,    SND_SEQ_EVENT_CLOCK};
  for (size_t i = 0; i < messages.size(); ++i) {
    const auto out = Encoded(events, messages[i]);
    ASSERT_EQ(out.size(), 1u) << i;
    EXPECT_EQ(out[0].Event.type, types[i]) << i;
    EXPECT_EQ(out[0].Messages, std::vector<Bytes>{messages[i]}) << i;
  }
  const auto note = Encoded(events, {0x91, 0x3C, 0x50});
  EXPECT_EQ(note[0].Event.data.note.channel, 1);
  EXPECT_EQ(note[0].Event.data.note.note, 0x3C);
  EXPECT_EQ(note[0].Event.data.note.velocity, 0x50);

  // A message without its last data byte gives nothing and leaves nothing behind.
  EXPECT_TRUE(Encoded(events, {0x91, 0x3C}).empty());
  const auto next = Encoded(events, {0xC1, 0x05});
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].Messages, (std::vector<Bytes>{{0xC1, 0x05}}));
}

TEST(AlsaMidiEvents, ALongSysExGoesOutInPiecesThatAddUp) {
  host::AlsaMidiEvents events;
  Bytes sysEx{0xF0, 0x43};
  for (int i = 0; i < 600; ++i) sysEx.push_back(static_cast<uint8_t>(i & 0x7F));
  sysEx.push_back(0xF7);
  Bytes joined;
  const auto out = Encoded(events, sysEx);
  ASSERT_GT(out.size(), 1u);
  for (const auto& sent : out) {
    EXPECT_EQ(sent.Event.type, SND_SEQ_EVENT_SYSEX);
    for (const Bytes& piece : sent.Messages)
      joined.insert(joined.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(joined, sysEx);
}

}  // namespace
