#include "host/midi/midi_host.h"

#include <algorithm>

namespace host {

bool PassesToCard(const uint8_t* data, size_t count) {
  // A message starts with its status: bytes without one are the rest of a SysEx split in pieces.
  if (count == 0 || data[0] < 0x80) return false;
  switch (data[0]) {
    case 0xF0:  // SysEx
    case 0xF1:  // time code quarter frame
    case 0xF8:  // clock
    case 0xF9:  // tick
    case 0xFE:  // active sensing
      return false;
    default: return true;
  }
}

MidiHost::MidiHost(pc::Machine& machine, std::unique_ptr<MidiBackEnd> backEnd,
                   std::function<void()> wake)
    : Machine(machine), BackEnd(std::move(backEnd)), Wake(std::move(wake)) {}

MidiHost::~MidiHost() {
  if (Open) {
    for (uint8_t channel = 0; channel < 16; ++channel) {
      const uint8_t allNotesOff[3] = {static_cast<uint8_t>(0xB0 | channel), 0x7B, 0x00};
      BackEnd->Send(allNotesOff, sizeof allNotesOff);
    }
  }
  BackEnd.reset();  // its input threads call FeedIn until it is gone
  Self.reset();
}

void MidiHost::Start() {
  if (BackEnd) {
    Open = BackEnd->OpenPorts(ClientName,
                              [this](const uint8_t* data, size_t count) { FeedIn(data, count); });
    // Set before the first listing, so that no input appearing meanwhile is missed.
    BackEnd->SetPortsChanged([this] { ConnectHardwareInputs(); });
    ConnectHardwareInputs();
  }
  Machine.AddMidiOutListener([self = std::weak_ptr<MidiHost*>(Self)](const pc::MidiMessage& message) {
    if (const auto host = self.lock()) (*host)->Route(message);
  });
}

void MidiHost::ConnectHardwareInputs() {
  std::lock_guard guard(InputsLock);
  const std::vector<std::string> present = BackEnd->HardwareInputs();
  std::erase_if(Inputs, [&](const std::string& input) {
    return std::find(present.begin(), present.end(), input) == present.end();
  });
  const MidiReceiver toCard = [this](const uint8_t* data, size_t count) { FeedIn(data, count); };
  for (const auto& input : present) {
    if (std::find(Inputs.begin(), Inputs.end(), input) != Inputs.end()) continue;
    if (BackEnd->ConnectInput(input, toCard)) Inputs.push_back(input);
  }
}

std::vector<std::string> MidiHost::ConnectedInputs() const {
  std::lock_guard guard(InputsLock);
  return Inputs;
}

void MidiHost::FeedIn(const uint8_t* data, size_t count) {
  if (!PassesToCard(data, count)) return;
  Machine.FeedMidiIn(data, count);
  if (Wake) Wake();
}

void MidiHost::Route(const pc::MidiMessage& message) {
  if (Open) BackEnd->Send(message.data(), message.size());
  if (SynthEnabled && SynthSink) SynthSink(message);
}

void MidiHost::SetSynthOn(bool on) {
  if (SynthEnabled && !on && SynthSink) {
    for (uint8_t channel = 0; channel < 16; ++channel)
      SynthSink(pc::MidiMessage{static_cast<uint8_t>(0xB0 | channel), 0x7B, 0x00});
  }
  SynthEnabled = on;
}

// Short enough for the status line's 80 columns: the MIDI system and the input port, the number of
// hardware inputs; the output port alone.
std::string MidiHost::InWiring() const {
  std::lock_guard guard(InputsLock);
  std::string text;
  if (Open) text = BackEnd->ApiName() + " " + BackEnd->InputPortName();
  if (!Inputs.empty()) {
    text += text.empty() ? BackEnd->ApiName() + " +" : " +";
    text += std::to_string(Inputs.size()) + (Inputs.size() == 1 ? " input" : " inputs");
  }
  return text;
}

std::string MidiHost::OutWiring() const { return Open ? BackEnd->OutputPortName() : ""; }

}  // namespace host
