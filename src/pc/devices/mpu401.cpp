#include "pc/devices/mpu401.h"

#include "pc/devices/pic.h"

namespace pc {

uint8_t Mpu401::ReadStatus() const {
  uint8_t status = 0x3F;  // the bits no flag uses read 1
  if (Faults.NeverReady) status |= MpuCannotTakeByte;
  if (Fifo.empty()) status |= MpuNothingToRead;
  return status;
}

uint8_t Mpu401::ReadData() {
  if (Fifo.empty()) return Acknowledge;
  const uint8_t value = Fifo.front();
  Fifo.pop_front();
  if (!Fifo.empty()) Controller.SetLine(Line, false);  // the falling half of the next byte's pulse
  UpdateLine();
  return value;
}

void Mpu401::WriteCommand(uint8_t command) {
  if (Faults.NeverReady) return;
  if (Uart) {
    if (command == MpuResetCommand) Uart = false;
    return;
  }
  if (command == MpuResetCommand) Fifo.clear();
  UpdateLine();
  if (!Faults.NeverAcknowledge) Push(Acknowledge);
  if (command == MpuEnterUartMode) Uart = true;
  if (command == MpuRequestVersion && !Faults.NoVersionByte) Push(VersionByte);
}

void Mpu401::WriteData(uint8_t value) {
  if (Faults.NeverReady || !Uart) return;
  if (OnMidiOut) OnMidiOut(value);
}

bool Mpu401::ReceiveMidiIn(uint8_t value) {
  if (Uart && !HasRoom()) return false;
  if (OnMidiIn) OnMidiIn(value);
  if (!Uart) return true;  // intelligent mode drops MIDI IN without a sequencer to take it
  Push(value);
  return true;
}

void Mpu401::Push(uint8_t value) {
  if (!HasRoom()) return;
  Fifo.push_back(value);
  UpdateLine();
}

void Mpu401::UpdateLine() { Controller.SetLine(Line, !Fifo.empty()); }

}  // namespace pc
