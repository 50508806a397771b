/*
 * Lists MIDI ports as text, from a back end opened just for the listing. ListPorts asks it for
 * inputs and outputs and hands both to PortListText, which formats each list through AddPorts; the
 * back end is let go when ListPorts returns.
 */
#include "host/port_list.h"

#include "host/sound/sound.h"

namespace host {
namespace {

void AddPorts(std::string& text, const std::vector<MidiPort>& ports, const InputChoice* choice) {
  if (ports.empty()) text += "  (none)\n";
  for (const MidiPort& port : ports) {
    // Outputs come with a null choice, so they are never starred; the two spaces keep unmarked
    // names aligned with marked ones.
    text += choice && Chooses(*choice, port) ? "* " : "  ";
    text += port.Id;
    if (port.Hardware) text += "  [hardware]";
    for (const auto& alias : port.Aliases) text += "  alias " + alias;
    text += "\n";
  }
}

}  // namespace

std::string PortListText(const std::string& system, const std::vector<MidiPort>& inputs,
                         const std::vector<MidiPort>& outputs, const InputChoice& choice) {
  std::string text = "MIDI system: " + system + "\n";
  text += "Inputs, to play into Tonaril (* connected at start with these options):\n";
  AddPorts(text, inputs, &choice);
  text += "Outputs, for Tonaril to play into:\n";
  AddPorts(text, outputs, nullptr);
  return text;
}

int ListPorts(MidiChoice midi, const InputChoice& choice, std::FILE* out, std::FILE* err) {
  const auto backEnd = OpenSystemMidi(midi).BackEnd;
  if (!backEnd) {
    const std::string why = NoMidiSystemReason(midi, MidiModuleProblem());
    std::fprintf(err, "tonaril: no MIDI system: %s\n", why.c_str());
    return 1;
  }
  const std::string text = PortListText(backEnd->ApiName(), backEnd->ConnectableInputs(),
                                        backEnd->ConnectableOutputs(), choice);
  std::fputs(text.c_str(), out);
  return 0;
}

}  // namespace host
