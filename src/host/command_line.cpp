/*
 * Turns argv into one CommandLine record, or into one that says what was wrong, and supplies the
 * usage, version and option-name texts. getopt_long reads the words through LongOptions; Take
 * checks each value on its own and stores it, leaving in Asked what the record cannot show;
 * Combine then settles the action and refuses options that do not go together. The first error
 * ends the parse, and nothing here prints or exits. getopt's place is kept in process-wide
 * globals, so two parses must not run at the same time.
 */
#include "host/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

namespace host {
namespace {

// What getopt_long returns for each option and Take switches on. A new option needs an id here, a
// row in LongOptions, a case in Take and its lines in UsageText.
enum OptionId : int {
  OptHelp = 'h',
  OptVersion = 'V',
  // Options without a letter start at 256, past the character codes, so their ids cannot equal a
  // short option or getopt's ':' and '?'.
  OptMidi = 256,
  OptConnect,
  OptListPorts,
  OptSoundFont,
  OptNoSynth,
  OptAudio,
  OptEchoInput,
  OptSettings,
  OptHistory,
  OptNoHistory,
  OptStats,
  OptSince,
  OptSet,
  OptFormat,
  OptTable,
  OptFocus,
  OptGoal,
  OptCourse,
  OptCourseLevel,
  OptCourseTime,
  OptKey,
  OptMode,
  OptCadence,
  OptReference,
};

// With a null flag pointer getopt_long returns the row's last member, the id. It also accepts an
// unambiguous beginning of a name (--sound for --soundfont), while an exact name wins over longer
// ones: --set is not mistaken for --settings. The row of zeros ends the table, which is why the
// loops over it test the name.
const option LongOptions[] = {
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {"midi", required_argument, nullptr, OptMidi},
    {"connect", required_argument, nullptr, OptConnect},
    {"list-ports", no_argument, nullptr, OptListPorts},
    {"soundfont", required_argument, nullptr, OptSoundFont},
    {"no-synth", no_argument, nullptr, OptNoSynth},
    {"audio", required_argument, nullptr, OptAudio},
    {"echo-input", no_argument, nullptr, OptEchoInput},
    {"settings", required_argument, nullptr, OptSettings},
    {"history", required_argument, nullptr, OptHistory},
    {"no-history", no_argument, nullptr, OptNoHistory},
    {"stats", no_argument, nullptr, OptStats},
    {"since", required_argument, nullptr, OptSince},
    {"set", required_argument, nullptr, OptSet},
    {"format", required_argument, nullptr, OptFormat},
    {"table", required_argument, nullptr, OptTable},
    {"focus", no_argument, nullptr, OptFocus},
    {"goal", required_argument, nullptr, OptGoal},
    {"course", no_argument, nullptr, OptCourse},
    {"course-level", required_argument, nullptr, OptCourseLevel},
    {"course-time", required_argument, nullptr, OptCourseTime},
    {"key", required_argument, nullptr, OptKey},
    {"mode", required_argument, nullptr, OptMode},
    {"cadence", required_argument, nullptr, OptCadence},
    {"reference", required_argument, nullptr, OptReference},
    {nullptr, 0, nullptr, 0},
};

// Checks the shape and the ranges only: the day may be up to 31 in any month. The length is tested
// first, so the fixed indices stay within the text.
bool ValidDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  const int month = std::atoi(text.substr(5, 2).c_str());
  const int day = std::atoi(text.substr(8, 2).c_str());
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

CommandLine Failed(std::string why) {
  CommandLine line;
  line.Act = CommandLine::Action::Fail;
  line.Error = std::move(why);
  return line;
}

// What the options ask for beyond the record's own fields, for the checks once all are in.
struct Asked {
  // The actions are only noted while reading, so that their order on the command line does not
  // matter; Combine ranks them.
  bool Help = false;
  bool Version = false;
  bool Stats = false;
  bool ListPorts = false;
  std::string StatsOnly;  // the last option given that means something only with --stats
  std::string CourseOnly;  // the last option given that means something only with --course
  // Kept beside the record because there --mode=major looks the same as no --mode.
  bool Mode = false;       // --mode, which means something only with --key
  bool Cadence = false;    // --cadence, likewise
  bool Reference = false;  // --reference, which goes with a drill
};

// One option and its value into the record; the reason when the value is not one it takes.
std::optional<std::string> Take(int id, const std::string& value, CommandLine& line, Asked& asked) {
  switch (id) {
    case OptHelp: asked.Help = true; break;
    case OptVersion: asked.Version = true; break;
    case OptMidi:
      if (value == "auto") line.Midi = MidiChoice::Auto;
      else if (value == "alsa") line.Midi = MidiChoice::Alsa;
      else if (value == "jack") line.Midi = MidiChoice::Jack;
      else if (value == "none") line.Midi = MidiChoice::None;
      else return "--midi takes auto, alsa, jack or none, not '" + value + "'";
      break;
    case OptConnect:
      if (value.empty()) return "--connect needs a pattern (or none)";
      // A reserved word, not a pattern. Whether patterns were given as well is left to Combine,
      // since they may still follow.
      if (value == "none") line.ConnectNone = true;
      else line.ConnectPatterns.push_back(value);
      break;
    case OptListPorts: asked.ListPorts = true; break;
    case OptSoundFont:
      if (value.empty()) return "--soundfont needs a file";
      line.SoundFont = value;
      break;
    case OptNoSynth: line.NoSynth = true; break;
    case OptAudio:
      if (value.empty()) return "--audio needs a driver name";
      line.AudioDriver = value;
      break;
    case OptEchoInput: line.EchoInput = true; break;
    case OptSettings:
      if (value.empty()) return "--settings needs a file";
      line.SettingsFile = value;
      break;
    case OptHistory:
      // An empty name would look like no --history at all to Combine, which tests the string.
      if (value.empty()) return "--history needs a file";
      line.HistoryFile = value;
      break;
    case OptNoHistory: line.NoHistory = true; break;
    case OptStats: asked.Stats = true; break;
    case OptSince:
      if (!ValidDate(value)) return "--since takes a date as YYYY-MM-DD, not '" + value + "'";
      line.StatsSince = value;
      asked.StatsOnly = "--since";
      break;
    case OptSet: {
      char* end = nullptr;
      // end stops at the first character outside the number, so 5x leaves the x and is refused. An
      // empty value leaves end on the terminator just as 5 does, hence its own test. A number too
      // large for long is clamped to the type's limit and fails the range, which also keeps the
      // cast to int exact.
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 2 || n > 12)
        return "--set takes a number of notes from 2 to 12, not '" + value + "'";
      line.StatsSet = static_cast<int>(n);
      asked.StatsOnly = "--set";
      break;
    }
    case OptFormat:
      if (value == "csv") line.StatsCsv = true;
      else if (value != "text") return "--format takes text or csv, not '" + value + "'";
      asked.StatsOnly = "--format";
      break;
    case OptTable:
      if (std::find(std::begin(StatsTableNames), std::end(StatsTableNames), value) ==
          std::end(StatsTableNames)) {
        std::string names;  // "notes, confusion, ... or course"
        // Comparing pointers is enough to spot the last element, as both come from the same array.
        // Names a, b, c come out as "a, b or c": nothing before the first, " or " before the last.
        for (const char* name : StatsTableNames)
          names += (names.empty() ? "" : name == *std::rbegin(StatsTableNames) ? " or " : ", ") +
                   std::string(name);
        return "--table takes " + names + ", not '" + value + "'";
      }
      line.StatsTable = value;
      asked.StatsOnly = "--table";
      break;
    case OptFocus: line.Focus = true; break;
    case OptGoal: {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      // At least 1: Combine takes Goal > 0 as the sign that a goal was given.
      if (value.empty() || *end != '\0' || n < 1 || n > MostGoal)
        return "--goal takes a number of answers from 1 to " + std::to_string(MostGoal) +
               ", not '" + value + "'";
      line.Goal = static_cast<int>(n);
      break;
    }
    case OptCourse: line.Course = true; break;
    case OptCourseLevel: {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 1 || n > 10)
        return "--course-level takes a level from 1 to 10, not '" + value + "'";
      line.CourseLevel = static_cast<int>(n);
      asked.CourseOnly = "--course-level";
      break;
    }
    case OptCourseTime: {
      // Seconds, whole or with a decimal point: 0.5 to 10.
      char* end = nullptr;
      // strtod alone would also take a sign, an exponent, hexadecimal, inf or nan; the character
      // check leaves only digits and points. 1.2.3 passes that check but stops strtod at its
      // second point, so the test of *end refuses it.
      const double seconds = std::strtod(value.c_str(), &end);
      const bool digits = value.find_first_not_of("0123456789.") == std::string::npos;
      if (value.empty() || !digits || *end != '\0' || !(seconds >= 0.5 && seconds <= 10))
        return "--course-time takes seconds from 0.5 to 10, not '" + value + "'";
      // The cast cuts the fraction off, so adding 0.5 first rounds to the nearest millisecond:
      // 1.2346 gives 1235.1, then 1235.
      line.CourseTimeMs = static_cast<int>(seconds * 1000 + 0.5);
      asked.CourseOnly = "--course-time";
      break;
    }
    case OptKey:
      if (value == "random") {
        line.RandomKey = true;
      } else if (const auto fifths = ParseNoteName(value)) {
        // Not final yet: --mode may still follow, so Combine passes both through KeyOf at the end.
        line.Key.Fifths = *fifths;
        // Undoes an earlier --key=random, so the last --key decides.
        line.RandomKey = false;
      } else {
        return "--key takes a note from C to B (C, C#, Db, D, ... Bb, B) or random, not '" +
               value + "'";
      }
      // Set for a random key as well: Combine asks only whether there is a key, not which.
      line.Keyed = true;
      break;
    case OptMode:
      if (const auto mode = ParseMode(value)) line.Key.Mode = *mode;
      else return "--mode takes major or minor, not '" + value + "'";
      asked.Mode = true;
      break;
    case OptCadence:
      if (value == "on") line.Cadence = true;
      else if (value == "off") line.Cadence = false;
      else return "--cadence takes on or off, not '" + value + "'";
      asked.Cadence = true;
      break;
    case OptReference:
      if (value == "tonic") line.Reference = ReferenceKind::Tonic;
      else if (value == "previous") line.Reference = ReferenceKind::Previous;
      else return "--reference takes tonic or previous, not '" + value + "'";
      asked.Reference = true;
      break;
  }
  return std::nullopt;
}

