// The emulated PC's 8259, bus, vectors, card and exit chain against how the hardware behaves.
#include <gtest/gtest.h>

#include "pc/services/bios_keyboard.h"
#include "pc/services/cpu.h"
#include "pc/services/exit_chain.h"
#include "pc/services/io.h"
#include "pc/machine.h"
#include "pc/services/vectors.h"
#include "support/scripted_pc.h"

namespace {

using tonaril::test::ScriptedPc;

TEST(Bus, AddressWithNoDeviceReadsFF) {
  ScriptedPc pc({.cardPresent = false});
  EXPECT_EQ(pc::In(0x330), 0xFF);
  EXPECT_EQ(pc::In(0x331), 0xFF);
  EXPECT_EQ(pc::In(0x123), 0xFF);
  EXPECT_EQ(pc::In(0x21), pc::Pic::PowerOnMask);
}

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
  pc.Machine().Card.Faults.neverReady = true;
  EXPECT_NE(pc::In(0x331) & 0x40, 0);
  pc.Machine().Card.Faults = {.neverAcknowledge = true};
  pc::Out(0x331, 0xFF);
  EXPECT_NE(pc::In(0x331) & 0x80, 0);
  pc.Machine().Card.Faults = {.noVersionByte = true};
  pc::Out(0x331, 0xAC);
  EXPECT_EQ(pc::In(0x330), 0xFE);
  EXPECT_NE(pc::In(0x331) & 0x80, 0);
}

int Delivered = 0;
int BytesRead = 0;
void CountingHandler() {
  ++Delivered;
  pc::In(0x330);
  ++BytesRead;
  pc::Out(0x20, 0x20);
}
void SilentHandler() {
  ++Delivered;
  pc::Out(0x20, 0x20);
}

TEST(Pic, OneInterruptPerByteAndNoStormWhenNothingIsRead) {
  ScriptedPc pc;
  pc::Out(0x21, pc::In(0x21) & ~0x04);
  pc::SetVector(10, CountingHandler);
  pc::Out(0x331, 0x3F);
  pc::In(0x21);  // its acknowledge interrupts first
  Delivered = BytesRead = 0;
  uint8_t bytes[] = {0x90, 60, 100};
  pc.Machine().FeedMidiIn(bytes, 3);
  pc::In(0x21);
  EXPECT_EQ(Delivered, 3);
  EXPECT_EQ(pc.Machine().Card.Waiting(), 0u);

  pc::SetVector(10, SilentHandler);
  Delivered = 0;
  pc.Machine().FeedMidiIn(bytes, 3);
  for (int i = 0; i < 5; ++i) pc::In(0x21);
  EXPECT_EQ(Delivered, 1);
}

TEST(Pic, MaskInterruptFlagAndPriority) {
  ScriptedPc pc;
  pc::SetVector(10, SilentHandler);
  Delivered = 0;
  pc::Out(0x331, 0x01);  // acknowledge raises line 2, masked at power-on
  pc::In(0x21);
  EXPECT_EQ(Delivered, 0);
  pc::Out(0x20, 0x0A);
  EXPECT_EQ(pc::In(0x20) & 0x04, 0x04);  // requested, waiting in the IRR
  pc::DisableInterrupts();
  pc::Out(0x21, 0xB8);
  pc::In(0x21);
  EXPECT_EQ(Delivered, 0);
  pc::EnableInterrupts();
  pc::In(0x21);
  EXPECT_EQ(Delivered, 1);
  EXPECT_EQ(pc::In(0x20) & 0x04, 0);
  // A line that falls before delivery withdraws its request.
  pc::DisableInterrupts();
  pc::In(0x330);
  pc::Out(0x331, 0x01);
  pc::Out(0x20, 0x0A);
  EXPECT_EQ(pc::In(0x20) & 0x04, 0x04);
  pc::In(0x330);
  EXPECT_EQ(pc::In(0x20) & 0x04, 0);
  pc::EnableInterrupts();
  pc::In(0x21);
  EXPECT_EQ(Delivered, 1);
}

TEST(Pic, UnhookedLinesOnlySendTheEoi) {
  ScriptedPc pc;
  pc::Out(0x21, 0x00);
  pc.Machine().Controller.RaiseSpuriousRequest(5);
  pc::In(0x21);
  EXPECT_EQ(pc.Machine().UnhookedRuns[5], 1);
  EXPECT_EQ(pc.Machine().Controller.Isr(), 0);
  pc::Out(0x20, 0x20);  // EOI with nothing in service is ignored
  EXPECT_EQ(pc.Machine().Controller.Isr(), 0);
}

TEST(Pic, LineInServiceHoldsBackLowerPriority) {
  pc::Pic pic;
  pic.WriteMask(0);
  pic.SetLine(3, true);
  pic.SetLine(5, true);
  ASSERT_EQ(pic.Deliverable(), 3);
  pic.Acknowledge(3);
  EXPECT_FALSE(pic.Deliverable());
  pic.SetLine(1, true);
  EXPECT_EQ(pic.Deliverable(), 1);
  pic.WriteCommandPort(0x20);
  pic.WriteCommandPort(0x0B);
  EXPECT_EQ(pic.ReadCommandPort(), 0);
  EXPECT_EQ(pic.Deliverable(), 1);
}

std::vector<int> Order;
pc::ExitProc OlderHandler = nullptr;
void NewerHandler() {
  Order.push_back(2);
  pc::SetExitProc(OlderHandler);
}
void FirstHandler() { Order.push_back(1); }

TEST(ExitChain, RunsNewestFirstAndHandsBackTheCode) {
  ScriptedPc pc;
  Order.clear();
  const int code = pc.Run([] {
    pc::SetExitProc(FirstHandler);
    OlderHandler = pc::GetExitProc();
    pc::SetExitProc(NewerHandler);
    pc::Halt(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(Order, (std::vector<int>{2, 1}));
}

TEST(ExitChain, StopRequestHaltsAtTheNextServiceCall) {
  ScriptedPc pc;
  Order.clear();
  const int code = pc.Run([] {
    pc::SetExitProc(FirstHandler);
    pc::Current().RequestStop();
    pc::In(0x21);
    Order.push_back(99);  // never reached
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Order, (std::vector<int>{1}));
}

TEST(ScriptedHost, WaitingForInputThatNeverComesFailsClearly) {
  ScriptedPc pc;
  EXPECT_THROW(pc::BiosReadKey(), tonaril::test::ScriptStalled);
}

}  // namespace

namespace {

TEST(Cpu, RequestWaitingAtStiIsTakenAtOnce) {
  ScriptedPc pc;
  pc::Out(0x21, 0xB8);
  pc::SetVector(10, SilentHandler);
  Delivered = 0;
  pc::DisableInterrupts();
  pc::Out(0x331, 0x01);
  EXPECT_EQ(Delivered, 0);
  pc::EnableInterrupts();  // no further service call needed
  EXPECT_EQ(Delivered, 1);
}

}  // namespace
