#pragma once
// Tonaril's command line: getopt-style long options, parsed into one record. Parsing does nothing
// but parse; what each option does is up to the parts that read the record.
#include <string>
#include <vector>

#include "host/records/records.h"
#include "host/sound/sound.h"

namespace host {

struct CommandLine {
  // What the process does: play the drill, or print something and end.
  enum class Action { Play, Help, Version, ListPorts, Stats, Fail };
  Action Act = Action::Play;

  MidiChoice Midi = MidiChoice::Auto;
  // Inputs whose names match one of these are connected to MIDI IN; empty: every hardware input.
  std::vector<std::string> ConnectPatterns;
  bool ConnectNone = false;  // --connect=none
  std::string SoundFont;     // --soundfont=FILE; empty: the search
  bool NoSynth = false;
  std::string AudioDriver;  // --audio=DRIVER; empty: the synthesizer's default output
  bool EchoInput = false;   // --echo-input: what hardware inputs play sounds on the synthesizer too

  std::string SettingsFile;  // --settings=FILE; empty: the folder's own or the user's
  std::string HistoryFile;  // --history=FILE; empty: the default place
  bool NoHistory = false;
  std::string StatsSince;    // --since=DATE (YYYY-MM-DD)
  int StatsSet = 0;          // --set=N, 2..12; 0: every note set
  bool StatsCsv = false;     // --format=csv
  std::string StatsTable;    // --table=notes|confusion|sessions|days; "": one row per answer

  bool Focus = false;  // --focus: ask the notes missed more often
  int Goal = 0;        // --goal=N answers; 0: none
  bool Course = false;      // --course: the course chooses the pitch classes, level by level
  int CourseLevel = 0;      // --course-level=N, 1..10; 0: where the last course run left off
  int CourseTimeMs = 2000;  // --course-time=SECONDS: a level's median response time, at most
  bool Keyed = false;       // --key: the practice set's notes as degrees of a key
  bool RandomKey = false;   // --key=random: a key drawn at the start and every 16 questions
  MusicalKey Key;           // --key=NOTE in --mode=major|minor (major); its mode for random
  bool Cadence = true;      // --cadence=on|off (with --key): the drill's own cadences
  // --reference=tonic|previous: a note before each play of the question's
  ReferenceKind Reference = ReferenceKind::None;

  std::string Error;  // Act == Fail: the one-line reason, without the program's name
};

// argv[0] is the program's name. Never prints and never exits.
CommandLine ParseCommandLine(int argc, char* const argv[]);

// The largest --goal.
constexpr int MostGoal = 10000;

// Exit codes of the ways the command line ends the process.
constexpr int ExitUsage = 2;

// The text --help prints on stdout; settingsLine says which settings file is in use.
std::string UsageText(const std::string& programName, const std::string& settingsLine);
// The text --version prints.
std::string VersionText();
// Every long option, without its dashes ("midi", "connect", ...), as the parser knows them.
std::vector<std::string> LongOptionNames();

}  // namespace host