// getopt's ':': the option just read needs a value and got none.
std::string MissingValue(char* const argv[]) {
  // optopt holds the id of the option that lacks its value, so the full name is found even when it
  // was typed short: --sound as the last word gives "--soundfont needs a value".
  for (const option& o : LongOptions)
    if (o.name && o.val == optopt) return std::string("--") + o.name + " needs a value";
  return std::string(argv[optind - 1]) + " needs a value";
}

// getopt's '?'. A value given to an option that takes none ("--no-synth=yes"): getopt names the
// option by its id. An unknown long option is told by its own text; an unknown short one by its
// letter.
std::string NotAnOption(char* const argv[]) {
  const std::string given = argv[optind - 1];
  for (const option& o : LongOptions) {
    // For --no-synth=yes optopt is OptNoSynth and the word begins with "--no-synth=", so the user
    // is told that --no-synth takes no value.
    if (o.name && o.val == optopt && given.rfind(std::string("--") + o.name + "=", 0) == 0)
      return std::string("--") + o.name + " takes no value";
  }
  const bool longOption = given.rfind("--", 0) == 0;
  // optopt holds an unknown letter but is 0 for an unknown long name: -hx is reported as -x, while
  // --foo=1 is quoted whole.
  const std::string text =
      !longOption && optopt ? std::string("-") + static_cast<char>(optopt) : given;
  return "unknown option " + text;
}

