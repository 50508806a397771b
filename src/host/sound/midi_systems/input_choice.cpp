#include "host/sound/midi_systems/input_choice.h"

#include <algorithm>
#include <cctype>

namespace host {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool Contains(const std::string& name, const std::string& lowerPattern) {
  return Lower(name).find(lowerPattern) != std::string::npos;
}

}  // namespace

bool Chooses(const InputChoice& choice, const MidiPort& port) {
  if (choice.None) return false;
  if (choice.Patterns.empty()) return port.Hardware;
  for (const auto& pattern : choice.Patterns) {
    const std::string lower = Lower(pattern);
    if (Contains(port.Id, lower)) return true;
    for (const auto& alias : port.Aliases)
      if (Contains(alias, lower)) return true;
  }
  return false;
}

}  // namespace host
