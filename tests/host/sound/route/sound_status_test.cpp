// The status line's texts for the synthesizer, the patch and a MIDI system asked for by name, from
// the state of the parts they tell about.
#include <gtest/gtest.h>

#include "host/sound/route/sound_status.h"
#include "host/sound/synth/synth.h"

namespace host {
namespace {

// The texts are worked out from plain values, so no synthesizer is made and no audio output opened
// for this table.
TEST(SynthStatus, EveryStateAndReason) {
  struct Case {
    // Filled by position: state, trouble, driver name, path of the soundfont that failed, then a
    // flag for the JACK server being gone. Rows that stop after four values leave the flag at its
    // default.
    SynthView Synth;
    std::string Text;
  };
  // The flag wins over the state: a row that is Playing on jack still reads "JACK server gone"
  // once it is set. Otherwise the trouble picks the text, so NoAudio with "/x/broken.sf2" says
  // nothing of the file. A failed soundfont is shown without its folders: "/home/me/sf/Piano.sf2"
  // gives "Piano.sf2".
  const Case cases[] = {
      {{AudioState::Loading, SynthTrouble::None, "", ""}, "loading"},
      {{AudioState::Playing, SynthTrouble::None, "pulseaudio", ""}, "pulseaudio"},
      {{AudioState::Playing, SynthTrouble::SoundFontFailed, "jack", "/home/me/sf/Piano.sf2"},
       "jack, cannot load Piano.sf2"},
      {{AudioState::Silent, SynthTrouble::NoSoundFont, "", ""},
       "no GM soundfont: install fluid-soundfont-gm"},
      {{AudioState::Silent, SynthTrouble::SoundFontFailed, "",
        "/usr/share/sounds/sf2/default-GM.sf2"},
       "cannot load default-GM.sf2"},
      {{AudioState::Silent, SynthTrouble::NoAudio, "", ""}, "no audio output (see --audio)"},
      {{AudioState::Playing, SynthTrouble::None, "jack", "", true},
       "no audio output: JACK server gone"},
      {{AudioState::Silent, SynthTrouble::NoAudio, "", "", true},
       "no audio output: JACK server gone"},  // carried, and no other output opened since
      {{AudioState::Silent, SynthTrouble::NoAudio, "", "/x/broken.sf2"},
       "no audio output (see --audio)"},
  };
  for (const auto& c : cases) EXPECT_EQ(SynthStatusText(c.Synth), c.Text);
}

// The same texts from real synthesizers in those states.
TEST(SynthStatus, FromTheSynthesizersOwnState) {
  const auto view = [](Synth& synth) {
    // Loading has to end before the state is read; until then the text could still be "loading".
    synth.WaitUntilLoaded();
    return SynthStatusText(
        {synth.State(), synth.Trouble(), synth.DriverName(), synth.FailedSoundFont()});
  };
  // An empty list of soundfonts and a listed file that is missing are different troubles with
  // different texts, and neither check needs an installed soundfont.
  Synth none({{}, true, "", nullptr});
  EXPECT_EQ(view(none), "no GM soundfont: install fluid-soundfont-gm");
  Synth missing({{"/nowhere/mine.sf2"}, true, "", nullptr});
  EXPECT_EQ(view(missing), "cannot load mine.sf2");
  // The skip returns from the test here, after the two checks above have run.
  if (FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  // A soundfont that exists rules out the other troubles, leaving the unknown driver name as the
  // reason for silence.
  Synth refused({{FindSoundFont()}, true, "no-such-driver", nullptr});
  EXPECT_EQ(view(refused), "no audio output (see --audio)");
}

// The line after "Bye" for a synthesizer that did not sound; none for one that played or loaded.
TEST(SynthFailure, EveryStateAndReason) {
  const std::vector<std::string> all = {"pipewire", "pulseaudio", "alsa", "jack"};
  struct Case {
    SynthView Synth;
    // Matters only in the NoAudio rows: several drivers are listed in this order by their display
    // names, a single one is named with the advice to leave --audio out, and an empty list drops
    // the brackets.
    std::vector<std::string> Tried;
    std::string Text;
  };
  // Playing alone does not mean an empty text: the last row plays, yet still reports the soundfont
  // that failed, opening with "soundfont:" instead of "no sound:".
  const Case cases[] = {
      {{AudioState::Loading, SynthTrouble::None, "", ""}, all, ""},
      {{AudioState::Playing, SynthTrouble::None, "pulseaudio", ""}, all, ""},
      {{AudioState::Silent, SynthTrouble::NoAudio, "", ""}, all,
       "no sound: no audio output opened (PipeWire, PulseAudio, ALSA, JACK tried); start a sound "
       "server (apt install pipewire-pulse), or name an output that works with --audio=DRIVER"},
      {{AudioState::Silent, SynthTrouble::NoAudio, "", ""}, {"alsa"},
       "no sound: the ALSA audio output did not open; leave --audio out to try every output"},
      {{AudioState::Silent, SynthTrouble::NoAudio, "", ""},
       {},
       "no sound: no audio output opened; start a sound server (apt install pipewire-pulse), or "
       "name an output that works with --audio=DRIVER"},
      {{AudioState::Silent, SynthTrouble::NoSoundFont, "", ""}, all,
       "no sound: no General MIDI soundfont found (install fluid-soundfont-gm)"},
      {{AudioState::Silent, SynthTrouble::NoEngine, "", ""}, all,
       "no sound: the synthesizer's module (FluidSynth) cannot be opened"},
      {{AudioState::Silent, SynthTrouble::SoundFontFailed, "", "/x/mine.sf2"}, all,
       "no sound: cannot load mine.sf2"},
      {{AudioState::Playing, SynthTrouble::SoundFontFailed, "jack", "/x/mine.sf2"}, all,
       "soundfont: cannot load mine.sf2, another played instead"},
  };
  for (const auto& c : cases) EXPECT_EQ(SynthFailureText(c.Synth, c.Tried), c.Text);
}

TEST(NoMidiSystem, SaysWhatWasTried) {
  EXPECT_EQ(NoMidiSystemReason(MidiChoice::Jack), "no JACK server is running");
  EXPECT_EQ(NoMidiSystemReason(MidiChoice::Alsa), "the ALSA sequencer cannot be opened");
  EXPECT_EQ(NoMidiSystemReason(MidiChoice::Auto),
            "no JACK server is running and the ALSA sequencer cannot be opened");
}

TEST(NoMidiSystem, AModuleThatDidNotOpenIsTheReasonForEveryChoice) {
  const std::string why = "/usr/lib/tonaril/tonaril-midi.so is not this version's MIDI module";
  for (const MidiChoice choice : {MidiChoice::Jack, MidiChoice::Alsa, MidiChoice::Auto}) {
    // A reason that is passed in comes back unchanged, in place of the text for the choice.
    EXPECT_EQ(NoMidiSystemReason(choice, why), why);
    // Auto is included: it gives an empty text without the flag, but not when the module is
    // missing.
    EXPECT_EQ(MissingMidiText(choice, true), "MIDI: no module");
  }
  // None was asked for: there is nothing to tell.
  EXPECT_EQ(MissingMidiText(MidiChoice::None, true), "");
}

// The channel is shown as given, while the program counts from 0: 0 is Acoustic Grand Piano, 73 is
// Flute and 127, the last, is Gunshot.
TEST(ProgramStatus, ChannelAndGeneralMidiName) {
  EXPECT_EQ(ProgramStatusText(std::nullopt), "");
  EXPECT_EQ(ProgramStatusText(ProgramSent{2, 0}), "ch 2 \u00B7 Acoustic Grand Piano");
  EXPECT_EQ(ProgramStatusText(ProgramSent{16, 73}), "ch 16 \u00B7 Flute");
  EXPECT_EQ(ProgramStatusText(ProgramSent{1, 127}), "ch 1 \u00B7 Gunshot");
}

// Only a system asked for by name is reported missing; Auto and None leave the text empty.
TEST(MissingMidi, SaysWhatWasAskedForIsNotThere) {
  EXPECT_EQ(MissingMidiText(MidiChoice::Jack), "JACK: no server");
  EXPECT_EQ(MissingMidiText(MidiChoice::Alsa), "ALSA: no sequencer");
  EXPECT_EQ(MissingMidiText(MidiChoice::Auto), "");
  EXPECT_EQ(MissingMidiText(MidiChoice::None), "");
}

}  // namespace
}  // namespace host
