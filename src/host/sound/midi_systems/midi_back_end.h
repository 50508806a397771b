#pragma once
// The MIDI system the host's ports live in, behind one interface: the OS's (the ALSA sequencer or a
// JACK server) or a loopback that tests drive by hand. The MIDI host never sees past it. It gives
// MIDI only: a system that also carries sound in its cycle (JACK's) hands its carrier beside it,
// when it is opened.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/sound/cycle_sound/cycle_sound.h"

namespace host {

// Whole MIDI messages, status first. Called on whatever thread the MIDI system delivers on (JACK's
// process callback among them: a receiver never locks, allocates or waits).
using MidiReceiver = std::function<void(const uint8_t* data, size_t count)>;

// A port of another program or of a device, as the MIDI system lists it.
struct MidiPort {
  std::string Id;                    // as ConnectInput takes it: "24:0", "system:midi_capture_1"
  std::vector<std::string> Aliases;  // the other names it goes by ("Keystation:Keystation MIDI 1")
  bool Hardware = false;             // a device's port rather than a program's
  bool operator==(const MidiPort&) const = default;
};

// Which MIDI system a back end is, where the host tells them apart: a JACK server that goes away is
// told as a server gone, and FluidSynth's own JACK driver went with it.
enum class MidiSystemKind : uint8_t { Alsa, Jack, Other };

class MidiBackEnd {
 public:
  virtual ~MidiBackEnd() = default;
  virtual MidiSystemKind Kind() const { return MidiSystemKind::Other; }
  virtual std::string ApiName() const = 0;  // "ALSA", "JACK", ...: for the user to read
  // Opens the client's input port (what arrives goes to receiver) and its output port, both named
  // for other programs to connect to.
  virtual bool OpenPorts(const std::string& clientName, MidiReceiver receiver) = 0;
  virtual std::string InputPortName() const = 0;
  virtual std::string OutputPortName() const = 0;
  // The hardware MIDI inputs present now, named as ConnectInput takes them.
  virtual std::vector<std::string> HardwareInputs() = 0;
  // Takes everything the named input sends to receiver. (On JACK and ALSA every input is connected
  // to the client's input port, so it reaches the receiver OpenPorts was given.)
  virtual bool ConnectInput(const std::string& input, MidiReceiver receiver) = 0;
  // Sends a whole message out of the output port.
  virtual void Send(const uint8_t* data, size_t count) = 0;
  // Called on any thread when a port appears or goes away, or the MIDI system goes or comes back;
  // the host then lists the inputs again (on a thread of its own) and connects the new ones it
  // wants. A MIDI system that cannot tell never calls it.
  virtual void SetPortsChanged(std::function<void()> /*changed*/) {}
  // False while the MIDI system is gone (its server or the sequencer stopped answering, or a JACK
  // server did not answer in time). A back end that can rejoin (JACK's) does so by itself, with the
  // same port names where it can.
  virtual bool Alive() const { return true; }
  // False while a system found at start has not answered yet (a JACK server that is stopped): not
  // Alive, but not gone either.
  virtual bool EverAnswered() const { return true; }

  // Every port of other clients that could play into the client's input port, hardware or not (what
  // --connect patterns choose from), and every port its output port could play into. The client's
  // own ports are not among them. A MIDI system that cannot list more gives its hardware inputs.
  virtual std::vector<MidiPort> ConnectableInputs() {
    std::vector<MidiPort> ports;
    for (auto& id : HardwareInputs()) ports.push_back({std::move(id), {}, true});
    return ports;
  }
  virtual std::vector<MidiPort> ConnectableOutputs() { return {}; }
};

// A MIDI system as it opened: its back end, and the audio outputs that carry a sound in its own
// cycle where it has them (a JACK client's; nullptr for others), which the back end owns: they end
// with it.
struct OpenedMidi {
  std::unique_ptr<MidiBackEnd> BackEnd;
  SoundCarrier* Carrier = nullptr;
};

}  // namespace host
