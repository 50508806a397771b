// The MIDI host between the card and a MIDI system: the card's MIDI OUT as whole messages on the
// output port and in the synthesizer, and messages from the input port and hardware inputs as bytes
// on the card's MIDI IN. A loopback MIDI system stands in for the OS's.
#include <gtest/gtest.h>

#include "host/midi/loopback_midi.h"
#include "host/midi/midi_host.h"
#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "support/scripted_pc.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tonaril::test::ScriptedPc;

class MidiHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loopback = std::make_unique<host::LoopbackMidi>(std::vector<std::string>{"20:0", "24:0"});
    Loop = loopback.get();
    Midi = std::make_unique<host::MidiHost>(Pc.Machine(), std::move(loopback), [this] { ++Wakes; });
    Midi->SetSynth([this](const pc::MidiMessage& message) { Synth.push_back(message); });
    Midi->Start();
    // The card in UART mode with interrupts off: what arrives stays in its queue for the test.
    pc::DisableInterrupts();
    pc::Out(0x331, 0x3F);
    pc::In(0x330);
  }

  void CardSends(const Bytes& bytes) {
    for (uint8_t value : bytes) pc::Out(0x330, value);
  }

  // Every byte waiting at the card's data port.
  Bytes CardReceived() {
    Bytes bytes;
    while ((pc::In(0x331) & 0x80) == 0) bytes.push_back(pc::In(0x330));
    return bytes;
  }

  ScriptedPc Pc;
  host::LoopbackMidi* Loop = nullptr;
  std::unique_ptr<host::MidiHost> Midi;
  std::vector<pc::MidiMessage> Synth;
  int Wakes = 0;
};

TEST_F(MidiHostTest, CardOutputReachesPortAndSynthAsWholeMessages) {
  // Patch and volume on channel 2, a played note ended by velocity 0 under running status, a clock
  // inside a message, and the data bytes 0x7B 0x00 sent with no status of their own.
  CardSends({0xC1, 0x05, 0xB1, 0x07, 0x64, 0x91, 0x3C, 0xF8, 0x50, 0x3C, 0x00, 0x7B, 0x00});
  const std::vector<pc::MidiMessage> expected = {
      {0xC1, 0x05}, {0xB1, 0x07, 0x64}, {0xF8}, {0x91, 0x3C, 0x50}, {0x91, 0x3C, 0x00},
      {0x91, 0x7B, 0x00}};
  EXPECT_EQ(Loop->Sent(), expected);
  EXPECT_EQ(Synth, expected);
}

TEST_F(MidiHostTest, InputPortAndHardwareInputsReachCardMidiIn) {
  EXPECT_EQ(Loop->Connected(), (std::vector<std::string>{"20:0", "24:0"}));
  EXPECT_EQ(Midi->ConnectedInputs(), (std::vector<std::string>{"20:0", "24:0"}));

  ASSERT_TRUE(Loop->PlayIntoPort({0x90, 0x48, 0x40}));
  ASSERT_TRUE(Loop->PlayFrom("24:0", {0x80, 0x48, 0x40}));
  ASSERT_TRUE(Loop->PlayFrom("20:0", {0x90, 0x30, 0x64}));
  EXPECT_EQ(CardReceived(), (Bytes{0x90, 0x48, 0x40, 0x80, 0x48, 0x40, 0x90, 0x30, 0x64}));
  EXPECT_EQ(Wakes, 3);
}

TEST_F(MidiHostTest, InputsThatComeAreConnectedAndThoseThatGoForgotten) {
  Loop->Plug("28:0");
  EXPECT_EQ(Loop->Connected(), (std::vector<std::string>{"20:0", "24:0", "28:0"}));
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in +3 inputs");
  ASSERT_TRUE(Loop->PlayFrom("28:0", {0x90, 0x3C, 0x40}));
  EXPECT_EQ(CardReceived(), (Bytes{0x90, 0x3C, 0x40}));

  Loop->Unplug("20:0");
  EXPECT_EQ(Midi->ConnectedInputs(), (std::vector<std::string>{"24:0", "28:0"}));
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in +2 inputs");

  // An input listed twice, or news that changes nothing, connects nothing twice.
  Loop->Plug("24:0");
  EXPECT_EQ(Midi->ConnectedInputs(), (std::vector<std::string>{"24:0", "28:0"}));

  // Plugged back in, it is connected again and plays.
  Loop->Plug("20:0");
  EXPECT_EQ(Midi->ConnectedInputs(), (std::vector<std::string>{"24:0", "28:0", "20:0"}));
  ASSERT_TRUE(Loop->PlayFrom("20:0", {0x90, 0x40, 0x40}));
  EXPECT_EQ(CardReceived(), (Bytes{0x90, 0x40, 0x40}));
}

