// The command line as a table: valid options, unknown ones, missing values, conflicts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/command_line.h"

namespace host {
namespace {

using Action = CommandLine::Action;

// Builds the argument vector main would get, program name first, and parses it. The argument
// strings are destroyed when this returns, while the tests read the result afterwards, so the
// values kept in a CommandLine must not point into argv.
CommandLine Parse(std::vector<std::string> args) {
  // The name goes in before any pointer is taken: an insert moves the strings, and a short string
  // keeps its characters inside itself, so earlier pointers would dangle.
  args.insert(args.begin(), "tonaril");
  std::vector<char*> argv;
  // By reference, since a pointer into a loop copy would be dead after its turn. data() gives the
  // writable characters that a char* argv asks for.
  for (auto& a : args) argv.push_back(a.data());
  // argv ends with a null pointer as in main; the count passed below leaves it out.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

// One row of the table. ErrorHas is looked at only when Act is Fail, so the other rows leave it
// empty.
struct Case {
  std::vector<std::string> Args;
  Action Act;
  std::string ErrorHas;  // for Fail: part of the one-line reason
};

class Options : public testing::TestWithParam<Case> {};

// Both checks are EXPECT, so a wrong action still prints the parser's reason and a Fail row also
// has its text checked.
TEST_P(Options, GiveTheActionOrTheReason) {
  const Case& c = GetParam();
  const CommandLine line = Parse(c.Args);
  EXPECT_EQ(line.Act, c.Act) << line.Error;
  if (c.Act == Action::Fail) {
    // Only a part is compared, which leaves the rest of the wording free to change. An empty
    // ErrorHas in a Fail row would match any text.
    EXPECT_NE(line.Error.find(c.ErrorHas), std::string::npos) << line.Error;
    EXPECT_EQ(line.Error.find('\n'), std::string::npos);
  }
}

// Rows stand on both sides of the limits: --goal=10000 plays while 0 and 10001 fail, and
// --course-time takes 0.5 and 10 but not 0.4 or 10.5. 1e0 equals 1 yet is refused, so the form of
// a number counts as well as its range. An unknown option after --help still fails, so the whole
// line is read before an action is settled. gtest numbers the rows from 0 in the test names, so a
// row added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    testing::Values(
        Case{{}, Action::Play, ""}, Case{{"--help"}, Action::Help, ""},
        Case{{"-h"}, Action::Help, ""}, Case{{"--version"}, Action::Version, ""},
        Case{{"-V"}, Action::Version, ""}, Case{{"--list-ports"}, Action::ListPorts, ""},
        Case{{"--stats", "--since=2026-12-01", "--set=5", "--format=csv"}, Action::Stats, ""},
        Case{{"--midi=jack", "--connect=Keystation", "--connect", "nano"}, Action::Play, ""},
        Case{{"--list-ports", "--midi=alsa", "--connect=nano"}, Action::ListPorts, ""},
        Case{{"--no-synth", "--echo-input", "--soundfont=a.sf2", "--audio=jack"}, Action::Play, ""},
        Case{{"--midi=none", "--connect=none"}, Action::Play, ""},
        Case{{"--midi=none", "--connect=nano"}, Action::Fail, "--connect needs a MIDI system"},
        Case{{"--list-ports", "--midi=none"}, Action::Fail, "--list-ports needs a MIDI system"},
        Case{{"--echo-input=yes"}, Action::Fail, "--echo-input takes no value"},
        Case{{"--help=me"}, Action::Fail, "--help takes no value"},
        Case{{"--bogus=1"}, Action::Fail, "unknown option --bogus=1"},
        Case{{"--audio="}, Action::Fail, "--audio needs a driver name"},
        Case{{"--settings="}, Action::Fail, "--settings needs a file"},
        Case{{"--settings=a.ini", "--midi=none"}, Action::Play, ""},
        Case{{"--help", "--bogus-later-is-still-an-error"}, Action::Fail, "unknown option"},
        Case{{"--bogus"}, Action::Fail, "unknown option --bogus"},
        Case{{"-x"}, Action::Fail, "unknown option -x"},
        Case{{"--midi"}, Action::Fail, "--midi needs a value"},
        Case{{"--soundfont"}, Action::Fail, "--soundfont needs a value"},
        Case{{"--midi=oss"}, Action::Fail, "--midi takes auto, alsa, jack or none"},
        Case{{"--connect="}, Action::Fail, "--connect needs a pattern"},
        Case{{"--connect=none", "--connect=nano"}, Action::Fail, "cannot be combined"},
        Case{{"--history=h.db", "--no-history"}, Action::Fail, "cannot be used together"},
        Case{{"--stats", "--no-history"}, Action::Fail, "--no-history"},
        Case{{"--stats", "--list-ports"}, Action::Fail, "cannot be used together"},
        Case{{"--since=2026-12-01"}, Action::Fail, "--since goes with --stats"},
        Case{{"--stats", "--since=yesterday"}, Action::Fail, "YYYY-MM-DD"},
        Case{{"--stats", "--set=13"}, Action::Fail, "from 2 to 12"},
        Case{{"--stats", "--set=3x"}, Action::Fail, "from 2 to 12"},
        Case{{"--stats", "--format=xml"}, Action::Fail, "text or csv"},
        Case{{"--focus", "--goal=20"}, Action::Play, ""},
        Case{{"--focus", "--no-history"}, Action::Play, ""},
        Case{{"--goal=10000"}, Action::Play, ""},
        Case{{"--goal=0"}, Action::Fail, "--goal takes a number of answers from 1 to 10000"},
        Case{{"--goal=10001"}, Action::Fail, "from 1 to 10000"},
        Case{{"--goal=7x"}, Action::Fail, "from 1 to 10000"},
        Case{{"--goal"}, Action::Fail, "--goal needs a value"},
        Case{{"--focus=yes"}, Action::Fail, "--focus takes no value"},
        Case{{"--stats", "--focus"}, Action::Fail, "--focus goes with a drill, not with --stats"},
        Case{{"--list-ports", "--goal=3"}, Action::Fail, "--goal goes with a drill"},
        Case{{"--stats", "--format=csv", "--table=sessions"}, Action::Stats, ""},
        Case{{"--stats", "--table=days"}, Action::Stats, ""},
        Case{{"--stats", "--format=csv", "--table=course"}, Action::Stats, ""},
        Case{{"--stats", "--format=csv", "--table=answers"}, Action::Fail,
             "--table takes notes, confusion, sessions, days or course"},
        Case{{"--table=notes"}, Action::Fail, "--table goes with --stats"},
        Case{{"--course", "--course-level=10", "--course-time=0.5"}, Action::Play, ""},
        Case{{"--course", "--goal=20", "--course-time=10"}, Action::Play, ""},
        Case{{"--course-level=3"}, Action::Fail, "--course-level goes with --course"},
        Case{{"--course-time=1.5"}, Action::Fail, "--course-time goes with --course"},
        Case{{"--course", "--course-level=0"}, Action::Fail, "level from 1 to 10, not '0'"},
        Case{{"--course", "--course-level=11"}, Action::Fail, "level from 1 to 10"},
        Case{{"--course", "--course-time=0.4"}, Action::Fail, "seconds from 0.5 to 10, not"},
        Case{{"--course", "--course-time=10.5"}, Action::Fail, "seconds from 0.5 to 10"},
        Case{{"--course", "--course-time=-1"}, Action::Fail, "seconds from 0.5 to 10"},
        Case{{"--course", "--course-time=1e0"}, Action::Fail, "seconds from 0.5 to 10"},
        Case{{"--course", "--course-time=nan"}, Action::Fail, "seconds from 0.5 to 10"},
        Case{{"--stats", "--course"}, Action::Fail, "--course goes with a drill"},
        Case{{"--key=D", "--mode=minor", "--goal=20", "--focus"}, Action::Play, ""},
        Case{{"--key=random", "--mode=major"}, Action::Play, ""},
        Case{{"--key=bb"}, Action::Play, ""},
        Case{{"--key=H"}, Action::Fail, "--key takes a note from C to B (C, C#, Db, D, ... Bb, B)"
                                        " or random, not 'H'"},
        Case{{"--key=Cb"}, Action::Fail, "--key takes a note from C to B"},
        Case{{"--key=D", "--mode=dorian"}, Action::Fail, "--mode takes major or minor, not 'do"},
        Case{{"--key="}, Action::Fail, "--key takes a note"},
        Case{{"--mode=minor"}, Action::Fail, "--mode goes with --key"},
        Case{{"--stats", "--key=D"}, Action::Fail, "--key goes with a drill, not with --stats"},
        Case{{"--key=D", "--course", "--mode=minor"}, Action::Play, ""},
        Case{{"--key=D", "--cadence=off", "--reference=previous"}, Action::Play, ""},
        Case{{"--reference=tonic", "--course"}, Action::Play, ""},
        Case{{"--key=D", "--cadence=no"}, Action::Fail, "--cadence takes on or off, not 'no'"},
        Case{{"--cadence=off"}, Action::Fail, "--cadence goes with --key"},
        Case{{"--reference=fifth"}, Action::Fail,
             "--reference takes tonic or previous, not 'fifth'"},
        Case{{"--reference="}, Action::Fail, "--reference takes tonic or previous"},
        Case{{"--stats", "--reference=tonic"}, Action::Fail,
             "--reference goes with a drill, not with --stats"},
        Case{{"extra"}, Action::Fail, "unexpected argument 'extra'"}));

// Checks the fields behind the action: values as typed, defaults when an option is absent, and
// what a repeated option does.
TEST(CommandLineValues, AreKeptAsGiven) {
  const CommandLine line =
      Parse({"--midi=alsa", "--connect=Key", "--connect=nano", "--soundfont=/a.sf2", "--no-synth",
             "--audio=pulseaudio", "--history=/tmp/h.db", "--settings=my.ini"});
  EXPECT_EQ(line.Midi, MidiChoice::Alsa);
  // A repeated --connect adds a pattern and keeps the order given, unlike --cadence and
  // --reference below, where the last one wins.
  EXPECT_EQ(line.ConnectPatterns, (std::vector<std::string>{"Key", "nano"}));
  EXPECT_FALSE(line.ConnectNone);
  EXPECT_EQ(line.SoundFont, "/a.sf2");
  EXPECT_TRUE(line.NoSynth);
  EXPECT_EQ(line.AudioDriver, "pulseaudio");
  EXPECT_FALSE(line.EchoInput);
  EXPECT_TRUE(Parse({"--echo-input"}).EchoInput);
  EXPECT_EQ(line.HistoryFile, "/tmp/h.db");
  EXPECT_EQ(line.SettingsFile, "my.ini");
  // The word none sets a flag of its own; the table above shows that it cannot be mixed with a
  // pattern.
  EXPECT_TRUE(Parse({"--connect=none"}).ConnectNone);
  EXPECT_EQ(Parse({"--midi=none"}).Midi, MidiChoice::None);
  EXPECT_EQ(Parse({}).Midi, MidiChoice::Auto);
  const CommandLine drill = Parse({"--focus", "--goal=20"});
  EXPECT_TRUE(drill.Focus);
  EXPECT_EQ(drill.Goal, 20);
  EXPECT_FALSE(Parse({}).Focus);
  // 0 stands for no goal given. It cannot be mistaken for a typed value, because --goal accepts
  // only 1 to 10000.
  EXPECT_EQ(Parse({}).Goal, 0);
  EXPECT_EQ(Parse({"--stats", "--format=csv", "--table=confusion"}).StatsTable, "confusion");
  const CommandLine course = Parse({"--course", "--course-level=4", "--course-time=1.25"});
  EXPECT_TRUE(course.Course);
  EXPECT_EQ(course.CourseLevel, 4);
  // Seconds on the command line become whole milliseconds: 1.25 * 1000 = 1250.
  EXPECT_EQ(course.CourseTimeMs, 1250);
  // 0 lies outside the accepted levels 1 to 10, so it marks a course without a level asked for.
  EXPECT_EQ(Parse({"--course"}).CourseLevel, 0);
  EXPECT_EQ(Parse({"--course"}).CourseTimeMs, 2000);
  EXPECT_FALSE(Parse({}).Keyed);
  // The cadence is on unless switched off, and of several --cadence options the last decides.
  EXPECT_TRUE(Parse({"--key=D"}).Cadence);
  EXPECT_FALSE(Parse({"--key=D", "--cadence=off"}).Cadence);
  EXPECT_TRUE(Parse({"--key=D", "--cadence=off", "--cadence=on"}).Cadence);
  EXPECT_EQ(Parse({}).Reference, ReferenceKind::None);
  EXPECT_EQ(Parse({"--reference=tonic"}).Reference, ReferenceKind::Tonic);
  EXPECT_EQ(Parse({"--reference=tonic", "--reference=previous"}).Reference,
            ReferenceKind::Previous);
}

// The key's name depends on the mode too, and the mode may come before or after --key, so the
// spelling can be settled only once both are known.
TEST(CommandLineValues, AKeyIsKeptSpelledAndInItsMode) {
  struct Case {
    std::vector<std::string> Args;
    const char* Key;  // its name; "" for a random one
    KeyMode Mode;
  };
  // D# major would need nine sharps and is kept as Eb major with three flats; Db minor would need
  // eight flats and becomes C# minor with four sharps. A small letter is accepted, as in f#. Of
  // two --key options the last counts, whether it is a note or random.
  for (const Case& c : std::vector<Case>{
           {{"--key=D"}, "D major", KeyMode::Major},
           {{"--mode=minor", "--key=f#"}, "F# minor", KeyMode::Minor},
           {{"--key=D#"}, "Eb major", KeyMode::Major},
           {{"--key=Db", "--mode=minor"}, "C# minor", KeyMode::Minor},
           {{"--key=C", "--key=random", "--mode=minor"}, "", KeyMode::Minor},
           {{"--key=random", "--key=Ab"}, "Ab major", KeyMode::Major},
       }) {
    const CommandLine line = Parse(c.Args);
    // A failed parse ends the test here, as the fields below would mean nothing.
    ASSERT_EQ(line.Act, Action::Play) << line.Error;
    EXPECT_TRUE(line.Keyed);
    EXPECT_EQ(line.RandomKey, std::string(c.Key).empty()) << c.Key;
    // A random key has no name to compare yet; its mode is still checked below.
    if (!line.RandomKey) {
      EXPECT_EQ(KeyName(line.Key), c.Key);
    }
    EXPECT_EQ(line.Key.Mode, c.Mode) << c.Key;
  }
}

// getopt keeps state between calls; a second parse must not inherit the first one's place.
TEST(CommandLineValues, ParsesAgainFromTheStart) {
  // The failing parse comes first on purpose. It leaves getopt's index at 2, past the only
  // argument; without a reset the next call, also with two entries, would find nothing to read and
  // give Play instead of Version.
  EXPECT_EQ(Parse({"--bogus"}).Act, Action::Fail);
  EXPECT_EQ(Parse({"--version"}).Act, Action::Version);
  EXPECT_EQ(Parse({"--midi=jack"}).Midi, MidiChoice::Jack);
}

// Every option the parser takes is explained in --help and in the man page, and the man page
// names no option the parser does not take.
TEST(CommandLineDocuments, HelpAndManPageCoverEveryOption) {
  const std::string help = UsageText("tonaril", "Settings: /home/u/.config/tonaril/Tonaril.ini");
  std::ifstream file(TONARIL_SOURCE_DIR "/docs/tonaril.1");
  // Stops here if the page cannot be opened: with an empty text the first loop would report every
  // option, and the second would find nothing to check.
  ASSERT_TRUE(file) << "docs/tonaril.1";
  std::stringstream text;
  text << file.rdbuf();
  std::string man = text.str();
  for (const auto& name : LongOptionNames()) {
    EXPECT_NE(help.find("--" + name), std::string::npos) << name << " not in --help";
    std::string roff;  // roff writes a dash as \-
    // Each dash becomes two characters, so --no-synth is searched for as \-\-no\-synth.
    for (char c : "--" + name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(man.find(roff), std::string::npos) << name << " not in the man page";
  }
  // Kept in one variable because begin() and end() below must belong to the same container.
  const auto names = LongOptionNames();
  // The other direction: each escaped double dash in the page is taken as the start of an option
  // name. The pattern is four characters long, hence the name begins at + 4.
  for (size_t at = man.find("\\-\\-"); at != std::string::npos; at = man.find("\\-\\-", at + 1)) {
    std::string name;
    // Collects letters, digits and escaped dashes, stepping two characters over an escape and one
    // otherwise. From \-\-no\-synth followed by a blank it gets no-synth and stops at the blank; a
    // plain dash, an equals sign or another roff escape such as \f ends the name as well. The size
    // is tested before man[i] is read, and the cast is there because isalnum is undefined for
    // negative char values.
    for (size_t i = at + 4; i < man.size() && (std::isalnum(static_cast<unsigned char>(man[i])) ||
                                               man.compare(i, 2, "\\-") == 0);
         i += man[i] == '\\' ? 2 : 1)
      name += man[i] == '\\' ? '-' : man[i];
    // The name must match an option in full. A double dash with no name after it gives an empty
    // name, which is looked up like the others.
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
        << "the man page names --" << name;
  }
}

}  // namespace
}  // namespace host
