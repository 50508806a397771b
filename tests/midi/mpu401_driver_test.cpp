// The MPU-401 driver against the emulated card and 8259: open and close, commands with acknowledge,
// byte output, the interrupt handler and the receive queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "midi/mpu401_driver.h"
#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "pc/machine.h"
#include "pc/services/time_slice.h"
#include "pc/services/vectors.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"

namespace {

using tonaril::test::ScriptedPc;

constexpr uint16_t StatusPort = 0x331;
constexpr uint16_t DataPort = 0x330;

std::vector<pc::PortAccess> Accesses(pc::Machine& machine, uint16_t port, bool write) {
  std::vector<pc::PortAccess> found;
  std::copy_if(machine.PortTrace.begin(), machine.PortTrace.end(), std::back_inserter(found),
               [&](const pc::PortAccess& a) { return a.Port == port && a.Write == write; });
  return found;
}

bool IsTimerPort(uint16_t port) { return port == 0x40 || port == 0x43; }

// Writes to the card and the 8259; the timer that bounds the acknowledge wait is left out.
std::vector<pc::PortAccess> Writes(pc::Machine& machine) {
  std::vector<pc::PortAccess> found;
  std::copy_if(machine.PortTrace.begin(), machine.PortTrace.end(), std::back_inserter(found),
               [](const pc::PortAccess& a) { return a.Write && !IsTimerPort(a.Port); });
  return found;
}

// Lets the emulated PC move MIDI IN bytes into the card and deliver their interrupts.
void Pump() {
  for (int i = 0; i < 64; ++i) pc::InterruptsEnabled();
}

// Hands bytes to the card's MIDI IN and, as the program would, idles until every one of them has
// come in (the card takes one FIFO's worth each time) and had its interrupt delivered.
void Feed(ScriptedPc& pc, const std::vector<uint8_t>& bytes) {
  pc.Machine().FeedMidiIn(bytes.data(), bytes.size());
  for (size_t taken = 0; taken <= bytes.size(); taken += pc::Mpu401::FifoSize)
    pc::ReleaseTimeSlice();
  Pump();
}

std::vector<int> ReadAll() {
  std::vector<int> bytes;
  for (int16_t b = MpuGetByte(); b != -1; b = MpuGetByte()) bytes.push_back(b);
  return bytes;
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override { ModuleState::ResetAll(); }
};

// An open driver on a card in UART mode, so that MIDI IN reaches the handler.
class OpenDriver : public Driver {
 protected:
  void SetUp() override {
    Driver::SetUp();
    ASSERT_TRUE(MpuOpen(MpuBasePort, 2));
    ASSERT_TRUE(MpuCommand(0x3F));
    ASSERT_TRUE(pc.Machine().Card.UartMode());
  }
  ScriptedPc pc;
};

// --- Open and close ---

TEST_F(Driver, OpenHooksTheLineAndEndsInDiscardModeWithTheVersionDropped) {
  ScriptedPc pc({.CardLine = 5});
  const pc::InterruptHandler bios = pc::GetVector(13);
  ASSERT_TRUE(MpuOpen(MpuBasePort, 5));
  EXPECT_TRUE(Mpu.MpuIsOpen);
  EXPECT_EQ(pc::GetVector(13), &MpuInterruptHandler);
  EXPECT_EQ(Mpu.SavedVector, bios);
  EXPECT_EQ(pc::In(0x21), pc::Pic::PowerOnMask & ~0x20);
  EXPECT_EQ(Mpu.ReceiveHandler, ReceiveRoutine::Discard);
  EXPECT_EQ(Mpu.QueueCount, 0);
  EXPECT_EQ(pc.Machine().Card.Waiting(), 0u);
  EXPECT_EQ(pc.Machine().Controller.Isr(), 0);

  MpuClose();
  EXPECT_FALSE(Mpu.MpuIsOpen);
  EXPECT_EQ(pc::GetVector(13), bios);
  EXPECT_EQ(pc::In(0x21), pc::Pic::PowerOnMask);
}

TEST_F(Driver, OpenWithoutVersionByteClosesAgainAndGivesEverythingBack) {
  ScriptedPc pc({.CardLine = 3});
  pc.Machine().Card.Faults.NoVersionByte = true;
  const pc::InterruptHandler bios = pc::GetVector(11);
  EXPECT_FALSE(MpuOpen(MpuBasePort, 3));
  EXPECT_FALSE(Mpu.MpuIsOpen);
  EXPECT_EQ(pc::GetVector(11), bios);
  EXPECT_EQ(pc::In(0x21), pc::Pic::PowerOnMask);
  EXPECT_EQ(Mpu.ReceiveHandler, ReceiveRoutine::Discard);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST_F(OpenDriver, OpenWhileOpenOnlySelectsDiscardMode) {
  MpuQueueInput();
  pc.Machine().TracePorts = true;
  EXPECT_TRUE(MpuOpen(MpuBasePort, 5));
  EXPECT_TRUE(pc.Machine().PortTrace.empty());
  EXPECT_EQ(Mpu.ReceiveHandler, ReceiveRoutine::Discard);
  EXPECT_EQ(Mpu.IrqVector, 10);
  EXPECT_EQ(pc::GetVector(10), &MpuInterruptHandler);
  EXPECT_TRUE(pc.Machine().Card.UartMode());
}

TEST_F(Driver, CloseWhileClosedTouchesNoPortAndNoVector) {
  ScriptedPc pc;
  const auto vectors = pc.Machine().Vectors;
  pc.Machine().TracePorts = true;
  MpuClose();
  EXPECT_TRUE(pc.Machine().PortTrace.empty());
  EXPECT_EQ(pc.Machine().Vectors, vectors);
  EXPECT_FALSE(Mpu.MpuIsOpen);

  // And a second close after a real one does nothing either.
  ASSERT_TRUE(MpuOpen(MpuBasePort, 2));
  MpuClose();
  const auto closed = pc.Machine().Vectors;
  pc.Machine().PortTrace.clear();
  MpuClose();
  EXPECT_TRUE(pc.Machine().PortTrace.empty());
  EXPECT_EQ(pc.Machine().Vectors, closed);
}

TEST_F(OpenDriver, CloseMasksTheLineResetsTheCardAndGivesTheVectorBack) {
  pc.Machine().TracePorts = true;
  MpuClose();
  EXPECT_EQ(pc::In(0x21), pc::Pic::PowerOnMask);
  EXPECT_FALSE(pc.Machine().Card.UartMode());
  const std::vector<pc::PortAccess> writes = Writes(pc.Machine());
  ASSERT_GE(writes.size(), 2u);
  // masked before the reset
  EXPECT_EQ(writes[0], (pc::PortAccess{0x21, pc::Pic::PowerOnMask, true}));
  EXPECT_EQ(writes[1], (pc::PortAccess{StatusPort, 0xFF, true}));
  pc::InterruptsEnabled();
  EXPECT_EQ(pc::GetVector(10), Mpu.SavedVector);
  EXPECT_NE(pc::GetVector(10), &MpuInterruptHandler);
}

// --- Commands and byte output ---

TEST_F(OpenDriver, CardThatNeverClearsBit6TakesNothing) {
  pc.Machine().Card.Faults.NeverReady = true;
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "interrupts enabled" : "interrupts disabled");
    pc::SetInterruptsEnabled(enabled);
    pc.Machine().TracePorts = true;
    pc.Machine().PortTrace.clear();
    EXPECT_FALSE(MpuCommand(0x3F));
    EXPECT_EQ(pc::InterruptsEnabled(), enabled);
    EXPECT_EQ(Accesses(pc.Machine(), StatusPort, false).size(), 65535u);
    EXPECT_EQ(pc.Machine().PortTrace.size(), 65535u);  // status reads and nothing else

    pc.Machine().PortTrace.clear();
    EXPECT_FALSE(MpuPutByte(0x90));
    EXPECT_EQ(pc.Machine().PortTrace.size(), 65535u);
    EXPECT_TRUE(Writes(pc.Machine()).empty());
    EXPECT_EQ(pc::InterruptsEnabled(), enabled);
  }
  pc::EnableInterrupts();
  pc.Machine().Card.Faults.NeverReady = false;
  EXPECT_TRUE(pc.MidiOutBytes.empty());  // the dropped byte is not kept for later
  EXPECT_TRUE(MpuPutByte(0x80));
  EXPECT_EQ(pc.MidiOutBytes, (std::vector<uint8_t>{0x80}));
}

