// Which ALSA sequencer ports the host connects without being asked, and the addresses it names
// them by. No sequencer needed: the facts are what the kernel reports for each kind of port.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include "host/sound/midi_systems/os/alsa_ports.h"

namespace {

using host::AlsaAddress;
using host::AlsaPortFacts;

TEST(AlsaAddress, WrittenAndReadAsAconnectTakesThem) {
  EXPECT_EQ(host::FormatAlsaAddress({128, 0}), "128:0");
  EXPECT_EQ(host::FormatAlsaAddress({16, 1}), "16:1");
  for (const AlsaAddress address : {AlsaAddress{0, 1}, AlsaAddress{24, 0}, AlsaAddress{255, 255}})
    EXPECT_EQ(host::ParseAlsaAddress(host::FormatAlsaAddress(address)), address);

  // Anything else is no address: names, JACK's port names, signs, spaces, out of range.
  for (const char* text :
       {"", ":", "24", "24:", ":0", "24:0:1", "Tonaril:midi_in", "system:midi_capture_1", "256:0",
        "24:256", "-1:0", "+24:0", " 24:0", "24:0 ", "24 :0", "0x18:0"})
    EXPECT_FALSE(host::ParseAlsaAddress(text)) << '"' << text << '"';
}

TEST(AlsaHardwareInput, OnlyADriversReadableHardwarePort) {
  constexpr unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
  constexpr unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
  constexpr unsigned duplex = readable | writable | SND_SEQ_PORT_CAP_DUPLEX;
  // What the kernel gives a raw MIDI device's port (a USB keyboard, a serial MIDI interface) and
  // its software ports.
  constexpr unsigned hardware =
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;
  constexpr unsigned software =
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_PORT;
  struct Case {
    const char* What;
    AlsaPortFacts Port;
    bool Connected;
  };
  const Case cases[] = {
      {"USB keyboard", {{24, 0}, true, duplex, hardware}, true},
      {"serial MIDI interface, read only", {{16, 0}, true, readable, hardware}, true},
      {"Midi Through", {{14, 0}, true, duplex, software}, false},
      {"virtual raw MIDI",
       {{20, 0}, true, duplex, software | SND_SEQ_PORT_TYPE_SYNTHESIZER},
       false},
      {"system announcements", {{0, 1}, true, readable, 0}, false},
      {"system client, even of type hardware", {{0, 0}, true, readable, hardware}, false},
      {"a program's port that calls itself hardware", {{129, 0}, false, duplex, hardware}, false},
      {"a MIDI OUT: written to only", {{24, 1}, true, writable, hardware}, false},
      {"readable but not subscribable", {{24, 0}, true, SND_SEQ_PORT_CAP_READ, hardware}, false},
      {"not exported", {{24, 0}, true, readable | SND_SEQ_PORT_CAP_NO_EXPORT, hardware}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(host::IsHardwareInput(c.Port), c.Connected) << c.What;
}

}  // namespace
