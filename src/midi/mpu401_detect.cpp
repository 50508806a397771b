// Finding the interface's interrupt line: reset the interface with the candidate lines unmasked and
// interrupts off, then see which line's request the interrupt controller holds. The acknowledge of
// the reset raises the interface's line; exactly one candidate request names it.
#include "midi/mpu401_driver.h"

#include <bit>

#include "pc/services/cpu.h"
#include "pc/services/io.h"
#include "pc/services/pic_ports.h"

namespace {

using pc::EndOfInterrupt;
using pc::PicCommandPort;
using pc::PicMaskPort;
using pc::ReadRequestRegister;

constexpr uint8_t CandidateLines = 0xAC;   // lines 2, 3, 5 and 7
constexpr uint8_t UnmaskCandidates = 0x53;

constexpr int Probes = 5;
constexpr uint32_t SettlePasses = 65535;
constexpr uint32_t RequestPolls = 65535;

// Gives the interface time to answer the reset.
void Settle() {
  volatile uint32_t pass = 0;
  while (pass < SettlePasses) pass = pass + 1;
}

// One probe with interrupts off throughout; the mask register is given back before they are
// enabled. Returns the line, or 0 when no single candidate line was requested.
uint16_t Probe(uint16_t basePort) {
  pc::DisableInterrupts();
  Mpu.SavedPicMask = pc::In(PicMaskPort);
  pc::Out(PicMaskPort, Mpu.SavedPicMask & UnmaskCandidates);
  pc::In(basePort);
  pc::Out(static_cast<uint16_t>(basePort + 1), MpuResetCommand);
  Settle();
  pc::Out(PicCommandPort, ReadRequestRegister);
  uint8_t requests = 0;
  for (uint32_t poll = 0; poll < RequestPolls && requests == 0; ++poll) {
    requests = pc::In(PicCommandPort) & CandidateLines;
  }
  uint16_t line = 0;
  if (requests != 0) {
    pc::Out(PicCommandPort, EndOfInterrupt);
    if (std::popcount(requests) == 1) line = static_cast<uint16_t>(std::countr_zero(requests));
  }
  pc::Out(PicMaskPort, Mpu.SavedPicMask);
  pc::EnableInterrupts();
  return line;
}

}  // namespace

uint16_t MpuDetectIrq(uint16_t basePort) {
  uint16_t line = 0;
  for (int probe = 0; probe < Probes && line == 0; ++probe) line = Probe(basePort);
  pc::In(basePort);
  return line;
}
