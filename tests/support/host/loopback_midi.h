#pragma once
// A MIDI system with no OS behind it: what is sent out is kept, and a test plays messages into the
// client's input port or any of a list of pretend inputs, plugs inputs in and pulls them out, and
// makes the whole system go away and come back. Safe to drive from the test's thread while the MIDI
// host's watcher lists and connects on its own.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "host/sound/midi_systems/midi_back_end.h"

namespace host {

class LoopbackMidi : public MidiBackEnd {
 public:
  explicit LoopbackMidi(std::vector<std::string> hardwareInputs = {}, bool portsOpen = true);

  MidiSystemKind Kind() const override { return SystemKind; }
  std::string ApiName() const override { return Api; }
  bool OpenPorts(const std::string& clientName, MidiReceiver receiver) override;
  std::string InputPortName() const override { return Client + ":midi_in"; }
  std::string OutputPortName() const override { return Client + ":midi_out"; }
  std::vector<std::string> HardwareInputs() override;
  bool ConnectInput(const std::string& input, MidiReceiver receiver) override;
  void Send(const uint8_t* data, size_t count) override;
  void SetPortsChanged(std::function<void()> changed) override;
  bool Alive() const override;
  bool EverAnswered() const override { return Answered.load(); }
  std::vector<MidiPort> ConnectableInputs() override;
  std::vector<MidiPort> ConnectableOutputs() override;

  // Test side: a message arriving at the client's input port, or from a connected input.
  bool PlayIntoPort(const std::vector<uint8_t>& message);
  bool PlayFrom(const std::string& input, const std::vector<uint8_t>& message);
  std::vector<std::vector<uint8_t>> Sent() const;
  // What was sent, kept for a test beyond the loopback's own life.
  std::shared_ptr<std::vector<std::vector<uint8_t>>> SentLog() const { return SentMessages; }
  std::vector<std::string> Connected() const;
  // A hardware input plugged in or pulled out (its connection goes with it), told to the host as
  // the OS's MIDI system tells it.
  void Plug(const std::string& input);
  void Plug(MidiPort port);
  void Unplug(const std::string& input);
  // The whole system gone (every connection with it) or back, told as a change.
  void SetAlive(bool alive);
  void SetOutputs(std::vector<MidiPort> outputs);
  // Passes for another MIDI system ("JACK" for what a server gone looks like).
  void PassFor(MidiSystemKind kind, std::string apiName) {
    SystemKind = kind;
    Api = std::move(apiName);
  }
  // A system found that has not answered yet (set before the host starts).
  void SetEverAnswered(bool answered) { Answered = answered; }

 private:
  void Changed();

  MidiSystemKind SystemKind = MidiSystemKind::Other;
  std::string Api = "loopback";
  std::vector<MidiPort> Inputs;
  std::vector<MidiPort> Outputs;
  bool CanOpen;
  bool Up = true;
  std::atomic<bool> Answered{true};
  std::string Client;
  MidiReceiver PortReceiver;
  std::map<std::string, MidiReceiver> InputReceivers;
  std::function<void()> PortsChanged;
  mutable std::mutex Lock;
  std::shared_ptr<std::vector<std::vector<uint8_t>>> SentMessages =
      std::make_shared<std::vector<std::vector<uint8_t>>>();
};

}  // namespace host