TEST_F(Driver, CommandWithoutAcknowledgeGivesUpAndRestoresTheInterruptState) {
  ScriptedPc pc;
  ASSERT_TRUE(MpuOpen(MpuBasePort, 2));
  pc.Machine().Card.Faults.NeverAcknowledge = true;
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "interrupts enabled" : "interrupts disabled");
    pc::SetInterruptsEnabled(enabled);
    pc.Machine().TracePorts = true;
    pc.Machine().PortTrace.clear();
    EXPECT_FALSE(MpuCommand(0x01));
    EXPECT_EQ(pc::InterruptsEnabled(), enabled);
    EXPECT_EQ(Writes(pc.Machine()), (std::vector<pc::PortAccess>{{StatusPort, 0x01, true}}));
    // One status read found the card ready; then the passes of the wait.
    EXPECT_EQ(Accesses(pc.Machine(), StatusPort, false).size(), 1u + 65535u);
  }
}

TEST_F(OpenDriver, AcknowledgeIsTakenByTheCommandNotByTheHandler) {
  MpuQueueInput();
  pc::Out(StatusPort, 0xFF);  // back to intelligent mode; no acknowledge
  ASSERT_FALSE(pc.Machine().Card.UartMode());
  pc::EnableInterrupts();
  EXPECT_TRUE(MpuCommand(0x01));
  EXPECT_TRUE(pc::InterruptsEnabled());
  Pump();
  EXPECT_EQ(MpuGetByte(), -1);
  EXPECT_EQ(pc.Machine().Controller.Irr(), 0);
}

