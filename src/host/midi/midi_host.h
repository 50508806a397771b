#pragma once
// The host's MIDI wiring of the emulated PC's card. MIDI IN merges the client's input port, every
// hardware input (those found at start, and those that appear later when the MIDI system tells) and
// the on-screen piano; clock, tick, active sensing, time code and
// SysEx are dropped before the card, as the answer wait has no use for them and a clock at 24 per
// beat would only fill the card's queue. MIDI OUT, as the card's stream parser reads it, goes to the
// client's output port and, while its switch is on, to the built-in synthesizer.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/midi/midi_back_end.h"
#include "pc/machine.h"

namespace host {

// Whether a message from outside goes on to the card.
bool PassesToCard(const uint8_t* data, size_t count);

class MidiHost {
 public:
  static constexpr const char* ClientName = "Tonaril";

  // backEnd may be null: no MIDI system, only the piano and the built-in synthesizer. wake ends the
  // program thread's wait once a message has been handed to the card.
  MidiHost(pc::Machine& machine, std::unique_ptr<MidiBackEnd> backEnd, std::function<void()> wake);
  // Closes the ports, first sending All Notes Off on every channel so that no note the program
  // left sounding (an end in the middle of a note) hangs on the synthesizer behind the port.
  ~MidiHost();
  MidiHost(const MidiHost&) = delete;
  MidiHost& operator=(const MidiHost&) = delete;

  // Opens the ports, connects the hardware inputs and starts listening to the card's MIDI OUT.
  // Program thread, once.
  void Start();

  // A message for the card's MIDI IN from any source (any thread).
  void FeedIn(const uint8_t* data, size_t count);

  // The built-in synthesizer, fed on the program's thread.
  void SetSynth(std::function<void(const pc::MidiMessage&)> synth) { SynthSink = std::move(synth); }
  bool SynthOn() const { return SynthEnabled; }
  // Switching off silences what the synthesizer still sounds (All Notes Off on every channel).
  void SetSynthOn(bool on);

  // Where MIDI IN and OUT are wired, for the status line ("" when there is no MIDI system).
  std::string InWiring() const;
  std::string OutWiring() const;
  std::vector<std::string> ConnectedInputs() const;
  bool PortsOpen() const { return Open; }

 private:
  void Route(const pc::MidiMessage& message);
  // Connects the hardware inputs not connected yet and forgets those that have gone. At start and
  // on whatever thread the MIDI system reports a change.
  void ConnectHardwareInputs();

  pc::Machine& Machine;
  std::unique_ptr<MidiBackEnd> BackEnd;
  std::function<void()> Wake;
  std::function<void(const pc::MidiMessage&)> SynthSink;
  bool SynthEnabled = true;
  bool Open = false;
  mutable std::mutex InputsLock;  // Inputs, and one pass of ConnectHardwareInputs at a time
  std::vector<std::string> Inputs;
  // The machine keeps its MIDI OUT listeners for its whole life; this tells them the host is gone.
  std::shared_ptr<MidiHost*> Self = std::make_shared<MidiHost*>(this);
};

}  // namespace host
