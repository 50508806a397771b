// Tonaril on this computer: the program on an emulated PC shown in this terminal.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/command_line.h"
#include "host/console/console.h"
#include "host/port_list.h"
#include "host/real_host.h"
#include "host/records/records.h"
#include "host/sound/sound.h"
#include "host/sound_wiring.h"
#include "practice/answer_history.h"
#include "practice/program.h"
#include "practice/question_sound.h"
#include "practice/question_source.h"
#include "practice/settings.h"

namespace {

// What the libraries said into the log of this run (it replaces the last run's). Gives the log's
// name as its user would type it, for the lines that send the user there; "" when the libraries
// said nothing or the log could not be written, which trouble then tells.
std::string LogLibraryMessages(std::string& trouble) {
  const auto lines = host::TakeLibraryMessages();
  const std::time_t now = std::time(nullptr);
  char when[32] = "";
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  std::string header = host::VersionText();
  header.pop_back();
  header += ", run of " + std::string(when) + ": what the libraries said";
  const std::string file = host::RunLogFile();
  if (file.empty()) return "";  // no home folder: no log is kept
  if (std::string why; !host::WriteRunLog(file, header, lines, why)) {
    trouble = "the log " + host::ShownPath(file) + " could not be written (" + why + ")\n";
    return "";
  }
  return lines.empty() ? "" : host::ShownPath(file);
}

// Lines of text after "Bye", each as "NAME: LINE", wrapped at spaces to 80 columns.
void Tell(const std::string& name, const std::string& lines) {
  for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
    std::fputs(host::WrapAtSpaces(name + ": " + lines.substr(at, end - at)).c_str(), stderr);
}

// The actions that print something and end, with their exit code; nothing for the drill.
std::optional<int> PrintOnly(const host::CommandLine& line, const host::InputChoice& inputs,
                             const host::SettingsPlace& settings, const std::string& name) {
  switch (line.Act) {
    case host::CommandLine::Action::Fail:
      std::fprintf(stderr, "%s: %s (try --help)\n", name.c_str(), line.Error.c_str());
      return host::ExitUsage;
    case host::CommandLine::Action::Help:
      std::fputs(host::UsageText(name, host::SettingsPlaceLine(settings)).c_str(), stdout);
      return 0;
    case host::CommandLine::Action::Version:
      std::fputs(host::VersionText().c_str(), stdout);
      return 0;
    case host::CommandLine::Action::ListPorts: {
      const int code = host::ListPorts(line.Midi, inputs, stdout, stderr);
      std::printf("%s\n", host::SettingsPlaceLine(settings).c_str());
      std::fflush(stdout);
      std::string logTrouble;
      LogLibraryMessages(logTrouble);
      Tell(name, logTrouble);
      return code;
    }
    case host::CommandLine::Action::Stats:
      return host::PrintStats({line.HistoryFile, line.StatsSince, line.StatsSet, line.StatsCsv,
                               line.StatsTable, host::LocaleIsUtf8(), host::Today()},
                              name, stdout, stderr);
    case host::CommandLine::Action::Play:
      break;
  }
  return std::nullopt;
}

// The question's sound as the program's question-sound hook: what the cues put together (the
// course's part, the cadence, the reference) in the program's own steps.
void CuedQuestionSound(void* context, const QuestionCue& cue, QuestionSound& sound) {
  static_assert(host::CueSteps <= QuestionSoundSteps && host::CueStepNotes <= SoundStepNotes);
  auto* cues = static_cast<host::QuestionCues*>(context);
  const host::CueSound given =
      cues->Compose(cue.Note, cue.Play, cue.SettingsPatch, cue.NoteLengthMs);
  sound.Patch = given.Patch;
  for (int i = 0; i < given.StepCount; ++i) {
    const host::CueStep& step = given.Steps[i];
    SoundStep& out = sound.Steps[i];
    for (int n = 0; n < step.Count; ++n) out.Notes[n] = static_cast<uint8_t>(step.Notes[n]);
    out.NoteCount = static_cast<uint8_t>(step.Count);
    out.LengthMs = static_cast<uint16_t>(std::clamp(step.LengthMs, 0, 0xFFFF));
  }
  sound.StepCount = given.StepCount;
}

bool CadenceAsked(void* context) {
  return static_cast<host::QuestionCues*>(context)->TakeCadenceAsked();
}

// The audio drivers depend on how FluidSynth was built, so the parser cannot know them: false,
// told as a usage error, when --audio names one it was built without.
bool AudioDriverBuilt(const std::string& driver, const std::string& name) {
  if (driver.empty()) return true;
  const auto built = host::AudioDriversBuilt();
  if (std::find(built.begin(), built.end(), driver) != built.end()) return true;
  std::string known;
  for (const auto& each : built) known += (known.empty() ? "" : ", ") + each;
  std::fprintf(stderr, "%s: --audio takes one of %s, not '%s' (try --help)\n", name.c_str(),
               known.c_str(), driver.c_str());
  return false;
}

// The answers kept so far, for --focus and --goal, read when they first need them and without this
// run's own; none when there is no history to read.
std::unique_ptr<host::RecentHistory> KeptAnswers(const host::CommandLine& line,
                                                 host::HistorySession& history) {
  if (line.NoHistory || (!line.Focus && line.Goal == 0 && !line.Course) || history.File().empty())
    return nullptr;
  return std::make_unique<host::RecentHistory>(
      history.File(), [&history] { return history.Writer() ? history.Writer()->Session() : 0; });
}

// After "Bye": the run's summary, then on stderr a line for each thing that did not work (the
// settings, the history, the parts of the sound, those sending the user to the log, the log).
void TellTheEnd(host::HistorySession& history, const std::string& more,
                const host::SettingsFolder& folder, const std::vector<std::string>& soundFailures,
                const std::string& log, const std::string& logTrouble, const std::string& name) {
  const std::string summary = history.Summary();
  std::fputs((summary.empty() && !more.empty() ? "\n" + more : summary + more).c_str(), stdout);
  std::fflush(stdout);
  // The program keeps quiet when a settings save fails; the user hears of it once, below "Bye".
  if (const std::string& why = LastSettingsSaveFailure(); !why.empty())
    Tell(name, "the settings could not be saved: " + why + "\n");
  if (!folder.Trouble().empty())
    Tell(name, "settings: " + folder.Trouble() + "; " + folder.Place().File + " used instead\n");
  Tell(name, history.Finish());
  host::TellFailures(stderr, name, soundFailures, log);
  Tell(name, logTrouble);
}

// The drill on a real machine in this terminal, with its sound and its history, run in the
// settings' folder.
int Play(const host::CommandLine& line, const host::InputChoice& inputs,
         const host::SettingsPlace& settings, const std::string& name) {
  // The PC's current folder, where the program finds its Tonaril.ini.
  const host::SettingsFolder folder(settings);
  const bool unicode = host::LocaleIsUtf8();
  host::RealHost machine(name);
  if (!machine.Start()) return 1;
  // Nothing the libraries print lands on the screen: it goes to the run's log.
  host::StderrKept kept;
  machine.OnRestored([&kept] { kept.Stop(); });
  // Every answer into this run's summary and, unless --no-history, the history file; into the
  // drill's account in the status line; and, with --focus or --course, into the source of the
  // questions (the course's with its level, which the history keeps with the answer, and the
  // instrument the question sounded on, which the verdict names).
  // The file opens once the first screen is up (the screen's first Shown wakes the writer).
  host::HistorySession history(
      {!line.NoHistory, line.HistoryFile, [&machine] { machine.Wake(); }, true},
      host::StartDate(machine.StartTimeOfDay()));
  const std::unique_ptr<host::RecentHistory> past = KeptAnswers(line, history);
  host::DrillStatus::Setup goal{line.Goal, unicode, {}, nullptr};
  if (past) {
    goal.LastSessionOn = [&past](int noteCount, bool keyed) {
      return past->LastSessionOn(noteCount, keyed);
    };
  }
  host::DrillStatus drill(std::move(goal));
  // With --key, each question moved into the key (drawn at random, with --key=random).
  std::unique_ptr<host::KeySource> key;
  if (line.Keyed) {
    key = line.RandomKey ? std::make_unique<host::KeySource>(line.Key.Mode, std::random_device{}())
                         : std::make_unique<host::KeySource>(line.Key);
  }
  std::unique_ptr<host::FocusSource> focus;
  if (line.Focus) {
    // In a key, of the keyed answers' degrees; outside one, of the plain answers' pitch classes.
    std::optional<host::KeyMode> degrees;
    if (key) degrees = line.Key.Mode;
    focus = std::make_unique<host::FocusSource>(
        [&past, degrees] { return past ? past->LastAnswers(degrees) : host::FocusTally(); },
        std::random_device{}());
    if (degrees) focus->NameDegrees(*degrees);
  }
  std::unique_ptr<host::CourseRun> course;
  if (line.Course) {
    host::CourseCriterion criterion;
    criterion.LimitMs = line.CourseTimeMs;
    // In a key, the course on degrees, its level and weights from the keyed answers, each
    // question moved into the key.
    host::CourseRun::Setup setup{line.CourseLevel, criterion, std::random_device{}(), {}, {}};
    if (key) {
      setup.Degrees = line.Key.Mode;
      setup.Move = [&key](int setPitchClass, int lowOctave, int octaveCount, int drawnOctave) {
        return key->Note(setPitchClass, lowOctave, octaveCount, drawnOctave);
      };
    }
    const std::optional<host::KeyMode> degrees = setup.Degrees;
    course = std::make_unique<host::CourseRun>(
        std::move(setup),
        [&past, count = criterion.Answers, degrees] {
          return past ? past->LastCourse(count, degrees) : host::KeptCourse{};
        },
        [&past, degrees] {
          return past ? past->LastAnswers(degrees) : host::FocusTally();
        });
  }
  host::AnswerFanOut answers{&history, &drill, focus.get(),
                             [&machine] { return machine.NowMicros(); },
                             {}, {}, {}, {}, {}};
  if (course) {
    answers.CourseLevel = [&course] { return course->Level(); };
    answers.Instrument = [&course] { return course->InstrumentName(); };
    SetNoteSource(&host::CourseRun::Source, course.get());
  }
  if (key) {
    answers.Key = [&key] { return key->Current(); };
    // The course's note source moves its own questions into the key.
    if (!course) SetMovedNoteSource(&host::KeySource::Source, key.get());
  }
  // What each question sounds like before its note: the course's part, the key's cadence and the
  // reference note; after a wrong answer the next question has the cadence again.
  host::QuestionCues::Contributor courseSound;
  if (course) {
    courseSound = [&course](int note, int play, int settingsPatch) {
      const host::CourseRun::Sound given = course->SoundOf(note, play, settingsPatch);
      return host::QuestionCues::Contribution{given.Patch, given.AddedNote};
    };
  }
  host::QuestionCues cues({key.get(), line.Cadence, line.Reference}, std::move(courseSound));
  answers.Course = [&course, &cues](const AnswerRecord& row) {
    if (course) course->Answered(row);
    cues.Answered(row.Correct);
  };
  if (line.Reference != host::ReferenceKind::None)
    answers.Reference = [&cues] { return cues.ReferenceNote(); };
  if (course || key || line.Reference != host::ReferenceKind::None)
    SetQuestionSoundSource(&CuedQuestionSound, &cues);
  // F11 and Ctrl-K, in a key: the host's, for the cadence and the question again.
  if (cues.TakesCadenceKey()) {
    SetPlayAgainSource(&CadenceAsked, &cues);
    machine.SetCadenceKey([&cues] { cues.AskCadence(); });
  }
  SetAnswerSink(&host::AnswerFanOut::Sink<AnswerEvent>, &answers);
  if (focus) SetQuestionSource(&host::FocusSource::Source, focus.get());
  history.HoldWakes();
  const auto historyListens = machine.AddScreenShownListener([&history] { history.WakeWriter(); });
  // What killed --settings runs left in the runtime folder goes once the first screen is up.
  bool tidied = false;
  const auto tidyListens = machine.AddScreenShownListener([&tidied] {
    if (!std::exchange(tidied, true)) host::RemoveDeadLinkFolders();
  });
  int code;
  std::vector<std::string> failures;  // of the sound's parts
  // What the libraries print while the sound is closed, after the terminal is back, is kept too.
  std::optional<host::StderrKept> closing;
  {
    // MIDI ports, the built-in synthesizer and the on-screen piano on the PC's MIDI card.
    host::SoundWiring sound(machine.Machine(), [&machine] { machine.Wake(); },
                            {line.Midi, inputs, line.SoundFont, line.NoSynth, line.AudioDriver});
    sound.SetNotice(
        [&] {
          // The verdict, the goal and the history's trouble are kept whole in a narrow line.
          std::vector<host::StatusNotice> notices = {{drill.VerdictText(machine.NowMicros()), true},
                                                     {drill.GoalText(), true}};
          // The course's level with its notes where the line has room, else the note it added.
          if (course)
            notices.push_back({course->StatusText(true), true, course->StatusText(false)});
          if (key) notices.push_back({"in " + host::KeyName(key->Current()), true});
          if (cues.TakesCadenceKey()) notices.push_back({"F11: cadence", false});
          if (focus) notices.push_back({focus->StatusText(), false});
          notices.push_back({history.Hint(), true});
          return notices;
        },
        [&] { return drill.ChangesAt(machine.NowMicros()); });
    machine.SetPanel(&sound.PianoPanel());
    machine.SetKeyboardPiano(&sound.TypedPiano());
    sound.SetEchoHardwareInput(line.EchoInput);
    // After the history's, while the sound is there.
    const auto soundListens = machine.AddScreenShownListener([&sound] { sound.ScreenShown(); });
    code = machine.Run(RunTonaril);
    failures = sound.Failures();
    closing.emplace();
  }
  closing.reset();
  std::string logTrouble;
  const std::string log = LogLibraryMessages(logTrouble);
  TellTheEnd(history,
             drill.SummaryText() + (course ? course->SummaryText() : "") +
                 (focus ? focus->SummaryText(unicode) : ""),
             folder, failures, log, logTrouble, name);
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string name = argc > 0 && argv[0] ? argv[0] : "tonaril";
  host::CommandLine line = host::ParseCommandLine(argc, argv);
  // The program runs in the settings' folder: the files named on the command line are taken from
  // the folder Tonaril starts in.
  const std::string start = host::CurrentFolder();
  const host::SettingsPlace settings = host::FindSettingsPlace(line.SettingsFile, start);
  line.HistoryFile = host::AbsoluteIn(start, line.HistoryFile);
  line.SoundFont = host::AbsoluteIn(start, line.SoundFont);
  const host::InputChoice inputs{line.ConnectPatterns, line.ConnectNone};
  // Before any thread: no library joins JACK but to a server that runs.
  if (line.Act == host::CommandLine::Action::ListPorts ||
      line.Act == host::CommandLine::Action::Play)
    host::StartNoJackServer();
  if (const auto code = PrintOnly(line, inputs, settings, name)) return *code;
  // A file named by --settings that cannot be one (a history, say) is neither read nor replaced.
  if (settings.Where == host::SettingsPlace::Kind::Named) {
    if (const std::string why = host::SettingsFileRefusal(settings.File); !why.empty()) {
      std::fprintf(stderr, "%s: --settings: %s %s; it was left as it is\n", name.c_str(),
                   settings.File.c_str(), why.c_str());
      return host::ExitUsage;
    }
  }
  // With --no-synth there is no synthesizer to drive, and its engine is never loaded to check.
  if (!line.NoSynth && !AudioDriverBuilt(line.AudioDriver, name)) return host::ExitUsage;
  return Play(line, inputs, settings, name);
}
