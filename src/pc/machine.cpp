/*
 * Host threads leave MIDI IN in the inlets' rings and raise MidiInWaiting; the program's thread
 * lifts one message at a time into Pending and from there feeds the card byte by byte.
 * MidiInAllowance limits that flow, and only the waiting calls refill it, through TakeMidiInBurst.
 * Output runs the other way: a port write reaches the card, whose callback hands the byte to the
 * byte listeners and then to the parser. Handlers take no arguments and find the machine through
 * Current(), so one must exist before any of them runs.
 */
#include "pc/machine.h"

#include <algorithm>
#include <stdexcept>

namespace pc {
namespace {

Machine* CurrentMachine = nullptr;

// What the BIOS leaves in the vectors of the hardware lines: an EOI and nothing else.
template <int Line>
void BiosLineHandler() {
  Current().UnhookedRuns[Line]++;
  Current().Out(PicCommandPort, EndOfInterrupt);
}

// One function for each line: a handler gets no argument, so its line number has to be part of its
// type.
template <int... Lines>
constexpr std::array<InterruptHandler, 8> MakeBiosHandlers(std::integer_sequence<int, Lines...>) {
  return {&BiosLineHandler<Lines>...};
}

constexpr auto BiosHandlers = MakeBiosHandlers(std::make_integer_sequence<int, 8>{});

}  // namespace

Machine& Current() {
  if (!CurrentMachine) throw std::logic_error("no emulated PC is running");
  return *CurrentMachine;
}

Machine::Machine(Host& host, const MachineConfig& config)
    : HostPort(host),
      Timer(host.NowMicros(), host.StartTimeOfDay()),
      Card(Controller, config.CardLine),
      CardPresent(config.CardPresent),
      Display(config.Monochrome),
      Mouse(config.MousePresent),
      OutParser([this](const MidiMessage& message) {
        for (auto& listener : OutListeners) listener(message);
      }) {
  for (int line = 0; line < 8; ++line) Vectors[8 + line] = BiosHandlers[line];
  Card.OnMidiOut = [this](uint8_t value) {
    for (auto& listener : OutByteListeners) listener(value);
    OutParser.Feed(value);
  };
  // Takes slot 0, so it cannot be nullptr, and it leaves 31 of the 32 slots to other producers.
  OwnInlet = AddMidiInlet();
  CurrentMachine = this;
}

Machine::~Machine() {
  // An older machine may go after a newer one was built, and must not clear the newer one's entry.
  // Producers must have stopped feeding by now, as their inlets are deleted next.
  if (CurrentMachine == this) CurrentMachine = nullptr;
  for (auto& inlet : Inlets) delete inlet.load();
}

void Machine::Service() {
  if (MidiInWaiting.load(std::memory_order_acquire)) TakeMidiIn();
  // Halt leaves by an exception. Inside a handler that would skip the lines that restore
  // DeliveryDepth and InterruptFlag, so the stop waits; once halting, exit handlers can still use
  // the ports.
  if (DeliveryDepth == 0 && !Halting && StopFlag.load(std::memory_order_relaxed)) Halt(0);
  if (InterruptFlag && DeliveryDepth == 0) DeliverInterrupts();
}

void Machine::DeliverInterrupts() {
  // Bounded, so that a line that never stops requesting cannot hold the program forever.
  for (int guard = 0; guard < 4096 && InterruptFlag; ++guard) {
    const auto line = Controller.Deliverable();
    if (!line) return;
    Controller.Acknowledge(*line);
    InterruptFlag = false;
    ++DeliveryDepth;
    const InterruptHandler handler = Vectors[8 + *line];
    if (handler) handler();
    --DeliveryDepth;
    InterruptFlag = true;
  }
}

void Machine::TakeMidiIn() {
  if (MidiInAllowance == 0) return;  // the rest waits for the program's next wait
  // Cleared before looking (an exchange, so that it sees every feed that set it before): a feed
  // from now on sets it again, so none is missed.
  MidiInWaiting.exchange(false, std::memory_order_acq_rel);
  // InletsTaken also counts the calls that were refused, so it can exceed the array's size.
  const size_t inlets = std::min(InletsTaken.load(std::memory_order_acquire), MaxMidiInlets);
  for (;;) {
    while (PendingAt < PendingCount) {
      if (!Card.HasRoom() || MidiInAllowance == 0) {
        // The flag was cleared above, so it is raised again for the next Service to go on from
        // PendingAt.
        MidiInWaiting.store(true, std::memory_order_relaxed);
        return;
      }
      Card.ReceiveMidiIn(Pending[PendingAt++]);
      --MidiInAllowance;
    }
    bool taken = false;
    for (size_t step = 0; step < inlets && !taken; ++step) {
      // The search starts behind the inlet served last, so a busy one cannot starve the others:
      // with 3 inlets and NextInlet 2 the order is 2, 0, 1.
      const size_t index = (NextInlet + step) % inlets;
      MidiInlet* inlet = Inlets[index].load(std::memory_order_acquire);
      // A slot is counted before its pointer is stored, so it may still be null here.
      if (!inlet || inlet->Ring.Empty()) continue;
      PendingCount = inlet->Ring.Copy(Pending.data(), Pending.size());
      PendingAt = 0;
      // Popped only after the copy, since the writer may reuse the space at once.
      inlet->Ring.Pop();
      NextInlet = index + 1;
      taken = true;
    }
    if (!taken) return;
  }
}

bool Machine::TakeMidiInBurst() {
  MidiInAllowance = Mpu401::FifoSize;
  if (!MidiInWaiting.load(std::memory_order_acquire)) return false;
  Service();
  return MidiInAllowance < Mpu401::FifoSize;
}

void MidiInlet::Feed(const uint8_t* data, size_t count) {
  while (count > 0) {
    // A feed of 2500 bytes becomes messages of 1024, 1024 and 452, each of which fits Pending
    // whole.
    const size_t piece = std::min(count, MaxPiece);
    Ring.Push(data, piece);
    data += piece;
    count -= piece;
  }
  Waiting.store(true, std::memory_order_release);
}

MidiInlet* Machine::AddMidiInlet() {
  const size_t index = InletsTaken.fetch_add(1, std::memory_order_acq_rel);
  if (index >= MaxMidiInlets) return nullptr;
  auto* inlet = new MidiInlet(MidiInWaiting);
  Inlets[index].store(inlet, std::memory_order_release);
  return inlet;
}

uint64_t Machine::MidiInDroppedMessages() const {
  uint64_t dropped = 0;
  for (const auto& inlet : Inlets)
    if (const MidiInlet* in = inlet.load(std::memory_order_acquire))
      dropped += in->DroppedMessages();
  return dropped;
}

uint64_t Machine::MidiInDroppedBytes() const {
  uint64_t dropped = 0;
  for (const auto& inlet : Inlets)
    if (const MidiInlet* in = inlet.load(std::memory_order_acquire)) dropped += in->DroppedBytes();
  return dropped;
}

void Machine::RequestStop() { StopFlag.store(true, std::memory_order_relaxed); }

void Machine::AddMidiOutListener(std::function<void(const MidiMessage&)> listener) {
  OutListeners.push_back(std::move(listener));
}

void Machine::AddMidiOutByteListener(std::function<void(uint8_t)> listener) {
  OutByteListeners.push_back(std::move(listener));
}

uint8_t Machine::In(uint16_t port) {
  Service();
  uint8_t value = 0xFF;
  switch (port) {
    case PicCommandPort: value = Controller.ReadCommandPort(); break;
    case PicMaskPort: value = Controller.ReadMask(); break;
    case TimerCounter0Port:
      ClockWatched = true;
      value = Timer.ReadCounter0(HostPort.NowMicros());
      break;
    case Mpu401::BasePort:
      if (CardPresent) value = Card.ReadData();
      break;
    case Mpu401::BasePort + 1:
      if (CardPresent) value = Card.ReadStatus();
      break;
    default: break;
  }
  if (TracePorts) PortTrace.push_back({port, value, false});
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  Service();
  // Recorded after Service, so accesses by handlers it ran come earlier in the trace.
  if (TracePorts) PortTrace.push_back({port, value, true});
  switch (port) {
    case PicCommandPort: Controller.WriteCommandPort(value); break;
    case PicMaskPort: Controller.WriteMask(value); break;
    case TimerModePort: Timer.WriteMode(value, HostPort.NowMicros()); break;
    case Mpu401::BasePort:
      if (CardPresent) Card.WriteData(value);
      break;
    case Mpu401::BasePort + 1:
      if (CardPresent) Card.WriteCommand(value);
      break;
    default: break;
  }
}

// MIDI IN that waits for the card comes in first, so that bytes arriving during a played note are
// dropped as they arrive.
void Machine::Delay(uint64_t micros) {
  // Fixed once, because Wait may return early and the loop then waits only for what is left.
  const uint64_t deadline = HostPort.NowMicros() + micros;
  for (;;) {
    Service();
    if (HostPort.NowMicros() >= deadline) return;
    if (!TakeMidiInBurst()) HostPort.Wait(deadline, WaitKind::Delay);
  }
}

void Machine::ReleaseTimeSlice() {
  Service();
  if (TakeMidiInBurst()) return;
  const uint64_t now = HostPort.NowMicros();
  const uint64_t until = ClockWatched ? Timer.NextTickMicros(now) : now + UnwatchedIdleMicros;
  // Cleared before the wait, so that a handler reading the clock in the Service below counts
  // towards the next idle wait.
  ClockWatched = false;
  HostPort.Wait(until, WaitKind::Idle);
  TakeMidiInBurst();
  Service();
}

// DOS counts the time of day in the BIOS clock's ticks, a day being the ticks after which the BIOS
// starts its count over.
uint32_t Machine::TimeOfDayHundredths() {
  const uint64_t ticks = BiosTicks();
  // The product needs 64 bits: from 498 ticks on it exceeds 32. Half a day's ticks give 4'320'000,
  // which is noon.
  return static_cast<uint32_t>(ticks * HundredthsPerDay / Pit::TicksPerDay);
}

uint32_t Machine::BiosTicks() {
  ClockWatched = true;
  return Timer.BiosTicks(HostPort.NowMicros());
}

}  // namespace pc
