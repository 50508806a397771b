// The ALSA back end's reading of the sequencer's announcements, fed events as the system client
// sends them and a pretend sequencer to ask about ports.
#include <gtest/gtest.h>

#include <map>

#include "host/sound/midi_systems/os/alsa_announce.h"

namespace {

using host::AlsaAddress;
using host::AlsaPortFacts;

constexpr unsigned Readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned Hardware = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE;
constexpr unsigned Software = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE;

snd_seq_event_t Announcement(unsigned char type, AlsaAddress about) {
  snd_seq_event_t event{};
  event.type = type;
  event.source.client = SND_SEQ_CLIENT_SYSTEM;
  event.source.port = SND_SEQ_PORT_SYSTEM_ANNOUNCE;
  event.data.addr.client = static_cast<unsigned char>(about.Client);
  event.data.addr.port = static_cast<unsigned char>(about.Port);
  return event;
}

class AlsaAnnouncementsTest : public ::testing::Test {
 protected:
  // The ports the pretend sequencer knows: two keyboards on one card, Midi Through, a program.
  std::map<AlsaAddress, AlsaPortFacts> Ports{
      {{24, 0}, {{24, 0}, true, Readable, Hardware}},
      {{24, 1}, {{24, 1}, true, Readable, Hardware}},
      {{14, 0}, {{14, 0}, true, Readable, Software}},
      {{130, 0}, {{130, 0}, false, Readable, Hardware}},
  };
  int Lookups = 0;
  host::AlsaAnnouncements Announcements{
      [this](AlsaAddress address) -> std::optional<AlsaPortFacts> {
        ++Lookups;
        const auto found = Ports.find(address);
        if (found == Ports.end()) return {};
        return found->second;
      }};
};

TEST_F(AlsaAnnouncementsTest, AHardwareInputThatStartsIsNews) {
  EXPECT_TRUE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_START, {24, 0})));
  // A port whose capabilities change is asked about again: it may have become an input.
  EXPECT_TRUE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_CHANGE, {24, 1})));

  // Software ports, a program's ports and a port gone before it is asked about are not.
  EXPECT_FALSE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_START, {14, 0})));
  EXPECT_FALSE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_START, {130, 0})));
  EXPECT_FALSE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_START, {40, 0})));

  // Once connected, its start announced again (or a change) is no news.
  Announcements.Connected({24, 0});
  const int asked = Lookups;
  EXPECT_FALSE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_START, {24, 0})));
  EXPECT_FALSE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_CHANGE, {24, 0})));
  EXPECT_EQ(Lookups, asked);
}

TEST_F(AlsaAnnouncementsTest, AConnectedInputThatEndsIsForgotten) {
  Announcements.Connected({24, 0});
  Announcements.Connected({24, 1});
  Announcements.Connected({16, 0});

  EXPECT_TRUE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_EXIT, {24, 1})));
  EXPECT_FALSE(Announcements.IsConnected({24, 1}));
  EXPECT_FALSE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_EXIT, {24, 1})));  // told twice
  EXPECT_FALSE(
      Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_EXIT, {14, 0})));  // never connected

  // A card that goes takes its client with every port; other clients' inputs stay.
  Announcements.Connected({24, 1});
  EXPECT_TRUE(Announcements.Handle(Announcement(SND_SEQ_EVENT_CLIENT_EXIT, {24, 0})));
  EXPECT_FALSE(Announcements.IsConnected({24, 0}));
  EXPECT_FALSE(Announcements.IsConnected({24, 1}));
  EXPECT_TRUE(Announcements.IsConnected({16, 0}));
  EXPECT_FALSE(Announcements.Handle(Announcement(SND_SEQ_EVENT_CLIENT_EXIT, {24, 0})));

  // Its port starting again (the keyboard plugged back in) is news once more.
  EXPECT_TRUE(Announcements.Handle(Announcement(SND_SEQ_EVENT_PORT_START, {24, 0})));
}

TEST_F(AlsaAnnouncementsTest, OtherEventsAreNoNews) {
  Announcements.Connected({24, 0});
  for (const unsigned char type :
       {SND_SEQ_EVENT_CLIENT_START, SND_SEQ_EVENT_CLIENT_CHANGE, SND_SEQ_EVENT_PORT_SUBSCRIBED,
        SND_SEQ_EVENT_PORT_UNSUBSCRIBED, SND_SEQ_EVENT_NOTEON})
    EXPECT_FALSE(Announcements.Handle(Announcement(type, {24, 0}))) << int(type);

  // Only the system client announces: the same events from anyone else (a program writing into
  // midi_in) change nothing.
  for (const unsigned char type :
       {SND_SEQ_EVENT_PORT_START, SND_SEQ_EVENT_PORT_EXIT, SND_SEQ_EVENT_CLIENT_EXIT}) {
    auto event = Announcement(
        type, type == SND_SEQ_EVENT_PORT_START ? AlsaAddress{24, 1} : AlsaAddress{24, 0});
    event.source.client = 130;
    event.source.port = 0;
    EXPECT_FALSE(Announcements.Handle(event)) << int(type);
    event.source.client = SND_SEQ_CLIENT_SYSTEM;
    event.source.port = SND_SEQ_PORT_SYSTEM_TIMER;
    EXPECT_FALSE(Announcements.Handle(event)) << int(type);
  }
  EXPECT_TRUE(Announcements.IsConnected({24, 0}));
}

}  // namespace
