// Tonaril on this computer: the program on an emulated PC shown in this terminal.
#include <cstdio>
#include <string>

#include "host/command_line.h"
#include "host/real_host.h"
#include "host/sound_wiring.h"
#include "practice/program.h"
#include "practice/settings.h"

int main(int argc, char* argv[]) {
  const std::string name = argc > 0 && argv[0] ? argv[0] : "tonaril";
  const host::CommandLine line = host::ParseCommandLine(argc, argv);
  switch (line.Act) {
    case host::CommandLine::Action::Fail:
      std::fprintf(stderr, "%s: %s (try --help)\n", name.c_str(), line.Error.c_str());
      return host::ExitUsage;
    case host::CommandLine::Action::Help:
      std::fputs(host::UsageText(name).c_str(), stdout);
      return 0;
    case host::CommandLine::Action::Version:
      std::fputs(host::VersionText().c_str(), stdout);
      return 0;
    case host::CommandLine::Action::ListPorts:
    case host::CommandLine::Action::Stats:
      std::fprintf(stderr, "%s: this option is not available yet\n", name.c_str());
      return 1;
    case host::CommandLine::Action::Play:
      break;
  }

  host::RealHost machine;
  if (!machine.Start()) return 1;
  // MIDI ports, the built-in synthesizer and the on-screen piano on the PC's MIDI card.
  host::SoundWiring sound(machine.Machine(), [&machine] { machine.Wake(); });
  machine.SetPanel(&sound.PianoPanel());
  machine.SetKeyboardPiano(&sound.TypedPiano());
  const int code = machine.Run(RunTonaril);
  // The program keeps quiet when a settings save fails; the user hears of it once, below "Bye".
  if (const std::string& why = LastSettingsSaveFailure(); !why.empty()) {
    std::fprintf(stderr, "%s: the settings could not be saved: %s\n", name.c_str(), why.c_str());
  }
  return code;
}
