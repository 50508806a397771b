/*
 * Plays the part of a MIDI system in memory. Played messages go straight to the stored receiver on
 * the caller's thread, and sent ones are kept for reading back. OpenPorts or ConnectInput must
 * have succeeded first, or the play calls find no receiver and return false.
 */
#include "host/midi/loopback_midi.h"

#include <algorithm>

namespace host {

bool LoopbackMidi::OpenPorts(const std::string& clientName, MidiReceiver receiver) {
  if (!CanOpen) return false;
  Client = clientName;
  PortReceiver = std::move(receiver);
  return true;
}

bool LoopbackMidi::ConnectInput(const std::string& input, MidiReceiver receiver) {
  if (std::find(Hardware.begin(), Hardware.end(), input) == Hardware.end()) return false;
  // Connecting the same input again replaces its receiver.
  InputReceivers[input] = std::move(receiver);
  return true;
}

void LoopbackMidi::Send(const uint8_t* data, size_t count) {
  std::lock_guard guard(Lock);
  SentMessages->emplace_back(data, data + count);
}

bool LoopbackMidi::PlayIntoPort(const std::vector<uint8_t>& message) {
  if (!PortReceiver) return false;
  PortReceiver(message.data(), message.size());
  return true;
}

bool LoopbackMidi::PlayFrom(const std::string& input, const std::vector<uint8_t>& message) {
  const auto found = InputReceivers.find(input);
  if (found == InputReceivers.end()) return false;
  found->second(message.data(), message.size());
  return true;
}

void LoopbackMidi::Plug(const std::string& input) {
  // Listed before the callback runs, since MidiHost's callback calls ConnectInput at once and that
  // refuses unlisted names.
  Hardware.push_back(input);
  if (PortsChanged) PortsChanged();
}

void LoopbackMidi::Unplug(const std::string& input) {
  std::erase(Hardware, input);
  InputReceivers.erase(input);
  if (PortsChanged) PortsChanged();
}

std::vector<std::vector<uint8_t>> LoopbackMidi::Sent() const {
  // The copy is made under the lock that Send takes.
  std::lock_guard guard(Lock);
  return *SentMessages;
}

std::vector<std::string> LoopbackMidi::Connected() const {
  std::vector<std::string> names;
  for (const auto& [name, receiver] : InputReceivers) names.push_back(name);
  return names;
}

}  // namespace host
