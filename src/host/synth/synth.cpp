#include "host/synth/synth.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "host/quiet_libraries.h"

namespace host {
namespace {

void CollectOption(void* data, const char* /*name*/, const char* option) {
  static_cast<std::vector<std::string>*>(data)->push_back(option);
}

// The notes the gain is measured on: C in each of the middle four octaves, and the top of them.
constexpr int CalibrationNotes[] = {36, 48, 60, 72, 83};
constexpr int CalibrationVelocity = 80;
constexpr double CalibrationSeconds = 0.3;  // a piano's peak comes in its first tens of ms

// Plays each calibration note alone on channel 0 (piano, full volume), measures the loudest peak
// and sets the gain that puts it at QuestionPeakDbfs. Leaves the synthesizer as it was reset.
void SetGainForQuestionNotes(fluid_synth_t* engine, fluid_settings_t* settings) {
  double rate = 44100;
  fluid_settings_getnum(settings, "synth.sample-rate", &rate);
  const int frames = static_cast<int>(rate * CalibrationSeconds);
  std::vector<float> left(frames), right(frames);
  const float before = fluid_synth_get_gain(engine);
  float peak = 0;
  fluid_synth_program_change(engine, 0, 0);
  fluid_synth_cc(engine, 0, 7, 127);
  for (const int note : CalibrationNotes) {
    fluid_synth_noteon(engine, 0, note, CalibrationVelocity);
    fluid_synth_write_float(engine, frames, left.data(), 0, 1, right.data(), 0, 1);
    fluid_synth_all_sounds_off(engine, 0);
    for (int i = 0; i < frames; ++i)
      peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  }
  fluid_synth_system_reset(engine);
  // What the reverb and chorus still hold dies away here, not in the user's first note.
  for (int i = 0; i < 4; ++i)
    fluid_synth_write_float(engine, frames, left.data(), 0, 1, right.data(), 0, 1);
  if (peak <= 0) return;  // a soundfont without a piano: leave FluidSynth's own gain
  const double target = std::pow(10.0, QuestionPeakDbfs / 20.0);
  // FluidSynth takes gains from 0 to 10.
  fluid_synth_set_gain(engine, static_cast<float>(std::clamp(before * target / peak, 0.01, 10.0)));
}

}  // namespace

std::vector<std::string> SoundFontDirectories() {
  return {"/usr/share/sounds/sf2", "/usr/share/soundfonts"};
}

std::vector<std::string> SoundFontCandidates(const std::string& userFile,
                                             const std::vector<std::string>& directories) {
  std::vector<std::string> found;
  std::vector<std::filesystem::path> reached;        // canonical paths of what is in found
  if (!userFile.empty()) found.push_back(userFile);  // tried even when missing, to be named
  for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"}) {
    for (const auto& directory : directories) {
      std::error_code error;
      const auto path = std::filesystem::path(directory) / name;
      if (!std::filesystem::is_regular_file(path, error)) continue;  // a dangling link is none
      const auto real = std::filesystem::canonical(path, error);
      if (std::find(reached.begin(), reached.end(), real) != reached.end()) continue;
      std::error_code userError;
      if (!userFile.empty() && std::filesystem::equivalent(userFile, path, userError)) continue;
      reached.push_back(real);
      found.push_back(path.string());
    }
  }
  return found;
}

std::string FindSoundFont(const std::vector<std::string>& directories) {
  const auto candidates = SoundFontCandidates("", directories);
  return candidates.empty() ? "" : candidates.front();
}

std::vector<std::string> AudioDriversBuilt() {
  std::vector<std::string> built;
  if (fluid_settings_t* settings = new_fluid_settings()) {
    fluid_settings_foreach_option(settings, "audio.driver", &built, &CollectOption);
    delete_fluid_settings(settings);
  }
  return built;
}

std::vector<std::string> AudioDriverOrder() {
  const std::vector<std::string> built = AudioDriversBuilt();
  std::vector<std::string> order;
  for (const char* wanted : {"pipewire", "pulseaudio", "alsa", "jack"}) {
    for (const auto& name : built)
      if (name == wanted) order.push_back(name);
  }
  return order;
}

Synth::Synth(SynthSetup setup) : Setup(std::move(setup)) {
  PendingProgram.fill(-1);
  PendingVolume.fill(-1);
  Loader = std::thread([this] { Load(); });
}

Synth::~Synth() {
  if (Loader.joinable()) Loader.join();
  if (Driver) delete_fluid_audio_driver(Driver);
  if (Engine) delete_fluid_synth(Engine);
  if (Settings) delete_fluid_settings(Settings);
}