// A byte waiting ahead of the acknowledge: the version byte of an earlier request whose own
// acknowledge was read with interrupts off.
struct AheadCase {
  bool QueueMode;
  std::vector<int> Queued;
};

class ByteAheadOfAcknowledge : public ::testing::TestWithParam<AheadCase> {
 protected:
  void SetUp() override { ModuleState::ResetAll(); }
};

TEST_P(ByteAheadOfAcknowledge, GoesToTheReceiveRoutineAndTheAcknowledgeReachesNeither) {
  ScriptedPc pc;
  ASSERT_TRUE(MpuOpen(MpuBasePort, 2));
  if (GetParam().QueueMode) MpuQueueInput();
  pc::DisableInterrupts();
  pc::Out(StatusPort, 0xAC);
  ASSERT_EQ(pc::In(DataPort), 0xFE);  // the version byte 0x15 is left waiting
  EXPECT_TRUE(MpuCommand(0x3F));
  EXPECT_FALSE(pc::InterruptsEnabled());
  EXPECT_EQ(pc.Machine().Card.Waiting(), 0u);
  pc::EnableInterrupts();
  Pump();
  EXPECT_EQ(ReadAll(), GetParam().Queued);
}

INSTANTIATE_TEST_SUITE_P(Modes, ByteAheadOfAcknowledge,
                         ::testing::Values(AheadCase{true, {0x15}}, AheadCase{false, {}}),
                         [](const auto& info) {
                           return info.param.QueueMode ? "queue" : "discard";
                         });

TEST_F(OpenDriver, ResetReadsTheDataPortOnceAfterTheCommand) {
  pc::Out(StatusPort, 0xFF);  // intelligent mode again
  pc.Machine().TracePorts = true;
  EXPECT_TRUE(MpuReset());
  const auto& trace = pc.Machine().PortTrace;
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace.back().Port, DataPort);
  EXPECT_FALSE(trace.back().Write);
  EXPECT_EQ(Accesses(pc.Machine(), DataPort, false).size(), 2u);  // the acknowledge, then the drop

  pc.Machine().Card.Faults.NeverAcknowledge = true;
  EXPECT_FALSE(MpuReset());
}

// --- The interrupt handler and the queue ---

TEST_F(OpenDriver, QueueModeDeliversEveryByteInOrderAndDiscardModeDropsThem) {
  MpuQueueInput();
  Feed(pc, {0x90, 60, 100, 0xF8, 0x90, 62, 0});
  EXPECT_EQ(ReadAll(), (std::vector<int>{0x90, 60, 100, 0xF8, 0x90, 62, 0}));
  EXPECT_EQ(pc.Machine().Controller.Isr(), 0);  // every interrupt ended with its EOI

  MpuDiscardInput();
  Feed(pc, {0x90, 64, 100});
  EXPECT_EQ(pc.Machine().Card.Waiting(), 0u);  // read and dropped, not left in the card
  EXPECT_EQ(MpuGetByte(), -1);
  EXPECT_EQ(Mpu.QueueCount, 0);
}

TEST_F(OpenDriver, EmptyQueueGivesMinusOneAndChangesNothing) {
  pc.Machine().TracePorts = true;
  for (bool enabled : {true, false}) {
    pc::SetInterruptsEnabled(enabled);
    const MpuDriverState before = Mpu;
    EXPECT_EQ(MpuGetByte(), -1);
    EXPECT_EQ(pc::InterruptsEnabled(), enabled);
    EXPECT_EQ(Mpu.QueueHead, before.QueueHead);
    EXPECT_EQ(Mpu.QueueTail, before.QueueTail);
    EXPECT_EQ(Mpu.QueueCount, before.QueueCount);
    EXPECT_EQ(Mpu.InputQueue, before.InputQueue);
  }
  EXPECT_TRUE(pc.Machine().PortTrace.empty());
}

