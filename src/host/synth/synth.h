#pragma once
// The built-in General MIDI synthesizer: FluidSynth with a soundfont from Debian's packages, playing
// on the first audio output that opens. The soundfont loads and the audio output opens on a thread
// of the synthesizer's own, so that start-up never waits for them; until then the program changes and
// volumes sent are remembered and applied once the soundfont is in, and notes are dropped (they would
// sound late). With no soundfont or no audio output the synthesizer stays silent.
#include <fluidsynth.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/devices/midi_stream_parser.h"

namespace host {

// Directories where Debian's soundfont packages install their files.
std::vector<std::string> SoundFontDirectories();
// The General MIDI soundfont to use: FluidR3_GM.sf2 when installed, else TimGM6mb.sf2; "" when
// neither is found.
std::string FindSoundFont(const std::vector<std::string>& directories = SoundFontDirectories());
// Audio drivers in the order they are tried, limited to those this FluidSynth was built with.
std::vector<std::string> AudioDriverOrder();

enum class AudioState : uint8_t { Loading, Playing, Silent };

class Synth {
 public:
  // With withAudio false no audio driver is opened and the output is taken with Render.
  explicit Synth(std::string soundFontPath, bool withAudio = true);
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // A whole MIDI message (status first). Any thread; never waits for the soundfont to load.
  void Play(const pc::MidiMessage& message);
  void AllNotesOff();

  AudioState State() const { return Audio.load(); }
  std::string DriverName() const;  // the audio driver playing, "" when none
  // Waits for the loading thread; true when the soundfont is in.
  bool WaitUntilLoaded();
  // Renders stereo frames; only for a synthesizer built without audio.
  void Render(float* left, float* right, int frames);

 private:
  void Load(bool withAudio);
  void Dispatch(const pc::MidiMessage& message);

  std::string SoundFontPath;
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Engine = nullptr;
  fluid_audio_driver_t* Driver = nullptr;
  std::string Driven;
  std::atomic<AudioState> Audio{AudioState::Loading};
  mutable std::mutex Lock;
  bool Ready = false;    // the soundfont is in; under Lock
  bool Loaded = false;   // set once by the loading thread
  std::array<int, 16> PendingProgram{};  // -1: none
  std::array<int, 16> PendingVolume{};
  std::thread Loader;
};

}  // namespace host