void Synth::Load() {
  Settings = new_fluid_settings();
  if (Settings) {
    // The JACK driver joins a running server only, under the program's name, and plays to the
    // system's outputs.
    fluid_settings_setstr(Settings, "audio.jack.id", "Tonaril synth");
    fluid_settings_setint(Settings, "audio.jack.autoconnect", 1);
    Engine = new_fluid_synth(Settings);
  }
  const bool fontIn = LoadSoundFont();
  {
    std::lock_guard guard(Lock);
    Loaded = fontIn;
    if (fontIn) {
      for (int channel = 0; channel < 16; ++channel) {
        if (PendingProgram[channel] >= 0)
          fluid_synth_program_change(Engine, channel, PendingProgram[channel]);
        if (PendingVolume[channel] >= 0) fluid_synth_cc(Engine, channel, 7, PendingVolume[channel]);
      }
      Ready = true;
    }
  }
  if (fontIn && Setup.WithAudio) OpenAudio();
  if (Audio.load() != AudioState::Playing) Audio.store(AudioState::Silent);
  if (Setup.Changed) Setup.Changed();
}

bool Synth::LoadSoundFont() {
  if (Setup.SoundFonts.empty()) {
    Problem.store(SynthTrouble::NoSoundFont);
    return false;
  }
  for (const auto& path : Setup.SoundFonts) {
    if (Engine && fluid_synth_sfload(Engine, path.c_str(), 1) != FLUID_FAILED) {
      SetGainForQuestionNotes(Engine, Settings);
      std::lock_guard guard(Lock);
      Used = path;
      return true;
    }
    std::lock_guard guard(Lock);
    if (Failed.empty()) Failed = path;
    Problem.store(SynthTrouble::SoundFontFailed);
  }
  return false;
}

void Synth::OpenAudio() {
  const std::vector<std::string> order =
      Setup.AudioDriver.empty() ? AudioDriverOrder() : std::vector<std::string>{Setup.AudioDriver};
  // Drivers that fail before another opens are no news; when none opens, every failure is kept.
  HeldLibraryMessages held;
  for (const auto& name : order) {
    fluid_settings_setstr(Settings, "audio.driver", name.c_str());
    Driver = new_fluid_audio_driver(Settings, Engine);
    if (!Driver) continue;
    held.Drop();
    {
      std::lock_guard guard(Lock);
      Driven = name;
    }
    Audio.store(AudioState::Playing);
    return;
  }
  Problem.store(SynthTrouble::NoAudio);
}

std::string Synth::DriverName() const {
  std::lock_guard guard(Lock);
  return Driven;
}

std::string Synth::FailedSoundFont() const {
  std::lock_guard guard(Lock);
  return Failed;
}

std::string Synth::SoundFont() const {
  std::lock_guard guard(Lock);
  return Used;
}

double Synth::Gain() const {
  std::lock_guard guard(Lock);
  return Ready ? fluid_synth_get_gain(Engine) : 0.0;
}

bool Synth::WaitUntilLoaded() {
  if (Loader.joinable()) Loader.join();
  return Loaded;
}

void Synth::Play(const pc::MidiMessage& message) {
  if (message.empty()) return;
  std::lock_guard guard(Lock);
  if (!Ready) {
    // Only what sets up a channel outlives the wait; a note would sound late.
    const uint8_t status = message[0];
    const int channel = status & 0x0F;
    if ((status & 0xF0) == 0xC0 && message.size() >= 2) PendingProgram[channel] = message[1];
    if ((status & 0xF0) == 0xB0 && message.size() >= 3 && message[1] == 7)
      PendingVolume[channel] = message[2];
    return;
  }
  Dispatch(message);
}

void Synth::Dispatch(const pc::MidiMessage& message) {
  const uint8_t status = message[0];
  const int channel = status & 0x0F;
  const int first = message.size() >= 2 ? message[1] : 0;
  const int second = message.size() >= 3 ? message[2] : 0;
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(Engine, channel, first); break;
    case 0x90:
      if (second == 0)
        fluid_synth_noteoff(Engine, channel, first);
      else
        fluid_synth_noteon(Engine, channel, first, second);
      break;
    case 0xB0: fluid_synth_cc(Engine, channel, first, second); break;
    case 0xC0: fluid_synth_program_change(Engine, channel, first); break;
    case 0xE0: fluid_synth_pitch_bend(Engine, channel, first | (second << 7)); break;
    case 0xF0:
      if (status == 0xFF) fluid_synth_system_reset(Engine);
      break;
    default: break;
  }
}

void Synth::AllNotesOff() {
  std::lock_guard guard(Lock);
  if (Ready) fluid_synth_all_notes_off(Engine, -1);
}

void Synth::Render(float* left, float* right, int frames) {
  std::lock_guard guard(Lock);
  if (Ready && !Driver) {
    fluid_synth_write_float(Engine, frames, left, 0, 1, right, 0, 1);
  } else {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
  }
}

}  // namespace host
