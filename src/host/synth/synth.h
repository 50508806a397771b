#pragma once
// The built-in General MIDI synthesizer: FluidSynth with a soundfont from Debian's packages (or the
// user's), playing on the first audio output that opens. The soundfont loads and the audio output
// opens on a thread of the synthesizer's own, so that start-up never waits for them; until then the
// program changes and volumes sent are remembered and applied once the soundfont is in, and notes
// are dropped (they would sound late). With no soundfont or no audio output the synthesizer stays
// silent, and says why.
//
// Soundfonts differ in level by several dB, so the gain is set for each one as it loads: a question
// note (piano, velocity 80, channel volume 127) peaks at QuestionPeakDbfs at the loudest of a few
// notes across the middle octaves, which leaves room for two notes sounding together.
#include <fluidsynth.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/devices/midi_stream_parser.h"

namespace host {

// Directories where Debian's soundfont packages install their files.
std::vector<std::string> SoundFontDirectories();
// The soundfonts to try, in order: the user's file (when given), then those of Debian's packages
// that are there: default-GM.sf2 (the link the alternatives system points at the preferred General
// MIDI soundfont), FluidR3_GM.sf2, TimGM6mb.sf2. A file reached twice (through the link) is tried
// once.
std::vector<std::string> SoundFontCandidates(
    const std::string& userFile = "",
    const std::vector<std::string>& directories = SoundFontDirectories());
// The first of Debian's soundfonts there is; "" when none is.
std::string FindSoundFont(const std::vector<std::string>& directories = SoundFontDirectories());
// Audio drivers in the order they are tried, limited to those this FluidSynth was built with.
std::vector<std::string> AudioDriverOrder();
// Every audio driver this FluidSynth was built with.
std::vector<std::string> AudioDriversBuilt();

enum class AudioState : uint8_t { Loading, Playing, Silent };
// Why the synthesizer is silent, or what went wrong on the way to playing.
enum class SynthTrouble : uint8_t { None, NoSoundFont, SoundFontFailed, NoAudio };

struct SynthSetup {
  std::vector<std::string> SoundFonts;  // tried in order until one loads
  bool WithAudio = true;                // false: no audio driver; the output is taken with Render
  std::string AudioDriver;              // "": the first of AudioDriverOrder() that opens
  std::function<void()> Changed;        // State() changed (on the loading thread)
};

constexpr double QuestionPeakDbfs = -12.0;

class Synth {
 public:
  explicit Synth(SynthSetup setup);
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // A whole MIDI message (status first). Any thread; never waits for the soundfont to load.
  void Play(const pc::MidiMessage& message);
  void AllNotesOff();

  AudioState State() const { return Audio.load(); }
  SynthTrouble Trouble() const { return Problem.load(); }
  std::string DriverName() const;       // the audio driver playing, "" when none
  std::string FailedSoundFont() const;  // the first soundfont tried that did not load, "" when none
  std::string SoundFont() const;        // the soundfont in use, "" when none
  double Gain() const;                  // FluidSynth's gain, as set for the soundfont
  // Waits for the loading thread; true when the soundfont is in.
  bool WaitUntilLoaded();
  // Renders stereo frames; only for a synthesizer built without audio.
  void Render(float* left, float* right, int frames);

 private:
  void Load();
  bool LoadSoundFont();
  void OpenAudio();
  void Dispatch(const pc::MidiMessage& message);

  SynthSetup Setup;
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Engine = nullptr;
  fluid_audio_driver_t* Driver = nullptr;
  std::string Driven;  // under Lock, as the next two
  std::string Failed;
  std::string Used;
  std::atomic<AudioState> Audio{AudioState::Loading};
  std::atomic<SynthTrouble> Problem{SynthTrouble::None};
  mutable std::mutex Lock;
  bool Ready = false;    // the soundfont is in; under Lock
  bool Loaded = false;   // set once by the loading thread
  std::array<int, 16> PendingProgram{};  // -1: none
  std::array<int, 16> PendingVolume{};
  std::thread Loader;
};

}  // namespace host