// Once every option is in: what the process does, and the options that cannot go together.
std::optional<std::string> Combine(CommandLine& line, const Asked& asked) {
  using Action = CommandLine::Action;
  // Help wins over version, and both over the rest, so --help --stats --list-ports shows the help
  // instead of failing.
  if (asked.Help) line.Act = Action::Help;
  else if (asked.Version) line.Act = Action::Version;
  else if (asked.Stats && asked.ListPorts)
    return "--stats and --list-ports cannot be used together";
  else if (asked.Stats) line.Act = Action::Stats;
  else if (asked.ListPorts) line.Act = Action::ListPorts;
  // Tested for Play only, so --help --set=5 still gives the help. Of several such options, the
  // last one given is named.
  if (!asked.StatsOnly.empty() && !asked.Stats && line.Act == Action::Play)
    return asked.StatsOnly + " goes with --stats";
  if (line.Midi == MidiChoice::None && !line.ConnectPatterns.empty())
    return "--connect needs a MIDI system: it cannot be used with --midi=none";
  if (line.Midi == MidiChoice::None && line.Act == Action::ListPorts)
    return "--list-ports needs a MIDI system: it cannot be used with --midi=none";
  if (line.ConnectNone && !line.ConnectPatterns.empty())
    return "--connect=none cannot be combined with a --connect pattern";
  if (line.NoHistory && !line.HistoryFile.empty())
    return "--history and --no-history cannot be used together";
  // With both --focus and --goal, --focus is the one named. asked.Stats is enough to choose the
  // other name, as --stats together with --list-ports was refused above.
  if ((line.Act == Action::Stats || line.Act == Action::ListPorts) && (line.Focus || line.Goal > 0))
    return std::string(line.Focus ? "--focus" : "--goal") + " goes with a drill, not with " +
           (asked.Stats ? "--stats" : "--list-ports");
  if (!asked.CourseOnly.empty() && !line.Course) return asked.CourseOnly + " goes with --course";
  if ((line.Act == Action::Stats || line.Act == Action::ListPorts) && line.Course)
    return std::string("--course goes with a drill, not with ") +
           (asked.Stats ? "--stats" : "--list-ports");
  if (asked.Mode && !line.Keyed) return std::string("--mode goes with --key");
  // Without a key there is no cadence to turn on or off.
  if (asked.Cadence && !line.Keyed) return std::string("--cadence goes with --key");
  if ((line.Act == Action::Stats || line.Act == Action::ListPorts) && asked.Reference)
    return std::string("--reference goes with a drill, not with ") +
           (asked.Stats ? "--stats" : "--list-ports");
  if ((line.Act == Action::Stats || line.Act == Action::ListPorts) && line.Keyed)
    return std::string("--key goes with a drill, not with ") +
           (asked.Stats ? "--stats" : "--list-ports");
  // The tonic as written, respelled where the key's signature would pass seven.
  line.Key = KeyOf(line.Key.Fifths, line.Key.Mode);
  if (line.Act == Action::Stats && line.NoHistory)
    return "--stats reads the history: it cannot be used with --no-history";
  return std::nullopt;
}

}  // namespace

