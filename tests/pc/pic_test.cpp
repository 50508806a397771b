// The 8259 and the interrupt flag: delivery of the card's requests, the mask, priority and the
// in-service register, the EOI, unhooked lines, and a request waiting at sti.
#include <gtest/gtest.h>

#include "pc/devices/pic.h"
#include "pc/machine.h"
#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "pc/services/vectors.h"
#include "support/scripted_pc.h"

namespace {

using tonaril::test::ScriptedPc;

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
