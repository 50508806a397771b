/*
 * Converts sequencer addresses to text and back, and judges from a port's facts alone, without
 * asking the sequencer, whether it is a hardware input.
 */
#include "host/sound/midi_systems/os/alsa_ports.h"

#include <alsa/asoundlib.h>

#include <charconv>

namespace host {
namespace {

// A decimal 0..255 filling the whole of [first, last).
std::optional<int> Byte(const char* first, const char* last) {
  int value = -1;
  const auto [end, error] = std::from_chars(first, last, value);
  // Parsing stops at the first non-digit, so "12x" leaves end short of last; "-1" and "256" do
  // parse and fail on the range.
  if (error != std::errc() || end != last || first == last || value < 0 || value > 255) return {};
  return value;
}

}  // namespace

std::string FormatAlsaAddress(AlsaAddress address) {
  return std::to_string(address.Client) + ":" + std::to_string(address.Port);
}

std::optional<AlsaAddress> ParseAlsaAddress(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return {};
  const char* begin = text.data();
  const auto client = Byte(begin, begin + colon);
  // Only the first colon splits: "20:0:1" leaves "0:1" as the port, which Byte refuses.
  const auto port = Byte(begin + colon + 1, begin + text.size());
  if (!client || !port) return {};
  return AlsaAddress{*client, *port};
}

bool IsHardwareInput(const AlsaPortFacts& port) {
  constexpr unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
  // The system client's ports are the timer and the announcements.
  if (port.Address.Client == SND_SEQ_CLIENT_SYSTEM || !port.KernelClient) return false;
  // Both bits are needed, so a port that is readable but not subscribable fails.
  if ((port.Capabilities & readable) != readable) return false;
  if (port.Capabilities & SND_SEQ_PORT_CAP_NO_EXPORT) return false;
  return (port.Type & SND_SEQ_PORT_TYPE_HARDWARE) != 0;
}

}  // namespace host
