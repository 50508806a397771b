// The MPU-401 driver: commands with acknowledge, byte output, the interrupt-fed receive queue with
// its two receive modes, and opening and closing the interface's interrupt line.
//
// The interrupt handler and the main program share the queue, its positions and count, and the
// receive mode. The main side changes them only with interrupts disabled; the handler runs with
// interrupts disabled throughout.
#include "midi/mpu401_driver.h"

#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "pc/services/pic_ports.h"
#include "pc/services/timer.h"
#include "pc/services/vectors.h"
#include "shared/module_state.h"

MpuDriverState Mpu;
static ModuleState MpuStateReset([] { Mpu = {}; });

namespace {

using pc::MpuAcknowledge;
using pc::MpuCannotTakeByte;
using pc::MpuNothingToRead;

constexpr uint32_t StatusPolls = 65535;
constexpr uint32_t AcknowledgePasses = 65535;
constexpr uint32_t VersionPolls = 10000;

// An interface acknowledges a command within microseconds; in UART mode it sends nothing at all
// (it ignores every command but reset, which it carries out without an acknowledge). Besides its
// pass count, the wait for the acknowledge ends after about 10 µs on the 8253 timer, so each of the
// two commands the answer wait's clean-up sends in UART mode costs that, and not the time 65535
// status reads take, before the verdict.
constexpr uint16_t AcknowledgeTicks = 12;  // at pc::TimerHertz
constexpr uint32_t PassesPerTimerRead = 16;

// Stores one received byte at the tail. A byte that finds the queue full is dropped, so that the
// count never passes the buffer's size and waiting bytes are never overwritten.
void QueueByte(uint8_t value) {
  if (Mpu.QueueCount >= MpuQueueSize) return;
  Mpu.InputQueue[Mpu.QueueTail] = value;
  Mpu.QueueTail = static_cast<uint16_t>((Mpu.QueueTail + 1) % MpuQueueSize);
  ++Mpu.QueueCount;
}

// Hands a byte read from the interface to the selected receive routine.
void Receive(uint8_t value) {
  if (Mpu.ReceiveHandler == ReceiveRoutine::Queue) QueueByte(value);
}

bool WaitUntilReady() {
  for (uint32_t poll = 0; poll < StatusPolls; ++poll) {
    if ((pc::In(Mpu.StatusPort) & MpuCannotTakeByte) == 0) return true;
  }
  return false;
}

void SelectReceiveRoutine(ReceiveRoutine routine) {
  pc::DisableInterrupts();
  Mpu.ReceiveHandler = routine;
  pc::EnableInterrupts();
}

}  // namespace

bool MpuPutByte(uint8_t value) {
  if (!WaitUntilReady()) return false;
  pc::Out(Mpu.DataPort, value);
  return true;
}

bool MpuCommand(uint8_t command) {
  const bool callerInterrupts = pc::InterruptsEnabled();
  if (!WaitUntilReady()) return false;
  // Interrupts stay off until the wait ends, so that the handler cannot take the acknowledge.
  pc::DisableInterrupts();
  pc::Out(Mpu.CommandPort, command);
  const uint16_t started = pc::LatchTimerCount();
  for (uint32_t pass = 0; pass < AcknowledgePasses; ++pass) {
    if (pass % PassesPerTimerRead == PassesPerTimerRead - 1 &&
        static_cast<uint16_t>(started - pc::LatchTimerCount()) >= AcknowledgeTicks) {
      break;
    }
    if (pc::In(Mpu.StatusPort) & MpuNothingToRead) continue;
    const uint8_t value = pc::In(Mpu.DataPort);
    if (value == MpuAcknowledge) {
      pc::SetInterruptsEnabled(callerInterrupts);
      return true;
    }
    Receive(value);
  }
  pc::SetInterruptsEnabled(callerInterrupts);
  return false;
}

bool MpuReset() {
  const bool acknowledged = MpuCommand(MpuResetCommand);
  pc::In(Mpu.DataPort);
  return acknowledged;
}

int16_t MpuGetByte() {
  if (Mpu.QueueCount == 0) return -1;
  pc::DisableInterrupts();
  --Mpu.QueueCount;
  const uint8_t value = Mpu.InputQueue[Mpu.QueueHead];
  Mpu.QueueHead = static_cast<uint16_t>((Mpu.QueueHead + 1) % MpuQueueSize);
  pc::EnableInterrupts();
  return value;
}

void MpuFlush() {
  pc::DisableInterrupts();
  Mpu.QueueHead = 0;
  Mpu.QueueTail = 0;
  Mpu.QueueCount = 0;
  pc::EnableInterrupts();
}

void MpuDiscardInput() { SelectReceiveRoutine(ReceiveRoutine::Discard); }
void MpuQueueInput() { SelectReceiveRoutine(ReceiveRoutine::Queue); }

void MpuInterruptHandler() {
  if (pc::In(Mpu.StatusPort) & MpuNothingToRead) {
    // Not this interface's interrupt: the handler that owned the vector before deals with it.
    if (Mpu.SavedVector) Mpu.SavedVector();
    return;
  }
  Receive(pc::In(Mpu.DataPort));
  pc::Out(pc::PicCommandPort, pc::EndOfInterrupt);
}

bool MpuOpen(uint16_t basePort, uint16_t line) {
  if (Mpu.MpuIsOpen) {
    MpuDiscardInput();
    return true;
  }
  Mpu.DataPort = basePort;
  Mpu.StatusPort = static_cast<uint16_t>(basePort + 1);
  Mpu.CommandPort = static_cast<uint16_t>(basePort + 1);
  Mpu.IrqVector = static_cast<uint8_t>(line + 8);
  Mpu.IrqEnableMask = static_cast<uint8_t>(~(1u << (line & 7)));
  Mpu.QueueHead = 0;
  Mpu.QueueTail = 0;
  Mpu.QueueCount = 0;
  MpuReset();

  Mpu.SavedVector = pc::GetVector(Mpu.IrqVector);
  pc::SetVector(Mpu.IrqVector, MpuInterruptHandler);
  pc::Out(pc::PicMaskPort, pc::In(pc::PicMaskPort) & Mpu.IrqEnableMask);
  Mpu.MpuIsOpen = true;
  MpuQueueInput();

  MpuCommand(pc::MpuRequestVersion);
  // The version byte itself is of no interest: its arrival shows that the line works. A byte 0xFF
  // is taken like an empty poll, as it is the low byte of the empty queue's -1.
  bool answered = false;
  for (uint32_t poll = 0; poll < VersionPolls && !answered; ++poll) {
    answered = (MpuGetByte() & 0xFF) != 0xFF;
  }
  if (!answered) MpuClose();
  MpuDiscardInput();
  return Mpu.MpuIsOpen;
}

void MpuClose() {
  if (Mpu.MpuIsOpen) {
    pc::Out(pc::PicMaskPort, pc::In(pc::PicMaskPort) | static_cast<uint8_t>(~Mpu.IrqEnableMask));
    MpuCommand(MpuResetCommand);
    pc::SetVector(Mpu.IrqVector, Mpu.SavedVector);
  }
  Mpu.MpuIsOpen = false;
}