// Reads the options, then looks for leftover words, then for bad combinations, and reports the
// first trouble found as a record whose Act is Fail. It can be called again in the same process:
// with glibc, setting optind to 0 rather than 1 also drops a place inside a group of letters,
// which a parse ended by an error can leave behind.
CommandLine ParseCommandLine(int argc, char* const argv[]) {
  CommandLine line;
  Asked asked;
  // getopt keeps its place in globals: start over, and say nothing on stderr.
  optind = 0;
  opterr = 0;
  int id;
  // The leading ':' makes a missing argument ':' rather than '?'.
  while ((id = getopt_long(argc, argv, ":hV", LongOptions, nullptr)) != -1) {
    std::optional<std::string> error;
    // ':' and '?' are getopt's own answers, not ids, so they do not go to Take. optarg is null for
    // an option without a value; Take needs a string and gets an empty one.
    if (id == ':') error = MissingValue(argv);
    else if (id == '?') error = NotAnOption(argv);
    else error = Take(id, optarg ? optarg : "", line, asked);
    if (error) return Failed(*error);
  }
  // Words that are not options remain from optind on. None is accepted, so the first of them is
  // named.
  if (optind < argc) return Failed(std::string("unexpected argument '") + argv[optind] + "'");
  if (const auto error = Combine(line, asked)) return Failed(*error);
  return line;
}