TEST_F(OpenDriver, ReceivedFFIsReadAs255) {
  MpuQueueInput();
  Feed(pc, {0xFF, 0x00});
  EXPECT_EQ(MpuGetByte(), 255);
  EXPECT_EQ(MpuGetByte(), 0);
  EXPECT_EQ(MpuGetByte(), -1);
}

TEST_F(OpenDriver, PositionsWrapPast1023AndKeepTheOrder) {
  MpuQueueInput();
  const int start = Mpu.QueueHead;  // past the version byte that the open took
  std::vector<uint8_t> first(1000);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 7);
  Feed(pc, first);
  EXPECT_EQ(ReadAll(), std::vector<int>(first.begin(), first.end()));
  std::vector<uint8_t> second;
  for (int i = 0; i < 100; ++i) second.push_back(static_cast<uint8_t>(255 - i));
  Feed(pc, second);
  EXPECT_EQ(Mpu.QueueTail, (start + 1000 + 100) % 1024);
  EXPECT_EQ(ReadAll(), std::vector<int>(second.begin(), second.end()));
  EXPECT_EQ(Mpu.QueueHead, (start + 1000 + 100) % 1024);
}

TEST_F(OpenDriver, FullQueueDropsTheNewestByte) {
  MpuQueueInput();
  std::vector<uint8_t> bytes(1030);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  Feed(pc, bytes);
  EXPECT_EQ(Mpu.QueueCount, 1024);
  EXPECT_EQ(pc.Machine().Card.Waiting(), 0u);
  EXPECT_EQ(ReadAll(), std::vector<int>(bytes.begin(), bytes.begin() + 1024));
  Feed(pc, {0x42});  // room again
  EXPECT_EQ(MpuGetByte(), 0x42);
}

TEST_F(OpenDriver, FlushEmptiesTheQueue) {
  MpuQueueInput();
  Feed(pc, {1, 2, 3});
  MpuFlush();
  EXPECT_EQ(MpuGetByte(), -1);
  EXPECT_EQ(Mpu.QueueHead, 0);
  EXPECT_EQ(Mpu.QueueTail, 0);
  Feed(pc, {4});
  EXPECT_EQ(MpuGetByte(), 4);
}

TEST_F(OpenDriver, InterruptWithNothingToReadGoesToThePreviousHandler) {
  const uint8_t mask = pc::In(0x21);
  pc.Machine().TracePorts = true;
  pc.Machine().Controller.RaiseSpuriousRequest(2);
  pc::In(0x21);
  EXPECT_EQ(pc.Machine().UnhookedRuns[2], 1);
  // The status read is the driver's; the one EOI is the previous handler's.
  const std::vector<pc::PortAccess> expected = {
      {StatusPort, 0xBF, false}, {0x20, 0x20, true}, {0x21, mask, false}};
  EXPECT_EQ(pc.Machine().PortTrace, expected);
  EXPECT_EQ(pc.Machine().Controller.Isr(), 0);
}

}  // namespace

namespace {

// On the real clock the acknowledge wait also ends on the 8253 timer; here the virtual clock stands
// still during the passes, so a test moves it on from the host side as the passes run.
class AdvancingHost : public tonaril::test::ScriptedPc {
 public:
  uint64_t NowMicros() override { return Clock().NowMicros() + Reads++ / 4; }  // 0.25 µs per read
  uint64_t Reads = 0;
};

TEST(DriverTimer, IgnoredCommandGivesUpAfterAboutTenMicroseconds) {
  AdvancingHost pc;
  ASSERT_TRUE(MpuOpen(MpuBasePort, 2));
  ASSERT_TRUE(MpuCommand(0x3F));  // UART mode: every further 0x3F is ignored
  pc.Machine().TracePorts = true;
  const uint64_t before = pc.NowMicros();
  EXPECT_FALSE(MpuCommand(0x3F));
  const uint64_t spent = pc.NowMicros() - before;
  EXPECT_GE(spent, 9u);
  EXPECT_LT(spent, 30u);
  EXPECT_LT(Accesses(pc.Machine(), 0x331, false).size(), 65535u);
}

}  // namespace
