// The MPU-401 card: its modes, acknowledges and version byte, MIDI OUT and IN by mode, and the
// faults tests ask for.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "support/scripted_pc.h"

namespace {

using tonaril::test::ScriptedPc;

TEST(Card, CommandsAcknowledgeByMode) {
  ScriptedPc pc;
  EXPECT_EQ(pc::In(0x331) & 0xC0, 0x80);  // ready, nothing waiting
  EXPECT_EQ(pc::In(0x331) & 0x3F, 0x3F);
  pc::Out(0x331, 0x12);  // any command acknowledges in intelligent mode
  EXPECT_EQ(pc::In(0x331) & 0x80, 0);
  EXPECT_EQ(pc::In(0x330), 0xFE);
  EXPECT_EQ(pc::In(0x330), 0xFE);  // nothing waits: 0xFE
  EXPECT_NE(pc::In(0x331) & 0x80, 0);
  pc::Out(0x331, 0xAC);
  EXPECT_EQ(pc::In(0x330), 0xFE);
  EXPECT_EQ(pc::In(0x330), 0x15);
  pc::Out(0x331, 0x3F);
  EXPECT_EQ(pc::In(0x330), 0xFE);
  EXPECT_TRUE(pc.Machine().Card.UartMode());
  pc::Out(0x331, 0xAC);  // ignored in UART mode
  EXPECT_NE(pc::In(0x331) & 0x80, 0);
  pc::Out(0x331, 0xFF);  // back to intelligent mode, no acknowledge
  EXPECT_NE(pc::In(0x331) & 0x80, 0);
  EXPECT_FALSE(pc.Machine().Card.UartMode());
}

TEST(Card, DataGoesOutOnlyInUartModeAndMidiInOnlyQueuedThere) {
  ScriptedPc pc;
  pc::DisableInterrupts();
  pc::Out(0x330, 0x90);
  EXPECT_TRUE(pc.MidiOutBytes.empty());
  uint8_t in[] = {0x90, 60};
  pc.Machine().FeedMidiIn(in, 2);
  pc::In(0x331);
  EXPECT_NE(pc::In(0x331) & 0x80, 0);  // dropped in intelligent mode
  pc::Out(0x331, 0x3F);
  pc::In(0x330);
  pc::Out(0x330, 0x90);
  pc::Out(0x330, 60);
  pc::Out(0x330, 80);
  EXPECT_EQ(pc.MidiOutBytes, (std::vector<uint8_t>{0x90, 60, 80}));
  ASSERT_EQ(pc.MidiOutMessages.size(), 1u);
  pc.Machine().FeedMidiIn(in, 2);
  EXPECT_EQ(pc::In(0x330), 0x90);
  EXPECT_EQ(pc::In(0x330), 60);
}

TEST(Card, FaultsAsTestsAskForThem) {
  ScriptedPc pc;
  pc.Machine().Card.Faults.NeverReady = true;
  EXPECT_NE(pc::In(0x331) & 0x40, 0);
  pc.Machine().Card.Faults = {.NeverAcknowledge = true};
  pc::Out(0x331, 0xFF);
  EXPECT_NE(pc::In(0x331) & 0x80, 0);
  pc.Machine().Card.Faults = {.NoVersionByte = true};
  pc::Out(0x331, 0xAC);
  EXPECT_EQ(pc::In(0x330), 0xFE);
  EXPECT_NE(pc::In(0x331) & 0x80, 0);
}

}  // namespace