// settingsLine, the caller's, goes between the options and the pointer to the manual page. The
// options are written out by hand: names, ranges and defaults repeat what is set elsewhere and
// have to be changed along with it.
std::string UsageText(const std::string& programName, const std::string& settingsLine) {
  return "Usage: " + programName + R"( [OPTION]...
An ear-training drill: Tonaril plays a note, you answer on a MIDI keyboard
(or on the computer keyboard: F12), right when the pitch class matches.

  --midi=SYSTEM       auto (JACK when a server runs, else ALSA), alsa, jack, none
  --connect=PATTERN   connect the MIDI inputs whose names contain PATTERN
                      (repeatable); default: every hardware input; none: none
  --list-ports        print the MIDI inputs and outputs that could be connected
  --soundfont=FILE    the built-in synthesizer's General MIDI soundfont
  --no-synth          start with the built-in synthesizer off and not loaded
  --audio=DRIVER      the synthesizer's audio driver (pulseaudio, alsa, jack...)
  --echo-input        play what MIDI keyboards send on the synthesizer too
  --settings=FILE     read and save the settings in FILE (default: Tonaril.ini
                      of the folder Tonaril starts in when it has one, else
                      $XDG_CONFIG_HOME/tonaril/Tonaril.ini)
  --history=FILE      keep the answers in FILE
                      (default $XDG_STATE_HOME/tonaril/history.db)
  --no-history        keep no history
  --focus             ask the notes you miss more often (from the history)
  --goal=N            count the answers towards N and say when they are reached
  --course            a course from three notes to twelve: Tonaril chooses them,
                      a note more each time you are right and quick (kept)
    --course-level=N    start (or go back) at level N, 1 to 10
    --course-time=SEC   the median answer time a level asks, 0.5 to 10 (2)
  --key=NOTE          ask the set's notes as degrees of the key of NOTE (C, C#,
                      Db, ... B), or of a key drawn every 16 questions (random)
    --mode=MODE         major (the default) or minor
    --cadence=off       no cadence before the first question, a new key or
                        after a wrong answer (F11 or Ctrl-K still plays one)
  --reference=REF     before each question the tonic (C without a key) or the
                      previous question's note (previous), to hear the interval
  --stats             print statistics of the history and exit
    --since=DATE        only answers from DATE (YYYY-MM-DD) on
    --set=N             only drills with N notes in the practice set
    --format=csv        one table for spreadsheets: a row per answer
    --table=TABLE       that table alone: notes, confusion, sessions, days or course
  -h, --help          print this help and exit
  -V, --version       print the version and exit

)" + settingsLine + "\nSee tonaril(1).\n";
}

// TONARIL_VERSION has to be a macro for a string literal, as the compiler joins the three pieces
// into one.
std::string VersionText() { return "tonaril " TONARIL_VERSION "\n"; }

// The names come in the table's order, without the leading dashes. They are read from LongOptions
// itself, so a new row shows up here with no further change.
std::vector<std::string> LongOptionNames() {
  std::vector<std::string> names;
  for (const option& o : LongOptions)
    if (o.name) names.emplace_back(o.name);
  return names;
}

}  // namespace host
