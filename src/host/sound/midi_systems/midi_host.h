#pragma once
// The host's MIDI wiring of the emulated PC's card. MIDI IN merges the client's input port, the
// inputs the command line chose (those found at start, and those that appear later when the MIDI
// system tells) and the on-screen piano, each source through a lock-free inlet of its own, so that
// no thread of the MIDI system's ever waits for another; clock, tick, active sensing, time code and
// SysEx are dropped before the card, as the answer wait has no use for them and a clock at 24 per
// beat would only fill the card's queue. MIDI OUT, as the card's stream parser reads it, goes to
// the client's output port and to one listener (the built-in synthesizer's route).
//
// A watcher thread of the host's own lists the inputs again whenever the MIDI system reports a
// change (and checks once a second whether the system is still there), so that no MIDI system
// thread ever waits for the host's connecting, and no connecting waits on the program's thread.
//
// The MIDI system may also be opened on a thread of its own (Start with an open function), so that
// start-up waits for nothing; until it is there, the host is as without one, and the card's first
// message waits for it (bounded).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/sound/midi_systems/input_choice.h"
#include "host/sound/midi_systems/midi_back_end.h"
#include "pc/machine.h"

namespace host {

// Whether a message from outside goes on to the card.
bool PassesToCard(const uint8_t* data, size_t count);

class MidiHost {
 public:
  static constexpr const char* ClientName = "Tonaril";
  // How often the watcher asks whether the MIDI system is still there, when it reports nothing.
  static constexpr int AliveCheckMs = 1000;
  // How long the end waits for the watcher; one held up longer in a call the MIDI system does not
  // answer (a stopped JACK server) is left to finish it, and touches nothing of the host after.
  static constexpr std::chrono::milliseconds WatcherJoinBound{1500};
  // How long the card's first message waits for a MIDI system still being opened.
  static constexpr std::chrono::milliseconds OpenWait{3000};

  // backEnd may be null: no MIDI system, only the piano and the built-in synthesizer. wake ends the
  // program thread's wait once a message has been handed to the card, or the inputs changed.
  MidiHost(pc::Machine& machine, std::unique_ptr<MidiBackEnd> backEnd, std::function<void()> wake,
           InputChoice choice = {});
  // Closes the ports, first sending All Notes Off on every channel so that no note the program
  // left sounding (an end in the middle of a note) hangs on the synthesizer behind the port.
  ~MidiHost();
  MidiHost(const MidiHost&) = delete;
  MidiHost& operator=(const MidiHost&) = delete;

  // Opens the ports, connects the chosen inputs present now, starts the watcher and listening to
  // the card's MIDI OUT. Program thread, once.
  void Start();
  // The same with the MIDI system that open gives (null: none), opened on a thread of its own: the
  // program needs the card only after its start-up menus. The card's first message waits for the
  // opening, at most OpenWait, and less when the program is asked to stop. What open sets up beside
  // the system is the program thread's once Opening() is false.
  void Start(std::function<std::unique_ptr<MidiBackEnd>()> open);
  // True while the MIDI system is being opened.
  bool Opening() const { return !Attached.load(std::memory_order_acquire); }

  // A message for the card's MIDI IN from the program's thread (the pianos). What the MIDI system
  // delivers on its own threads goes through inlets of its own.
  void FeedIn(const uint8_t* data, size_t count);

  // What the card sends goes, after the output port, to listener (the built-in synthesizer's
  // route), on the program's thread. Set before Start.
  void SetOutListener(std::function<void(const pc::MidiMessage&)> listener) {
    OutListener = std::move(listener);
  }

  // Where MIDI IN and OUT are wired, for the status line ("" when there is no MIDI system).
  std::string InWiring() const;
  std::string OutWiring() const;
  std::vector<std::string> ConnectedInputs() const;
  // Inputs the host had connected that have gone since (a keyboard unplugged); one that comes back
  // is connected again and leaves this list.
  std::vector<std::string> LostInputs() const;
  bool PortsOpen() const { return !Opening() && Open; }
  bool HasSystem() const { return !Opening() && BackEnd != nullptr; }
  bool SystemIs(MidiSystemKind kind) const { return HasSystem() && BackEnd->Kind() == kind; }
  // False once the MIDI system has gone.
  bool SystemAlive() const { return !HasSystem() || BackEnd->Alive(); }

  // Lists the inputs and connects the chosen ones not connected yet, forgetting those that went.
  // What the watcher does on every change; any thread, one pass at a time.
  void Rescan();

 private:
  // A receiver for the MIDI system's threads: the filter, the inlet given (nullptr: dropped, once
  // the machine's inlets have run out) and a wake; nothing that locks, allocates or waits.
  MidiReceiver ReceiverInto(pc::MidiInlet* inlet);
  // Opens the ports and connects the inputs, then tells the program thread the system is there.
  void Attach();
  void Listen();
  void AwaitOpening();
  void Forward(const pc::MidiMessage& message);
  // What the watcher shares with the host, alive as long as either: the host waits for its end,
  // bounded; and each time a MIDI system call returns, the watcher looks whether the host is still
  // there before it touches anything of it (under Lock, which the host holds when it gives up).
  struct WatcherLife {
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
    bool HostGone = false;
    std::mutex ScanLock;  // one Rescan at a time, and InputInlets
  };
  void Watch(const std::shared_ptr<WatcherLife>& life);
  bool RescanWith(const std::shared_ptr<WatcherLife>& life);
  void Signal();

  pc::Machine& Machine;
  // Set, with Open, Changes and the watcher, before Attached; read by the program thread after it.
  std::unique_ptr<MidiBackEnd> BackEnd;
  std::function<void()> Wake;
  InputChoice Choice;
  std::function<void(const pc::MidiMessage&)> OutListener;
  bool Open = false;

  std::shared_ptr<WatcherLife> Life = std::make_shared<WatcherLife>();
  std::map<std::string, pc::MidiInlet*> InputInlets;  // each input's own, for a system that
                                                      // delivers each input on its own thread
  mutable std::mutex StateLock;  // Inputs and Lost; never held across a MIDI system call
  std::vector<std::string> Inputs;
  std::vector<std::string> Lost;
  // Set when a change arrives while the system is gone: what was connected went with it, even when
  // the system is back before the watcher looks.
  std::atomic<bool> SystemWent{false};
  bool WasAlive = true;  // the watcher's last look

  int Changes = -1;  // eventfd: the MIDI system's reports and the stop request
  std::atomic<bool> Stopping{false};
  std::thread Watcher;

  std::atomic<bool> Attached{false};  // the MIDI system is there, or there is none
  bool StoppedWaiting = false;        // program thread: the first message has had its wait
  std::mutex OpeningLock;
  std::condition_variable Opened;
  std::thread Opener;
  // The machine keeps its MIDI OUT listeners for its whole life; this tells them the host is gone.
  std::shared_ptr<MidiHost*> Self = std::make_shared<MidiHost*>(this);
};

}  // namespace host
