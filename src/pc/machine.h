#pragma once
// The emulated PC: owns its devices and delivers interrupts on the program's own thread.
//
// Every pc service call first calls Service(): it moves MIDI IN bytes that host threads have handed
// in (each thread through an inlet of its own, a lock-free ring) into the card, ends the program
// when a stop was requested (a signal), and, while the interrupt flag is set, calls the vector of
// every request the 8259 allows. A delivery clears the flag for the handler and sets it again
// afterwards, so the handler's own port accesses never nest a delivery.
//
// The program runs at full speed; the host sleeps only when the program says it has nothing to do
// (it releases its time slice, or waits in the BIOS for a key) or while it waits out a delay. Such
// a sleep lasts until input arrives or the program could see something change: the time of day,
// which moves in the BIOS clock's ticks of 18.2 a second.
//
// MIDI IN handed in by the host comes in bursts (a JACK period's worth, a thousand messages a
// sequencer sent at once) that over a cable would arrive byte by byte. The card takes at most one
// FIFO's worth of them each time the program waits or gives up its time slice, and the rest as the
// program asks again: a program that drains its receive queue before it idles, as the answer wait
// does, reads a burst of any size at its own full speed and never finds its queue overrun.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/services/exit_chain.h"
#include "pc/host.h"
#include "pc/message_ring.h"
#include "pc/devices/keyboard.h"
#include "pc/devices/midi_stream_parser.h"
#include "pc/devices/mouse_driver.h"
#include "pc/devices/mpu401.h"
#include "pc/devices/pic.h"
#include "pc/devices/pit.h"
#include "pc/services/vectors.h"
#include "pc/devices/video.h"

namespace pc {

struct MachineConfig {
  bool CardPresent = true;
  uint8_t CardLine = 2;  // 2, 3, 5 or 7
  bool Monochrome = false;
  bool MousePresent = true;
};

struct PortAccess {
  uint16_t Port = 0;
  uint8_t Value = 0;
  bool Write = false;
  bool operator==(const PortAccess&) const = default;
};

// One host thread's way into the card's MIDI IN: a ring of fixed size that the program's thread
// drains into the card whenever it calls a pc service. Whole messages go to the card in one piece,
// never mixed with another inlet's. A message that finds the ring full is dropped and counted.
class MidiInlet {
 public:
  static constexpr size_t RingBytes = 16 * 1024;  // about 1800 three-byte messages
  static constexpr size_t MaxPiece = 1024;        // longer feeds go in pieces of this size

  MidiInlet(const MidiInlet&) = delete;
  MidiInlet& operator=(const MidiInlet&) = delete;

  // Only ever from one thread (the inlet's producer). Never locks, allocates or waits.
  void Feed(const uint8_t* data, size_t count);
  uint64_t DroppedMessages() const { return Ring.DroppedMessages(); }
  uint64_t DroppedBytes() const { return Ring.DroppedBytes(); }

 private:
  friend class Machine;
  explicit MidiInlet(std::atomic<bool>& waiting) : Ring(RingBytes), Waiting(waiting) {}
  MessageRing Ring;
  std::atomic<bool>& Waiting;
};

class Machine {
 public:
  static constexpr uint32_t HundredthsPerDay = 8'640'000;
  static constexpr size_t MaxMidiInlets = 32;

  explicit Machine(Host& host, const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Program thread.
  void Service();
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  void Delay(uint64_t micros);
  // The program has nothing to do until something changes (INT 2Fh AX=1680h, or the BIOS waiting
  // for a key): MIDI IN that waits for the card comes in at once; otherwise the host sleeps until
  // input arrives, or until the clock ticks when the program has looked at the clock since its last
  // idle wait (it may be waiting for a time). One that has not can see nothing change but input;
  // its wait still ends after UnwatchedIdleMicros, so that a loop that counts its passes moves on.
  void ReleaseTimeSlice();
  static constexpr uint64_t UnwatchedIdleMicros = 1'000'000;
  // The DOS time of day, from the BIOS clock's tick count.
  uint32_t TimeOfDayHundredths();
  // The BIOS data area's tick count.
  uint32_t BiosTicks();

  // Host side, any thread but a real-time one (it allocates): an inlet for one producer thread,
  // kept as long as the machine lives. nullptr once MaxMidiInlets are in use.
  MidiInlet* AddMidiInlet();
  // The machine's own inlet, for one thread only: the program's (the on-screen piano, a test's
  // script), or a single host thread that is its only user.
  void FeedMidiIn(const uint8_t* data, size_t count) { OwnInlet->Feed(data, count); }
  // Messages and bytes dropped so far because an inlet was full.
  uint64_t MidiInDroppedMessages() const;
  uint64_t MidiInDroppedBytes() const;

  // Host side, any thread.
  void RequestStop();  // async-signal-safe
  bool StopRequested() const { return StopFlag.load(std::memory_order_relaxed); }

  // Host side, program thread.
  void AddMidiOutListener(std::function<void(const MidiMessage&)> listener);
  void AddMidiOutByteListener(std::function<void(uint8_t)> listener);

  Host& HostPort;
  Pic Controller;
  Pit Timer;
  Mpu401 Card;
  bool CardPresent;
  Video Display;
  Keyboard Keys;
  MouseDriver Mouse;

  bool InterruptFlag = true;
  std::array<InterruptHandler, 256> Vectors{};
  std::array<int, 8> UnhookedRuns{};  // how often the BIOS's own handler of each line ran
  ExitProc ExitHandler = nullptr;
  bool Halting = false;
  int ExitCode = 0;

  uint32_t SpeakerHz = 0;  // 0: silent
  bool TracePorts = false;
  std::vector<PortAccess> PortTrace;

 private:
  void TakeMidiIn();
  // Lets the card take another FIFO's worth of MIDI IN; true when some came in.
  bool TakeMidiInBurst();
  void DeliverInterrupts();

  MidiStreamParser OutParser;
  std::vector<std::function<void(const MidiMessage&)>> OutListeners;
  std::vector<std::function<void(uint8_t)>> OutByteListeners;
  std::atomic<bool> StopFlag{false};
  // Set by an inlet after each feed; the program's thread clears it before it drains the inlets.
  std::atomic<bool> MidiInWaiting{false};
  std::array<std::atomic<MidiInlet*>, MaxMidiInlets> Inlets{};
  std::atomic<size_t> InletsTaken{0};
  MidiInlet* OwnInlet = nullptr;
  // The message on its way into the card: taken whole from one inlet, then byte by byte as the
  // card has room.
  std::array<uint8_t, MidiInlet::MaxPiece> Pending{};
  size_t PendingAt = 0;
  size_t PendingCount = 0;
  size_t NextInlet = 0;  // where the round of the inlets goes on
  // bytes the card may still take before the program next waits
  size_t MidiInAllowance = Mpu401::FifoSize;
  int DeliveryDepth = 0;
  bool ClockWatched = true;  // the program read the time since its last idle wait
};

// The one current machine (the last one built that still exists).
Machine& Current();

}  // namespace pc
