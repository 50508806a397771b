#include "host/synth/synth.h"

#include <algorithm>
#include <filesystem>

namespace host {
namespace {

void CollectOption(void* data, const char* /*name*/, const char* option) {
  static_cast<std::vector<std::string>*>(data)->push_back(option);
}

}  // namespace

std::vector<std::string> SoundFontDirectories() {
  return {"/usr/share/sounds/sf2", "/usr/share/soundfonts"};
}

std::string FindSoundFont(const std::vector<std::string>& directories) {
  for (const char* name : {"FluidR3_GM.sf2", "TimGM6mb.sf2"}) {
    for (const auto& directory : directories) {
      std::error_code error;
      const auto path = std::filesystem::path(directory) / name;
      if (std::filesystem::is_regular_file(path, error)) return path.string();
    }
  }
  return "";
}

std::vector<std::string> AudioDriverOrder() {
  std::vector<std::string> built;
  fluid_settings_t* settings = new_fluid_settings();
  if (settings) {
    fluid_settings_foreach_option(settings, "audio.driver", &built, &CollectOption);
    delete_fluid_settings(settings);
  }
  std::vector<std::string> order;
  for (const char* wanted : {"pipewire", "pulseaudio", "alsa", "jack"}) {
    for (const auto& name : built)
      if (name == wanted) order.push_back(name);
  }
  return order;
}

Synth::Synth(std::string soundFontPath, bool withAudio) : SoundFontPath(std::move(soundFontPath)) {
  PendingProgram.fill(-1);
  PendingVolume.fill(-1);
  Loader = std::thread([this, withAudio] { Load(withAudio); });
}

Synth::~Synth() {
  if (Loader.joinable()) Loader.join();
  if (Driver) delete_fluid_audio_driver(Driver);
  if (Engine) delete_fluid_synth(Engine);
  if (Settings) delete_fluid_settings(Settings);
}

void Synth::Load(bool withAudio) {
  Settings = new_fluid_settings();
  if (Settings) {
    // The JACK driver joins a running server only, under the program's name, and plays to the
    // system's outputs.
    fluid_settings_setstr(Settings, "audio.jack.id", "Tonaril synth");
    fluid_settings_setint(Settings, "audio.jack.autoconnect", 1);
    Engine = new_fluid_synth(Settings);
  }
  const bool fontIn = Engine && !SoundFontPath.empty() &&
                      fluid_synth_sfload(Engine, SoundFontPath.c_str(), 1) != FLUID_FAILED;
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
  if (!fontIn || !withAudio) {
    Audio.store(AudioState::Silent);
    return;
  }
  for (const auto& name : AudioDriverOrder()) {
    fluid_settings_setstr(Settings, "audio.driver", name.c_str());
    Driver = new_fluid_audio_driver(Settings, Engine);
    if (Driver) {
      {
        std::lock_guard guard(Lock);
        Driven = name;
      }
      Audio.store(AudioState::Playing);
      return;
    }
  }
  Audio.store(AudioState::Silent);
}

std::string Synth::DriverName() const {
  std::lock_guard guard(Lock);
  return Driven;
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
