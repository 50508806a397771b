// Tonaril on this computer: the program on an emulated PC shown in this terminal.
#include <cstdio>
#include <string>

#include "host/command_line.h"
#include "host/history/history_session.h"
#include "host/history/stats_report.h"
#include "host/real_host.h"
#include "host/sound_wiring.h"
#include "practice/answer_history.h"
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
      std::fprintf(stderr, "%s: this option is not available yet\n", name.c_str());
      return 1;
    case host::CommandLine::Action::Stats:
      return host::PrintStats({line.HistoryFile, line.StatsSince, line.StatsSet, line.StatsCsv,
                               host::LocaleIsUtf8(), host::Today()},
                              name, stdout, stderr);
    case host::CommandLine::Action::Play:
      break;
  }

  host::RealHost machine;
  if (!machine.Start()) return 1;
  // Every answer into this run's summary and, unless --no-history, the history file.
  host::HistorySession history({!line.NoHistory, line.HistoryFile},
                               host::StartDate(machine.StartTimeOfDay()));
  SetAnswerSink(&host::HistorySession::Sink<AnswerEvent, AnswerRecord>, &history);
  // MIDI ports, the built-in synthesizer and the on-screen piano on the PC's MIDI card.
  host::SoundWiring sound(machine.Machine(), [&machine] { machine.Wake(); });
  sound.SetNotice([&history] { return history.Hint(); });
  machine.SetPanel(&sound.PianoPanel());
  machine.SetKeyboardPiano(&sound.TypedPiano());
  const int code = machine.Run(RunTonaril);
  std::fputs(history.Summary().c_str(), stdout);
  std::fflush(stdout);
  // The program keeps quiet when a settings save fails; the user hears of it once, below "Bye".
  if (const std::string& why = LastSettingsSaveFailure(); !why.empty()) {
    std::fprintf(stderr, "%s: the settings could not be saved: %s\n", name.c_str(), why.c_str());
  }
  const std::string told = history.Finish();
  for (size_t at = 0, end; (end = told.find('\n', at)) != std::string::npos; at = end + 1)
    std::fprintf(stderr, "%s: %s\n", name.c_str(), told.substr(at, end - at).c_str());
  return code;
}
