/*
 * Keeps the pretend ports, the connections and the sent messages behind one mutex that the host's
 * side and the test's side share. OpenPorts and ConnectInput store receivers, and PlayIntoPort and
 * PlayFrom look them up and call them on the caller's own thread. Plug, Unplug and SetAlive change
 * the state and then report it through Changed. The mutex is not recursive, so receivers and the
 * change callback are copied under it and called after it is released.
 */
#include "support/host/loopback_midi.h"

#include <algorithm>

namespace host {

LoopbackMidi::LoopbackMidi(std::vector<std::string> hardwareInputs, bool portsOpen)
    : CanOpen(portsOpen) {
  for (auto& id : hardwareInputs) Inputs.push_back({std::move(id), {}, true});
}

bool LoopbackMidi::OpenPorts(const std::string& clientName, MidiReceiver receiver) {
  if (!CanOpen) return false;
  std::lock_guard guard(Lock);
  Client = clientName;
  PortReceiver = std::move(receiver);
  return true;
}

std::vector<std::string> LoopbackMidi::HardwareInputs() {
  std::vector<std::string> ids;
  // ConnectableInputs takes the lock itself, so this method must not hold it here.
  for (const MidiPort& port : ConnectableInputs())
    if (port.Hardware) ids.push_back(port.Id);
  return ids;
}

std::vector<MidiPort> LoopbackMidi::ConnectableInputs() {
  std::lock_guard guard(Lock);
  return Up ? Inputs : std::vector<MidiPort>{};
}

std::vector<MidiPort> LoopbackMidi::ConnectableOutputs() {
  std::lock_guard guard(Lock);
  return Up ? Outputs : std::vector<MidiPort>{};
}

bool LoopbackMidi::ConnectInput(const std::string& input, MidiReceiver receiver) {
  std::lock_guard guard(Lock);
  const bool present =
      std::any_of(Inputs.begin(), Inputs.end(), [&](const MidiPort& p) { return p.Id == input; });
  if (!Up || !present) return false;
  // Connecting the same input again replaces its receiver.
  InputReceivers[input] = std::move(receiver);
  return true;
}

void LoopbackMidi::Send(const uint8_t* data, size_t count) {
  std::lock_guard guard(Lock);
  SentMessages->emplace_back(data, data + count);
}

void LoopbackMidi::SetPortsChanged(std::function<void()> changed) {
  std::lock_guard guard(Lock);
  PortsChanged = std::move(changed);
}

bool LoopbackMidi::Alive() const {
  std::lock_guard guard(Lock);
  return Up;
}

bool LoopbackMidi::PlayIntoPort(const std::vector<uint8_t>& message) {
  MidiReceiver receiver;
  {
    std::lock_guard guard(Lock);
    receiver = PortReceiver;
  }
  // Empty until OpenPorts has succeeded with a receiver.
  if (!receiver) return false;
  receiver(message.data(), message.size());
  return true;
}

bool LoopbackMidi::PlayFrom(const std::string& input, const std::vector<uint8_t>& message) {
  MidiReceiver receiver;
  {
    std::lock_guard guard(Lock);
    const auto found = InputReceivers.find(input);
    if (found == InputReceivers.end()) return false;
    receiver = found->second;
  }
  receiver(message.data(), message.size());
  return true;
}

void LoopbackMidi::Plug(const std::string& input) { Plug(MidiPort{input, {}, true}); }

void LoopbackMidi::Plug(MidiPort port) {
  {
    std::lock_guard guard(Lock);
    Inputs.push_back(std::move(port));
  }
  Changed();
}

void LoopbackMidi::Unplug(const std::string& input) {
  {
    std::lock_guard guard(Lock);
    std::erase_if(Inputs, [&](const MidiPort& p) { return p.Id == input; });
    // The connection goes with the port, so an input plugged in again stays silent until it is
    // connected anew.
    InputReceivers.erase(input);
  }
  Changed();
}

void LoopbackMidi::SetAlive(bool alive) {
  {
    std::lock_guard guard(Lock);
    Up = alive;
    // The port lists and the client's own receiver stay, so the same inputs are listed again once
    // the system is back.
    if (!alive) InputReceivers.clear();
  }
  Changed();
}

// Unlike Plug and Unplug, this does not tell the host of a change.
void LoopbackMidi::SetOutputs(std::vector<MidiPort> outputs) {
  std::lock_guard guard(Lock);
  Outputs = std::move(outputs);
}

void LoopbackMidi::Changed() {
  std::function<void()> changed;
  {
    std::lock_guard guard(Lock);
    changed = PortsChanged;
  }
  if (changed) changed();
}

std::vector<std::vector<uint8_t>> LoopbackMidi::Sent() const {
  std::lock_guard guard(Lock);
  // A copy, which later sends do not alter.
  return *SentMessages;
}

std::vector<std::string> LoopbackMidi::Connected() const {
  std::lock_guard guard(Lock);
  std::vector<std::string> names;
  for (const auto& [name, receiver] : InputReceivers) names.push_back(name);
  return names;
}

}  // namespace host
