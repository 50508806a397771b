#pragma once
// ALSA sequencer ports as the host names and chooses them: an address "client:port" (what aconnect
// takes and the status line shows), and which ports count as hardware inputs (a keyboard, a MIDI
// interface's IN) that are connected to the card's MIDI IN without being asked.
#include <optional>
#include <string>

namespace host {

struct AlsaAddress {
  int Client = 0;
  int Port = 0;
  bool operator==(const AlsaAddress&) const = default;
  auto operator<=>(const AlsaAddress&) const = default;
};

std::string FormatAlsaAddress(AlsaAddress address);
// Only the form FormatAlsaAddress writes: decimal client 0..255, a colon, decimal port 0..255.
std::optional<AlsaAddress> ParseAlsaAddress(const std::string& text);

// What the sequencer says of a port, as far as choosing inputs goes.
struct AlsaPortFacts {
  AlsaAddress Address;
  bool KernelClient = false;  // a driver's client rather than a program's
  unsigned Capabilities = 0;  // SND_SEQ_PORT_CAP_*
  unsigned Type = 0;          // SND_SEQ_PORT_TYPE_*
};

// A readable, subscribable, exported port of type HARDWARE on a driver's client other than the
// system client. Software ports of the kernel (Midi Through, virtual raw MIDI) and every program's
// ports are left for the user to connect.
bool IsHardwareInput(const AlsaPortFacts& port);

}  // namespace host