TEST_F(MidiHostTest, TimingSensingAndSysExStopBeforeTheCard) {
  struct Case {
    Bytes message;
    bool passes;
  };
  const Case cases[] = {
      {{0xF8}, false},                                // clock
      {{0xF9}, false},                                // tick
      {{0xFE}, false},                                // active sensing
      {{0xF1, 0x21}, false},                          // time code quarter frame
      {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, false},  // SysEx
      {{0x7E, 0x7F, 0xF7}, false},                    // the rest of a SysEx split in pieces
      {{0xFA}, true},                                 // start: not filtered
      {{0xB0, 0x07, 0x64}, true},
      {{0x90, 0x3C, 0x00}, true},
  };
  for (const auto& c : cases) {
    Loop->PlayIntoPort(c.message);
    EXPECT_EQ(CardReceived(), c.passes ? c.message : Bytes{}) << int(c.message[0]);
  }
}

TEST_F(MidiHostTest, SynthSwitchSilencesSynthOnlyAndComesBack) {
  Midi->SetSynthOn(false);
  ASSERT_EQ(Synth.size(), 16u);  // All Notes Off on every channel, to stop what still sounds
  for (uint8_t channel = 0; channel < 16; ++channel)
    EXPECT_EQ(Synth[channel], (pc::MidiMessage{uint8_t(0xB0 | channel), 0x7B, 0x00}));
  Synth.clear();
  CardSends({0x91, 0x3C, 0x50});
  EXPECT_TRUE(Synth.empty());
  EXPECT_EQ(Loop->Sent(), (std::vector<pc::MidiMessage>{{0x91, 0x3C, 0x50}}));

  Midi->SetSynthOn(false);  // already off: nothing more
  EXPECT_TRUE(Synth.empty());
  Midi->SetSynthOn(true);
  CardSends({0x91, 0x3C, 0x00});
  EXPECT_EQ(Synth, (std::vector<pc::MidiMessage>{{0x91, 0x3C, 0x00}}));
  EXPECT_TRUE(Midi->SynthOn());
}

TEST_F(MidiHostTest, WiringNamesTheSystemPortsAndInputs) {
  EXPECT_TRUE(Midi->PortsOpen());
  EXPECT_EQ(Midi->InWiring(), "loopback Tonaril:midi_in +2 inputs");
  EXPECT_EQ(Midi->OutWiring(), "Tonaril:midi_out");
}

TEST(MidiHostEnd, AllNotesOffOnThePortAndNothingRoutedAfterwards) {
  ScriptedPc pc;
  auto loopback = std::make_unique<host::LoopbackMidi>();
  const auto sent = loopback->SentLog();
  auto midi = std::make_unique<host::MidiHost>(pc.Machine(), std::move(loopback), nullptr);
  midi->Start();
  pc::DisableInterrupts();
  pc::Out(0x331, 0x3F);
  pc::In(0x330);
  for (uint8_t value : {0x91, 0x3C, 0x50}) pc::Out(0x330, value);  // a note the program left on
  midi.reset();
  ASSERT_EQ(sent->size(), 17u);
  for (uint8_t channel = 0; channel < 16; ++channel)
    EXPECT_EQ((*sent)[1 + channel], (Bytes{uint8_t(0xB0 | channel), 0x7B, 0x00}));
  for (uint8_t value : {0x91, 0x3C, 0x00}) pc::Out(0x330, value);  // the machine outlives the host
  EXPECT_EQ(sent->size(), 17u);
}

TEST(MidiHostWithoutPorts, PianoAndSynthStillWork) {
  struct Case {
    const char* what;
    bool backEnd;
    const char* inWiring;
  };
  for (const Case c : {Case{"no MIDI system", false, ""},
                       Case{"ports refused", true, "loopback +1 input"}}) {
    ScriptedPc pc;
    std::unique_ptr<host::LoopbackMidi> loopback;
    host::LoopbackMidi* loop = nullptr;
    if (c.backEnd) {
      loopback = std::make_unique<host::LoopbackMidi>(std::vector<std::string>{"20:0"}, false);
      loop = loopback.get();
    }
    host::MidiHost midi(pc.Machine(), std::move(loopback), nullptr);
    std::vector<pc::MidiMessage> synth;
    midi.SetSynth([&](const pc::MidiMessage& message) { synth.push_back(message); });
    midi.Start();
    EXPECT_FALSE(midi.PortsOpen()) << c.what;

    pc::DisableInterrupts();
    pc::Out(0x331, 0x3F);
    pc::In(0x330);
    pc::Out(0x330, 0xC1);
    pc::Out(0x330, 0x28);
    EXPECT_EQ(synth, (std::vector<pc::MidiMessage>{{0xC1, 0x28}})) << c.what;
    if (loop) {
      EXPECT_TRUE(loop->Sent().empty()) << c.what;
    }

    const uint8_t note[] = {0x90, 0x50, 0x50};
    midi.FeedIn(note, sizeof note);
    Bytes received;
    while ((pc::In(0x331) & 0x80) == 0) received.push_back(pc::In(0x330));
    EXPECT_EQ(received, Bytes(note, note + 3)) << c.what;
    EXPECT_EQ(midi.OutWiring(), "") << c.what;
    EXPECT_EQ(midi.InWiring(), c.inWiring) << c.what;
  }
}

}  // namespace
